#pragma once
// The start of TavroWeb: one instance per user, the splash, the title, the
// data modules in their fixed order (work files, shared resources, reports,
// catalogue, actions), and the main window only when a work file opened.
// TavroApplication holds what one start made and frees it in reverse order,
// so tests and the benchmark can start the program more than once.

#include "platform/Prompts.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace tavro {

class TavroApplication {
public:
    enum class Outcome {
        SecondInstance,   // a running instance took the activation; end at once
        NoWorkFile,       // nothing opened: end without a window
        Running,          // the main window exists and MC_STARTUP_DONE is queued
    };

    struct Options {
        bool singleInstance = true;    // look for a running instance and listen as one
        Prompts* prompts = nullptr;    // the dialogs; null: the widget dialogs
        bool showWindows = true;       // show the splash and the main window
    };

    TavroApplication();
    explicit TavroApplication(Options options);
    ~TavroApplication();   // frees the main window and the modules, then removes the dialogs
    TavroApplication(const TavroApplication&) = delete;
    TavroApplication& operator=(const TavroApplication&) = delete;

    // Steps of the start; arguments without the program name.
    Outcome Start(const QStringList& arguments);

    // The modules in the order they were made ("dmqvv", "dmEst", ...).
    const std::vector<std::string>& creationOrder() const { return order_; }

private:
    void FreeModules();

    Options options_;
    std::unique_ptr<Prompts> ownPrompts_;
    std::vector<std::string> order_;
    bool installedPrompts_ = false;
};

// The program: QApplication, start, message loop.
int RunTavroWeb(int argc, char** argv);

}  // namespace tavro
