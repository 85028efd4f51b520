// The edges of a save on a shared folder: an edit that arrives while a save
// runs, a new file swapped before its rename, what others plant beside the
// work file or in its folder, a folder held by another save, long names, and
// the extraction folders a killed program leaves.

#include "WorkFileTestSupport.h"

#include "platform/fs/Folders.h"
#include "support/NoHardLinks.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

// Runs body in a child process and gives its exit code, or -1 when it did
// not end within the deadline (it is then killed): a wait only a real
// fault reaches.
int inChild(const std::function<int()>& body, std::chrono::seconds deadline = 60s)
{
    const pid_t child = ::fork();
    if (child < 0) return -2;
    if (child == 0) {
        int code = 98;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, "the child ends", deadline))
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// Runs body as another user (nobody), for files of another owner; false
// when this test cannot change its user.
bool asAnotherUser(const std::function<bool()>& body)
{
    if (::geteuid() != 0) return false;
    return inChild([&] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 3;
        return body() ? 0 : 4;
    }) == 0;
}

class WorkFileEdges : public VacasFileTest {
protected:
    void TearDown() override
    {
        SaveFolderLock::SetWaitLimit(5000ms);
        VacasFileTest::TearDown();
    }
    std::string outside(const std::string& name) const { return tmp.path().toStdString() + "/" + name; }
    bool hasGroup(const std::string& name)
    {
        const auto all = groups();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
    // A file of another owner in the folder, made by a child of that user
    // (the folder open to all meanwhile, as a shared folder may be).
    bool plantAsAnotherUser(const std::string& path, const std::string& bytes)
    {
        const QByteArray top = tmp.path().toLocal8Bit();
        ::chmod(top.constData(), 0711);
        ::chmod(files.c_str(), 0777);
        const bool ok = asAnotherUser([&] { return writeFileBytes(path, bytes); });
        ::chmod(files.c_str(), 0755);
        ::chmod(top.constData(), 0700);
        return ok;
    }
};

// An edit that arrives while the save runs (type-ahead while the hourglass
// shows, a complement program's answer) or that reaches the tables while
// they are packed is either in the saved file or still unsaved: the close
// asks, and the file reopened holds it.
TEST_F(WorkFileEdges, AnEditDuringASaveIsInTheFileOrStaysUnsaved)
{
    testApplication<QCoreApplication>();
    newWorkFile(vacas);
    for (const bool byEvent : {true, false}) {
        SCOPED_TRACE(byEvent ? "an event handled while the save runs" : "a change while the tables are packed");
        open(vacas);
        addGroup("Antes");
        const std::string late = byEvent ? "Tarde por un evento" : "Tarde en el empaquetado";
        bool edited = false;
        QTimer timer;
        if (byEvent) {
            // Handled at the first chance once the save adds its files, or
            // after the save.
            timer.setInterval(0);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (dm->Busy() && dm->Status != WorkFileStatus::AddingFiles) return;
                timer.stop();
                addGroup(late);
                edited = true;
            });
            timer.start();
        } else {
            dm->ArcQVW.OnAddFile = [&](TArchiverRoot&, TFileEntry&, bool&) {
                if (edited) return;
                addGroup(late);
                edited = true;
            };
        }
        dm->SaveWorkFile();
        ASSERT_EQ(dm->Status, 0);
        dm->ArcQVW.OnAddFile = nullptr;
        ASSERT_TRUE(WAIT_UNTIL(edited)) << "the edit never came";
        prompts.asked.clear();
        prompts.results = {DialogResult::Yes};
        dm->CloseWorkFile();
        ASSERT_EQ(dm->Status, 0);
        open(vacas);
        EXPECT_TRUE(hasGroup(late)) << "the edit is neither in the file nor was the close asked about it";
        dm->CloseWorkFile();
    }
}

// Someone who may write in the folder swaps the new file's name for a link
// to one of the saving user's private files (or for another file) once the
// file is written: the save fails with a message, the work file stays what
// it was (never a link), and the private file keeps its bytes and its mode.
TEST_F(WorkFileEdges, ANewFileSwappedBeforeItsRenameFailsTheSave)
{
    newWorkFile(vacas);
    const std::string secret = outside("privado.txt");
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "a link" : "another file");
        ASSERT_TRUE(writeFileBytes(secret, "secreto"));
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        const std::string work = readFileBytes(vacas);
        open(vacas);
        addGroup("Secas");
        bool swapped = false;
        dm->ArcQVW.OnAfterClose = [&](TArchiverRoot& a) {
            const std::string name = a.FileName();
            if (swapped || name == vacas || !QFileInfo(QString::fromStdString(name)).isFile()) return;
            const std::string planted = file("puesto");
            if (symbolic ? ::symlink(secret.c_str(), planted.c_str()) != 0 : !writeFileBytes(planted, "otro")) return;
            swapped = ::rename(planted.c_str(), name.c_str()) == 0;
        };
        prompts.asked.clear();
        prompts.results = {DialogResult::Ok};
        dm->SaveWorkFile();
        dm->ArcQVW.OnAfterClose = nullptr;
        ASSERT_TRUE(swapped);
        EXPECT_NE(dm->Status, 0);
        EXPECT_TRUE(DataChanged);
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_NE(prompts.messages()[0].find("fue reemplazado"), std::string::npos) << prompts.messages()[0];
        EXPECT_FALSE(QFileInfo(QString::fromStdString(vacas)).isSymLink());
        EXPECT_EQ(readFileBytes(vacas), work);
        EXPECT_EQ(readFileBytes(secret), "secreto");
        struct stat st {};
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Nothing in the way: the same changes save.
        dm->SaveWorkFile();
        EXPECT_EQ(dm->Status, 0);
        dm->CloseWorkFile();
        for (const auto& f : filesBeside())
            if (f.rfind("~tv", 0) == 0) QFile::remove(QString::fromStdString(file(f)));
    }
}

// What others plant beside the work file, with the names a save uses (the
// older ones and the journal's): an open and then a save must neither
// block nor cost the user's backup, and leave what is not theirs alone.
TEST_F(WorkFileEdges, PlantedLeftoversNeverCostTheBackupAndNothingBlocks)
{
    ASSERT_NO_FATAL_FAILURE(workFileWithBackup());
    const std::string work = readFileBytes(vacas);
    const std::string bkp = readFileBytes(backup);
    const std::string hex = "0123456789abcdef";
    const std::string foreign = outside("ajeno.txt");
    // A journal as a save writes it, naming Vacas.qvv.
    std::string journalText = "TAVRO-GUARDADO 1\ndestino ";
    for (unsigned char c : std::string("Vacas.qvv")) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        journalText += two;
    }
    journalText += "\n";
    // What the backup is after the open.
    enum class Backup { Kept, None, Pipe };
    struct Case {
        const char* what;
        std::function<bool()> plant;
        std::vector<std::string> planted;   // names that must stay as they were
        Backup backupAfterOpen = Backup::Kept;
        bool byAnotherUser = false;         // planted by a child of another user
    };
    const std::string oldBkp = "Vacas.qvv.~" + hex + ".bkp", oldOld = "Vacas.qvv.~" + hex + ".old";
    const std::string newBkp = "~tv" + hex + ".bkp", journal = "~tv" + hex + ".jnl";
    const Case cases[] = {
        {"another user's file at the backup to be's name", [&] { return plantAsAnotherUser(file(oldBkp), "de otro"); },
         {oldBkp}, Backup::Kept, true},
        {"a hard link to an outside file", [&] {
             return writeFileBytes(foreign, "ajeno") && ::link(foreign.c_str(), file(oldBkp).c_str()) == 0;
         }, {oldBkp}},
        {"a pipe as the backup and an empty second name", [&] {
             QFile::remove(QString::fromStdString(backup));
             return ::mkfifo(backup.c_str(), 0600) == 0 && writeFileBytes(file(oldOld), "");
         }, {oldOld}, Backup::Pipe},
        {"a folder at the backup to be's name", [&] { return QDir().mkdir(QString::fromStdString(file(oldBkp))); },
         {oldBkp}},
        {"a stray copy where there is no backup", [&] {
             return QFile::remove(QString::fromStdString(backup)) && writeFileBytes(file(oldOld), "copia suelta");
         }, {oldOld}, Backup::None},
        {"a stray copy at the backup to be's name", [&] { return writeFileBytes(file(oldBkp), "copia suelta"); },
         {oldBkp}},
        {"another user's journal", [&] {
             return plantAsAnotherUser(file(journal), journalText) && writeFileBytes(file(newBkp), "copia suelta");
         }, {journal, newBkp}, Backup::Kept, true},
        {"a journal whose record is another file", [&] {
             const auto id = IdentityAt(vacas);
             return id && writeFileBytes(file(journal), journalText + "bkp " + std::to_string(id->device) + " " +
                                                            std::to_string(id->inode + 1) + " 12 0\n") &&
                    writeFileBytes(file(newBkp), "copia suelta");
         }, {newBkp}},
    };
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another user's files need a test that may change its user.
        if (c.byAnotherUser && ::geteuid() != 0) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.what;
            continue;
        }
        for (const auto& f : filesBeside()) QFile::remove(QString::fromStdString(file(f)));
        QDir(QString::fromStdString(file(oldBkp))).removeRecursively();
        ASSERT_TRUE(writeFileBytes(vacas, work));
        ASSERT_TRUE(writeFileBytes(backup, bkp));
        ASSERT_TRUE(c.plant()) << "could not plant";
        std::map<std::string, std::string> before;
        for (const std::string& p : c.planted) before[p] = readFileBytes(file(p));
        const auto untouched = [&](const char* when) {
            for (const std::string& p : c.planted) {
                EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file(p))) ||
                            QFileInfo(QString::fromStdString(file(p))).isSymLink())
                    << p << " " << when;
                EXPECT_EQ(readFileBytes(file(p)), before[p]) << p << " " << when;
            }
            EXPECT_EQ(readFileBytes(foreign), QFileInfo::exists(QString::fromStdString(foreign)) ? "ajeno" : "<missing>");
        };
        // The open: in a child, so that a blocked one shows as a failure.
        const int opened = inChild([&] {
            dm->OpenWorkFile(vacas);
            return dm->Status == 0 ? 0 : 1;
        });
        ASSERT_EQ(opened, 0) << (opened == -1 ? "the open never ended" : "the open failed");
        struct stat st {};
        switch (c.backupAfterOpen) {
        case Backup::Kept: EXPECT_EQ(readFileBytes(backup), bkp) << "after the open"; break;
        case Backup::None: EXPECT_NE(::lstat(backup.c_str(), &st), 0) << "a stray copy became the backup"; break;
        case Backup::Pipe:
            EXPECT_TRUE(::lstat(backup.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe was replaced";
            break;
        }
        EXPECT_EQ(readFileBytes(vacas), work);
        untouched("after the open");
        // The save runs the same recovery first, then keeps the work file as the backup.
        const int saved = inChild([&] {
            dm->OpenWorkFile(vacas);
            if (dm->Status != 0) return 1;
            addGroup("Secas");
            dm->SaveWorkFile();
            return dm->Status == 0 ? 0 : 2;
        });
        ASSERT_EQ(saved, 0) << (saved == -1 ? "the save never ended" : "the save failed");
        EXPECT_EQ(readFileBytes(backup), work) << "after the save";
        untouched("after the save");
        open(vacas);
        EXPECT_TRUE(hasGroup("Secas"));
        dm->CloseWorkFile();
    }
    if (!notRun.empty())
        GTEST_SKIP() << "every other case ran; not run, as only root can act as another user here: " << notRun;
}

// Where the file system makes no hard links (exFAT, many shared drives),
// the save keeps its backup by copies: saves one after another leave only
// the work file and its backup, the file as it was before that save,
// whether or not the recycle bin can be used.
TEST_F(WorkFileEdges, SavesWithoutHardLinksKeepTheBackupAndLeaveNothingBeside)
{
    const auto run = onFileSystemWithoutHardLinks(tmp.path().toStdString(), [&](const std::string& root) {
        files = root + "/oficina";
        vacas = file("Vacas.qvv");
        backup = file("Vacas.bkp");
        for (const bool withBin : {true, false}) {
            SCOPED_TRACE(withBin ? "with a recycle bin" : "where the recycle bin cannot be used");
            ASSERT_NO_FATAL_FAILURE(freshFolderOn(root, files, withBin));
            newWorkFile(vacas);
            std::vector<std::string> saved;
            for (const char* group : {"Antes", "Secas", "Vaquillas"}) {
                const std::string before = readFileBytes(vacas);
                open(vacas);
                addGroup(group);
                dm->SaveWorkFile();
                ASSERT_EQ(dm->Status, 0) << group;
                dm->CloseWorkFile();
                saved.push_back(group);
                EXPECT_EQ(readFileBytes(backup), before) << group;
                EXPECT_EQ(filesBeside(), (std::vector<std::string>{"Vacas.bkp", "Vacas.qvv"})) << group;
            }
            open(vacas);
            EXPECT_EQ(groups(), saved);
            dm->CloseWorkFile();
        }
    });
    if (!run.skipped.empty()) GTEST_SKIP() << "no file system without hard links: " << run.skipped;
    EXPECT_TRUE(run.passed) << "the failures above were on the file system without hard links";
}

// Another save holds the folder (a program stuck on the shared folder): a
// save waits a little, then says why and leaves everything as it was.
TEST_F(WorkFileEdges, ASaveWaitsForAnotherInTheFolderOnlyALittle)
{
    newWorkFile(vacas);
    const std::string work = readFileBytes(vacas);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    SaveFolderLock::SetWaitLimit(300ms);
    const int saved = inChild([&] {
        dm->OpenWorkFile(vacas);
        if (dm->Status != 0) return 1;
        addGroup("Secas");
        prompts.asked.clear();
        prompts.results = {DialogResult::Ok};
        dm->SaveWorkFile();
        if (dm->Status == 0) return 2;
        const auto shown = prompts.messages();
        return shown.size() == 1 && shown[0].find("Otro programa está guardando") != std::string::npos ? 0 : 3;
    });
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(saved, 0) << (saved == -1 ? "the save waited for ever" : "the save did not say why");
    EXPECT_EQ(readFileBytes(vacas), work);
    open(vacas);
    addGroup("Secas");
    dm->SaveWorkFile();
    EXPECT_EQ(dm->Status, 0) << "the folder is free again";
}

// A link in the extraction folder (at "DB.def", or at a table the edits did
// not touch) would make the save write the file it leads to, or pack that
// file's bytes: the save refuses with a message, and nothing outside or
// beside changes.  So too when the link takes the file's place only once
// the archive comes to add it.
TEST_F(WorkFileEdges, TheSaveNeverGoesThroughALinkInItsFolder)
{
    newWorkFile(vacas);
    for (const bool whileAdding : {false, true})
        for (const char* name : {"DB.def", "LOTES.DB"}) {
            SCOPED_TRACE(std::string(name) + (whileAdding ? ", as the archive adds it" : ", before the save"));
            const std::string work = readFileBytes(vacas);
            const std::string elsewhere = outside(std::string("fuera-") + name);
            open(vacas);
            addGroup("Secas");
            const std::string inFolder = fileInFolder(WorkDir, name);
            const std::string bytes = readFileBytes(inFolder);
            // As long as the file it replaces: read through the link, its bytes would be packed.
            const std::string foreign = "ajeno" + std::string(bytes.size(), '-');
            ASSERT_TRUE(writeFileBytes(elsewhere, foreign));
            const auto plantLink = [&] {
                return QFile::remove(QString::fromStdString(inFolder)) &&
                       ::symlink(elsewhere.c_str(), inFolder.c_str()) == 0;
            };
            bool planted = false;
            if (whileAdding) {
                dm->ArcQVW.OnAddFile = [&](TArchiverRoot&, TFileEntry& entry, bool&) {
                    if (!planted && fileNamePart(entry.Name) == fileNamePart(inFolder)) planted = plantLink();
                };
            } else {
                ASSERT_TRUE(planted = plantLink());
            }
            prompts.asked.clear();
            // The archive's error, then its question whether to go on: no.
            prompts.results = {DialogResult::Ok};
            if (whileAdding) prompts.results = {DialogResult::Yes, DialogResult::No};
            dm->SaveWorkFile();
            dm->ArcQVW.OnAddFile = nullptr;
            ASSERT_TRUE(planted);
            EXPECT_NE(dm->Status, 0);
            EXPECT_TRUE(DataChanged);
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_NE(prompts.messages()[0].find("no es un archivo normal"), std::string::npos) << prompts.messages()[0];
            EXPECT_NE(prompts.messages()[0].find(fileNamePart(inFolder)), std::string::npos) << prompts.messages()[0];
            EXPECT_EQ(readFileBytes(elsewhere), foreign);
            EXPECT_EQ(readFileBytes(vacas), work);
            EXPECT_EQ(filesBeside(), std::vector<std::string>{"Vacas.qvv"});
            // The table back in its place: the save goes on, and the file opens.
            ASSERT_TRUE(QFile::remove(QString::fromStdString(inFolder)));
            ASSERT_TRUE(writeFileBytes(inFolder, bytes));
            dm->SaveWorkFile();
            ASSERT_EQ(dm->Status, 0);
            dm->CloseWorkFile();
            open(vacas);
            EXPECT_TRUE(hasGroup("Secas"));
            dm->CloseWorkFile();
            QFile::remove(QString::fromStdString(backup));
        }
}

// A work file whose name takes 250 bytes (accented letters take two) opens,
// saves and opens again: the names the save adds beside it are short.
TEST_F(WorkFileEdges, AWorkFileOfALongNameSaves)
{
    std::string name;
    for (int i = 0; i < 123; ++i) name += "á";
    name += ".qvv";
    ASSERT_EQ(name.size(), 250u);
    const std::string path = file(name);
    create(path);
    open(path);
    addGroup("Secas");
    dm->SaveWorkFile();
    ASSERT_EQ(dm->Status, 0);
    dm->CloseWorkFile();
    open(path);
    EXPECT_TRUE(hasGroup("Secas"));
    dm->CloseWorkFile();
    const std::string bare = name.substr(0, name.size() - 4);
    EXPECT_EQ(filesBeside(), (std::vector<std::string>{bare + ".bkp", name}));
}

// A program killed with its work file open leaves its extraction folder;
// the next start removes it, and a folder that a live program holds (or
// one kept on purpose) stays.
TEST_F(WorkFileEdges, AStartRemovesTheFoldersOfAKilledProgramOnly)
{
    newWorkFile(vacas);
    const std::string durezDir = appData + "/Durez";
    dm.reset();
    // A program that dies with the work file open (and unsaved changes).
    const int died = inChild([&] {
        auto other = std::make_unique<Tdmqvv>();
        other->OpenWorkFile(vacas);
        if (other->Status != 0) return 1;
        DataChanged = true;
        ::raise(SIGKILL);
        return 2;
    });
    ASSERT_EQ(died, 128 + SIGKILL);
    ASSERT_EQ(extractionFolders(), 1);
    dm = std::make_unique<Tdmqvv>();   // the next start
    EXPECT_EQ(extractionFolders(), 0);
    open(vacas);
    EXPECT_EQ(fileNamePart(WorkDir), "Vacas.000") << "the next open takes the first number again";
    // Beside the folder this program holds: one a killed program left, and
    // one kept on purpose.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(durezDir + "/Muerto.001")));
    ASSERT_TRUE(writeFileBytes(durezDir + "/Muerto.001/DB.def", "x"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(durezDir + "/Vacas.000 (sin guardar)")));
    const int cleaned = inChild([&] {
        RemoveAbandonedWorkDirs(durezDir);
        return 0;
    });
    ASSERT_EQ(cleaned, 0);
    EXPECT_TRUE(exists(WorkDir)) << "a live program's folder";
    EXPECT_TRUE(exists(durezDir + "/Vacas.000 (sin guardar)"));
    EXPECT_FALSE(exists(durezDir + "/Muerto.001"));
    EXPECT_EQ(groups(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavro::test
