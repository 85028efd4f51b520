/*
 * Tests how the user settings struct QuorSisOpc is loaded from and saved to an INI file, each test
 * working inside a temporary folder. LoadSettings fills a struct from the file and from defaults
 * that depend on a share folder; keys the file lacks leave the struct's fields as they were.
 * SaveSettings rewrites its own keys and keeps unknown keys, unknown sections and their order.
 * SaveLastReportFolder and ApplySettings change the global SisOpc, so the test that uses them
 * restores it afterwards. A second group checks which file path is chosen, depending on whether
 * the program folder can be written.
 */
#include "storage/Settings.h"

#include "platform/ini/IniFile.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <string>

namespace tavro {
namespace {

// Each test gets a fresh temporary directory. file() is the INI path inside it, and appData() is a
// share folder that does not exist yet and from which the default paths are built.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string appData() const { return dir.path().toStdString() + "/share"; }
    std::string file() const { return dir.path().toStdString() + "/TAVRO.INI"; }
    void put(const std::string& bytes) const { ASSERT_TRUE(test::writeFileBytes(file(), bytes)); }
    std::string get() const { return test::readFileBytes(file()); }
};

TEST_F(SettingsTest, DefaultsWithoutFile)
{
    QuorSisOpc s;
    s.Usuario = "kept";
    // Usuario was set before loading and survives, because a missing file leaves it untouched. The
    // folder defaults are built from appData().
    LoadSettings(s, file(), appData());
    EXPECT_EQ(s.Usuario, "kept");
    EXPECT_EQ(s.Granja, "");
    EXPECT_FALSE(s.RO);
    EXPECT_EQ(s.QVWPath, appData() + "/QVV");
    EXPECT_EQ(s.QVWFile, "Vacas.QVV");
    EXPECT_EQ(s.RepPath, appData() + "/Reportes");
    // Loading creates the QVV folder but not the report folder.
    EXPECT_TRUE(QDir(QString::fromStdString(s.QVWPath)).exists());
    EXPECT_FALSE(QDir(QString::fromStdString(s.RepPath)).exists());
    // Loading never creates the settings file, so reading it still gives the helper's marker for
    // an absent file.
    EXPECT_EQ(get(), "<missing>");
}

TEST_F(SettingsTest, ReadOnlyFlagIsTheOddness)
{
    struct Case { const char* text; bool ro; };
    // The flag is true for any odd integer, negative ones included (-1). Even numbers, text that
    // is not a number and the empty value all read as false. "99999999999" is odd but reads as
    // false, so a number beyond the integer range is treated like text that is not a number.
    const Case cases[] = {
        {"1", true}, {"3", true}, {"91237", true}, {"-1", true}, {"0", false}, {"2", false},
        {"-4", false}, {"sí", false}, {"", false}, {"99999999999", false},
    };
    for (const auto& c : cases) {
        // Each case writes a whole new file with CRLF line ends, replacing the previous case's
        // file.
        put(std::string("[User]\r\nRO=") + c.text + "\r\n");
        QuorSisOpc s;
        LoadSettings(s, file(), appData());
        EXPECT_EQ(s.RO, c.ro) << c.text;
    }
}

TEST_F(SettingsTest, SavedReadOnlyNumberKeepsTheFlagAndChanges)
{
    // Saving stores a non-negative integer whose parity carries the flag. The default of -99 marks
    // a missing key, and that default would fail the non-negative check. Over 20 saves more than
    // one distinct value must appear, so the stored number changes from save to save while its
    // parity stays the same.
    for (bool ro : {false, true}) {
        std::set<int> seen;
        for (int i = 0; i < 20; ++i) {
            QuorSisOpc s;
            s.RO = ro;
            SaveSettings(s, file());
            const int v = IniFile(file()).readInteger("User", "RO", -99);
            EXPECT_GE(v, 0);
            EXPECT_EQ(v % 2, ro ? 1 : 0);
            seen.insert(v);
            QuorSisOpc back;
            LoadSettings(back, file(), appData());
            EXPECT_EQ(back.RO, ro);
        }
        EXPECT_GT(seen.size(), 1u);
    }
}

TEST_F(SettingsTest, RoundTripKeepsUnknownKeysAndOrder)
{
    // Idioma is a key the struct does not know, and [Otra] is a section the struct does not know.
    // Both must survive the save unchanged.
    put("[User]\r\nGranja=Vieja\r\nIdioma=es\r\n[Otra]\r\nX=1\r\n");
    QuorSisOpc s;
    s.Usuario = "Ing. Pérez";
    s.Compania = "Lácteos SA";
    s.Granja = "La Esperanza";
    s.RO = true;
    s.QVWPath = "/datos/qvv";
    s.QVWFile = "Tambo.qvv";
    s.RepPath = "/datos/rep";
    s.LastRepPath = "/datos/rep/Año 2026";
    SaveSettings(s, file());

    const std::string text = get();
    // Accented letters are written as one byte each, not as UTF-8 pairs. The literal is split
    // after the escape because a hex escape takes every following hex digit: without the split,
    // "\xE1cteos" would read the "c" as part of the escape.
    EXPECT_NE(text.find("Usuario=Ing. P\xE9" "rez\r\n"), std::string::npos);
    EXPECT_NE(text.find("Compania=L\xE1" "cteos SA\r\n"), std::string::npos);
    EXPECT_NE(text.find("Idioma=es\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Otra]\r\nX=1\r\n"), std::string::npos);
    // Compania is written before RO inside the [User] section.
    EXPECT_LT(text.find("Compania="), text.find("RO="));
    // The whole [Dirs] section is written in this order, with LastRepPath included.
    EXPECT_LT(text.find("[Dirs]\r\nQVWPath=/datos/qvv\r\nQVWFile=Tambo.qvv\r\nRepPath=/datos/rep\r\n"
                        "LastRepPath=/datos/rep/A\xF1o 2026\r\n"),
              std::string::npos);

    // The names the options window took come back at the next start.
    QuorSisOpc back;
    LoadSettings(back, file(), appData());
    // Loading the saved file gives a struct equal to the one that was saved, field by field.
    EXPECT_EQ(back, s);
}

TEST_F(SettingsTest, NamesOfTheUserAndTheCompanyAreKept)
{
    // Written by an older build: no user name yet.
    put("[User]\r\nCompania=" + std::string(60, 'c') + "\r\nGranja=G\r\n");
    QuorSisOpc s;
    s.Usuario = "de la sesión";
    LoadSettings(s, file(), appData());
    EXPECT_EQ(s.Compania, std::string(50, 'c'));
    EXPECT_EQ(s.Usuario, "de la sesión");

    // A key saved with an empty value loads as empty and overwrites "otro". This differs from a
    // missing key, which leaves the field untouched.
    s.Usuario = "";
    s.Compania = "";
    SaveSettings(s, file());
    QuorSisOpc back;
    back.Usuario = "otro";
    back.Compania = "otra";
    LoadSettings(back, file(), appData());
    EXPECT_EQ(back.Usuario, "");   // emptied on purpose, and kept empty
    EXPECT_EQ(back.Compania, "");
}

TEST_F(SettingsTest, NewFileKeyOrder)
{
    QuorSisOpc s;
    s.QVWPath = "p";
    s.QVWFile = "f";
    s.RepPath = "r";
    SaveSettings(s, file());
    const std::string text = get();
    // The RO number changes between saves, so it is read back first and spliced into the expected
    // text.
    const std::string ro = IniFile(file()).readString("User", "RO", "");
    // A new file gets exactly this layout: four [User] keys, then four [Dirs] keys.
    EXPECT_EQ(text, "[User]\r\nUsuario=\r\nCompania=\r\nGranja=\r\nRO=" + ro +
                        "\r\n[Dirs]\r\nQVWPath=p\r\nQVWFile=f\r\nRepPath=r\r\nLastRepPath=\r\n");
}

// The folder of the last report saved is written on its own, the file's other
// lines as they were, and read at the next start; a new report folder chosen
// in the options forgets it.
TEST_F(SettingsTest, TheLastReportFolderIsKeptForTheNextStart)
{
    // The test changes the global SisOpc, so it keeps a copy and puts it back at the end.
    const QuorSisOpc saved = SisOpc;
    // RO=7 is odd, so the loaded settings are read-only.
    const std::string before = "[User]\r\nGranja=G\r\nRO=7\r\n[Dirs]\r\nRepPath=/datos/rep\r\n[Otra]\r\nX=1\r\n";
    put(before);
    QuorSisOpc s;
    LoadSettings(s, file(), appData());
    EXPECT_EQ(s.LastRepPath, "") << "none yet";

    // The third folder repeats the first. The final text shows that only one LastRepPath line
    // remains, placed after RepPath in [Dirs], with every other line byte for byte as it was.
    for (const std::string folder : {"/datos/rep/lotes", "/datos/Año 2026", "/datos/rep/lotes"}) {
        SaveLastReportFolder(folder, file());
        EXPECT_EQ(SisOpc.LastRepPath, folder);
        QuorSisOpc back;
        LoadSettings(back, file(), appData());
        EXPECT_EQ(back.LastRepPath, folder);
        EXPECT_EQ(back.RepPath, "/datos/rep");
        EXPECT_TRUE(back.RO);
    }
    EXPECT_EQ(get(), "[User]\r\nGranja=G\r\nRO=7\r\n[Dirs]\r\nRepPath=/datos/rep\r\nLastRepPath=/datos/rep/lotes\r\n"
                     "[Otra]\r\nX=1\r\n");

    // A file that cannot be written refuses; this run keeps the folder.
    EXPECT_THROW(SaveLastReportFolder("/otra", dir.path().toStdString() + "/no/TAVRO.INI"), IniError);
    // The global keeps the new folder even though writing it failed.
    EXPECT_EQ(SisOpc.LastRepPath, "/otra");

    // The options window's OK: the same report folder keeps the last one, another forgets it.
    LoadSettings(SisOpc, file(), appData());
    QuorSisOpc options = SisOpc;
    options.Granja = "Otra granja";
    // Only Granja changed and RepPath is the same, so LastRepPath is kept.
    ApplySettings(options);
    EXPECT_EQ(SisOpc.LastRepPath, "/datos/rep/lotes");
    options.RepPath = "/datos/nuevos";
    // A different RepPath clears LastRepPath in SisOpc, and the cleared value survives a save and
    // a load.
    ApplySettings(options);
    EXPECT_EQ(SisOpc.LastRepPath, "");
    SaveSettings(SisOpc, file());
    QuorSisOpc back;
    LoadSettings(back, file(), appData());
    EXPECT_EQ(back.LastRepPath, "");
    SisOpc = saved;
}

TEST_F(SettingsTest, LongFarmNameIsCut)
{
    put("[User]\r\nGranja=" + std::string(60, 'g') + "\r\n");
    QuorSisOpc s;
    LoadSettings(s, file(), appData());
    // A farm name of 60 characters is cut to 50, the same limit as Compania.
    EXPECT_EQ(s.Granja, std::string(50, 'g'));
}

TEST_F(SettingsTest, SaveIntoMissingFolderFails)
{
    // Saving does not create missing folders, so a path under a missing folder throws.
    EXPECT_ANY_THROW(SaveSettings(QuorSisOpc(), dir.path().toStdString() + "/no/TAVRO.INI"));
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// Beside a writable program folder; else the user's copy, seeded once from
// the program folder's file and never overwritten by it afterwards.
TEST(SettingsFileLocation, BesideTheProgramOrTheUsersCopy)
{
    QTemporaryDir dir;
    const std::string program = dir.path().toStdString() + "/bin";
    const std::string config = dir.path().toStdString() + "/config";
    QDir().mkpath(QString::fromStdString(program));
    ASSERT_TRUE(test::writeFileBytes(program + "/TAVRO.INI", "[User]\r\nGranja=La Loma\r\n"));
    const std::string user = config + "/Tavro/TAVRO.INI";

    // When the program folder can be written, the path is the file beside the program and no user
    // copy is made.
    EXPECT_EQ(SettingsFilePathFor(program, true, config), program + "/TAVRO.INI");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(user)));

    // When the program folder cannot be written, the path is config/Tavro/TAVRO.INI. The first
    // call seeds that file with the program folder's bytes.
    EXPECT_EQ(SettingsFilePathFor(program, false, config), user);
    EXPECT_EQ(test::readFileBytes(user), "[User]\r\nGranja=La Loma\r\n") << "seeded";
    QuorSisOpc s;
    LoadSettings(s, user, dir.path().toStdString() + "/share");
    s.Granja = "El Roble";
    SaveSettings(s, user);
    // A later call does not seed again, so the user's own edit survives and the program folder's
    // file stays as it was.
    EXPECT_EQ(SettingsFilePathFor(program, false, config), user);
    QuorSisOpc again;
    LoadSettings(again, user, dir.path().toStdString() + "/share");
    EXPECT_EQ(again.Granja, "El Roble") << "the user's copy is kept";
    EXPECT_EQ(test::readFileBytes(program + "/TAVRO.INI"), "[User]\r\nGranja=La Loma\r\n");

    // No copy beside the program: the user's file starts empty.
    const std::string otherConfig = dir.path().toStdString() + "/config2";
    // When no file exists beside the program, the user's folder is created but the file inside it
    // is not.
    EXPECT_EQ(SettingsFilePathFor(dir.path().toStdString() + "/none", false, otherConfig),
              otherConfig + "/Tavro/TAVRO.INI");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(otherConfig + "/Tavro/TAVRO.INI")));
    EXPECT_TRUE(QDir(QString::fromStdString(otherConfig + "/Tavro")).exists());

    setSettingsFilePath(dir.path().toStdString() + "/chosen.ini");
    EXPECT_EQ(SettingsFilePath(), dir.path().toStdString() + "/chosen.ini");
    // An empty path is set at the end, so the chosen file does not carry over past this test.
    setSettingsFilePath({});
}

}  // namespace
}  // namespace tavro
