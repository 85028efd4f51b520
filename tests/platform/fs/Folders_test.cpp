/*
 * Checks the folder helpers: where application data lives, the running program's folder, path
 * cleaning, creating nested folders, splitting and joining path names, picking a data folder
 * beside the program or in the installation, and moving a file to the trash. ScopedEnv sets or
 * clears one environment variable for a scope and restores the old value, or its absence, on
 * destruction.
 */
#include "platform/fs/Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace tavro {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Whether the variable existed is kept apart from its value, so the destructor can tell an
        // unset variable from one it must restore.
        if (const char* old = std::getenv(name)) { had_ = true; old_ = old; }
        // A null value unsets the variable, which the last data-folder case uses.
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() { if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_); }
private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(Folders, AppDataFolderFollowsXdgDataHome)
{
    {
        ScopedEnv env("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(appDataFolder(), "/srv/data/Tavro");
    }
    {
        // A relative XDG_DATA_HOME is ignored, giving the same default under the home folder as an
        // unset one.
        ScopedEnv env("XDG_DATA_HOME", "relative/path");
        EXPECT_EQ(appDataFolder(), QDir::homePath().toStdString() + "/.local/share/Tavro");
    }
    {
        ScopedEnv env("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(appDataFolder(), QDir::homePath().toStdString() + "/.local/share/Tavro");
    }
}

TEST(Folders, ProgramFolderHoldsTheRunningProgram)
{
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/platform_fs_tests")));
}

TEST(Folders, ShortPathIsEmptyForMissingFiles)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    EXPECT_EQ(shortPath(base + "/missing"), "");
    EXPECT_EQ(shortPath(""), "");
    EXPECT_EQ(shortPath(base + "/./"), base);
}

TEST(Folders, CreateFoldersMakesParents)
{
    QTemporaryDir dir;
    const std::string deep = dir.path().toStdString() + "/a/b/c";
    EXPECT_TRUE(createFolders(deep));
    EXPECT_TRUE(QDir(QString::fromStdString(deep)).exists());
    // A second call on folders that already exist still succeeds; only a file standing at the path
    // makes it fail.
    EXPECT_TRUE(createFolders(deep));
    QFile f(dir.path() + "/file");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(createFolders(dir.path().toStdString() + "/file"));
}

TEST(Folders, NamePartsAndJoins)
{
    struct Case { const char* path; const char* name; };
    // Backslash and slash both separate parts, so Windows paths split as well, and a path ending
    // in a separator has an empty name.
    const Case cases[] = {
        {"C:\\Datos\\Granja.qvv", "Granja.qvv"}, {"/home/u/Vacas.QVV", "Vacas.QVV"},
        {"Vacas.QVV", "Vacas.QVV"}, {"a/b\\c", "c"}, {"dir/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
    // A separator on either side is not doubled, and an empty first part leaves the second as it
    // is.
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a", "/b"), "/a/b");
    EXPECT_EQ(joinPath("", "b"), "b");
}

// The report projects of a build tree lie beside the program; those of an
// installation in PREFIX/share/tavro, seen from PREFIX/bin.
TEST(Folders, DataFolderBesideTheProgramOrInstalled)
{
    QTemporaryDir dir;
    const QString prefix = dir.path();
    const QString bin = prefix + "/bin";
    // cleanPath folds the relative step out of bin into a plain path, so it compares equal to the
    // answer.
    const QString installed = QDir::cleanPath(bin + "/" + QString::fromUtf8(installedDataFromProgram().data()) + "/reports");
    struct Case {
        const char* what;
        bool beside, inInstall;
        QString expected;
    };
    const Case cases[] = {
        {"a build tree", true, false, bin + "/reports"},
        {"an installation", false, true, installed},
        {"beside wins over installed", true, true, bin + "/reports"},
        {"neither: beside, where the missing projects are reported", false, false, bin + "/reports"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty prefix, so folders made by the previous case do not leak
        // into it.
        QDir(prefix).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.beside) {
            ASSERT_TRUE(QDir().mkpath(bin + "/reports"));
        }
        if (c.inInstall) {
            ASSERT_TRUE(QDir().mkpath(installed));
        }
        EXPECT_EQ(programDataFolderFor(bin.toStdString(), "reports"), c.expected.toStdString()) << c.what;
    }
    // A file of that name is no folder of projects.
    QDir(prefix).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(installed));
    QFile file(bin + "/reports");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(programDataFolderFor(bin.toStdString(), "reports"), installed.toStdString());
}

TEST(Folders, RecycleBinTakesTheFile)
{
    QTemporaryDir dir;
    ScopedEnv env("XDG_DATA_HOME", (dir.path() + "/share").toUtf8().constData());
    QDir().mkpath(dir.path() + "/share");
    const QString file = dir.path() + "/Vacas.bkp";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // A file system without a usable trash skips the test; once moved, the file is gone, so a
    // second move finds nothing and answers false.
    if (!moveToRecycleBin(file.toStdString())) GTEST_SKIP() << "no trash on this file system";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(moveToRecycleBin(file.toStdString()));
}

}  // namespace
}  // namespace tavro
