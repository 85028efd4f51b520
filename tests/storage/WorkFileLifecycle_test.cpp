// Whole work files on disk: create, open, edit, save, save as, close, and
// every failure of a save, after which no byte of the work file or its
// backup may have changed.

#include "WorkFileTestSupport.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavro::test {
namespace {

class WorkFileLifecycle : public VacasFileTest {
protected:
    std::string trash() const { return dataHome + "/Trash/files"; }
    int trashed() const { return int(QDir(QString::fromStdString(trash())).entryList(QDir::Files).size()); }
};

TEST_F(WorkFileLifecycle, CreateOpenEditSaveTwiceAndReopen)
{
    create(vacas);
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"Vacas.qvv"});
    EXPECT_EQ(extractionFolders(), 0) << "the creation's folder is gone";
    EXPECT_FALSE(dm->db.connected()) << "creating does not open";
    const std::string created = readFileBytes(vacas);

    open(vacas);
    EXPECT_EQ(WorkDir, durez("Vacas.000"));
    EXPECT_EQ(WorkFileName, vacas);
    EXPECT_EQ(DBDef.Nombre, "Vacas.qvv");
    EXPECT_EQ(DBDef.Autor, "Ana");
    EXPECT_EQ(DBDef.Ver, CurrentSchemaVersion);
    EXPECT_EQ(groups(), std::vector<std::string>{});
    EXPECT_FALSE(DataChanged);

    addGroup("Secas");
    dm->SaveWorkFile();
    EXPECT_EQ(dm->Status, 0);
    EXPECT_FALSE(DataChanged);
    EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
    EXPECT_EQ(readFileBytes(backup), created);
    const std::string firstSave = readFileBytes(vacas);

    addGroup("Lactancia");
    dm->SaveWorkFile();
    EXPECT_EQ(dm->Status, 0);
    EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
    EXPECT_EQ(readFileBytes(backup), firstSave);
    EXPECT_EQ(trashed(), 1) << "the older backup went to the recycle bin";

    // Opening the open file reads it again into a new folder.
    open(vacas);
    EXPECT_EQ(WorkDir, durez("Vacas.001"));
    EXPECT_FALSE(exists(durez("Vacas.000")));
    EXPECT_EQ(groups(), (std::vector<std::string>{"Secas", "Lactancia"}));
    dm->CloseWorkFile();
    EXPECT_EQ(dm->Status, 0);
    EXPECT_EQ(extractionFolders(), 0);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(WorkFileLifecycle, CloseWithYesSavesAndWithNoDiscards)
{
    newWorkFile(vacas);
    open(vacas);
    addGroup("Secas");
    prompts.results = {DialogResult::Yes};
    dm->CloseWorkFile();
    EXPECT_EQ(dm->Status, 0);
    EXPECT_FALSE(DataChanged);
    EXPECT_TRUE(exists(backup));

    open(vacas);
    addGroup("Descartado");
    prompts.results = {DialogResult::No};
    const std::string saved = readFileBytes(vacas);
    dm->CloseWorkFile();
    EXPECT_EQ(readFileBytes(vacas), saved);
    open(vacas);
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});
}

// Pending edits of open datasets, cached or not, reach the saved file.
TEST_F(WorkFileLifecycle, SaveAppliesPendingEditsOfOpenDatasets)
{
    newWorkFile(vacas);
    open(vacas);
    db::Table cached(dm->db, "Cat");
    cached.setCachedUpdates(true);
    cached.open();
    cached.appendRecord({db::Value(), "Cacheado"});
    db::Table editing(dm->db, "Lotes");
    editing.open();
    editing.first();
    editing.edit();
    editing.fieldByName("Nombre").setValue("Lote único");
    DataChanged = true;
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    EXPECT_FALSE(cached.updatesPending());
    cached.close();
    editing.close();
    dm->CloseWorkFile();
    open(vacas);
    EXPECT_EQ(groups(), std::vector<std::string>{"Cacheado"});
    db::Query q(dm->db, "SELECT Nombre FROM LOTES");
    q.open();
    EXPECT_EQ(q.fieldAt(0).asString(), "Lote único");
}

TEST_F(WorkFileLifecycle, SaveAsWritesTheNewFileAndLeavesTheOldOne)
{
    newWorkFile(vacas);
    open(vacas);
    const std::string before = readFileBytes(vacas);
    addGroup("Secas");
    prompts.texts = {file("Copia")};   // typed without extension
    dm->SaveAsWithDialog();
    EXPECT_EQ(dm->Status, 0);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Guardar base de datos");
    EXPECT_EQ(WorkFileName, file("Copia.qvv"));
    EXPECT_EQ(readFileBytes(vacas), before);
    EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Copia.qvv", "Vacas.qvv"}));
    dm->CloseWorkFile();
    open(file("Copia.qvv"));
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});
}

TEST_F(WorkFileLifecycle, NewDatabaseAsksAboutTheOpenOneFirst)
{
    newWorkFile(vacas);
    open(vacas);
    addGroup("Secas");
    prompts.texts = {file("Nueva")};
    prompts.results = {DialogResult::Yes};
    dm->NewWithDialog(files);
    EXPECT_EQ(dm->Status, 0);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text, "Nueva base de datos");
    EXPECT_EQ(prompts.asked[1].text, "¿Desea guardar la base de datos actual?");
    EXPECT_EQ(WorkFileName, file("Nueva.qvv"));
    EXPECT_TRUE(dm->db.connected());
    EXPECT_EQ(groups(), std::vector<std::string>{});
    dm->CloseWorkFile();
    open(vacas);
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"}) << "saved under its own name";
}

TEST_F(WorkFileLifecycle, AnOlderVersionIsUpgradedAndTheSaveWritesTheNewVersion)
{
    newWorkFile(vacas);
    open(vacas);
    DBDef.Ver = SchemaVersion01;
    dm->SaveWorkFile();
    dm->CloseWorkFile();
    open(vacas);
    EXPECT_TRUE(dm->UpgradeStep1 && dm->UpgradeStep2 && dm->UpgradeStep3);
    EXPECT_EQ(DBDef.Ver, CurrentSchemaVersion);
    EXPECT_EQ(ReadDefinition(WorkDir).Ver, SchemaVersion01) << "only a save writes the new version";
    dm->SaveWorkFile();
    EXPECT_EQ(ReadDefinition(WorkDir).Ver, CurrentSchemaVersion);
    open(vacas);
    EXPECT_FALSE(dm->UpgradeStep1 || dm->UpgradeStep2 || dm->UpgradeStep3);
}

TEST_F(WorkFileLifecycle, AnUnknownVersionIsRefusedAndItsFolderDeleted)
{
    newWorkFile(vacas);
    open(vacas);
    DBDef.Ver = Money();
    dm->SaveWorkFile();
    dm->CloseWorkFile();
    const std::string bytes = readFileBytes(vacas);
    prompts.results = {DialogResult::Ok};
    dm->OpenWorkFile(vacas);
    EXPECT_EQ(dm->Status, 31);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"El archivo QVV es de una versión no reconocida."});
    EXPECT_FALSE(dm->db.connected());
    EXPECT_EQ(extractionFolders(), 0);
    EXPECT_EQ(readFileBytes(vacas), bytes);
}

TEST_F(WorkFileLifecycle, ADamagedWorkFileIsReportedAndLeftAsItIs)
{
    newWorkFile(vacas);
    std::string bytes = readFileBytes(vacas);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    ASSERT_TRUE(writeFileBytes(vacas, bytes));
    for (int i = 0; i < 8; ++i) prompts.results.push_back(DialogResult::No);
    dm->OpenWorkFile(vacas);
    EXPECT_EQ(dm->Status, 12);
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages()[0], "CRC incorrecto: los datos dentro del archivo estan corrompidos");
    EXPECT_FALSE(dm->db.connected());
    EXPECT_EQ(readFileBytes(vacas), bytes);
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"Vacas.qvv"});
}

// A table that cannot be written into the extraction folder: whether the
// user goes on past it or stops, the open fails, since a save of what was
// extracted would drop that table from the work file.
TEST_F(WorkFileLifecycle, AnEntryThatCannotBeExtractedFailsTheOpen)
{
    newWorkFile(vacas);
    open(vacas);
    addGroup("Secas");
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    dm->CloseWorkFile();
    const std::string work = readFileBytes(vacas);
    const std::string bkp = readFileBytes(backup);
    // A folder where the table's file should go makes its creation fail.
    dm->ArcQVW.OnExtractFile = [](TArchiverRoot&, const TFileEntry& e, std::string& folder, bool&) {
        if (QString::fromStdString(e.Name).compare("cat.db", Qt::CaseInsensitive) == 0) QDir().mkpath(QString::fromStdString(folder + "/" + e.Name));
    };
    for (const DialogResult goOn : {DialogResult::Yes, DialogResult::YesToAll, DialogResult::No}) {
        prompts.asked.clear();
        prompts.results = {DialogResult::Yes, goOn, DialogResult::Ok};
        dm->OpenWorkFile(vacas);
        EXPECT_EQ(dm->Status, 13);
        EXPECT_FALSE(dm->db.connected());
        const auto shown = prompts.messages();
        ASSERT_FALSE(shown.empty());
        if (goOn != DialogResult::No) {
            EXPECT_EQ(shown.back(), "No se pudieron extraer todos los archivos de " + vacas);
        }
        EXPECT_EQ(readFileBytes(vacas), work);
        EXPECT_EQ(readFileBytes(backup), bkp);
        EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
    }
    dm->ArcQVW.OnExtractFile = nullptr;
    open(vacas);
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});
}

// A table's file gone from the extraction folder (deleted from outside): a
// save would archive the folder without it, so it is refused and names the
// table; the work file and its backup stay as they were.  A table the edits
// changed is written back from the database and the save goes on.
TEST_F(WorkFileLifecycle, ASaveWithATableFileGoneFromTheFolderIsRefused)
{
    struct Case {
        const char* gone;
        bool refused;
    } cases[] = {{"LOTES.DB", true}, {"Nut.DB", true}, {"Cat.DB", false}};
    newWorkFile(vacas);
    open(vacas);
    addGroup("Antes");
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    for (const Case& c : cases) {
        const std::string work = readFileBytes(vacas);
        const std::string bkp = readFileBytes(backup);
        const std::string path = WorkDir + "/" + c.gone;
        const std::string bytes = readFileBytes(path);
        ASSERT_FALSE(bytes.empty()) << c.gone;
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
        addGroup("Secas");   // changes Cat
        prompts.asked.clear();
        prompts.results = {DialogResult::Ok};
        dm->SaveWorkFile();
        if (!c.refused) {
            EXPECT_EQ(dm->Status, 0) << c.gone;
            EXPECT_TRUE(exists(path));
            continue;
        }
        EXPECT_EQ(dm->Status, 111) << c.gone;
        EXPECT_TRUE(DataChanged);
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_NE(prompts.messages()[0].find(c.gone), std::string::npos) << prompts.messages()[0];
        EXPECT_EQ(readFileBytes(vacas), work);
        EXPECT_EQ(readFileBytes(backup), bkp);
        EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
        ASSERT_TRUE(writeFileBytes(path, bytes));
        dm->SaveWorkFile();
        EXPECT_EQ(dm->Status, 0);
    }
    dm->CloseWorkFile();
    open(vacas);
    EXPECT_EQ(groups().size(), 4u);
}

// A work file named through a link is saved where the link leads: the link
// stays, the file it leads to gets the new contents and keeps its backup.
TEST_F(WorkFileLifecycle, AWorkFileReachedThroughALinkIsSavedWhereItLies)
{
    const std::string elsewhere = tmp.path().toStdString() + "/compartido";
    QDir().mkpath(QString::fromStdString(elsewhere));
    const std::string real = elsewhere + "/Establo.qvv";
    newWorkFile(real);
    const std::string created = readFileBytes(real);
    ASSERT_EQ(::symlink(real.c_str(), vacas.c_str()), 0);
    open(vacas);
    addGroup("Secas");
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(vacas)).isSymLink());
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"Vacas.qvv"});
    EXPECT_EQ(readFileBytes(elsewhere + "/Establo.bkp"), created);
    dm->CloseWorkFile();
    open(real);
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});
}

TEST_F(WorkFileLifecycle, ASavedWorkFileKeepsThePermissionsOfTheOneItReplaces)
{
    newWorkFile(vacas);
    ASSERT_EQ(::chmod(vacas.c_str(), 0600), 0);
    open(vacas);
    addGroup("Secas");
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(vacas.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Failure at step N of a save, for every N: the work file and its backup
// keep every byte, the changes stay open and flagged, and nothing is left
// beside them.  With and without an older backup.
TEST_F(WorkFileLifecycle, EveryFailingStepOfASaveLeavesBothFilesUntouched)
{
    for (bool olderBackup : {false, true}) {
        newWorkFile(vacas);
        if (!olderBackup) QFile::remove(QString::fromStdString(backup));
        open(vacas);
        if (olderBackup) {
            addGroup("Antes");
            dm->SaveWorkFile();
            ASSERT_EQ(dm->Status, 0);
        }
        const std::string work = readFileBytes(vacas);
        const std::string bkp = readFileBytes(backup);
        const auto beside = filesBeside();
        addGroup("Secas");
        std::set<std::int32_t> codes;
        int n = 1;
        for (;; ++n) {
            prompts.results = {DialogResult::Ok};
            prompts.asked.clear();
            StepFaults::failAt(n);
            dm->SaveWorkFile();
            if (dm->Status == 0) break;
            codes.insert(dm->Status);
            EXPECT_EQ(readFileBytes(vacas), work) << "step " << n;
            EXPECT_EQ(readFileBytes(backup), bkp) << "step " << n;
            EXPECT_EQ(filesBeside(), beside) << "step " << n;
            EXPECT_TRUE(DataChanged) << "step " << n;
            EXPECT_TRUE(dm->db.connected());
            ASSERT_EQ(prompts.messages().size(), 1u) << "step " << n;
            EXPECT_NE(prompts.messages()[0].find("Fallo provocado"), std::string::npos) << prompts.messages()[0];
        }
        StepFaults::failAt(0);
        EXPECT_GE(n, 8);
        EXPECT_EQ(codes, (std::set<std::int32_t>{101, 102, 103, 110, 111}));
        // The failure came after the new file stood: the next open finishes
        // the backup, and the success ends as an ordinary save.
        EXPECT_NE(readFileBytes(vacas), work);
        dm->CloseWorkFile();
        open(vacas);
        EXPECT_EQ(readFileBytes(backup), work);
        EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
        EXPECT_EQ(groups().back(), "Secas");
        dm->CloseWorkFile();
        for (const auto& f : filesBeside()) QFile::remove(QString::fromStdString(file(f)));
    }
}

// A disk that fills while the archive is written: the write fails for real.
// The archive shows the error and asks whether to go on; stopping there ends
// the save without a further message, going on leaves a file out, which the
// save reports as its failure.
TEST_F(WorkFileLifecycle, AFullDiskDuringTheSaveLeavesBothFilesUntouched)
{
    newWorkFile(vacas);
    open(vacas);
    addGroup("Antes");
    dm->SaveWorkFile();
    const std::string work = readFileBytes(vacas);
    const std::string bkp = readFileBytes(backup);
    addGroup("Secas");
    // Room for any one table, not for the archive of all of them.
    qint64 largest = 0;
    for (const QFileInfo& f : QDir(QString::fromStdString(WorkDir)).entryInfoList(QDir::Files))
        largest = std::max(largest, f.size());
    for (const DialogResult goOn : {DialogResult::No, DialogResult::YesToAll}) {
        prompts.asked.clear();
        prompts.results = {DialogResult::Yes, goOn};
        for (int i = 0; i < 60; ++i) prompts.results.push_back(DialogResult::Ok);
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = saved;
        tight.rlim_cur = rlim_t(largest + 4096);
        setrlimit(RLIMIT_FSIZE, &tight);
        dm->SaveWorkFile();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(dm->Status, 111);
        const auto shown = prompts.messages();
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown[0].find("el archivo es demasiado grande"), std::string::npos) << shown[0];
        if (goOn == DialogResult::No) {
            EXPECT_EQ(shown.size(), 1u) << "stopped at the question: no further message";
        } else {
            EXPECT_NE(shown.back().find("No se pudieron guardar todos los archivos"), std::string::npos)
                << shown.back();
        }
        EXPECT_EQ(readFileBytes(vacas), work);
        EXPECT_EQ(readFileBytes(backup), bkp);
        EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"}));
        EXPECT_TRUE(DataChanged);
    }
    dm->SaveWorkFile();   // room again
    EXPECT_EQ(dm->Status, 0);
}

// With no dialogs installed (before the program's exist, after they are gone)
// the save question counts as closed without an answer: nothing is discarded.
TEST_F(WorkFileLifecycle, AnUnattendedCloseKeepsTheChanges)
{
    newWorkFile(vacas);
    open(vacas);
    addGroup("Secas");
    const std::string folder = WorkDir;
    const std::string before = readFileBytes(vacas);
    installPrompts(nullptr);
    dm->CloseWorkFile();
    installPrompts(&prompts);
    EXPECT_EQ(dm->Status, WorkFileStatus::Closing);
    EXPECT_TRUE(DataChanged);
    EXPECT_TRUE(dm->db.connected());
    EXPECT_TRUE(exists(folder));
    EXPECT_EQ(readFileBytes(vacas), before);
    EXPECT_EQ(groups(), std::vector<std::string>{"Secas"});

    UnattendedPrompts unattended;
    struct Case { unsigned buttons; DialogResult answer; };
    for (const Case& c : {Case{mbYes | mbNo, DialogResult::None}, Case{mbYes | mbNo | mbCancel, DialogResult::Cancel},
                          Case{mbOK, DialogResult::Ok}, Case{mbOK | mbCancel, DialogResult::Cancel},
                          Case{mbNo, DialogResult::None}})
        EXPECT_EQ(unattended.message("x", {}, MessageKind::Confirmation, c.buttons), c.answer) << c.buttons;
}


}  // namespace
}  // namespace tavro::test

namespace tavro::test {
namespace {

// Links planted at the names a save used to choose lead to another file;
// no save may write through them.
TEST_F(WorkFileLifecycle, NoLinkPlantedBesideTheWorkFileRedirectsTheSave)
{
    newWorkFile(vacas);
    const std::string victim = tmp.path().toStdString() + "/victima.txt";
    ASSERT_TRUE(writeFileBytes(victim, "not yours"));
    std::vector<std::string> planted;
    for (int i = 1; i <= 9; ++i)
        for (const std::string& name : {vacas + ".~" + std::to_string(i) + ".tmp", backup + ".~" + std::to_string(i) + ".tmp"})
            planted.push_back(name);
    for (const std::string& name : planted) ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0) << name;
    // The race: a link planted at the chosen name after it was chosen and
    // before the file is made.
    int raced = 0;
    bool armed = false;
    dm->ArcQVW.OnBeforeOpen = [&](TArchiverRoot& a) {
        if (armed && ::symlink(victim.c_str(), a.FileName().c_str()) == 0) ++raced;
        armed = false;
    };
    for (int save = 0; save < 3; ++save) {
        open(vacas);
        addGroup("Secas " + std::to_string(save));
        armed = true;
        dm->SaveWorkFile();
        ASSERT_EQ(dm->Status, 0);
        dm->CloseWorkFile();
    }
    dm->ArcQVW.OnBeforeOpen = nullptr;
    EXPECT_GE(raced, 3);
    EXPECT_EQ(readFileBytes(victim), "not yours");
    for (const std::string& name : planted) EXPECT_TRUE(QFileInfo(QString::fromStdString(name)).isSymLink()) << name;
    open(vacas);
    EXPECT_EQ(groups().size(), 3u);
}

// A save killed (SIGKILL) at every one of its steps, and at every block the
// archive writes while it packs the new file, with an older backup: the
// work file opens after each kill (in another process than the one
// killed) with the old or the new contents, the backup matches, and the
// open clears everything the save left, the archive's own temporary files
// too.
TEST_F(WorkFileLifecycle, ASaveKilledAtAnyStepLeavesTheOldPairOrTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(workFileWithBackup());
    const std::string work = readFileBytes(vacas);
    const std::string bkp = readFileBytes(backup);
    const auto beside = filesBeside();
    int killed = 0, killedPacking = 0;
    bool sawOld = false, sawNew = false;
    // The kill points: the steps of the save, then the blocks of the packing.
    for (const bool packing : {false, true}) {
        for (int n = 1;; ++n) {
            for (const auto& f : filesBeside()) QFile::remove(QString::fromStdString(file(f)));
            ASSERT_TRUE(writeFileBytes(vacas, work));
            ASSERT_TRUE(writeFileBytes(backup, bkp));
            open(vacas);
            addGroup("Secas");
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (packing) {
                    int blocks = 0;
                    dm->ArcQVW.OnFileProgress = [&](TArchiverRoot& a, int) {
                        if (a.FileName().find(".tmp.") != std::string::npos && ++blocks == n) ::raise(SIGKILL);
                    };
                } else {
                    StepFaults::killAt(n);
                }
                dm->SaveWorkFile();
                ::_exit(dm->Status == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!wasKilled) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
            }
            // What a power cut leaves: both names there, before anything is put right.
            EXPECT_TRUE(exists(vacas)) << "step " << n;
            EXPECT_TRUE(exists(backup)) << "step " << n;
            DataChanged = false;
            dm->CloseWorkFile();
            open(vacas);
            const auto now = groups();
            if (now == std::vector<std::string>{"Antes"}) {
                sawOld = true;
                EXPECT_EQ(readFileBytes(vacas), work) << "step " << n;
                EXPECT_EQ(readFileBytes(backup), bkp) << "step " << n;
            } else {
                sawNew = true;
                EXPECT_EQ(now, (std::vector<std::string>{"Antes", "Secas"})) << "step " << n;
                EXPECT_EQ(readFileBytes(backup), work) << "step " << n;
            }
            EXPECT_EQ(filesBeside(), beside) << (packing ? "packing block " : "step ") << n;
            dm->CloseWorkFile();
            if (!wasKilled) break;
            ++(packing ? killedPacking : killed);
        }
    }
    EXPECT_GE(killed, 8);
    EXPECT_GE(killedPacking, 1);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// An open only reads the work file: it is never opened for writing.
TEST_F(WorkFileLifecycle, AnOpenNeverOpensTheWorkFileForWriting)
{
    newWorkFile(vacas);
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, vacas.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CLOSE_NOWRITE), 0);
    open(vacas);
    dm->CloseWorkFile();
    std::uint32_t seen = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            seen |= e->mask;
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_TRUE(seen & IN_CLOSE_NOWRITE) << "the file was read";
    EXPECT_FALSE(seen & (IN_CLOSE_WRITE | IN_MODIFY)) << "the file was opened for writing";
}

// A read-only work file opens; its save says why it cannot be written and
// changes nothing.
TEST_F(WorkFileLifecycle, AReadOnlyWorkFileOpensAndItsSaveSaysWhy)
{
    newWorkFile(vacas);
    ASSERT_EQ(::chmod(vacas.c_str(), 0444), 0);
    const std::string bytes = readFileBytes(vacas);
    open(vacas);
    addGroup("Secas");
    prompts.results = {DialogResult::Ok};
    dm->SaveWorkFile();
    EXPECT_EQ(dm->Status, 110);
    EXPECT_TRUE(DataChanged);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_NE(prompts.messages()[0].find("es de sólo lectura"), std::string::npos) << prompts.messages()[0];
    EXPECT_EQ(readFileBytes(vacas), bytes);
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"Vacas.qvv"});
    DataChanged = false;
}

// Whatever an open extracted goes when it fails or when the work file
// closes, sub-folders included.
TEST_F(WorkFileLifecycle, CloseAndAFailedOpenRemoveTheWholeExtractionFolder)
{
    const std::string loose = tmp.path().toStdString() + "/suelto";
    QDir().mkpath(QString::fromStdString(loose + "/sub/hondo"));
    ASSERT_TRUE(writeFileBytes(loose + "/Ins.DB", "not a table"));
    ASSERT_TRUE(writeFileBytes(loose + "/sub/hondo/otro.txt", "x"));
    TOptions options = dm->ArcQVW.Options();
    dm->ArcQVW.SetOptions(TOptions(options).Include(oRecurseFolders));
    dm->WriteArchive(loose, file("SinDef.qvv"));
    newWorkFile(vacas);
    open(vacas);
    QDir().mkpath(QString::fromStdString(WorkDir + "/extra/hondo"));
    ASSERT_TRUE(writeFileBytes(WorkDir + "/extra/hondo/nota.txt", "x"));
    DataChanged = true;
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    dm->CloseWorkFile();
    dm->ArcQVW.SetOptions(options);
    struct Case {
        std::string file;
        std::int32_t status;
    } cases[] = {{file("SinDef.qvv"), 31}, {vacas, 0}};
    for (const Case& c : cases) {
        prompts.results = {DialogResult::Ok};
        dm->OpenWorkFile(c.file);
        EXPECT_EQ(dm->Status, c.status) << c.file;
        if (c.status == 0) {
            EXPECT_TRUE(exists(WorkDir + "/extra/hondo/nota.txt"));
            dm->CloseWorkFile();
        }
        EXPECT_EQ(extractionFolders(), 0) << c.file;
    }
}

// A small work file whose data declare far more than any work database
// holds (8 MB of zeros pack into a few kilobytes): refused before a byte is
// extracted, with a clear message.
TEST_F(WorkFileLifecycle, AnOpenNeverExtractsMoreThanTheWorkFileCanHold)
{
    const std::string folder = tmp.path().toStdString() + "/ceros";
    QDir().mkpath(QString::fromStdString(folder));
    WriteNewDefinition(folder, "Ceros.qvv", "Ana");
    ASSERT_TRUE(writeFileBytes(folder + "/Ceros.DB", std::string(8 << 20, '\0')));
    dm->WriteArchive(folder, file("Ceros.qvv"));
    ASSERT_LT(QFileInfo(QString::fromStdString(file("Ceros.qvv"))).size(), (8 << 20) / 64);
    const std::string bytes = readFileBytes(file("Ceros.qvv"));
    prompts.results = {DialogResult::Ok};
    dm->OpenWorkFile(file("Ceros.qvv"));
    EXPECT_NE(dm->Status, 0);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_NE(prompts.messages()[0].find("más de los que puede contener una base de datos de trabajo"), std::string::npos)
        << prompts.messages()[0];
    EXPECT_EQ(extractionFolders(), 0);
    EXPECT_TRUE(QDir(tmp.path() + "/tmp").entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(readFileBytes(file("Ceros.qvv")), bytes);
}

}  // namespace
}  // namespace tavro::test
