/*
 * Tests for the update wizard window, run over an UpdateScenario in which Tavro is installed with
 * two programs and newer archives are published on a local site. SetUp builds that scenario.
 * open() builds the window, wraps the updater's log callbacks so every text is also kept in texts,
 * shows the window and waits until it is exposed. Tests press buttons by object name and check the
 * current page, the visible tabs and the memo's lines. A test that changes the scenario or opens
 * the window again first sets frm to null, so the new window starts over the current files.
 */
#include "updater/ui/TfrmUpdate.h"

#include "updater/UpdateScenario.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tavro::updater {
namespace {

using namespace test;

// Takes what the window hands to the desktop's programs for files.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    // Registering for the "file" scheme sends every file URL the window asks the desktop to open
    // to the open slot instead of a program; the destructor removes the handler, so later tests
    // never reach a destroyed object.
    DesktopOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    // The URLs in the order they were handed over; an empty vector means none was.
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The wizard over a scenario: Tavro installed with one application that has
// a newer version on the site; nothing of Quor.
class TfrmUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned folder is used below as a prefix for file paths, as in tavro + "LEEME.TXT".
        tavro = s.install("Tavro");
        s.suite(tavro, UpdateScenario::suiteText("Suite Tavro", {{"Tavro", "tavro", "TavroWeb"},
                                                                 {"Importador", "kel2dbv", "kel2dbv"}}));
        s.program(tavro, "TavroWeb.EXE", "693");
        s.program(tavro, "kel2dbv.EXE", "0701");
        // Kept in the fixture so tests can serve these bytes in pieces, compare download sizes
        // with the progress maximum and check what was unpacked.
        archive = s.zip({{"TavroWeb.EXE", UpdateScenario::programBytes("0701")}, {"LEEME.TXT", "nuevo"}});
        s.publish("tavro", "0701", "Tavro.zip", archive);
        s.publish("kel2dbv", "0701", "kel2dbv.zip", s.zip({{"kel2dbv.EXE", "x"}}));
    }

    void open()
    {
        ProductUpdater::Options options = s.options();
        // A short run delay, so a test that presses Proceder twice can do so before the run starts
        // without waiting long.
        options.runDelayMs = 20;
        frm = std::make_unique<TfrmUpdate>(options);
        UpdateScenario::direct(frm->updater());
        // Every text the window is given, beside the window's own sink.
        auto show = frm->updater().OnLog;
        // The recorded text is pushed before the window's own sink is called, so texts and the
        // memo receive the same texts in the same order.
        frm->updater().OnLog = [this, show](const std::string& text) {
            texts.push_back(text);
            show(text);
        };
        auto clear = frm->updater().OnClearLog;
        // Clearing texts together with the memo keeps texts matching what the memo shows, which
        // the run test compares line by line.
        frm->updater().OnClearLog = [this, clear] {
            texts.clear();
            clear();
        };
        frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get(), int(::tavro::test::kPatience.count())));
    }

    template <typename W = QWidget>
    W* w(const char* name) const
    {
        // A missing child records a failure naming it, and nullptr is still returned to the
        // caller.
        W* found = frm->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* b(const char* name) const { return w<QPushButton>(name); }
    QTabWidget* pages() const { return w<QTabWidget>("pc"); }
    void click(const char* name) { QTest::mouseClick(b(name), Qt::LeftButton); }
    // Only the active page's tab is visible.
    std::vector<int> visibleTabs() const
    {
        std::vector<int> visible;
        // Counts every tab of "pc"; the wizard hides all but the current page's tab, so one index
        // is expected.
        for (int i = 0; i < pages()->count(); ++i)
            if (pages()->isTabVisible(i)) visible.push_back(i);
        return visible;
    }
    std::vector<std::string> memoLines() const
    {
        std::vector<std::string> lines;
        // Splitting on '\n' keeps empty parts, so an empty memo gives one empty line.
        for (const QString& line : w<QPlainTextEdit>("Salida")->toPlainText().split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }
    // A person looks at these: TAVRO_UPDATE_SCREENSHOT names the picture (a suffix before ".png").
    void screenshot(const char* suffix)
    {
        // Without the environment variable no picture is taken and the test continues unchanged.
        const char* shot = std::getenv("TAVRO_UPDATE_SCREENSHOT");
        if (!shot) return;
        EXPECT_TRUE(::tavro::test::drainPostedEvents());   // the layout and paints that are due
        QString path = QString::fromLocal8Bit(shot);
        // The suffix goes before the last dot, so "shot.png" with "-antes" becomes
        // "shot-antes.png".
        path.insert(path.lastIndexOf('.'), suffix);
        EXPECT_TRUE(frm->grab().save(path));
    }
    void waitForRun() { updater::test::waitForRun(frm->updater()); }

    UpdateScenario s;
    std::string tavro;
    QByteArray archive;
    std::unique_ptr<TfrmUpdate> frm;
    // Every log text since the last clear of the log.
    std::vector<std::string> texts;
};

TEST_F(TfrmUpdateTest, ComponentsAsTheWizardStarts)
{
    open();
    EXPECT_EQ(frm->windowTitle().toStdString(), "Actualizar productos Korvena....");
    EXPECT_EQ(frm->size(), QSize(569, 351));
    EXPECT_EQ(frm->minimumSize(), frm->maximumSize());
    EXPECT_EQ(w<QLabel>("lv")->text().toStdString(), "Update v2.0 rev. 1092");
    // The wizard opens on the Quor check, with only the first tab visible.
    EXPECT_EQ(pages()->currentIndex(), pgCheckQuor);
    EXPECT_EQ(visibleTabs(), (std::vector<int>{0}));
    const char* captions[] = {"Comprobar Quor...", "Actualizar Quor...", "Comprobar Tavro...", "Actualizar Tavro",
                              "Terminado"};
    const char* names[] = {"tsQuor", "tsUpQuor", "tsTavro", "TabSheet4", "TabSheet1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages()->tabText(i).toStdString(), captions[i]);
        EXPECT_EQ(pages()->widget(i)->objectName().toStdString(), names[i]);
    }
    struct Button {
        const char* name;
        const char* text;
        bool enabled;
        int tag;
    } buttons[] = {
        {"btCheckQuor", "&Comprobar", true, 0}, {"BitBtn2", "&Comprobar", true, 1},
        {"btPrev", "&Anterior", true, 0},       {"BitBtn3", "&Anterior", true, 2},
        {"btAct", "&Proceder", true, 0},        {"BitBtn4", "&Proceder", true, 0},
        {"btAbort", "Abortar", false, 0},       {"BitBtn5", "Abortar", false, 0},
        {"btSalir", "&Salir", true, 0},         {"btOmitir", "&Omitir", true, 2},
    };
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.name);
        EXPECT_EQ(b(button.name)->text().toStdString(), button.text);
        EXPECT_EQ(b(button.name)->isEnabled(), button.enabled);
        EXPECT_EQ(b(button.name)->property("Tag").toInt(), button.tag);
    }
    for (const char* name : {"rbInt", "rbInt2"}) EXPECT_TRUE(w<QRadioButton>(name)->isChecked());
    for (const char* name : {"rbDisk", "rbDisk2"}) {
        EXPECT_FALSE(w<QRadioButton>(name)->isEnabled());
        EXPECT_EQ(w<QRadioButton>(name)->text().toStdString(), "Ubicación local");
    }
    EXPECT_TRUE(b("btOmitir")->isVisible());
    EXPECT_TRUE(w<QPlainTextEdit>("Salida")->isReadOnly());
}

TEST_F(TfrmUpdateTest, ButtonsLeadFromPageToPage)
{
    open();
    struct Step {
        const char* click;
        int page;
        bool omitirVisible;
    };
    // After each click the page, the single visible tab and btOmitir's visibility are checked;
    // only pgDone hides btOmitir in these walks.
    auto walk = [this](const auto& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.click);
            click(step.click);
            EXPECT_EQ(pages()->currentIndex(), step.page);
            EXPECT_EQ(visibleTabs(), (std::vector<int>{step.page}));
            EXPECT_EQ(b("btOmitir")->isVisible(), step.omitirVisible);
        }
    };
    const Step steps[] = {
        {"btCheckQuor", pgCheckTavro, true},   // no Quor: on to Tavro
        {"BitBtn2", pgUpdateTavro, true},      // Tavro's suite found
        {"BitBtn3", pgCheckTavro, true},       // back
        {"BitBtn2", pgUpdateTavro, true},
        {"btOmitir", pgDone, false},
    };
    walk(steps);
    // The window is destroyed before the scenario changes, so the next open() checks the new
    // files.
    frm = nullptr;
    // A Quor suite in the updater's own folder makes the Quor check go to the Quor update page
    // instead of skipping to Tavro.
    s.suite(s.own(), UpdateScenario::suiteText("Suite Quor", {{"Quor", "quor", "Quor"}}));
    open();
    const Step quor[] = {
        {"btCheckQuor", pgUpdateQuor, true},   // the updater's own folder holds Quor's suite
        {"btPrev", pgCheckQuor, true},
        {"btOmitir", pgCheckTavro, true},
        {"btOmitir", pgDone, false},
    };
    walk(quor);
}

TEST_F(TfrmUpdateTest, RunFromTheButtonsShowsTheLogAndTheProgress)
{
    // Served in pieces, so progress is reported while the download is still running.
    s.site.serve("/files/Tavro.zip", SiteResponse(archive).inPieces(100, 5));
    open();
    click("btOmitir");
    click("BitBtn2");
    ASSERT_EQ(pages()->currentIndex(), pgUpdateTavro);
    screenshot("-antes");
    // While the download runs: the abort buttons work, nothing else moves.
    std::vector<bool> abortEnabled, others;
    // Chains to the window's own progress handler. Only the first report of the archive (position
    // above zero, maximum equal to its size) records the buttons' states and presses Proceder and
    // Anterior; those presses must change nothing, which the single hit and the final pgDone
    // confirm.
    frm->updater().OnProgress = [this, show = frm->updater().OnProgress, &abortEnabled,
                                 &others](std::int64_t maximum, std::int64_t position) {
        show(maximum, position);
        if (abortEnabled.empty() && position > 0 && maximum == archive.size()) {
            abortEnabled.push_back(b("btAbort")->isEnabled() && b("BitBtn5")->isEnabled());
            others.push_back(b("BitBtn4")->isEnabled() || b("BitBtn3")->isEnabled() ||
                             b("btOmitir")->isEnabled());
            click("BitBtn4");
            click("BitBtn3");
        }
    };
    click("BitBtn4");
    // The second press must not start a second run; the site is hit once.
    click("BitBtn4");   // a second press before the run starts
    waitForRun();
    EXPECT_EQ(abortEnabled, (std::vector<bool>{true}));
    EXPECT_EQ(others, (std::vector<bool>{false}));
    EXPECT_EQ(pages()->currentIndex(), pgDone);
    EXPECT_FALSE(b("btOmitir")->isVisible());
    EXPECT_FALSE(b("btAbort")->isEnabled());
    EXPECT_FALSE(b("BitBtn5")->isEnabled());
    EXPECT_EQ(s.site.hits("/files/Tavro.zip"), 1);
    EXPECT_EQ(readBytes(tavro + "LEEME.TXT"), "nuevo");

    // The memo holds every line the run wrote, as the log splits them.
    const std::vector<std::string> lines = memoLines();
    // The memo must equal the recorded texts split into lines the way the log splits them.
    EXPECT_EQ(lines, logLines(texts));
    EXPECT_EQ(lines.front(), "Comprobando archivos de Tavro");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Verificando conexión..."), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tavro.zip desempaquetado correctamente."), lines.end());
    EXPECT_EQ(lines.back(), "Proceso terminado.");
    // The progress bar is back at zero once the run ends.
    EXPECT_EQ(w<QProgressBar>("ProgressBar1")->value(), 0);

    screenshot("");
}

// An archive with an entry that would leave the folder is kept where it was
// downloaded, and no program of the desktop is given it.
TEST_F(TfrmUpdateTest, AnArchiveThatFailedToUnpackIsKeptUnopened)
{
    // Created before the window, so any file the window opens during the run is caught.
    DesktopOpener desktop;
    // The "../" entry would land outside the install folder, so unpacking fails.
    const QByteArray escaping = s.zip({{"LEEME.TXT", "nuevo"}, {"../fuera.txt", "x"}});
    s.publish("tavro", "0701", "Tavro.zip", escaping);
    open();
    click("btOmitir");
    click("BitBtn2");
    click("BitBtn4");
    waitForRun();
    // The archive would be handed on while it is unpacked, before the run ends.
    ASSERT_EQ(pages()->currentIndex(), pgDone);
    // The stream message is built only when the check fails, that is when the vector is not empty,
    // so front() is valid there.
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front().toString().toStdString();
    const std::vector<std::string> lines = memoLines();
    const auto kept = std::find(lines.begin(), lines.end(), "El archivo no se abrió; se conservó en:");
    ASSERT_NE(kept, lines.end());
    // The line after the notice holds the path where the archive was kept.
    EXPECT_EQ(*std::next(kept), tavro + "Tavro.zip");
    EXPECT_EQ(readBytes(tavro + "Tavro.zip"), escaping);
    // This is where the escaping entry would have been written.
    EXPECT_FALSE(exists(s.programFiles() + "Korvena/fuera.txt"));
    screenshot("-conservado");
}

// "Abortar" stops the download and the run goes on; "&Salir" ends the run too.
TEST_F(TfrmUpdateTest, AbortAndSalirDuringADownload)
{
    s.site.serve("/files/Tavro.zip", SiteResponse(archive).inPieces(100, 10));
    for (const char* button : {"BitBtn5", "btSalir"}) {
        SCOPED_TRACE(button);
        // One pass per button: BitBtn5 aborts the download, btSalir ends the run.
        const bool abort = std::string(button) == "BitBtn5";
        open();
        click("btOmitir");
        click("BitBtn2");
        // Clears earlier requests, so the hit counts below belong to this pass only.
        s.site.forgetRequests();
        frm->updater().OnProgress = [this, button, show = frm->updater().OnProgress](std::int64_t maximum,
                                                                                   std::int64_t position) {
            show(maximum, position);
            // Presses the button on the archive's progress reports, and only while BitBtn5 is
            // still enabled.
            if (maximum == archive.size() && b("BitBtn5")->isEnabled()) click(button);
        };
        click("BitBtn4");
        waitForRun();
        const std::vector<std::string> lines = memoLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Descarga completada del archivo Tavro.zip."), 0);
        EXPECT_EQ(readBytes(tavro + "LEEME.TXT"), "<missing>");
        // After an abort the run goes on to the kel2dbv check (one hit). After Salir the run stops
        // before it.
        EXPECT_EQ(s.site.hits("/kel2dbv.htm"), abort ? 1 : 0);
        EXPECT_EQ(pages()->currentIndex(), abort ? pgDone : pgUpdateTavro);
        // Salir hides the window and leaves it on the Tavro update page.
        EXPECT_EQ(frm->isVisible(), abort);
        // Destroys this pass's window before the next pass opens a new one.
        frm = nullptr;
    }
}

TEST_F(TfrmUpdateTest, EscapeAndSalirCloseTheWindow)
{
    for (const bool escape : {true, false}) {
        open();
        if (escape)
            QTest::keyClick(frm.get(), Qt::Key_Escape);
        else
            click("btSalir");
        // Each pass replaces frm in open(), so each route is checked on a fresh window.
        EXPECT_FALSE(frm->isVisible()) << (escape ? "Esc" : "Salir");
    }
}

TEST_F(TfrmUpdateTest, NewCopyOfTheUpdaterEndsTheProgramOnlyWhenItsScriptRuns)
{
    const std::string marker = s.path("hecho");
    // A new updater copy with no ACT.BAT beside it: the window reports the missing script and does
    // not end.
    writeBytes(s.own() + "UPDATE1.EXE", "new updater");
    open();
    EXPECT_FALSE(frm->EndsForReplacement());
    EXPECT_EQ(frm->Replacement(), SelfReplacement::ScriptMissing);
    // at() fails loudly if the memo has fewer than two lines.
    EXPECT_EQ(memoLines().at(1), "Se encontró una nueva versión del actualizador, pero no el archivo:");

    // The script creates the marker file, so the marker's appearance shows that the script ran.
    writeBytes(s.own() + "ACT.BAT", "touch \"" + QByteArray::fromStdString(marker) + "\"\n");
    frm = nullptr;
    // A new window, so the new copy and the script are checked again with ACT.BAT in place.
    open();
    EXPECT_TRUE(frm->EndsForReplacement());
    // Polls until the marker exists, since the script runs apart from the test.
    EXPECT_TRUE(WAIT_UNTIL(exists(marker))) << "the replacement script ran";
}

}  // namespace
}  // namespace tavro::updater

#include "TfrmUpdate_test.moc"
