#include "storage/WorkFileReplace.h"

#include "support/FileBytes.h"
#include "support/NoHardLinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace tavro {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

class ReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recycle bin lives under the data folder: keep it in the test's folder.
        useFolder(tmp.path().toStdString());
        setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        QDir().mkpath(QString::fromStdString(path("data")));
    }
    void TearDown() override { StepFaults::failAt(0); }

    // The work file and its backup in f.
    void useFolder(const std::string& f)
    {
        folder = f;
        target = path("Vacas.qvv");
        backup = path("Vacas.bkp");
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    void prepare(bool olderBackup);
    // A save's new file as the writer leaves it: written, its identity known.
    static void writeNew(SaveJournal& save, const std::string& bytes)
    {
        ASSERT_TRUE(writeFileBytes(save.newFile(), bytes));
        save.setWritten(*IdentityAt(save.newFile()));
    }
    int filesInFolder() const
    {
        return int(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size());
    }
    void failureWalk();
    void killWalk();

    QTemporaryDir tmp;
    std::string folder, target, backup;
};

TEST(WorkFileNames, BackupAndExtensionFollowTheNamePartOnly)
{
    struct Case {
        std::string name, backup, bare;
    } cases[] = {
        {"/d/Vacas.qvv", "/d/Vacas.bkp", "/d/Vacas"},
        {"/d/Vacas", "/d/Vacas.bkp", "/d/Vacas"},
        {"/d.x/Vacas", "/d.x/Vacas.bkp", "/d.x/Vacas"},
        {"/d/Vacas.2024.qvw", "/d/Vacas.2024.bkp", "/d/Vacas.2024"},
        {"C:\\Datos\\Vacas.qvv", "C:\\Datos\\Vacas.bkp", "C:\\Datos\\Vacas"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackupNameOf(c.name), c.backup) << c.name;
        EXPECT_EQ(WithoutExtension(c.name), c.bare) << c.name;
    }
}

// Nobody who can make entries in the folder can guess the next name, and
// the names are short whatever the work file's name: a journal ties them to
// it.  A save that ends without its new file in place leaves nothing.
TEST_F(ReplaceTest, SaveNamesAreBesideFreshUnpredictableAndShort)
{
    const std::regex form(std::regex_replace(path(""), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(~tv[0-9a-f]{16}\.tmp)");
    std::set<std::string> seen;
    const std::string longName = path(std::string(250, 'v') + ".qvv");
    for (const std::string& t : {target, longName})
        for (int i = 0; i < 25; ++i) {
            SaveJournal save(t);
            EXPECT_TRUE(std::regex_match(save.newFile(), form)) << save.newFile();
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(save.newFile())));
            EXPECT_EQ(filesInFolder(), 1) << "the journal";
            seen.insert(save.newFile());
        }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(filesInFolder(), 0);
}

TEST_F(ReplaceTest, LinksAreFollowedToTheFileTheyLeadTo)
{
    QDir().mkpath(QString::fromStdString(path("lejos")));
    ASSERT_TRUE(writeFileBytes(path("lejos/Real.qvv"), "x"));
    const std::string real = QDir(QString::fromStdString(path("lejos"))).canonicalPath().toStdString() + "/Real.qvv";
    ASSERT_EQ(::symlink(path("lejos/Real.qvv").c_str(), path("uno.qvv").c_str()), 0);
    ASSERT_EQ(::symlink("uno.qvv", path("dos.qvv").c_str()), 0);
    ASSERT_EQ(::symlink(path("ninguno.qvv").c_str(), path("roto.qvv").c_str()), 0);
    struct Case {
        std::string name, expected;
    } cases[] = {
        {path("lejos/Real.qvv"), path("lejos/Real.qvv")},
        {path("uno.qvv"), real},
        {path("dos.qvv"), real},
        {path("roto.qvv"), path("roto.qvv")},   // leads nowhere: the link is what gets replaced
        {path("falta.qvv"), path("falta.qvv")},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkedFile(c.name), c.expected) << c.name;
}

TEST_F(ReplaceTest, NewFileTakesTheNameAndTheOldOneBecomesTheBackup)
{
    ASSERT_TRUE(writeFileBytes(target, "previous"));
    ASSERT_TRUE(writeFileBytes(backup, "older"));
    SaveJournal save(target);
    writeNew(save, "new");
    ReplaceKeepingBackup(save);
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(readFileBytes(backup), "previous");
    EXPECT_EQ(filesInFolder(), 2) << "the older backup went to the recycle bin, the journal went";
    EXPECT_FALSE(QDir(QString::fromStdString(path("data/Trash/files"))).isEmpty());
}

TEST_F(ReplaceTest, WithoutTargetTheNewFileIsOnlyRenamed)
{
    ASSERT_TRUE(writeFileBytes(backup, "older"));
    SaveJournal save(target);
    writeNew(save, "new");
    ReplaceKeepingBackup(save);
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(readFileBytes(backup), "older");
    EXPECT_EQ(filesInFolder(), 2);
}

// The new file's name, swapped for another file between the writing and
// the rename (a link to a private file, another file of the same bytes):
// the save fails, the work file and its backup stay, the other file too.
TEST_F(ReplaceTest, ANewFileSwappedBeforeTheRenameFailsTheSave)
{
    const std::string secret = path("privado.txt");
    for (const bool symbolic : {true, false}) {
        for (const QString& f : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(tmp.path() + "/" + f);
        ASSERT_TRUE(writeFileBytes(target, "previous"));
        ASSERT_TRUE(writeFileBytes(backup, "older"));
        ASSERT_TRUE(writeFileBytes(secret, "new"));
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        {
            SaveJournal save(target);
            writeNew(save, "new");
            const std::string planted = path("planted");
            if (symbolic) ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
            else ASSERT_TRUE(writeFileBytes(planted, "new"));
            ASSERT_EQ(::rename(planted.c_str(), save.newFile().c_str()), 0);
            EXPECT_THROW(ReplaceKeepingBackup(save), FileStepError) << symbolic;
        }
        EXPECT_EQ(readFileBytes(target), "previous") << symbolic;
        EXPECT_FALSE(QFileInfo(QString::fromStdString(target)).isSymLink());
        EXPECT_EQ(readFileBytes(backup), "older");
        EXPECT_EQ(readFileBytes(secret), "new");
        struct stat st {};
        ASSERT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// What the folder holds after a save stopped at some step, before and after
// the next save or open puts it right.
struct Expected {
    bool olderBackup;
    // At every instant: the work file is the old or the new one whole, and
    // a backup that existed still exists (the older one or the work file's).
    void checkAtAnyInstant(const ReplaceTest& t, const std::string& target, const std::string& backup, int n) const
    {
        const std::string work = readFileBytes(target);
        EXPECT_TRUE(work == "previous" || work == "new") << "step " << n << ": " << work;
        const std::string bkp = readFileBytes(backup);
        if (olderBackup)
            EXPECT_TRUE(bkp == "older" || bkp == "previous") << "step " << n << ": " << bkp;
        else
            EXPECT_TRUE(bkp == "<missing>" || bkp == "previous") << "step " << n << ": " << bkp;
        (void)t;
    }
    // After the recovery: the old pair or the new pair, nothing else beside them.
    void checkRecovered(const std::string& target, const std::string& backup, int filesInFolder, int n) const
    {
        if (readFileBytes(target) == "new") {
            EXPECT_EQ(readFileBytes(backup), "previous") << "step " << n;
            EXPECT_EQ(filesInFolder, 2) << "step " << n;
        } else {
            EXPECT_EQ(readFileBytes(target), "previous") << "step " << n;
            EXPECT_EQ(readFileBytes(backup), olderBackup ? "older" : "<missing>") << "step " << n;
            EXPECT_EQ(filesInFolder, olderBackup ? 2 : 1) << "step " << n;
        }
    }
};

void ReplaceTest::prepare(bool olderBackup)
{
    const QDir dir(QString::fromStdString(folder));
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden)) QFile::remove(dir.filePath(f));
    ASSERT_TRUE(writeFileBytes(target, "previous"));
    if (olderBackup) {
        ASSERT_TRUE(writeFileBytes(backup, "older"));
    }
}

// Every step that can fail, with and without an older backup.  A failure
// before the new file stands leaves both files exactly as before (and the
// save's end takes its new file and journal away); one after it is
// finished by the next recovery.
TEST_F(ReplaceTest, AFailureAtAnyStepLeavesTheOldPairOrTheNewOne) { failureWalk(); }

void ReplaceTest::failureWalk()
{
    for (bool olderBackup : {false, true}) {
        const Expected expected{olderBackup};
        int failures = 0;
        int n = 1;
        for (;; ++n) {
            prepare(olderBackup);
            StepFaults::failAt(n);
            bool threw = false;
            try {
                SaveJournal save(target);
                writeNew(save, "new");
                ReplaceKeepingBackup(save);
            } catch (const FileStepError&) {
                threw = true;
                ++failures;
                EXPECT_EQ(readFileBytes(target), "previous") << "step " << n;
                EXPECT_EQ(readFileBytes(backup), olderBackup ? "older" : "<missing>") << "step " << n;
                EXPECT_EQ(filesInFolder(), olderBackup ? 2 : 1) << "step " << n;
            }
            const bool injected = StepFaults::stepsTaken() >= n;
            StepFaults::failAt(0);
            if (!threw) expected.checkAtAnyInstant(*this, target, backup, n);
            RecoverInterruptedSave(target);
            expected.checkRecovered(target, backup, filesInFolder(), n);
            if (!injected) break;
        }
        EXPECT_EQ(failures, olderBackup ? 4 : 3);
        EXPECT_EQ(n, olderBackup ? 8 : 6) << "steps walked";
    }
}

// A save killed at any step (a power cut): the folder never holds less than
// the old pair or the new one, and the next recovery leaves exactly one,
// with nothing beside it.
TEST_F(ReplaceTest, AKillAtAnyStepLeavesTheOldPairOrTheNewOne) { killWalk(); }

void ReplaceTest::killWalk()
{
    for (bool olderBackup : {false, true}) {
        const Expected expected{olderBackup};
        int killed = 0;
        for (int n = 1;; ++n) {
            prepare(olderBackup);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                StepFaults::killAt(n);
                try {
                    SaveJournal save(target);
                    if (!writeFileBytes(save.newFile(), "new")) ::_exit(3);
                    save.setWritten(*IdentityAt(save.newFile()));
                    ReplaceKeepingBackup(save);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!wasKilled) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
            }
            expected.checkAtAnyInstant(*this, target, backup, n);
            RecoverInterruptedSave(target);
            expected.checkRecovered(target, backup, filesInFolder(), n);
            if (!wasKilled) break;
            ++killed;
        }
        EXPECT_EQ(killed, olderBackup ? 7 : 5);
    }
}

// Where the file system makes no hard links (exFAT, many shared drives),
// the second names are copies: saves one after another still keep exactly
// the work file and its backup, the older backup going to the recycle bin
// once, or away where there is no bin; and the walks of failures and kills
// end as they do with links.
TEST_F(ReplaceTest, WithoutHardLinksTheRotationEndsAsWithThem)
{
    const auto run = test::onFileSystemWithoutHardLinks(tmp.path().toStdString(), [&](const std::string& root) {
        useFolder(root + "/oficina");
        const std::string bin = root + "/.Trash-" + std::to_string(::getuid());
        for (const bool withBin : {true, false}) {
            SCOPED_TRACE(withBin ? "with a recycle bin" : "where the recycle bin cannot be used");
            ASSERT_NO_FATAL_FAILURE(test::freshFolderOn(root, folder, withBin));
            ASSERT_TRUE(writeFileBytes(target, "v0"));
            for (int v = 1; v <= 4; ++v) {
                SaveJournal save(target);
                writeNew(save, "v" + std::to_string(v));
                ReplaceKeepingBackup(save);
                EXPECT_EQ(readFileBytes(target), "v" + std::to_string(v));
                EXPECT_EQ(readFileBytes(backup), "v" + std::to_string(v - 1));
                EXPECT_EQ(filesInFolder(), 2) << "save " << v << ": nothing beside the pair";
            }
            // Each older backup once in the bin: never the backup itself, nor twice.
            std::multiset<std::string> binned;
            const QDir files(QString::fromStdString(bin + "/files"));
            for (const QString& f : files.entryList(QDir::Files | QDir::Hidden))
                binned.insert(readFileBytes(files.filePath(f).toStdString()));
            const std::multiset<std::string> older = {"v0", "v1", "v2"};
            EXPECT_EQ(binned, withBin ? older : std::multiset<std::string>());
            failureWalk();
            killWalk();
        }
    });
    if (!run.skipped.empty()) GTEST_SKIP() << "no file system without hard links: " << run.skipped;
    EXPECT_TRUE(run.passed) << "the failures above were on the file system without hard links";
}

// Leftovers of a save that belong to another work file, or names that only
// look like them, are left alone.
TEST_F(ReplaceTest, RecoveryTouchesOnlyThisWorkFilesLeftovers)
{
    prepare(true);
    const std::string others[] = {path("Vacas.qvw.~0123456789abcdef.tmp"), path("Vacas.qvv.~0123.tmp"),
                                  path("Vacas.qvv.~0123456789abcdeg.old"), path("Vacas.qvv.tmp")};
    for (const std::string& o : others) ASSERT_TRUE(writeFileBytes(o, "x"));
    ASSERT_TRUE(writeFileBytes(path("Vacas.qvv.~0123456789abcdef.tmp"), "half"));
    RecoverInterruptedSave(target);
    for (const std::string& o : others) EXPECT_EQ(readFileBytes(o), "x") << o;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("Vacas.qvv.~0123456789abcdef.tmp"))));
    EXPECT_EQ(readFileBytes(target), "previous");
    EXPECT_EQ(readFileBytes(backup), "older");
}

}  // namespace
}  // namespace tavro
