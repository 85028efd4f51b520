#include "storage/WorkFileReplace.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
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
        setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        QDir().mkpath(QString::fromStdString(path("data")));
        target = path("Vacas.qvv");
        backup = path("Vacas.bkp");
        replacement = path("Vacas.qvv.~1.tmp");
    }
    void TearDown() override { StepFaults::failAt(0); }

    std::string path(const std::string& name) const { return tmp.path().toStdString() + "/" + name; }
    int filesInFolder() const { return int(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size()); }

    QTemporaryDir tmp;
    std::string target, backup, replacement;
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

TEST_F(ReplaceTest, TemporaryNameIsBesideAndFree)
{
    ASSERT_TRUE(writeFileBytes(path("Vacas.qvv.~1.tmp"), "x"));
    EXPECT_EQ(TemporaryNameBeside(target), path("Vacas.qvv.~2.tmp"));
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
    ASSERT_TRUE(writeFileBytes(replacement, "new"));
    ReplaceKeepingBackup(target, replacement);
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(readFileBytes(backup), "previous");
    EXPECT_EQ(filesInFolder(), 2) << "the older backup went to the recycle bin";
    EXPECT_FALSE(QDir(QString::fromStdString(path("data/Trash/files"))).isEmpty());
}

TEST_F(ReplaceTest, WithoutTargetTheNewFileIsOnlyRenamed)
{
    ASSERT_TRUE(writeFileBytes(backup, "older"));
    ASSERT_TRUE(writeFileBytes(replacement, "new"));
    ReplaceKeepingBackup(target, replacement);
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(readFileBytes(backup), "older");
}

// Every step that can fail, with and without an older backup: after each
// failure the work file and its backup are exactly as before.
TEST_F(ReplaceTest, AFailureAtAnyStepLeavesTargetAndBackupUntouched)
{
    for (bool olderBackup : {false, true}) {
        int failures = 0;
        for (int n = 1;; ++n) {
            for (const QString& f : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(tmp.path() + "/" + f);
            ASSERT_TRUE(writeFileBytes(target, "previous"));
            if (olderBackup) {
                ASSERT_TRUE(writeFileBytes(backup, "older"));
            }
            ASSERT_TRUE(writeFileBytes(replacement, "new"));
            StepFaults::failAt(n);
            try {
                ReplaceKeepingBackup(target, replacement);
            } catch (const FileStepError&) {
                ++failures;
                EXPECT_EQ(readFileBytes(target), "previous") << "step " << n;
                EXPECT_EQ(readFileBytes(backup), olderBackup ? "older" : "<missing>") << "step " << n;
                EXPECT_EQ(readFileBytes(replacement), "new") << "step " << n;
                EXPECT_EQ(filesInFolder(), olderBackup ? 3 : 2) << "step " << n;
                continue;
            }
            EXPECT_EQ(readFileBytes(target), "new");
            EXPECT_EQ(readFileBytes(backup), "previous");
            break;
        }
        EXPECT_EQ(failures, olderBackup ? 3 : 2);
    }
}

}  // namespace
}  // namespace tavro
