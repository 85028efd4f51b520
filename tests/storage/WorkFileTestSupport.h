#pragma once
// A work-file module on a private application-data folder, with scripted
// answers, and helpers to look at what reached the disk.

#include "platform/db/Query.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"
#include "storage/WorkFileReplace.h"
#include "support/FileBytes.h"
#include "support/MadeOnce.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavro::test {

class WorkFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataHome = tmp.path().toStdString() + "/appdata";
        appData = dataHome + "/Tavro";
        files = tmp.path().toStdString() + "/files";
        QDir().mkpath(QString::fromStdString(files));
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // The archive's temporary inner archives go to a folder of this test:
        // test programs run side by side and its temporary names are not
        // safe across processes.
        const char* tmpdir = std::getenv("TMPDIR");
        savedTmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
        const std::string ownTemp = tmp.path().toStdString() + "/tmp";
        QDir().mkpath(QString::fromStdString(ownTemp));
        setenv("TMPDIR", ownTemp.c_str(), 1);
        SisOpc = QuorSisOpc{};
        SisOpc.Usuario = "Ana";
        DBDef = DBDefinition{};
        WorkFileName.clear();
        WorkDir.clear();
        DataChanged = false;
        StepFaults::failAt(0);
        dm = std::make_unique<Tdmqvv>();
    }
    void TearDown() override
    {
        StepFaults::failAt(0);
        // Leaving must not need a question the test did not script.
        DataChanged = false;
        dm.reset();
        if (savedTmpdir)
            setenv("TMPDIR", savedTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    std::string file(const std::string& name) const { return files + "/" + name; }
    std::string dataHome;  // $XDG_DATA_HOME; the program's folder is appData inside it
    std::string durez(const std::string& name) const { return appData + "/Durez/" + name; }
    static bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

    // A new work file made through the creation path: for the tests of the
    // creation itself.
    void create(const std::string& path)
    {
        dm->CreateWorkFile(path);
        ASSERT_EQ(dm->Status, 0) << "creating " << path;
    }
    // A new work file as the creation path makes it, copied from one made
    // once per run under the same name (without its folder) and author; the
    // module is left as a creation leaves it, with nothing open.
    void newWorkFile(const std::string& path)
    {
        if (dm->db.connected()) dm->CloseWorkFile();
        ASSERT_FALSE(dm->db.connected()) << "the open work file would not close";
        const std::string leaf = std::filesystem::path(path).filename().string();
        std::string author;
        for (unsigned char c : SisOpc.Usuario) author += "0123456789abcdef"[c >> 4], author += "0123456789abcdef"[c & 15];
        const std::string made = madeOnce("work-file-" + leaf + "-" + author, [&](const std::string& folder) {
            dm->CreateWorkFile(folder + "/" + leaf);
            return dm->Status == 0;
        });
        std::error_code error;
        std::filesystem::copy_file(made + "/" + leaf, path, std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "copying a new " << leaf << ": " << error.message();
        DBDef = DBDefinition{};
        DBDef.Ver = CurrentSchemaVersion;
        WorkFileName = path;
        dm->Status = 0;
    }
    void open(const std::string& path)
    {
        dm->OpenWorkFile(path);
        ASSERT_EQ(dm->Status, 0) << "opening " << path;
        ASSERT_TRUE(dm->db.connected());
    }
    // An edit as the windows make it: a row, and the changed flag.
    void addGroup(const std::string& name)
    {
        db::Params p;
        p["n"].setString(name);
        dm->db.execute("INSERT INTO Cat (Nombre) VALUES (:n)", p);
        DataChanged = true;
    }
    std::vector<std::string> groups()
    {
        db::Query q(dm->db, "SELECT Nombre FROM Cat ORDER BY Codigo");
        q.open();
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldAt(0).asString());
        return out;
    }
    int extractionFolders() const
    {
        return int(QDir(QString::fromStdString(appData + "/Durez")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
    std::vector<std::string> filesBeside() const
    {
        std::vector<std::string> out;
        for (const QString& n : QDir(QString::fromStdString(files)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            out.push_back(n.toStdString());
        return out;
    }

    QTemporaryDir tmp;
    std::string appData, files;
    std::optional<std::string> savedTmpdir;
    ScriptedPrompts prompts;
    std::unique_ptr<Tdmqvv> dm;
};

// The same with the work file most tests use, "Vacas.qvv", and its backup's name.
class VacasFileTest : public WorkFileTest {
protected:
    void SetUp() override
    {
        WorkFileTest::SetUp();
        vacas = file("Vacas.qvv");
        backup = file("Vacas.bkp");
    }
    // Vacas.qvv made, with the group "Antes" saved once, so that it has a backup.
    void workFileWithBackup()
    {
        newWorkFile(vacas);
        open(vacas);
        addGroup("Antes");
        dm->SaveWorkFile();
        ASSERT_EQ(dm->Status, 0);
        dm->CloseWorkFile();
        ASSERT_TRUE(exists(backup));
    }

    std::string vacas, backup;
};

}  // namespace tavro::test
