/*
 * Tests ProductUpdater end to end on a scenario built by UpdateScenario: an installed folder with
 * an UPDATE.INI suite, programs carrying version blocks, and a local site serving version pages
 * and archives. Each test builds an updater, shows a product's check page and calls CheckProduct,
 * then starts the run with Proceed and waits for it with waitForRun. A Recorder attached to the
 * updater collects log lines, pages, progress maxima and button states. The tests compare these as
 * whole transcripts, together with the site's request counts and the files left on disk.
 * Table-driven tests call SetUp again before each case, so every case starts from the same
 * installation.
 */
#include "updater/ProductUpdater.h"

#include "updater/ArchiveCheck.h"
#include "updater/VersionBlock.h"

#include "support/ScriptedPrompts.h"
#include "updater/UpdateScenario.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace tavro::updater {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

// Ending every line with "\n" turns two transcripts into multi-line strings that a failed
// EXPECT_EQ prints in full; an empty list gives "".
std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}
// Compares whole transcripts at once, so an extra or missing line shows up in its context.
#define EXPECT_LINES(actual, expected) EXPECT_EQ(joined(actual), joined(expected))

// The lines after the first that equals marker.
Lines after(const Lines& lines, const std::string& marker)
{
    // For {"a", "m", "b"} and marker "m" this gives {"b"}; a marker that never appears gives an
    // empty list, not the whole log.
    const auto at = std::find(lines.begin(), lines.end(), marker);
    return at == lines.end() ? Lines{} : Lines(at + 1, lines.end());
}

Lines firstLines(Lines lines, std::size_t count)
{
    // resize pads a short log with empty strings, so a comparison fails on content instead of
    // reading past the end.
    lines.resize(count);
    return lines;
}

std::string versionOf(const std::string& path) { return productVersionOfFile(path).value_or("<none>"); }

// Tavro installed under Program Files with three applications: one with a
// newer version on the site, one up to date, one whose program is missing.
// The updater itself runs from a folder of its own.
class ProductUpdaterTest : public ::testing::Test {
protected:
    // TavroWeb is written with version "693", which the log shows as 0693. The Tavro.zip already
    // present lets tests see whether an update replaced it or kept it. Only tavro and kel2dbv are
    // published on the site, and Pelvar's program is never written.
    void SetUp() override
    {
        // File names are appended to tavro directly, so it ends with a separator.
        tavro = s.install("Tavro");
        s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", {{"Tavro", "tavro", "TavroWeb", "TAVRO.ZIP"},
                                                                 {"Importador", "kel2dbv", "kel2dbv"},
                                                                 {"Pelvar", "pelvar", "Pelvar"}}));
        s.program(tavro, "TavroWeb.EXE", "693");
        s.program(tavro, "kel2dbv.EXE", "0701");
        writeBytes(tavro + "Tavro.zip", "an archive of an earlier update");
        // The new archive carries TavroWeb at 0701 and a LEEME.TXT reading "nuevo", which shows
        // that it was unpacked.
        newTavro = s.zip({{"TavroWeb.EXE", UpdateScenario::programBytes("0701")}, {"LEEME.TXT", "nuevo"}});
        s.publish("tavro", "0701", "Tavro.zip", newTavro);
        // kel2dbv is published at the version already installed, so a run finds it current and
        // downloads nothing.
        s.publish("kel2dbv", "0701", "kel2dbv.zip", s.zip({{"kel2dbv.EXE", "x"}}));
    }

    ProductUpdater& make(ProductUpdater::Options options)
    {
        // Each call replaces the updater and its recorder, so a test or a table case can build a
        // fresh updater with other options on the same scenario.
        updater = std::make_unique<ProductUpdater>(std::move(options));
        UpdateScenario::direct(*updater);
        recorder = std::make_unique<Recorder>(*updater);
        return *updater;
    }
    ProductUpdater& make() { return make(s.options()); }

    // "&Comprobar" on the product's check page.
    void check(int product)
    {
        // Product 0 is Quor and 1 is Tavro; the matching check page is shown before CheckProduct,
        // as the wizard shows it before "&Comprobar".
        updater->ShowWizardPage(product == 0 ? pgCheckQuor : pgCheckTavro);
        updater->CheckProduct(product);
    }
    void run()
    {
        // A refused start fails here instead of being waited for; Running must be false once
        // waitForRun has returned.
        ASSERT_TRUE(updater->Proceed());
        waitForRun(*updater);
        ASSERT_FALSE(updater->Running());
    }

    // s owns the scenario's folders and site for the whole test; tavro is the install folder and
    // newTavro the archive published for it.
    UpdateScenario s;
    std::string tavro;
    QByteArray newTavro;
    std::unique_ptr<ProductUpdater> updater;
    // Declared after updater, so it is destroyed first, while the updater it was made from still
    // exists.
    std::unique_ptr<Recorder> recorder;
};

TEST_F(ProductUpdaterTest, RunLogsEveryStepAsTheWizardShowsIt)
{
    // The site's root address, as the log prints it after "Buscando en el sitio".
    const std::string site = s.site.url("/");
    // The whole log of a check and a run; Tavro's version and the lines of its check vary.
    auto transcript = [&](const std::string& tavroVersion, const Lines& tavroCheck) {
        // The part common to every check of this scenario: location search, suite reading, the
        // three applications and the connection check. Pelvar's missing program adds warning 003
        // and "versión no encontrada", and that application is left out of the web search (see the
        // hit count below).
        Lines lines{
            "Comprobando archivos de Tavro",
            "Iniciando búsqueda de directorios para Tavro...",
            "",
            "El directorio de la aplicación es:",
            tavro,
            "",
            "El directorio secundario es:",
            s.own(),
            "",
            "Buscando información de la Suite en la ubicación:",
            tavro,
            "",
            "Se encontró información de la Suite Suite Tavro",
            "",
            "La Suite contiene información de 3 aplicaciones.",
            "Aplicación 1: Tavro (TavroWeb.EXE) versión " + tavroVersion,
            "Aplicación 2: Importador (kel2dbv.EXE) versión 0701",
            "",
            "Advertencia 003: No se pudo leer info del archivo:",
            tavro + "Pelvar.EXE",
            "",
            "Aplicación 3: Pelvar (Pelvar.EXE) versión no encontrada.",
            "",
            "Verificando conexión...",
            "Buscando en el sitio " + site,
            "",
            "Buscando actualizaciones para Tavro...",
        };
        // Tavro's own lines go between its search line and Importador's.
        lines.insert(lines.end(), tavroCheck.begin(), tavroCheck.end());
        // Importador is installed and published at 0701, so it is always reported as current.
        for (const std::string& line : Lines{
                 "",
                 "Buscando actualizaciones para Importador...",
                 "Tiene la versión actual de \"Importador\".",
                 "",
                 "Proceso de actualización terminado para la ubicación " + tavro,
                 "",
                 "Proceso terminado.",
             })
            lines.push_back(line);
        return lines;
    };

    make();
    check(1);
    // After a check that found the suite, the wizard moves to Tavro's update page.
    EXPECT_EQ(updater->ActivePage(), pgUpdateTavro);
    run();
    // "0693": the three-character version read from the program gets a leading 0.
    EXPECT_LINES(recorder->lines(), transcript("0693", {
        "Tavro: se actualizará la versión 0693 por la versión disponible 0701",
        "Se reemplazará el archivo " + tavro + "Tavro.zip.",
        "Descargando archivo...",
        "Descarga completada del archivo Tavro.zip.",
        "Desempaquetando Tavro.zip... Por favor espere.",
        "Tavro.zip desempaquetado correctamente.",
    }));
    // The first product's run ends on the second product's page, the second's on the last.
    EXPECT_EQ(updater->ActivePage(), pgDone);
    // The earlier Tavro.zip was overwritten by the download.
    EXPECT_EQ(readBytes(tavro + "Tavro.zip"), newTavro);
    EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "0701");
    EXPECT_EQ(readBytes(tavro + "LEEME.TXT"), "nuevo");
    EXPECT_EQ(s.site.hits("/pelvar.htm"), 0);   // a program without a version is not checked
    // Importador is current, so its archive is never requested.
    EXPECT_EQ(s.site.hits("/files/kel2dbv.zip"), 0);
    // Pages and archives alike move the bar.
    EXPECT_NE(std::find(recorder->maxima.begin(), recorder->maxima.end(), newTavro.size()), recorder->maxima.end());
    // The bar is back at 0 when the run ends.
    EXPECT_EQ(recorder->progress, 0);
    // Abort and running each go true for the run and false at its end, once each.
    EXPECT_EQ(recorder->abortStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder->runningStates, (std::vector<bool>{true, false}));
    // DownloadedFile keeps the name the site gave ("Tavro.zip"), while ZIP keeps the suite's
    // spelling "TAVRO.ZIP".
    EXPECT_EQ(updater->Applications()[0].DownloadedFile, "Tavro.zip");
    EXPECT_EQ(updater->Applications()[0].ZIP, "TAVRO.ZIP");

    // Checked again, the suite's programs are as new as the site's: nothing is fetched.
    s.site.forgetRequests();
    check(1);
    run();
    // One clear for each of the two checks; the lines compared below are those of the second check
    // and run alone.
    EXPECT_EQ(recorder->clears, 2);
    EXPECT_LINES(recorder->lines(), transcript("0701", {"Tiene la versión actual de \"Tavro\"."}));
    // Already at 0701, Tavro's archive is not fetched again.
    EXPECT_EQ(s.site.hits("/files/Tavro.zip"), 0);
    EXPECT_EQ(updater->ActivePage(), pgDone);
}

TEST_F(ProductUpdaterTest, SuiteErrorsSkipToTheNextProduct)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int page;        // after the check
        Lines expected;  // from the suite's search on
        Lines run;       // of a run, when the update page was shown
    };
    // UPDATE.INI in the install folder; the error lines end with this path.
    auto ini = [&] { return tavro + "UPDATE.INI"; };
    // apps(2) gives App1 and App2 with addresses a1 and a2, both with program "P".
    auto apps = [](int n) {
        std::vector<SuiteEntry> list;
        for (int i = 1; i <= n; ++i) list.push_back({"App" + std::to_string(i), "a" + std::to_string(i), "P"});
        return list;
    };
    // The first four cases never get a usable suite for Tavro and skip straight to pgDone; a suite
    // named "SUITE TAVRO", differing only in case, is still refused with error 006. The last three
    // find the suite but read no application: a count that is zero, negative or not a number. They
    // keep the update page, and their run checks the connection, makes no request and ends.
    const Case cases[] = {
        {"no suite description", [&] { QFile::remove(QString::fromStdString(ini())); }, pgDone,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Error 004: No se encontró una Suite.",
          ini()}, {}},
        {"a suite without its name", [&] { s.suite(tavro, "[Principal]\r\nApps=2\r\n"); }, pgDone,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Error 004: No se encontró una Suite.",
          ini()}, {}},
        {"another product's suite", [&] { s.suite(tavro, UpdateScenario::suiteText("Suite Quor", apps(1))); },
         pgDone,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Se encontró información de la Suite Suite Quor",
          "", "Error 006: No se encontró una Suite para Tavro.", ini()}, {}},
        {"the product's name in another case",
         [&] { s.suite(tavro, UpdateScenario::suiteText("SUITE TAVRO", apps(1))); }, pgDone,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Se encontró información de la Suite SUITE TAVRO",
          "", "Error 006: No se encontró una Suite para Tavro.", ini()}, {}},
        {"no applications", [&] { s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", {})); }, pgUpdateTavro,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Se encontró información de la Suite Suite Tavro",
          "", "Error 005: No se encontró ninguna aplicación en la Suite.", ini()},
         {"", "Verificando conexión...", "Buscando en el sitio " + s.site.url("/"), "",
          "Proceso de actualización terminado para la ubicación " + tavro, "", "Proceso terminado."}},
        {"a negative count", [&] { s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", apps(1), "-3")); },
         pgUpdateTavro,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Se encontró información de la Suite Suite Tavro",
          "", "Error 005: No se encontró ninguna aplicación en la Suite.", ini()},
         {"", "Verificando conexión...", "Buscando en el sitio " + s.site.url("/"), "",
          "Proceso de actualización terminado para la ubicación " + tavro, "", "Proceso terminado."}},
        {"a count that is no number",
         [&] { s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", apps(1), "dos")); }, pgUpdateTavro,
         {"Buscando información de la Suite en la ubicación:", tavro, "", "Se encontró información de la Suite Suite Tavro",
          "", "Error 005: No se encontró ninguna aplicación en la Suite.", ini()},
         {"", "Verificando conexión...", "Buscando en el sitio " + s.site.url("/"), "",
          "Proceso de actualización terminado para la ubicación " + tavro, "", "Proceso terminado."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp rebuilds the installation that the previous case changed; prepare then breaks it
        // in its own way.
        SetUp();
        c.prepare();
        make();
        check(1);
        EXPECT_EQ(updater->ActivePage(), c.page);
        EXPECT_LINES(recorder->linesFrom("Buscando información de la Suite en la ubicación:"), c.expected);
        if (c.page == pgUpdateTavro) {
            // Clearing the texts makes linesFrom("") start at the run's first, empty line.
            recorder->texts.clear();
            s.site.forgetRequests();
            run();
            EXPECT_LINES(recorder->linesFrom(""), c.run);
            // "Verificando conexión..." is logged, yet no request reaches the site.
            EXPECT_TRUE(s.site.requests().empty());
            EXPECT_EQ(updater->ActivePage(), pgDone);
        }
    }
}

TEST_F(ProductUpdaterTest, FirstProductsErrorsLeadToTheSecondProduct)
{
    make();
    check(0);   // nothing of Quor is installed; the updater's own folder has no suite
    // The failed Quor check moves on to Tavro's check page instead of Quor's update page.
    EXPECT_EQ(updater->ActivePage(), pgCheckTavro);
    EXPECT_LINES(recorder->lines(), (Lines{
        "Comprobando archivos de Quor",
        "Iniciando búsqueda de directorios para Quor...",
        "",
        "No se encontró el directorio de la aplicación.",
        "",
        "El directorio secundario es:",
        s.own(),
        "",
        "Buscando información de la Suite en la ubicación:",
        s.own(),
        "",
        "Error 004: No se encontró una Suite.",
        s.own() + "UPDATE.INI",
    }));
    // The location searched last, the updater's own folder, stays current.
    EXPECT_EQ(updater->CurrentLocation(), s.own());
}

TEST_F(ProductUpdaterTest, MoreApplicationsThanTheTableHoldsAreCutToTen)
{
    std::vector<SuiteEntry> apps;
    // Twelve entries, two more than the ten that are kept.
    for (int i = 1; i <= 12; ++i) apps.push_back({"App" + std::to_string(i), "a" + std::to_string(i), "P"});
    s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", apps));
    make();
    check(1);
    const Lines lines = after(recorder->lines(), "Se encontró información de la Suite Suite Tavro");
    // After the suite's name come a blank, the notice of 12 declared, a blank and the count of 10
    // (4 lines). Each of the ten missing programs then adds a blank, warning 003, the path, a
    // blank and its "Aplicación" line (5 lines): 4 + 50 = 54.
    ASSERT_EQ(lines.size(), 4u + 10u * 5u);   // each program is missing: a warning and its line
    EXPECT_LINES(firstLines(lines, 5), (Lines{
        "",
        "La Suite declara 12 aplicaciones; se leerán las primeras 10.",
        "",
        "La Suite contiene información de 10 aplicaciones.",
        "",
    }));
    // The tenth entry is the last one read; App11 and App12 never appear.
    EXPECT_EQ(lines.back(), "Aplicación 10: App10 (P.EXE) versión no encontrada.");
    EXPECT_EQ(updater->Applications().size(), 10u);
    // The first ten are kept in order, so the last kept one has address "a10".
    EXPECT_EQ(updater->Applications()[9].URL, "a10");
}

TEST_F(ProductUpdaterTest, InstalledVersionsFromTheProgramsVersionBlocks)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;   // writes the program of App1, EXE "Prog"
        Lines expected;                  // the lines of App1
        bool checked;
    };
    // Where App1's program is looked for, and the path that warning 003 names.
    const std::string prog = tavro + "Prog.EXE";
    // Versions appear in the log as follows: "693" gets a leading 0, four characters stay, and
    // "1.2.3.4.5.6.7" (13 characters) is cut to its first 11, "1.2.3.4.5.6". The program is found
    // whatever the case of its name, and also without ".EXE" when written as a Linux program. A
    // file that is missing, not a program, damaged or a folder gives warning 003. A program whose
    // block lacks ProductVersion gives only the "no encontrada" line. In each of these the
    // application is not looked up on the site.
    const Case cases[] = {
        {"three characters get a 0", [&] { s.program(tavro, "Prog.EXE", "693"); },
         {"Aplicación 1: Prog (Prog.EXE) versión 0693"}, true},
        {"four characters stay", [&] { s.program(tavro, "Prog.EXE", "1.01"); },
         {"Aplicación 1: Prog (Prog.EXE) versión 1.01"}, true},
        {"long versions are cut to 11", [&] { s.program(tavro, "Prog.EXE", "1.2.3.4.5.6.7"); },
         {"Aplicación 1: Prog (Prog.EXE) versión 1.2.3.4.5.6"}, true},
        {"the name in another case", [&] { s.program(tavro, "prog.exe", "0693"); },
         {"Aplicación 1: Prog (Prog.EXE) versión 0693"}, true},
        {"one of our Linux programs", [&] { s.program(tavro, "Prog", "0693", true); },
         {"Aplicación 1: Prog (Prog.EXE) versión 0693"}, true},
        {"missing program", [] {},
         {"", "Advertencia 003: No se pudo leer info del archivo:", prog, "",
          "Aplicación 1: Prog (Prog.EXE) versión no encontrada."}, false},
        {"a file without a version block", [&] { writeBytes(prog, "MZ not really a program"); },
         {"", "Advertencia 003: No se pudo leer info del archivo:", prog, "",
          "Aplicación 1: Prog (Prog.EXE) versión no encontrada."}, false},
        {"a damaged program", [&] { writeBytes(prog, UpdateScenario::programBytes("0693").left(700)); },
         {"", "Advertencia 003: No se pudo leer info del archivo:", prog, "",
          "Aplicación 1: Prog (Prog.EXE) versión no encontrada."}, false},
        {"a folder in the program's place", [&] { QDir().mkpath(QString::fromStdString(prog)); },
         {"", "Advertencia 003: No se pudo leer info del archivo:", prog, "",
          "Aplicación 1: Prog (Prog.EXE) versión no encontrada."}, false},
        {"a block without ProductVersion",
         [&] {
             // A version table holding only ProductName, wrapped in a program image, so the block
             // exists but has no version to read.
             VersionInfo info;
             info.tables = {{"280A04E4", {{"ProductName", "Prog"}}}};
             const Image block = versionInfoBytes(info);
             const Image image = buildPe(block);
             writeBytes(prog, QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
         },
         {"Aplicación 1: Prog (Prog.EXE) versión no encontrada."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the install folder clears the previous case's program before this case writes
        // its own.
        std::filesystem::remove_all(tavro);
        s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", {{"Prog", "prog", "Prog"}}));
        // A published page for "prog" lets the hit count show whether the application was looked
        // up at all.
        s.publish("prog", "0000", "prog.zip", s.zip({{"a", "b"}}));
        c.prepare();
        make();
        check(1);
        // Only App1's lines after the count are compared.
        EXPECT_LINES(after(recorder->lines(), "La Suite contiene información de 1 aplicaciones."), c.expected);
        s.site.forgetRequests();
        run();
        EXPECT_EQ(s.site.hits("/prog.htm"), c.checked ? 1 : 0);
    }
}

// Where the updater runs from decides the locations it updates.
TEST_F(ProductUpdaterTest, PrimaryAndSecondaryLocations)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::string suite;
        std::function<std::string()> ownFolder;   // the updater's folder
        bool installed;
        Lines locations;                          // the lines of the search
        std::vector<std::string> updated;         // locations whose app was updated, in order
    };
    // With this suite name the secondary location is updated as well; the fourth case's "Suite
    // Tavro" is found there but not updated.
    const std::string dudu = "Suite Tavro DUDU";
    // tavro ends with a separator, so parent_path drops only the empty last element and the link
    // points at the install folder itself; "enlace/./" is another spelling of that folder.
    auto link = [&] {
        fs::create_directory_symlink(fs::path(tavro).parent_path(), s.path("enlace"));
        return s.path("enlace/./");
    };
    // From the install folder, in any spelling, there is no secondary location, and only that
    // folder is updated, logged as it was given. From elsewhere, the updater's own folder becomes
    // the secondary location, and it is updated too only under the DUDU suite. Without an
    // installation, only the secondary location is searched and updated.
    const Case cases[] = {
        {"from the install folder", dudu, [&] { return tavro; }, true,
         {"El directorio de la aplicación es:", tavro, "", "No se encontró un directorio secundario."}, {tavro}},
        {"from the install folder by another path", dudu, link, true,
         {"El directorio de la aplicación es:", s.path("enlace/./"), "", "No se encontró un directorio secundario."},
         {s.path("enlace/./")}},
        {"from elsewhere, a DUDU suite", dudu, [&] { return s.own(); }, true,
         {"El directorio de la aplicación es:", tavro, "", "El directorio secundario es:", s.own()},
         {tavro, s.own()}},
        {"from elsewhere, another suite", "Suite Tavro", [&] { return s.own(); }, true,
         {"El directorio de la aplicación es:", tavro, "", "El directorio secundario es:", s.own()}, {tavro}},
        {"not installed", dudu, [&] { return s.own(); }, false,
         {"No se encontró el directorio de la aplicación.", "", "El directorio secundario es:", s.own()},
         {s.own()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty folders with the link removed, so nothing from an earlier
        // case is found.
        fs::remove_all(s.path("enlace"));
        fs::remove_all(tavro);
        fs::remove_all(s.own());
        fs::create_directories(s.own());
        // Each folder gets the suite, TavroWeb at 0693 and a LEEME.TXT naming the folder, so the
        // archive's "nuevo" shows which folders were updated.
        const auto prepare = [&](const std::string& folder, const char* readme) {
            s.suite(folder, UpdateScenario::suiteText(c.suite, {{"Tavro", "tavro", "TavroWeb"}}));
            s.program(folder, "TavroWeb.EXE", "0693");
            writeBytes(folder + "LEEME.TXT", readme);
        };
        if (c.installed) prepare(tavro, "primario");
        prepare(s.own(), "secundario");
        ProductUpdater::Options options = s.options();
        options.ownFolder = c.ownFolder();
        make(options);
        check(1);
        // The search block starts at the case's first expected line; resize keeps only as many
        // lines as expected.
        Lines search = recorder->linesFrom(c.locations.front());
        search.resize(c.locations.size());
        EXPECT_LINES(search, c.locations);
        run();
        Lines locationsDone;
        // Each location ends with a "terminado" line naming it, so the order of these lines gives
        // the locations updated.
        for (const std::string& line : recorder->lines())
            if (line.starts_with("Proceso de actualización terminado para la ubicación "))
                locationsDone.push_back(line.substr(std::string("Proceso de actualización terminado para la ubicación ").size()));
        EXPECT_EQ(locationsDone, c.updated);
        const bool both = c.updated.size() == 2;
        const Lines lines = recorder->lines();
        // The switch to the secondary location is logged once, and only when both were updated.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Procediendo con ubicación secundaria."), both ? 1 : 0);
        EXPECT_GT(s.site.hits("/tavro.htm"), 0);
        for (const std::string& folder : c.updated) EXPECT_EQ(readBytes(folder + "LEEME.TXT"), "nuevo") << folder;
        // The "another suite" case: the secondary folder was found, but its LEEME.TXT is
        // untouched.
        if (c.installed && !both && c.updated.front() == tavro && options.ownFolder == s.own()) {
            EXPECT_EQ(readBytes(s.own() + "LEEME.TXT"), "secundario");
        }
        s.site.forgetRequests();
    }
}

TEST_F(ProductUpdaterTest, ProgramFilesFolderFromTheSettingsOrTheEnvironment)
{
    ::tavro::test::ScriptedPrompts prompts;
    {
        ProductUpdater::Options options = s.options();
        // A configured Program Files folder that does not exist.
        options.settings.ProgramFiles = s.path("no existe");
        make(options);
        // The scripted answer to the one prompt the failed search raises.
        prompts.results = {DialogResult::Ok};
        check(1);
        ASSERT_EQ(prompts.asked.size(), 1u);
        // The check stops at the prompt: the page stays on Tavro's check, and the log holds only
        // its first line.
        EXPECT_EQ(prompts.asked[0].text, "No se pudo ubicar al folder Archivo de Programas.");
        EXPECT_EQ(updater->ActivePage(), pgCheckTavro);
        EXPECT_LINES(recorder->lines(), (Lines{"Comprobando archivos de Tavro"}));
    }
    {
        ::setenv(ProductUpdater::kProgramFilesVariable, s.programFiles().c_str(), 1);
        // With the environment variable naming the scenario's Program Files, the same missing
        // setting no longer stops the check.
        ProductUpdater::Options options = s.options();
        options.settings.ProgramFiles = s.path("no existe");
        make(options);
        check(1);
        ::unsetenv(ProductUpdater::kProgramFilesVariable);
        // The primary location came from the variable, which was unset right after the check so
        // that nothing after it sees the variable.
        EXPECT_EQ(updater->PrimaryLocation(), tavro);
        EXPECT_EQ(updater->ActivePage(), pgUpdateTavro);
    }
    struct Case {
        const char* file;
        std::string folder;
    } cases[] = {
        {"", "/opt"},
        {"[Carpetas]\r\nProgramFiles=/srv/programas\r\n", "/srv/programas"},
        {"[carpetas]\r\nprogramfiles=\r\n", "/opt"},
    };
    // An empty file gives the default "/opt"; section and key names match in any case, and an
    // empty value keeps the default.
    for (const Case& c : cases) {
        writeBytes(s.path("Actualizador.ini"), c.file);
        EXPECT_EQ(LoadUpdaterSettings(s.path("Actualizador.ini")).ProgramFiles, c.folder) << c.file;
    }
    // Only the first block prompted; reading settings never prompts.
    EXPECT_EQ(prompts.asked.size(), 1u);
}

// A refused archive is deleted and never unpacked; the log says why.
TEST_F(ProductUpdaterTest, RefusedArchivesAreNotUnpacked)
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    // sodium_init must succeed before a key pair can be made; a negative result means failure.
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
    auto base64 = [](const unsigned char* bytes, std::size_t size) {
        return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)).toBase64().toStdString();
    };
    // A detached Ed25519 signature of the bytes, in base64 like the key.
    auto sign = [&](const QByteArray& data) {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), secretKey);
        return base64(signature, sizeof signature);
    };
    const std::string key = base64(publicKey, sizeof publicKey);
    // The digest of the right archive; otherDigest is the digest of other bytes.
    const std::string digest = Sha256Hex(std::string_view(newTavro.constData(), std::size_t(newTavro.size())));
    const std::string otherDigest = Sha256Hex("something else");
    struct Case {
        const char* name;
        std::string key;
        std::vector<std::pair<std::string, std::string>> extra;
        std::string why;   // empty: accepted
    };
    // The extra values go on the version page. The first case has no key, so only the digest is
    // checked, and it refuses. With a key, a digest alone gives SignatureMissing. Only a matching
    // digest and a matching signature together install the archive.
    const Case cases[] = {
        {"digest that does not match", "", {{"qvSHA256", otherDigest}},
         ArchiveCheckMessage(ArchiveCheckResult::DigestMismatch)},
        {"signature missing", key, {{"qvSHA256", digest}}, ArchiveCheckMessage(ArchiveCheckResult::SignatureMissing)},
        {"signature of another archive", key, {{"qvSignature", sign("another archive")}},
         ArchiveCheckMessage(ArchiveCheckResult::SignatureInvalid)},
        {"signature that is no signature", key, {{"qvSignature", "no es una firma"}},
         ArchiveCheckMessage(ArchiveCheckResult::SignatureInvalid)},
        {"digest and signature both right", key, {{"qvSHA256", digest}, {"qvSignature", sign(newTavro)}}, ""},
    };
    const QByteArray archive = newTavro;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Removing the old Tavro.zip lets the test see that a refused download leaves no file
        // behind.
        QFile::remove(QString::fromStdString(tavro + "Tavro.zip"));
        s.publish("tavro", "0701", "Tavro.zip", archive, c.extra);
        ProductUpdater::Options options = s.options();
        options.settings.PublicKey = c.key;
        make(options);
        check(1);
        run();
        const Lines from = recorder->linesFrom("Descargando archivo...");
        if (c.why.empty()) {
            // Accepted: the archive is downloaded, then unpacked.
            EXPECT_LINES(Lines(from.begin(), from.begin() + 4),
                         (Lines{"Descargando archivo...", "Descarga completada del archivo Tavro.zip.",
                                "Desempaquetando Tavro.zip... Por favor espere.", "Tavro.zip desempaquetado correctamente."}));
            EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "0701");
            continue;
        }
        // Refused: the failure line is followed by the check's own message and a blank.
        EXPECT_LINES(Lines(from.begin(), from.begin() + 4),
                     (Lines{"Descargando archivo...", "No se pudo descargar información de la web para la aplicación Tavro...",
                            c.why, ""}));
        // The program keeps its version as written, "693", not the padded form the log shows.
        EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "693");
        EXPECT_FALSE(exists(tavro + "LEEME.TXT"));
        EXPECT_FALSE(exists(tavro + "Tavro.zip"));
        // The application's Unpack flag is cleared.
        EXPECT_FALSE(updater->Applications()[0].Unpack);
        // Enabled for the download, disabled by the refusal and after the download.
        EXPECT_EQ(recorder->abortStates, (std::vector<bool>{true, false, false}));
    }
}

TEST_F(ProductUpdaterTest, WebFailuresAreLoggedOnceWithTheirCause)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Lines expected;   // from the search for Tavro's update to the next application
    };
    // The version page's address, as the 404 line prints it.
    const std::string page = s.site.url("/tavro.htm");
    // The version page's 404 is logged between two copies of the failure line; the archive's 404
    // is logged once, after it.
    const Case cases[] = {
        {"no version page", [&] { s.site.remove("/tavro.htm"); },
         {"Buscando actualizaciones para Tavro...",
          "No se pudo descargar información de la web para la aplicación Tavro...",
          "El sitio respondió 404 a " + page + ".",
          "No se pudo descargar información de la web para la aplicación Tavro...", ""}},
        {"no archive", [&] { s.site.remove("/files/Tavro.zip"); },
         {"Buscando actualizaciones para Tavro...",
          "Tavro: se actualizará la versión 0693 por la versión disponible 0701",
          "Se reemplazará el archivo " + tavro + "Tavro.zip.", "Descargando archivo...",
          "No se pudo descargar información de la web para la aplicación Tavro...",
          "El sitio respondió 404 a " + s.site.url("/files/Tavro.zip") + ".", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.prepare();
        s.site.forgetRequests();
        make();
        check(1);
        run();
        Lines from = recorder->linesFrom("Buscando actualizaciones para Tavro...");
        // resize trims the log to the expected block.
        from.resize(c.expected.size());
        EXPECT_LINES(from, c.expected);
        // Neither failure touches the archive already in place or the installed program.
        EXPECT_EQ(readBytes(tavro + "Tavro.zip"), "an archive of an earlier update");
        EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "693");
        // The run goes on with the next application.
        EXPECT_EQ(s.site.hits("/kel2dbv.htm"), 1);
    }
}

// Whatever failed, the archive stays where it was downloaded and nothing opens it.
TEST_F(ProductUpdaterTest, ArchivesThatFailToUnpackAreReportedAndKeptUnopened)
{
    struct Case {
        const char* name;
        QByteArray archive;
        Lines expected;   // from the unpacking on
        std::string readme;
    };
    // The entry "../fuera.txt" is refused, but LEEME.TXT, listed before it, was still written,
    // hence "nuevo". Bytes that are not a zip cannot be opened and write nothing; readBytes gives
    // "<missing>" for an absent file. In both cases the log names the kept archive.
    const Case cases[] = {
        {"an entry that leaves the folder", s.zip({{"LEEME.TXT", "nuevo"}, {"../fuera.txt", "x"}}),
         {"Desempaquetando Tavro.zip... Por favor espere.", "Ocurrió un error desempaquetando actualizaciones...",
          "../fuera.txt: La ruta contiene \"..\": se escribiría fuera de la carpeta de destino.",
          "Ocurrio un error mientras desempaquetaba Tavro.zip... Intente manualmente.",
          "El archivo no se abrió; se conservó en:", tavro + "Tavro.zip", ""},
         "nuevo"},
        {"no zip at all", "these bytes are no archive",
         {"Desempaquetando Tavro.zip... Por favor espere.",
          "Ocurrio un error mientras desempaquetaba Tavro.zip... Intente manualmente.",
          "No se pudo abrir el archivo comprimido " + tavro + "Tavro.zip.",
          "El archivo no se abrió; se conservó en:", tavro + "Tavro.zip", ""},
         "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Removing LEEME.TXT first makes its presence afterwards depend on the unpacking alone.
        QFile::remove(QString::fromStdString(tavro + "LEEME.TXT"));
        s.publish("tavro", "0701", "Tavro.zip", c.archive);
        make();
        check(1);
        run();
        Lines from = recorder->linesFrom("Desempaquetando Tavro.zip... Por favor espere.");
        from.resize(c.expected.size());
        EXPECT_LINES(from, c.expected);
        // The downloaded archive stays in place, byte for byte.
        EXPECT_EQ(readBytes(tavro + "Tavro.zip"), c.archive);
        EXPECT_EQ(readBytes(tavro + "LEEME.TXT").toStdString(), c.readme);
        // The entry's escaped path was never written.
        EXPECT_FALSE(exists(s.programFiles() + "Korvena/fuera.txt"));
    }
}

// A page that came over https leads only to https, through its own values
// and through the site's redirections alike; from plain http, https is
// followed, and a bare path stays on the scheme its page came over.  The
// site answers on both schemes at once; each case is checked on what was
// fetched, over which scheme, and on what was installed.
TEST(ProductUpdaterSchemes, AnHttpsPageLeadsOnlyToHttps)
{
    using ::tavro::test::SiteRequest;
    UpdateScenario s;
    // A certificate made in the scenario's folder, with which the site also serves https.
    const ::tavro::test::TestCertificate certificate = ::tavro::test::makeTestCertificate(s.root.path());
    ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
    ASSERT_TRUE(s.site.addHttps(certificate));
    // Adding the test certificate as a CA lets the updater's https requests succeed.
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(certificate.certificate);

    const std::string tavro = s.install("Tavro");
    s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", {{"Tavro", "tavro", "TavroWeb"}}));
    const QByteArray archive = s.zip({{"TavroWeb.EXE", UpdateScenario::programBytes("0701")}});

    // at("https", "/otra.htm") gives the site's https address of that path.
    auto at = [&](const char* scheme, const std::string& path) { return s.site.url(path, scheme); };
    // A version page naming its archive and, when given, the page to read instead.
    auto page = [](const std::string& download, const std::string& redirection = "") {
        // qvRedirection, when given, names the page to read instead of this one.
        std::vector<std::pair<std::string, std::string>> values = {
            {"qvProduct", "Korvena"}, {"qvVersion", "0701"}, {"qvDownload", download},
            {"qvClientSideName", "Tavro.zip"}};
        if (!redirection.empty()) values.emplace_back("qvRedirection", redirection);
        return SiteResponse(TestSite::versionPage(values));
    };
    // One answer over http, another over https.
    auto byScheme = [&](const QByteArray& path, SiteResponse http, SiteResponse https) {
        // Chooses the answer by the request's scheme, for cases where the site itself moves a
        // request between schemes.
        s.site.handle(path, [http, https](const SiteRequest& r) { return r.scheme == "https" ? https : http; });
    };
    auto redirect = [](const std::string& to) {
        // A 302 with an empty body and a Location header.
        return SiteResponse({}, 302).header("Location", QByteArray::fromStdString(to));
    };
    // The exact refusal lines the log is expected to hold.
    auto refusedValue = [&](const std::string& address, const std::string& from) {
        return "Se rechazó la dirección \"" + address + "\" que da la página " + from +
               ": lo que llega por https solo puede llevar a direcciones https.";
    };
    auto refusedRedirection = [&](const std::string& from, const std::string& to) {
        return "Se rechazó la redirección de " + from + " a \"" + to +
               "\": lo que llega por https solo puede llevar a direcciones https.";
    };
    const std::string files = "/files/Tavro.zip";

    struct Case {
        const char* name;
        const char* site;               // the scheme of the update site's address
        std::function<void()> arrange;  // "/tavro.htm" and what it leads to
        Lines fetched;                  // scheme and path of every request, in turn
        std::string refusal;            // the log's reason; empty: Tavro is installed
    };
    // The first six cases are refused, each at the first step that leads from an https page or
    // answer to http; the rest install. A page with qvRedirection is replaced by the page it
    // names, so "https page, https page redirection, https download" never uses its own http
    // download. In the last case the bare "/otra.htm" is read over http and its http download is
    // taken.
    const Case cases[] = {
        {"https page, http download", "https", [&] { s.site.serve("/tavro.htm", page(at("http", files))); },
         {"https /tavro.htm"}, refusedValue(at("http", files), at("https", "/tavro.htm"))},
        {"https page, http page redirection", "https",
         [&] {
             s.site.serve("/tavro.htm", page(at("https", files), at("http", "/otra.htm")));
             s.site.serve("/otra.htm", page(at("https", files)));
         },
         {"https /tavro.htm"}, refusedValue(at("http", "/otra.htm"), at("https", "/tavro.htm"))},
        {"https page, https page redirection, http download", "https",
         [&] {
             s.site.serve("/tavro.htm", page(files, at("https", "/otra.htm")));
             s.site.serve("/otra.htm", page(at("http", files)));
         },
         {"https /tavro.htm", "https /otra.htm"}, refusedValue(at("http", files), at("https", "/otra.htm"))},
        {"http page, https page redirection, http download", "http",
         [&] {
             s.site.serve("/tavro.htm", page(files, at("https", "/otra.htm")));
             s.site.serve("/otra.htm", page(at("http", files)));
         },
         {"http /tavro.htm", "https /otra.htm"}, refusedValue(at("http", files), at("https", "/otra.htm"))},
        {"https page moved to http by the site", "https",
         [&] { byScheme("/tavro.htm", page(files), redirect(at("http", "/tavro.htm"))); },
         {"https /tavro.htm"}, refusedRedirection(at("https", "/tavro.htm"), at("http", "/tavro.htm"))},
        {"https download moved to http by the site", "https",
         [&] {
             s.site.serve("/tavro.htm", page("/files/movido.zip"));
             s.site.serve("/files/movido.zip", redirect(at("http", files)));
         },
         {"https /tavro.htm", "https /files/movido.zip"},
         refusedRedirection(at("https", "/files/movido.zip"), at("http", files))},

        {"https page, https page redirection, https download", "https",
         [&] {
             s.site.serve("/tavro.htm", page(at("http", files), at("https", "/otra.htm")));
             s.site.serve("/otra.htm", page(at("https", files)));
         },
         {"https /tavro.htm", "https /otra.htm", "https " + files}, ""},
        {"https page, bare download path", "https", [&] { s.site.serve("/tavro.htm", page(files)); },
         {"https /tavro.htm", "https " + files}, ""},
        {"http page, https download", "http", [&] { s.site.serve("/tavro.htm", page(at("https", files))); },
         {"http /tavro.htm", "https " + files}, ""},
        {"http page, https page redirection, bare download path", "http",
         [&] {
             s.site.serve("/tavro.htm", page(at("http", files), at("https", "/otra.htm")));
             s.site.serve("/otra.htm", page(files));
         },
         {"http /tavro.htm", "https /otra.htm", "https " + files}, ""},
        {"http page moved to https by the site, bare download path", "http",
         [&] { byScheme("/tavro.htm", redirect(at("https", "/tavro.htm")), page(files)); },
         {"http /tavro.htm", "https /tavro.htm", "https " + files}, ""},
        {"http download moved to https by the site", "http",
         [&] {
             s.site.serve("/tavro.htm", page("/files/movido.zip"));
             s.site.serve("/files/movido.zip", redirect(at("https", files)));
         },
         {"http /tavro.htm", "http /files/movido.zip", "https " + files}, ""},
        {"http page, bare page redirection and download path, all plain", "http",
         [&] {
             s.site.serve("/tavro.htm", page(at("https", files), "/otra.htm"));
             s.site.serve("/otra.htm", page(at("http", files)));
         },
         {"http /tavro.htm", "http /otra.htm", "http " + files}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets each case: the program goes back to 693, the archive is removed, the three
        // handlers are dropped and the archive is served again.
        s.program(tavro, "TavroWeb.EXE", "693");
        QFile::remove(QString::fromStdString(tavro + "Tavro.zip"));
        for (const QByteArray path : {"/tavro.htm", "/otra.htm", "/files/movido.zip"}) s.site.remove(path);
        s.site.file(QByteArray::fromStdString(files), archive);
        c.arrange();
        s.site.forgetRequests();

        ProductUpdater::Options options = s.options();
        // The scheme of the site address is the scheme of the first page requested.
        options.settings.SiteAddress = at(c.site, "/");
        // Built without the fixture, on this test's own scenario.
        ProductUpdater updater(options);
        UpdateScenario::direct(updater);
        // The updater's web client gets the trust that includes the test certificate.
        updater.Web().SslConfiguration = trusted;
        Recorder recorder(updater);
        updater.ShowWizardPage(pgCheckTavro);
        updater.CheckProduct(1);
        ASSERT_TRUE(updater.Proceed());
        waitForRun(updater);
        ASSERT_FALSE(updater.Running());

        // Qt may send a redirected request twice when a kept-alive connection closes under it.
        Lines fetched;
        for (const SiteRequest& r : s.site.requests()) {
            const std::string request = r.scheme.toStdString() + " " + r.path.toStdString();
            if (fetched.empty() || fetched.back() != request) fetched.push_back(request);
        }
        EXPECT_LINES(fetched, c.fetched);
        const Lines lines = recorder.lines();
        const bool installed = c.refusal.empty();
        EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), installed ? "0701" : "693");
        // A refused case leaves no archive and the version unchanged.
        EXPECT_EQ(readBytes(tavro + "Tavro.zip"), installed ? archive : QByteArray("<missing>"));
        if (installed) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Tavro.zip desempaquetado correctamente."), lines.end());
        } else {
            // The refusal reason is the line right after the failure line.
            const Lines reason = after(lines, "No se pudo descargar información de la web para la aplicación Tavro...");
            EXPECT_EQ(reason.empty() ? "<no failure>" : reason.front(), c.refusal);
        }
    }
}

// The name of the downloaded file is kept whole for the unpacking.
TEST_F(ProductUpdaterTest, LongArchiveNamesAreUnpackedFromTheFileWritten)
{
    // 41 characters, longer than the 30 that DownloadedFile keeps.
    const std::string name = "Actualizacion-de-Tavro-diciembre-2026.zip";
    s.publish("tavro", "0701", name, newTavro);
    // A file already under the cut name; it survives only if the download went under the whole
    // name.
    writeBytes(tavro + name.substr(0, 30), "a file of the cut name");
    make();
    check(1);
    run();
    const Lines lines = recorder->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Descarga completada del archivo " + name + "."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), name + " desempaquetado correctamente."), lines.end());
    EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "0701");
    // Only the recorded name is cut to 30 characters; the file written and unpacked kept the whole
    // name.
    EXPECT_EQ(updater->Applications()[0].DownloadedFile, name.substr(0, 30));
    EXPECT_EQ(readBytes(tavro + name.substr(0, 30)), "a file of the cut name");
}

TEST_F(ProductUpdaterTest, SecondProcederDuringARunStartsNothing)
{
    s.publish("tavro", "0701", "Tavro.zip", newTavro);
    // Served in pieces, so progress is reported during the download and the handler below can act
    // mid-run.
    s.site.serve("/files/Tavro.zip", SiteResponse(newTavro).inPieces(200, 5));
    ProductUpdater::Options options = s.options();
    // The delay keeps Proceed from starting the run at once, so the second Proceed below comes
    // while the start is pending.
    options.runDelayMs = 30;
    make(options);
    check(1);
    std::vector<bool> answers;
    std::vector<int> pagesDuring;
    bool asked = false;
    // Acts once, the first time the archive's total is reported (pages report other totals). Every
    // wizard action tried mid-run must start nothing and move no page.
    updater->OnProgress = [&](std::int64_t total, std::int64_t) {
        if (asked || total != newTavro.size()) return;
        asked = true;
        answers.push_back(updater->Proceed());
        updater->Skip();
        updater->Previous(pgCheckTavro);
        updater->CheckProduct(0);
        pagesDuring.push_back(updater->ActivePage());
    };
    ASSERT_TRUE(updater->Proceed());
    answers.push_back(updater->Proceed());   // before the timer has fired
    waitForRun(*updater);
    // Both answers, before the timer fired and during the download, are refusals.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(pagesDuring, (std::vector<int>{pgUpdateTavro}));
    const Lines lines = recorder->lines();
    // One run only: a single connection check, no Quor check, and one fetch of each address.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Verificando conexión..."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Comprobando archivos de Quor"), 0);
    EXPECT_EQ(s.site.hits("/tavro.htm"), 1);
    EXPECT_EQ(s.site.hits("/files/Tavro.zip"), 1);
    EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "0701");
    EXPECT_EQ(updater->ActivePage(), pgDone);
    // Once the run is over, a new one may start.
    EXPECT_TRUE(updater->Proceed());
    waitForRun(*updater);
}

TEST_F(ProductUpdaterTest, AbortAndStopDuringADownload)
{
    // The archive comes in pieces, so the handler can act before it is complete.
    s.site.serve("/files/Tavro.zip", SiteResponse(newTavro).inPieces(100, 10));
    struct Case {
        const char* name;
        bool stop;   // the window closes, else "Abortar"
    };
    // The progress handler captures c by reference; it runs only inside run(), while this
    // iteration's c exists.
    for (const Case c : {Case{"abort", false}, Case{"stop", true}}) {
        SCOPED_TRACE(c.name);
        make();
        check(1);
        s.site.forgetRequests();
        // Pages move the bar too; this is the archive's download.
        updater->OnProgress = [&](std::int64_t total, std::int64_t) {
            // Acts only on the archive's total, since pages report other totals.
            if (total == newTavro.size()) c.stop ? updater->Stop() : updater->AbortTransfer();
        };
        run();
        const Lines lines = recorder->lines();
        // Nothing counts as downloaded or unpacked, the earlier Tavro.zip stays, and the program
        // keeps 693.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Descarga completada del archivo Tavro.zip."), 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Desempaquetando Tavro.zip... Por favor espere."), 0);
        EXPECT_EQ(readBytes(tavro + "Tavro.zip"), "an archive of an earlier update");
        EXPECT_EQ(versionOf(tavro + "TavroWeb.EXE"), "693");
        // In both cases abort is enabled once and then disabled once.
        EXPECT_EQ(recorder->abortStates, (std::vector<bool>{true, false}));
        // An abort stops one download; closing the window ends the run.
        EXPECT_EQ(s.site.hits("/kel2dbv.htm"), c.stop ? 0 : 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Proceso terminado."), c.stop ? 0 : 1);
        // After Stop the page stays on Tavro's update page; after an abort the run reaches pgDone.
        EXPECT_EQ(updater->ActivePage(), c.stop ? pgUpdateTavro : pgDone);
    }
}

// Reaps the children that have ended; true once none is left.
bool noChildLeft()
{
    for (;;) {
        // With WNOHANG: a positive pid means one child was reaped, so the loop tries again; 0
        // means some are still running, which returns false; -1 with ECHILD means none are left at
        // all.
        const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
        if (ended > 0) continue;
        if (ended < 0 && errno == EINTR) continue;
        return ended < 0 && errno == ECHILD;
    }
}

TEST_F(ProductUpdaterTest, SelfReplacementRunsTheScriptOnlyWhenItCan)
{
    namespace fs = std::filesystem;
    // A folder whose name would break a command line: the script goes as an argument.
    const std::string own = s.path("actualizador con 'comillas' y $(espacios)/");
    // The script writes here, so the file's presence shows whether the script ran.
    const std::string marker = s.path("reemplazado.txt");
    struct Case {
        const char* name;
        bool update1;
        std::function<void()> script;   // makes ACT.BAT
        std::string shell;
        SelfReplacement expected;
        Lines log;
    };
    const std::string act = own + "ACT.BAT";
    // Without UPDATE1.EXE, or with a folder of that name, nothing is replaced and ACT.BAT does not
    // run. With both, the script runs and writes the path of its own folder. A missing script, or
    // a folder named ACT.BAT, gives ScriptMissing, and a shell that does not exist gives
    // StartFailed; these three log why and carry on.
    const Case cases[] = {
        {"nothing delivered", false, [&] { writeBytes(act, "echo no > \"" + QByteArray::fromStdString(marker) + "\"\n"); },
         "/bin/sh", SelfReplacement::None, {}},
        {"a folder named as the new updater", false,
         [&] {
             fs::create_directories(own + "UPDATE1.EXE");
             writeBytes(act, "echo no > \"" + QByteArray::fromStdString(marker) + "\"\n");
         },
         "/bin/sh", SelfReplacement::None, {}},
        {"a new updater and its script", true,
         [&] { writeBytes(act, "cd \"$(dirname \"$0\")\" && pwd > \"" + QByteArray::fromStdString(marker) + "\"\n"); },
         "/bin/sh", SelfReplacement::Started, {}},
        {"a new updater without its script", true, [] {}, "/bin/sh", SelfReplacement::ScriptMissing,
         {"", "Se encontró una nueva versión del actualizador, pero no el archivo:", act,
          "El actualizador no se reemplazó y continúa."}},
        {"a folder in the script's place", true, [&] { fs::create_directories(act); }, "/bin/sh",
         SelfReplacement::ScriptMissing,
         {"", "Se encontró una nueva versión del actualizador, pero no el archivo:", act,
          "El actualizador no se reemplazó y continúa."}},
        {"no interpreter", true, [&] { writeBytes(act, "true\n"); }, s.path("no-shell"), SelfReplacement::StartFailed,
         {"", "No se pudo ejecutar el archivo:", act, "El actualizador no se reemplazó y continúa."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(own);
        fs::remove(marker);
        fs::create_directories(own);
        // A newer updater program, version 0702.
        if (c.update1) writeBytes(own + "UPDATE1.EXE", UpdateScenario::programBytes("0702", true));
        c.script();
        ProductUpdater::Options options = s.options();
        options.ownFolder = own;
        // The interpreter that runs ACT.BAT.
        options.shell = c.shell;
        make(options);
        // As a subreaper this process inherits whatever the check started:
        // once no child is left, the script has run to its end or never ran.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        EXPECT_EQ(updater->CheckSelfReplacement(), c.expected);
        // Uses the default patience; noChildLeft reaps each inherited child as it ends.
        EXPECT_TRUE(::tavro::test::waitUntil(noChildLeft, "the end of what the check started"));
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        EXPECT_LINES(recorder->lines(), c.log);
        if (c.expected == SelfReplacement::Started) {
            // pwd prints no trailing slash, so adding one matches own.
            EXPECT_EQ(readBytes(marker).trimmed().toStdString() + "/", own);
        } else {
            EXPECT_FALSE(exists(marker));
        }
    }
}

TEST(ProductUpdaterHelpers, FoldersAndLogLines)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::create_directories(root + "/a/b");
    // enlace is a link to a.
    fs::create_directory_symlink(root + "/a", root + "/enlace");
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {root + "/a/", root + "/a", true},
        {root + "/a/b/../", root + "/a/", true},
        {root + "/enlace/", root + "/a/", true},
        {root + "/enlace/b", root + "/a/b/", true},
        {root + "/a/", root + "/a/b/", false},
        {root + "/falta/", root + "/falta", true},
        {root + "/falta/", root + "/a/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameFolder(c.a, c.b), c.same) << c.a << " vs " << c.b;

    // Each text is split at "\r\n": "\r\ndos\r\ntres" gives "", "dos", "tres", and "cuatro\r\n"
    // gives "cuatro", "".
    EXPECT_EQ(logLines({"uno", "\r\ndos\r\ntres", "cuatro\r\n"}),
              (Lines{"uno", "", "dos", "tres", "cuatro", ""}));
}

TEST(ProductUpdaterPages, SkipBackAndCheckFollowTheWizard)
{
    UpdateScenario s;
    // A plain updater: only pages are tested, so nothing is checked or run.
    ProductUpdater updater(s.options());
    Recorder recorder(updater);
    // Skip leads from a check page to the next product's check, or to pgDone after Tavro. From an
    // update page it goes on the same way: from Quor's update to Tavro's check, and from Tavro's
    // update to pgDone. Previous goes to the page it is given.
    struct Step {
        std::function<void()> act;
        int page;
    } steps[] = {
        {[&] { updater.Skip(); }, pgCheckTavro},
        {[&] { updater.Skip(); }, pgDone},
        {[&] { updater.ShowWizardPage(pgUpdateQuor); }, pgUpdateQuor},
        {[&] { updater.Previous(pgCheckQuor); }, pgCheckQuor},
        {[&] { updater.ShowWizardPage(pgUpdateQuor); updater.Skip(); }, pgCheckTavro},
        {[&] { updater.ShowWizardPage(pgUpdateTavro); updater.Previous(pgCheckTavro); }, pgCheckTavro},
        {[&] { updater.ShowWizardPage(pgUpdateTavro); updater.Skip(); }, pgDone},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(updater.ActivePage(), step.page);
        // Each page change reaches the recorder too.
        EXPECT_EQ(recorder.pages.back(), step.page);
    }
}

}  // namespace
}  // namespace tavro::updater
