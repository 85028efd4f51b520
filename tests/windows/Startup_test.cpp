/*
 * Checks program start-up: the order in which the modules are made, the splash and the main window
 * caption before and after the start-up commands run, and the chain of sources tried for the first
 * work file. The fallback cases restart the program within one test, each from fresh folders and
 * scripted prompt answers, and compare the kinds of prompts asked with the file left open.
 */
#include "WindowsTestSupport.h"

#include "storage/Tdm.h"
#include "windows/modules/TdmEst.h"
#include "windows/modules/TdmRep.h"
#include "windows/TdmVacas.h"
#include "windows/dialogs/TfrmAcerca.h"

#include <QFileInfo>

namespace tavro::test {
namespace {

using Outcome = TavroApplication::Outcome;

class Startup : public ProgramTest {};

TEST_F(Startup, ModulesInOrderThenCodesTwoOneEight)
{
    const std::string vacas = makeWorkFile("Vacas.qvv");
    writeSettings(vacas);
    // No argument, so the work file comes from the settings written just above.
    ASSERT_EQ(start({}), Outcome::Running);
    EXPECT_EQ(app->creationOrder(), (std::vector<std::string>{"dmqvv", "dmEst", "dmRep", "dm", "dmVacas"}));
    ASSERT_NE(frmMain, nullptr);
    EXPECT_EQ(mainWindow(), frmMain);
    EXPECT_NE(frmAcerca, nullptr) << "the splash stays until the first command";
    EXPECT_EQ(frmAcerca->Mensaje->text().toStdString(), "Inicializando Tavro 1.1\nPor favor espere...");
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "Tavro");

    // The start-up commands run after start returns, so the test waits for three of them, handled
    // as 2, 1 and 8 in that order.
    ASSERT_TRUE(WAIT_UNTIL(handled.size() >= 3));
    EXPECT_EQ(handled, (std::vector<int>{2, 1, 8}));
    EXPECT_EQ(frmAcerca, nullptr);
    // The caption gains the version and the work file name only once those commands have run.
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "Tavro 1.1 uX - Vacas.qvv");
    EXPECT_EQ(WorkFileName, vacas);
    EXPECT_EQ(dmRep->ReportDatabase, "Vacas.qvv");
    EXPECT_EQ(dmRep->ReportFolder, SisOpc.RepPath);
    EXPECT_TRUE(dmVacas->Aplicativo.Items.empty()) << "no complement list beside the test program";
    EXPECT_TRUE(prompts.asked.empty());

    // The dialogs stay installed until the last module is gone.
    EXPECT_EQ(&tavro::prompts(), &prompts);
    // Destroying the application removes every module and window, which clears the globals and
    // restores the default prompts.
    app.reset();
    EXPECT_EQ(dmqvv, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_NE(&tavro::prompts(), &prompts);
}

// The first work file: argument, default file, first use, open dialog, new
// database; each failed source has shown its own error, and without any the
// program ends with no main window and no modules.
TEST_F(Startup, FirstWorkFileFallbacks)
{
    struct Case {
        const char* name;
        bool argument, damagedArgument, goodDefault, settingsFile;
        std::vector<std::string> texts;       // open / save dialogs
        std::vector<DialogResult> results;    // message boxes
        std::vector<std::string> asked;       // what was asked, in order
        const char* opened;                   // file name open at the end; "" none
    };
    const std::vector<Case> cases = {
        {"argument", true, false, true, true, {}, {}, {}, "Arg.qvv"},
        {"default file", false, false, true, true, {}, {}, {}, "Default.qvv"},
        {"damaged argument, good default", true, true, true, true, {}, {DialogResult::Ok}, {"message"}, "Default.qvv"},
        {"open dialog", false, false, false, true, {"Chosen.qvv"}, {DialogResult::Ok}, {"message", "open"},
         "Chosen.qvv"},
        {"new database", false, false, false, true, {"", "Nueva.qvv"}, {DialogResult::Ok}, {"message", "open", "save"},
         "Nueva.qvv"},
        {"nothing", false, false, false, true, {"", ""}, {DialogResult::Ok}, {"message", "open", "save"}, ""},
        {"first use", false, false, false, false, {}, {}, {}, "Vacas.QVV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts from nothing: the state from SetUp, or from the previous case, is
        // torn down first.
        TearDown();
        freshFolders();
        // A damaged argument is only a path, then filled with text that is not a work file.
        const std::string arg = c.damagedArgument ? file("Arg.qvv") : makeWorkFile("Arg.qvv");
        if (c.damagedArgument) {
            QFile f(QString::fromStdString(arg));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a work file");
        }
        makeWorkFile("Chosen.qvv");
        // Without a settings file the program takes the first-use path; with goodDefault false the
        // settings name a file that does not exist.
        if (c.settingsFile) writeSettings(c.goodDefault ? makeWorkFile("Default.qvv") : file("Missing.qvv"));
        // An empty text stays empty and stands for a cancelled dialog; other names become paths in
        // the test folder.
        for (const auto& t : c.texts) prompts.texts.push_back(t.empty() ? t : file(t));
        prompts.results.assign(c.results.begin(), c.results.end());
        prompts.asked.clear();

        const Outcome outcome = start(c.argument ? QStringList{QString::fromStdString(arg)} : QStringList{});
        std::vector<std::string> asked;
        for (const auto& a : prompts.asked) asked.push_back(a.what);
        EXPECT_EQ(asked, c.asked);
        // An empty opened name means every source failed, so no main window and no modules may
        // remain.
        if (std::string(c.opened).empty()) {
            EXPECT_EQ(outcome, Outcome::NoWorkFile);
            EXPECT_EQ(frmMain, nullptr);
            EXPECT_EQ(dmqvv, nullptr);
            EXPECT_EQ(dm, nullptr);
            EXPECT_EQ(dmVacas, nullptr);
            continue;
        }
        ASSERT_EQ(outcome, Outcome::Running);
        EXPECT_NE(frmMain, nullptr);
        EXPECT_EQ(QFileInfo(QString::fromStdString(WorkFileName)).fileName().toStdString(), c.opened);
        EXPECT_TRUE(dmqvv->db.connected());
        EXPECT_TRUE(dm->tabCat.active()) << "the catalogue was reopened";
        if (std::string(c.name) == "first use") {
            // On first use the work file is made in the data folder under root, with its
            // upper-case extension.
            EXPECT_EQ(WorkFileName, root + "/data/Tavro/QVV/Vacas.QVV");
        }
    }
}

}  // namespace
}  // namespace tavro::test
