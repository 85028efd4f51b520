// The work-file module without whole work files: folders, the checks before
// the archive is touched, the save question, the busy guard and the globals.

#include "WorkFileTestSupport.h"

#include "platform/ipc/WindowMessages.h"
#include "storage/GenProcWork.h"
#include "support/MadeOnce.h"

#include <QCoreApplication>
#include <QEvent>

namespace tavro::test {
namespace {

// Fixture that adds one helper: it leaves WorkDir, WorkFileName and DBDef set as an open would,
// over a fresh database, so that close and save tests need no archive.
class WorkFileModule : public WorkFileTest {
protected:
    // A database made in an extraction folder and opened as an open would,
    // so that the close and the save can be driven without an archive.
    void openFolderAs(const std::string& workFile)
    {
        // MakeWorkDir picks a fresh numbered folder in Durez for the name. The two steps after
        // fill it with a new database and a definition named "Ana".
        const std::string folder = dm->MakeWorkDir(workFile);
        copyNewDatabase(folder);
        WriteNewDefinition(folder, workFile, "Ana");
        // The globals are set by hand so that CloseWorkFile and SaveWorkFile find an open work
        // file. DBDef is read back from the definition just written.
        WorkDir = folder;
        WorkFileName = workFile;
        DBDef = ReadDefinition(folder);
        dm->OpenWorkDatabase(folder);
        ASSERT_EQ(dm->Status, 0);
    }
};

// Checks what building the module leaves behind. The Durez folder exists, and both the QVV path
// and the current folder are appData/QVV. The private folder is Temp/Tavro, the global dmqvv
// points at this instance, and the database alias is set.
TEST_F(WorkFileModule, CreationMakesItsFoldersAndTheQvvFolderIsCurrent)
{
    EXPECT_TRUE(QFileInfo(QString::fromStdString(appData + "/Durez")).isDir());
    EXPECT_EQ(SisOpc.QVWPath, appData + "/QVV");
    EXPECT_EQ(QDir::currentPath().toStdString(), appData + "/QVV");
    EXPECT_EQ(dm->PrivateDir, appData + "/Temp/Tavro");
    EXPECT_EQ(dmqvv, dm.get());
    EXPECT_EQ(dm->db.aliasName(), "dbQuor");
    EXPECT_TRUE(dm->CheckVer);
}

TEST_F(WorkFileModule, ExtractionFoldersAreNumberedInHexAndSkipWhatExists)
{
    // One case lists the names already present in Durez and gives the folder that MakeWorkDir must
    // return.
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    } cases[] = {
        {{}, "Vacas.000"},
        {{"Vacas.000"}, "Vacas.001"},
        {{"Vacas.000", "Vacas.001", "Vacas.002"}, "Vacas.003"},
        {{"Vacas.000", "Vacas.001", "Vacas.002", "Vacas.003", "Vacas.004", "Vacas.005", "Vacas.006",
          "Vacas.007", "Vacas.008", "Vacas.009"},
         "Vacas.00A"},
    };
    // Each case starts from an empty Durez, so only its own list counts. With Vacas.000 to
    // Vacas.009 taken, the next number in hex is 00A, not 010.
    for (const Case& c : cases) {
        QDir(QString::fromStdString(appData + "/Durez")).removeRecursively();
        QDir().mkpath(QString::fromStdString(appData + "/Durez"));
        for (const auto& e : c.existing) QDir().mkdir(QString::fromStdString(durez(e)));
        // Status is reset so that the check below sees this call's result alone.
        dm->Status = 0;
        // The folder part of the argument is dropped. "/x/y/Vacas.qvv" gives Durez/Vacas.000, with
        // the extension replaced by three hex digits.
        EXPECT_EQ(dm->MakeWorkDir("/x/y/Vacas.qvv"), durez(c.expected));
        EXPECT_TRUE(QFileInfo(QString::fromStdString(durez(c.expected))).isDir());
        EXPECT_EQ(dm->Status, 0);
    }
    // A file of a candidate's name is skipped too.
    ASSERT_TRUE(writeFileBytes(durez("Toros.000"), "x"));
    // A plain file called Toros.000 counts as taken too, so the first free number is 001.
    EXPECT_EQ(dm->MakeWorkDir("Toros.qvw"), durez("Toros.001"));
}

// With Durez turned into a plain file, no candidate can be made. The call still returns a path,
// pinned here as Vacas.00A, and reports the failure only through Status 150.
TEST_F(WorkFileModule, NoFolderCanBeMadeGives150)
{
    QDir(QString::fromStdString(appData + "/Durez")).removeRecursively();
    ASSERT_TRUE(writeFileBytes(appData + "/Durez", "not a folder"));
    EXPECT_EQ(dm->MakeWorkDir("Vacas.qvv"), durez("Vacas.00A"));
    EXPECT_EQ(dm->Status, 150);
}

TEST_F(WorkFileModule, OpeningAMissingFileCreatesNothing)
{
    // prompts.results queues the dialog answers in order. A single Ok answers the one message.
    prompts.results = {DialogResult::Ok};
    dm->OpenWorkFile(file("Nada.qvv"));
    EXPECT_EQ(dm->Status, 12);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No existe el archivo " + file("Nada.qvv")});
    // Nothing was created beside the missing path.
    EXPECT_TRUE(filesBeside().empty());
    EXPECT_FALSE(dm->db.connected());
    EXPECT_EQ(extractionFolders(), 0) << "the empty folder made for the open is gone";
}

TEST_F(WorkFileModule, OpeningANonArchiveLeavesItAsItWas)
{
    const std::string bytes = "Esto no es un archivo de Tavro, solo texto.";
    ASSERT_TRUE(writeFileBytes(file("Texto.qvv"), bytes));
    prompts.results = {DialogResult::Ok};
    dm->OpenWorkFile(file("Texto.qvv"));
    EXPECT_EQ(dm->Status, 12);
    ASSERT_EQ(prompts.messages().size(), 1u);
    // The message quotes the rejected path.
    EXPECT_EQ(prompts.messages()[0], "Firma Erronea: el archivo \"" + file("Texto.qvv") + "\" no es valido");
    // The rejected file keeps its exact bytes, so the check reads without writing.
    EXPECT_EQ(readFileBytes(file("Texto.qvv")), bytes);
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"Texto.qvv"});
}

TEST_F(WorkFileModule, AnEmptyArchiveIsReportedAndKept)
{
    {
        // Builds an archive that is opened and closed with no entries, with compression on. The
        // block ends the archiver before the file is read.
        TArchiver empty;
        empty.SetOptions(TOptions{oCompress});
        empty.SetFileName(file("Vacio.qvv"));
        empty.OpenArchive();
        empty.CloseArchive();
    }
    const std::string bytes = readFileBytes(file("Vacio.qvv"));
    prompts.results = {DialogResult::Ok};
    dm->OpenWorkFile(file("Vacio.qvv"));
    EXPECT_EQ(dm->Status, 12);
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"El archivo " + file("Vacio.qvv") + " no contiene ninguna base de datos"});
    // Even though the archive is reported as empty, it is left byte for byte as it was.
    EXPECT_EQ(readFileBytes(file("Vacio.qvv")), bytes);
}

TEST_F(WorkFileModule, SavingWithoutAWorkFileChangesNothing)
{
    prompts.results = {DialogResult::Ok};
    // With no work file open, a save gives Status 101 and a single message about pending changes,
    // and writes nothing.
    dm->SaveWorkFile();
    EXPECT_EQ(dm->Status, 101);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_NE(prompts.messages()[0].find("aplicar los cambios pendientes"), std::string::npos);
    EXPECT_TRUE(filesBeside().empty());
}

TEST_F(WorkFileModule, CloseAsksOnlyWithChangesOnAnOpenDatabase)
{
    dm->CloseWorkFile();   // nothing open
    EXPECT_EQ(dm->Status, 0);
    // DataChanged is a global flag. Without a connected database it does not lead to the question.
    DataChanged = true;
    dm->CloseWorkFile();   // flag set, database not connected
    EXPECT_EQ(dm->Status, 0);
    openFolderAs(file("Vacas.qvv"));
    const std::string folder = WorkDir;
    dm->CloseWorkFile();   // connected, no change
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(exists(folder)) << "the close deletes the extraction folder";
    // Both names survive the close, so WorkDir still names the folder that was just removed.
    EXPECT_EQ(WorkFileName, file("Vacas.qvv")) << "the names stay after the close";
    EXPECT_EQ(WorkDir, folder);
}

TEST_F(WorkFileModule, AnsweringNoDiscardsAndADismissedQuestionKeepsEverything)
{
    openFolderAs(file("Vacas.qvv"));
    addGroup("Secas");
    // Cancel stands for a dismissed question, since the buttons offered are only Yes and No.
    prompts.results = {DialogResult::Cancel};
    dm->CloseWorkFile();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "¿Desea guardar la base de datos actual?");
    EXPECT_EQ(prompts.asked[0].caption, "Confirmación");
    EXPECT_EQ(prompts.asked[0].buttons, unsigned(mbYes | mbNo));
    // Status 41 means the close did not happen: the flag, the connection and the added group all
    // stay.
    EXPECT_EQ(dm->Status, 41);
    EXPECT_TRUE(DataChanged);
    EXPECT_TRUE(dm->db.connected());
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});

    prompts.results = {DialogResult::No};
    const std::string folder = WorkDir;
    dm->CloseWorkFile();
    // No gives Status 0, clears DataChanged, closes the database and removes the folder without
    // writing the work file.
    EXPECT_EQ(dm->Status, 0);
    EXPECT_FALSE(DataChanged);
    EXPECT_FALSE(dm->db.connected());
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(filesBeside().empty()) << "nothing was saved";
}

// A Yes whose save fails shows why and stops the close: nothing is lost.
TEST_F(WorkFileModule, AFailedSaveAtCloseKeepsTheWorkFileOpenWithItsChanges)
{
    openFolderAs(file("Vacas.qvv"));
    addGroup("Secas");
    StepFaults::failAt(2);   // writing DB.def
    // Yes answers the question and Ok the save's error. messages()[1] is that error, and it names
    // both the failed step and the work file.
    prompts.results = {DialogResult::Yes, DialogResult::Ok};
    dm->CloseWorkFile();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_NE(prompts.messages()[1].find("escribir el archivo DB.def"), std::string::npos) << prompts.messages()[1];
    EXPECT_NE(prompts.messages()[1].find(file("Vacas.qvv")), std::string::npos);
    // A failed save gives the same Status 41 as a dismissed question.
    EXPECT_EQ(dm->Status, 41);
    EXPECT_TRUE(DataChanged);
    EXPECT_TRUE(dm->db.connected());
    // DB.def is still present in the folder after the failed write.
    EXPECT_TRUE(exists(WorkDir + "/DB.def"));
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});
    EXPECT_TRUE(filesBeside().empty());

    // An open of another file stops at the same point, with no second message.
    prompts.results = {DialogResult::Yes, DialogResult::Ok};
    // The open first closes the current file. The messages reach four: a second question and a
    // second save error, and no message about Otra.qvv.
    StepFaults::failAt(1);
    dm->OpenWorkFile(file("Otra.qvv"));
    EXPECT_EQ(dm->Status, 41);
    EXPECT_EQ(prompts.messages().size(), 4u);
    EXPECT_EQ(WorkFileName, file("Vacas.qvv"));
    EXPECT_TRUE(dm->db.connected());
    // Only the folder of Vacas.qvv is left.
    EXPECT_EQ(extractionFolders(), 1) << "the folder made for the other file is gone";
}

// Program end with a save that fails: the changes stay in the folder, under
// a name that no later start takes for what a killed program left.
TEST_F(WorkFileModule, EndingWithAFailedSaveLeavesTheChangesInTheFolder)
{
    openFolderAs(file("Vacas.qvv"));
    addGroup("Secas");
    const std::string folder = WorkDir + " (sin guardar)";
    StepFaults::failAt(1);
    prompts.results = {DialogResult::Yes, DialogResult::Ok, DialogResult::Ok};
    // Destroying the module runs the end of the program. It asks, tries the save, shows the error,
    // and then names the folder it kept under the " (sin guardar)" suffix.
    dm.reset();
    ASSERT_EQ(prompts.messages().size(), 3u);
    EXPECT_EQ(prompts.messages()[2], "Los cambios no guardados quedan en la carpeta " + folder);
    // The new module stands for the next start, and the kept folder must survive it.
    dm = std::make_unique<Tdmqvv>();   // the next start
    ASSERT_TRUE(exists(folder));
    db::Database again;
    // The kept folder is still a working database: the unsaved group is there in table Cat.
    again.open(folder, true);
    db::Query q(again, "SELECT Nombre FROM Cat");
    q.open();
    ASSERT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.fieldAt(0).asString(), "Secas");
}

// An extraction folder goes whole, sub-folders too; a link in it is removed,
// never followed; a folder that is not one of Durez is never touched.
TEST_F(WorkFileModule, OnlyAnExtractionFolderIsDeletedAndWhole)
{
    // The folder outside lies away from Durez. Its file shows whether anything reached through a
    // link was deleted.
    const std::string outside = tmp.path().toStdString() + "/fuera";
    QDir().mkpath(QString::fromStdString(outside));
    ASSERT_TRUE(writeFileBytes(outside + "/tabla.db", "someone else's"));
    const std::string folder = durez("Vacas.000");
    QDir().mkpath(QString::fromStdString(folder + "/sub/deep"));
    ASSERT_TRUE(writeFileBytes(folder + "/datos.db", "x"));
    ASSERT_TRUE(writeFileBytes(folder + "/sub/deep/otra.db", "x"));
    // The links inside the folder lead outside. Enlace.000 in Durez is itself a link to the
    // outside folder.
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/sub/enlace").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/tabla.db").c_str(), (folder + "/tabla.db").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), durez("Enlace.000").c_str()), 0);
    struct Case {
        std::string folder;
        bool removed;
    } cases[] = {
        {outside, false},
        {durez("Enlace.000"), false},
        {"", false},
        {durez("Falta.000"), false},
        {folder, true},
    };
    for (const Case& c : cases) {
        // For the empty path there is nothing to check. For the others, the path must exist
        // afterwards exactly when it existed before and was not expected to go.
        const bool before = !c.folder.empty() && QFileInfo(QString::fromStdString(c.folder)).exists();
        dm->DeleteWorkDir(c.folder);
        if (!c.folder.empty()) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(c.folder)).exists(), before && !c.removed) << c.folder;
        }
        // After every case, including the removal of a folder that holds links, the outside file
        // keeps its bytes.
        EXPECT_EQ(readFileBytes(outside + "/tabla.db"), "someone else's") << c.folder;
    }
    EXPECT_FALSE(exists(folder));
    // The link in Durez is kept as a link, neither followed nor removed.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(durez("Enlace.000"))).isSymLink());
}

// The engine's temporary tables go at the end, only from our own folder.
TEST_F(WorkFileModule, EndingDeletesOnlyOurOwnTemporaryTables)
{
    // A file in the shared Temp folder whose name has the underscore form but lies outside
    // PrivateDir.
    const std::string shared = appData + "/Temp/_Otro.db";
    ASSERT_TRUE(writeFileBytes(shared, "another program's"));
    ASSERT_TRUE(writeFileBytes(dm->PrivateDir + "/_Q1.db", "ours"));
    ASSERT_TRUE(writeFileBytes(dm->PrivateDir + "/Keep.db", "not a temporary table"));
    // Destroying the module removes _Q1.db from PrivateDir. Keep.db, without the underscore,
    // stays, and so does the file in Temp.
    dm.reset();
    EXPECT_TRUE(exists(shared));
    EXPECT_FALSE(exists(appData + "/Temp/Tavro/_Q1.db"));
    EXPECT_TRUE(exists(appData + "/Temp/Tavro/Keep.db"));
}

// A plain test with no fixture. It sets the globals DBDef and WorkFileName itself and clears them
// at the end so that later tests start clean.
TEST(DatabaseTitle, NameOfTheDefinitionElseTheFileWithoutExtension)
{
    struct Case {
        std::string nombre, file, title;
    } cases[] = {
        {"Granja Norte", "/d/Vacas.qvv", "Granja Norte"},
        {"", "/d/Vacas.qvv", "/d/Vacas"},
        {"", "/d.v/Vacas", "/d.v/Vacas"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        DBDef.Nombre = c.nombre;
        WorkFileName = c.file;
        EXPECT_EQ(DatabaseTitle(), c.title);
    }
    DBDef = {};
    WorkFileName.clear();
}

TEST_F(WorkFileModule, DatabaseLineGoesIntoTheEditorBetweenUpdates)
{
    // This editor records the calls it receives, in order.
    struct Editor : LineEditor {
        std::vector<std::string> log;
        void beginUpdate() override { log.push_back("begin"); }
        void addLine(const std::string& line) override { log.push_back(line); }
        void endUpdate() override { log.push_back("end"); }
    } editor;
    DBDef.Nombre = "Granja";
    WorkFileName = "/d/Vacas.qvv";
    dm->AddDatabaseLine(&editor);
    // A null editor adds nothing, so the log holds a single begin, line and end.
    dm->AddDatabaseLine(nullptr);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"begin", "Base de datos: Granja - [/d/Vacas.qvv]", "end"}));
}

// A main window that asks for work-file requests while one runs.
class IntrusiveWindow : public QObject {
public:
    // Records the code of every window message received, in order.
    std::vector<std::int32_t> codes;
    std::function<void()> onCloseAll;
    bool event(QEvent* e) override
    {
        // Other events go to QObject. Every window message is consumed, and MC_CLOSE_ALL also runs
        // the hook.
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        const auto* m = static_cast<WindowMessageEvent*>(e);
        codes.push_back(m->code());
        if (m->code() == MC_CLOSE_ALL && onCloseAll) onCloseAll();
        return true;
    }
};

TEST_F(WorkFileModule, ASecondRequestWhileOneRunsIsRefused)
{
    int argc = 0;
    // An application object is needed so that posted events are delivered. argc is 0 and argv is
    // null.
    QCoreApplication app(argc, nullptr);
    IntrusiveWindow window;
    // The module's window messages go to this object from here on.
    setMainWindow(&window);
    openFolderAs(file("Vacas.qvv"));
    processPendingMessages();
    // The open posted a caption refresh and a show-formulas message, delivered here in that order.
    EXPECT_EQ(window.codes, (std::vector<std::int32_t>{MC_REFRESH_CAPTION, MC_SHOW_FORMULAS}));

    addGroup("Secas");
    int refusals = 0;
    // The hook runs inside the outer close, while Busy() is true. Each of its three requests must
    // be refused rather than run.
    window.onCloseAll = [&] {
        EXPECT_TRUE(dm->Busy());
        dm->OpenWorkFile(file("Otra.qvv"));
        dm->SaveWorkFile();
        dm->CloseWorkFile();
        ++refusals;
    };
    const std::string refusal =
        "Hay otra operación en curso con la base de datos. Espere a que termine y vuelva a intentarlo.";
    // The question lets the posted close-all through, which tries three requests.
    prompts.results = {DialogResult::No, DialogResult::Ok, DialogResult::Ok, DialogResult::Ok};
    dm->CloseWorkFile();
    setMainWindow(nullptr);
    // The hook ran once, so one close-all arrived.
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(dm->Status, 0);
    // The busy guard is released once the outer close ends.
    EXPECT_FALSE(dm->Busy());
    EXPECT_EQ(window.codes.back(), MC_CLOSE_ALL);
    const auto shown = prompts.messages();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], refusal);
    EXPECT_EQ(shown[3], refusal);
    // The refused requests changed nothing. The outer close, answered No, disconnected the
    // database and wrote no file.
    EXPECT_FALSE(dm->db.connected());
    EXPECT_TRUE(filesBeside().empty());
}

}  // namespace
}  // namespace tavro::test
