// Window timings, by hand (never in the tests); it runs offscreen.
//   ui_bench startup FILE [--repeat N]
//     from the start of the program's own start-up code to the main window
//     idle after MC_SHOW_FORMULAS, and the work file's open alone, on FILE
//     (make one with: workfile_bench make FILE --ingredients 300 --nutrients 150
//     --formulas 50).  Prints "startup_ms MEDIAN" and "open_ms MEDIAN".
//   ui_bench catalog FILE [--repeat N]
//     the value window (values by ingredient) opened through its main-menu
//     action on FILE until painted ("values_open_ms", median), the longest
//     single step of scrolling its grid top to bottom a page at a time
//     ("values_scroll_max_ms"), and the longest change of the chosen
//     ingredient when every ingredient is chosen in turn ("values_switch_max_ms").
//   ui_bench shots FILE DIR
//     pictures of the value window, the ingredient window, the two side by
//     side and the value dialog, as PNG files in DIR (run it under xvfb-run
//     with QT_QPA_PLATFORM=xcb to see them as a user does).
// Each later window adds its mode to the table below.

#include "platform/Prompts.h"
#include "storage/DBDefinition.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"
#include "windows/MainCommands.h"
#include "windows/TdmVacas.h"
#include "windows/TfrmEditVI.h"
#include "windows/TfrmIns.h"
#include "windows/TfrmVals.h"
#include "windows/Startup.h"
#include "windows/TfrmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavro;

struct Args {
    std::vector<std::string> positional;
    int repeat = 7;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs events until done() holds; false after 30 s.
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int startup(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    const QString file = QString::fromStdString(a.positional[0]);
    UnattendedPrompts answers;   // a question would mean the file did not open
    std::vector<double> startups, opens;
    for (int i = 0; i < a.repeat; ++i) {
        QElapsedTimer t;
        bool idle = false;
        {
            TavroApplication::Options o;
            o.prompts = &answers;
            o.showWindows = true;
            TavroApplication app(o);
            t.start();
            if (app.Start({file}) != TavroApplication::Outcome::Running) {
                std::fprintf(stderr, "ui_bench: %s did not open\n", a.positional[0].c_str());
                return 1;
            }
            QObject::connect(frmMain, &TfrmMain::commandHandled, [&](int code) {
                // Idle: the first turn of the loop after the formula list's command.
                if (code == MC_SHOW_FORMULAS) QTimer::singleShot(0, [&] { idle = true; });
            });
            if (!pumpUntil([&] { return idle; })) return 1;
            startups.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        {
            installPrompts(&answers);
            Tdmqvv module;
            dmqvv = &module;
            t.start();
            module.OpenWorkFile(file.toStdString());
            opens.push_back(double(t.nsecsElapsed()) / 1e6);
            if (module.Status != 0) return 1;
            module.CloseWorkFile();
            dmqvv = nullptr;
            installPrompts(nullptr);
        }
    }
    std::printf("startup_ms %.1f\nopen_ms %.1f\n", median(startups), median(opens));
    return 0;
}

// The program running on the file, its main window idle and shown.
struct Running {
    UnattendedPrompts answers;
    std::unique_ptr<TavroApplication> app;
    bool start(const std::string& file)
    {
        TavroApplication::Options o;
        o.prompts = &answers;
        o.showWindows = true;
        app = std::make_unique<TavroApplication>(o);
        if (app->Start({QString::fromStdString(file)}) != TavroApplication::Outcome::Running) {
            std::fprintf(stderr, "ui_bench: %s did not open\n", file.c_str());
            return false;
        }
        bool idle = false;
        QObject::connect(frmMain, &TfrmMain::commandHandled, [&](int code) {
            if (code == MC_SHOW_FORMULAS) QTimer::singleShot(0, [&] { idle = true; });
        });
        return pumpUntil([&] { return idle; });
    }
};

// Runs what is pending, then paints the widget at once: what the user waits for.
void settle(QWidget* w)
{
    QCoreApplication::processEvents();
    if (w) w->repaint();
}

int catalog(const Args& a)
{
    if (a.positional.size() != 1) return 2;
    Running run;
    if (!run.start(a.positional[0])) return 1;
    std::vector<double> opens;
    double scrollMax = 0, switchMax = 0;
    int pages = 0, ingredients = 0;
    for (int i = 0; i < a.repeat; ++i) {
        QElapsedTimer t;
        t.start();
        dmVacas->al.action("acCN")->trigger();
        auto* w = dynamic_cast<TfrmVals*>(dmVacas->ValsWindow.data());
        if (!w) return 1;
        settle(w->dbg->viewport());
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i == 0) {
            QScrollBar* bar = w->dbg->verticalScrollBar();
            while (bar->value() < bar->maximum()) {
                t.start();
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                settle(w->dbg->viewport());
                scrollMax = std::max(scrollMax, double(t.nsecsElapsed()) / 1e6);
                ++pages;
            }
            for (int k = 1; k < w->clbIns->count(); ++k) {
                t.start();
                w->clbIns->setCurrentIndex(k);
                settle(w->dbg->viewport());
                switchMax = std::max(switchMax, double(t.nsecsElapsed()) / 1e6);
                ++ingredients;
            }
        }
        w->parentWidget()->close();
        pumpUntil([] { return !dmVacas->ValsWindow; });
    }
    std::printf("values_open_ms %.1f\nvalues_scroll_max_ms %.1f (%d pages)\nvalues_switch_max_ms %.1f (%d ingredients)\n",
                median(opens), scrollMax, pages, switchMax, ingredients);
    return 0;
}

int shots(const Args& a)
{
    if (a.positional.size() != 2) return 2;
    Running run;
    if (!run.start(a.positional[0])) return 1;
    const QString dir = QString::fromStdString(a.positional[1]);
    QDir().mkpath(dir);
    frmMain->resize(1280, 760);
    const auto shoot = [&](QWidget* w, const char* name) {
        pumpUntil([] { return true; });
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        w->grab().save(dir + "/" + name);
    };
    frmMain->CloseAllChildren();
    dmVacas->al.action("acCN")->trigger();
    shoot(frmMain, "values.png");
    frmMain->CloseAllChildren();
    dmVacas->al.action("acNut")->trigger();
    shoot(frmMain, "nutrients.png");
    frmMain->CloseAllChildren();
    dmVacas->al.action("acIns")->trigger();
    shoot(frmMain, "ingredients.png");
    if (auto* ins = dynamic_cast<TfrmIns*>(dmVacas->InsWindow.data())) {
        ins->acVerCNExecute();
        shoot(frmMain, "linked.png");
    }
    TfrmEditVI dialog(frmMain);
    DBDef.UsarMS = true;
    dialog.setItem("Nutriente", "Proteína cruda", "%");
    dialog.setValue(12.5);
    dialog.useBasis(1);
    dialog.show();
    shoot(&dialog, "value-dialog.png");
    return 0;
}

struct Mode {
    const char* name;
    const char* usage;
    int (*run)(const Args&);
};

const Mode kModes[] = {
    {"startup", "startup FILE [--repeat N]", startup},
    {"catalog", "catalog FILE [--repeat N]", catalog},
    {"shots", "shots FILE DIR", shots},
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Everything the program writes goes to a folder of this run.
    QTemporaryDir scratch;
    for (const char* d : {"data", "config", "run", "tmp"}) QDir().mkpath(scratch.filePath(d));
    QFile::setPermissions(scratch.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_DATA_HOME", scratch.filePath("data").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", scratch.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.filePath("run").toLocal8Bit().constData(), 1);
    setenv("TMPDIR", scratch.filePath("tmp").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Settings with no default work file: the argument is what opens.
    const std::string settings = scratch.filePath("TAVRO.INI").toStdString();
    QuorSisOpc s;
    s.QVWFile.clear();
    SaveSettings(s, settings);
    setSettingsFilePath(settings);

    Args args;
    const Mode* mode = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!mode && i == 1) {
            for (const Mode& m : kModes)
                if (a == m.name) mode = &m;
            if (!mode) break;
        } else if (a == "--repeat" && i + 1 < argc) {
            args.repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            args.positional.push_back(a);
        }
    }
    const int rc = mode ? mode->run(args) : 2;
    if (rc == 2) {
        std::fprintf(stderr, "usage:\n");
        for (const Mode& m : kModes) std::fprintf(stderr, "  ui_bench %s\n", m.usage);
    }
    return rc;
}
