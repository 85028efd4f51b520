#pragma once
// The program started in the test process: a QApplication, folders of the
// test's own for data, settings, run sockets and temporary files, work files
// made through the storage code, and helpers to run the posted messages.

#include "platform/db/Query.h"
#include "platform/format/FormatSettings.h"
#include "platform/ipc/WindowMessages.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdm.h"
#include "storage/Tdmqvv.h"
#include "support/ScriptedPrompts.h"
#include "support/MadeOnce.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"
#include "windows/Startup.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmMain.h"
#include "windows/WindowRegistry.h"
#include "windows/rules/CatalogPickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro::test {

inline QApplication& application()
{
    QApplication& app = testApplication<QApplication>();
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

// Runs events until done() holds; a failure once the deadline (only a fault
// reaches it) has passed.  WAIT_UNTIL names the condition in its message.
inline ::testing::AssertionResult pumpUntil(const std::function<bool()>& done, int ms = int(kPatience.count()))
{
    return waitUntil(done, "the awaited condition", std::chrono::milliseconds(ms));
}

// Records the WM_MAINCMD notices the main window receives (install it as an
// event filter on the main window).
class NoticeLog : public QObject {
public:
    std::vector<std::pair<int, std::int64_t>> notices;
    bool has(int code, std::int64_t data) const
    {
        return std::find(notices.begin(), notices.end(), std::pair<int, std::int64_t>(code, data)) != notices.end();
    }
    std::vector<std::int64_t> activations() const
    {
        std::vector<std::int64_t> out;
        for (const auto& [code, data] : notices)
            if (code == MC_WINDOW_ACTIVE) out.push_back(data);
        return out;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == WindowMessageEvent::eventType()) {
            const auto& m = static_cast<const WindowMessageEvent&>(*e);
            if (m.message() == WM_MAINCMD) notices.emplace_back(m.code(), m.data());
        }
        return false;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        freshFolders();
    }
    // New folders for everything the program writes.
    void freshFolders()
    {
        // The system's temporary folder as it was before any test moved TMPDIR.
        static const QString base = QDir::tempPath();
        dir = std::make_unique<QTemporaryDir>(base + "/tavro-windows-XXXXXX");
        ASSERT_TRUE(dir->isValid());
        root = dir->path().toStdString();
        for (const char* d : {"data", "config", "run", "tmp", "files"}) QDir().mkpath(dir->filePath(d));
        QFile::setPermissions(dir->filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        settings = root + "/TAVRO.INI";
        setSettingsFilePath(settings);
        SisOpc = QuorSisOpc{};
        DBDef = DBDefinition{};
        WorkFileName.clear();
        WorkDir.clear();
        DataChanged = false;
        clearWindowRegistry();
    }
    void TearDown() override
    {
        DataChanged = false;
        app.reset();
        clearWindowRegistry();
        setSettingsFilePath({});
        // The program's globals go back as SetUp found them, for the tests of
        // other fixtures that run after this one in the same process.
        WorkFileName.clear();
        WorkDir.clear();
        DBDef = DBDefinition{};
        SisOpc = QuorSisOpc{};
    }

    std::string file(const std::string& name) const { return root + "/files/" + name; }

    // A new empty work file at files/name as the creation path makes it (by
    // the settings' author, that day).  Before the program runs it is made
    // once per run of the tests, away from the test's folders, and copied.
    std::string makeWorkFile(const std::string& name)
    {
        const std::string path = file(name);
        if (dmqvv) {
            dmqvv->CreateWorkFile(path);
            EXPECT_EQ(dmqvv->Status, 0) << path;
            return path;
        }
        std::string author;
        for (unsigned char c : SisOpc.Usuario) author += "0123456789abcdef"[c >> 4], author += "0123456789abcdef"[c & 15];
        // Made under its bare name: a name may lie in a subfolder of the test's.
        const std::string leaf = std::filesystem::path(name).filename().string();
        const std::string made = madeOnce("work-file-" + leaf + "-" + author, [&](const std::string& folder) {
            // Whatever the module touches is put back: a copy must leave the
            // test as a copy from an earlier run does.
            const QuorSisOpc savedSettings = SisOpc;
            const DBDefinition savedDefinition = DBDef;
            const QString savedCurrent = QDir::currentPath();
            const QByteArray savedData = qgetenv("XDG_DATA_HOME");
            setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
            installPrompts(nullptr);
            int status = -1;
            {
                Tdmqvv maker;
                maker.CreateWorkFile(folder + "/" + leaf);
                status = maker.Status;
            }
            installPrompts(&prompts);
            setenv("XDG_DATA_HOME", savedData.constData(), 1);
            QDir::setCurrent(savedCurrent);
            SisOpc = savedSettings;
            DBDef = savedDefinition;
            WorkFileName.clear();
            WorkDir.clear();
            std::error_code ignored;
            std::filesystem::remove_all(folder + "/data", ignored);
            EXPECT_EQ(status, 0) << name;
            return status == 0;
        });
        std::filesystem::copy_file(made + "/" + leaf, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // The settings file naming a default work file ("" leaves the key out).
    void writeSettings(const std::string& defaultFile, bool readOnly = false)
    {
        QuorSisOpc s;
        s.QVWFile = defaultFile;
        s.QVWPath = root + "/files";
        s.RO = readOnly;
        SaveSettings(s, settings);
    }

    // Starts the program in this process with scripted dialogs.
    TavroApplication::Outcome start(const QStringList& arguments, bool singleInstance = false)
    {
        TavroApplication::Options o;
        o.prompts = &prompts;
        o.showWindows = false;
        o.singleInstance = singleInstance;
        app = std::make_unique<TavroApplication>(o);
        const auto outcome = app->Start(arguments);
        if (frmMain)
            QObject::connect(frmMain, &TfrmMain::commandHandled, [this](int code) { handled.push_back(code); });
        return outcome;
    }
    // Starts on a fresh work file and runs the start-up messages.
    // Closes the formula list the start-up opened, for tests that count or
    // make their own windows.
    static void closeStartupFormulaList()
    {
        if (QPointer<QWidget> list = dmVacas->LRVWindow) {
            list->parentWidget()->close();
            EXPECT_TRUE(WAIT_UNTIL(!list && !dmVacas->LRVWindow));
        }
    }
    void startRunning(const std::string& name = "Vacas.qvv", bool listen = false)
    {
        writeSettings(makeWorkFile(name));
        ASSERT_EQ(start({}, listen), TavroApplication::Outcome::Running);
        ASSERT_TRUE(WAIT_UNTIL(handled.size() >= 3)) << "the start-up messages";
    }
    bool handledCode(int code) const { return std::find(handled.begin(), handled.end(), code) != handled.end(); }
    // Whether the frame has run that code since the first `before` commands.
    bool handledSince(std::size_t before, int code) const
    {
        return std::find(handled.begin() + long(before), handled.end(), code) != handled.end();
    }
    // Posts one command and runs it.
    void command(std::int32_t code, std::int64_t data = 0)
    {
        const std::size_t before = handled.size();
        postMainCommand(code, data);
        ASSERT_TRUE(WAIT_UNTIL(handledSince(before, code)));
    }

    // Statements on the running program's work database.
    void sql(const std::string& s) { dm->database().execute(s); }
    // The first column of the first row of a query; empty when no row.
    db::Value stored(const std::string& select)
    {
        db::Query q(dm->database(), select);
        q.open();
        return q.isEmpty() ? db::Value() : q.value(0, 0);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::string root, settings;
    ScriptedPrompts prompts;
    std::unique_ptr<TavroApplication> app;
    std::vector<int> handled;
};

// The program running on a fresh work file, with the fixed number and date
// spelling the tests of texts expect; the suites that seed a catalogue and
// work its windows start here.  A derived SetUp calls this one through
// ASSERT_NO_FATAL_FAILURE, so that it stops where the start failed.
class RunningProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        savedFormat_ = setDefaultFormatSettings(FormatSettings::fixed());
        ASSERT_NO_FATAL_FAILURE(startRunning());
    }
    void TearDown() override
    {
        // Pickers a test installed go with it.
        catalogPickers() = CatalogPickers{};
        ProgramTest::TearDown();
        setDefaultFormatSettings(savedFormat_);
    }

private:
    FormatSettings savedFormat_;
};

}  // namespace tavro::test
