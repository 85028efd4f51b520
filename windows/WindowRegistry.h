#pragma once
// Where the windows of the application make themselves known to the main
// window and the actions module.  The frame and the actions are built once;
// each window added later registers here (in registerWindows(), called at
// start), and the action or command that needs it finds it by name.  Until a
// window is registered its action does nothing visible.
//
// Names:
// - child windows (one at a time, opened from the menus and the lists):
//   "TfrmNut", "TfrmIns", "TfrmVals", "TfrmCat", "TfrmValN", "TfrmLRV",
//   "TfrmMM", "TfrmNutClave";
// - actions whose effect is a dialog or a report: the action's name
//   ("acProp", "acSisOpc", "acRepNut", ..., "acLote", "acBE", "acAcerca");
// - new windows of a pair of codes: "AbrirFormula" (group, formula),
//   "AbrirMezcla" (group, mix).

#include <QWidget>

#include <functional>
#include <string>

namespace tavro {

// What a single-instance child window may be asked by the main window.
class MainChild {
public:
    virtual ~MainChild() = default;
    virtual void ActualizarInfo() {}       // refresh (MC_REFRESH_WINDOW)
    virtual void SelectGroup(int) {}       // clbCat of the lists
    virtual void SelectNutrient(int) {}    // clbIns of the values window
    virtual void LocateIngredient(int) {}  // the contents window on one ingredient
};

// Creates a child window (parent: the frame); the frame adds it as an MDI child.
using ChildFactory = std::function<QWidget*(QWidget* frame)>;
// Runs a dialog or a report; answers true when a dialog ended with OK.
using ActionHook = std::function<bool()>;
// Opens a new window on a pair of codes.
using PairOpener = std::function<void(QWidget* frame, std::int32_t group, std::int32_t item)>;

void registerChildWindow(const std::string& className, ChildFactory factory);
ChildFactory childWindowFactory(const std::string& className);   // empty when none

void registerActionHook(const std::string& actionName, ActionHook hook);
ActionHook actionHook(const std::string& actionName);            // empty when none

void registerPairOpener(const std::string& name, PairOpener opener);
PairOpener pairOpener(const std::string& name);                  // empty when none

// Forgets every registration (tests).
void clearWindowRegistry();

// Registers every window the program has; the start-up calls it once.
void registerWindows();

}  // namespace tavro
