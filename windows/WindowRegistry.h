#pragma once
// Where the windows of the application make themselves known to the main
// window, the actions module and the formulation window.  The frame and the
// actions are built once; each window added later registers here (in
// registerWindows(), RegisterWindows.h, called at start), and the action or
// command that needs it finds it by its slot.  The slots are enumerations, so
// a misspelt one does not compile; a slot no window filled does nothing
// visible, and the test of the registry checks that the start fills them all.

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavro {

class TfrmFor;

// The single-instance child windows, named by the class each shows.
enum class ChildWindow { TfrmNut, TfrmIns, TfrmVals, TfrmCat, TfrmValN, TfrmLRV, TfrmMM, TfrmNutClave };
// The main menu's actions whose effect is a dialog or a report, named by the action.
enum class DialogAction {
    acProp, acSisOpc, acRepNut, acRepNC, acRepIns, acRepPx, acRepMS, acRep1Ins, acRepInsT, acRep1NxI,
    acRepIxN, acRepGr, acRep1Gr, acRepFor, acListDB, acLote, acBE, acAcerca,
};
// The new windows a pair of codes opens.
enum class PairWindow { AbrirFormula, AbrirMezcla };
// What the formulation window leaves to others: its results page's print,
// save, export and batch actions and the complement exchange's answer
// (named by the action or the routine); PaginaResultados and
// CrearMenuAplicativos run once as a window is made (the results page's
// further actions and tool bars; the complement programs' menu).
enum class FormulaHook {
    acPrtSol, acSavSol, acExcel, acBatch, ImportarComplemento, PaginaResultados, CrearMenuAplicativos,
};

// Every value of each slot, in order, and its name (the class, the action
// or the routine): the actions module binds the main menu's actions by it.
template <class Slot>
struct SlotName {
    Slot slot;
    const char* name;
};
inline constexpr SlotName<ChildWindow> kChildWindows[] = {
    {ChildWindow::TfrmNut, "TfrmNut"}, {ChildWindow::TfrmIns, "TfrmIns"},   {ChildWindow::TfrmVals, "TfrmVals"},
    {ChildWindow::TfrmCat, "TfrmCat"}, {ChildWindow::TfrmValN, "TfrmValN"}, {ChildWindow::TfrmLRV, "TfrmLRV"},
    {ChildWindow::TfrmMM, "TfrmMM"},   {ChildWindow::TfrmNutClave, "TfrmNutClave"},
};
inline constexpr SlotName<DialogAction> kDialogActions[] = {
    {DialogAction::acProp, "acProp"},       {DialogAction::acSisOpc, "acSisOpc"},
    {DialogAction::acRepNut, "acRepNut"},   {DialogAction::acRepNC, "acRepNC"},
    {DialogAction::acRepIns, "acRepIns"},   {DialogAction::acRepPx, "acRepPx"},
    {DialogAction::acRepMS, "acRepMS"},     {DialogAction::acRep1Ins, "acRep1Ins"},
    {DialogAction::acRepInsT, "acRepInsT"}, {DialogAction::acRep1NxI, "acRep1NxI"},
    {DialogAction::acRepIxN, "acRepIxN"},   {DialogAction::acRepGr, "acRepGr"},
    {DialogAction::acRep1Gr, "acRep1Gr"},   {DialogAction::acRepFor, "acRepFor"},
    {DialogAction::acListDB, "acListDB"},   {DialogAction::acLote, "acLote"},
    {DialogAction::acBE, "acBE"},           {DialogAction::acAcerca, "acAcerca"},
};
inline constexpr SlotName<PairWindow> kPairWindows[] = {
    {PairWindow::AbrirFormula, "AbrirFormula"}, {PairWindow::AbrirMezcla, "AbrirMezcla"},
};
inline constexpr SlotName<FormulaHook> kFormulaHooks[] = {
    {FormulaHook::acPrtSol, "acPrtSol"},
    {FormulaHook::acSavSol, "acSavSol"},
    {FormulaHook::acExcel, "acExcel"},
    {FormulaHook::acBatch, "acBatch"},
    {FormulaHook::ImportarComplemento, "ImportarComplemento"},
    {FormulaHook::PaginaResultados, "PaginaResultados"},
    {FormulaHook::CrearMenuAplicativos, "CrearMenuAplicativos"},
};

template <class Slot, std::size_t N>
constexpr bool inEnumOrder(const SlotName<Slot> (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].slot) != i) return false;
    return true;
}
static_assert(inEnumOrder(kChildWindows) && inEnumOrder(kDialogActions) && inEnumOrder(kPairWindows) &&
              inEnumOrder(kFormulaHooks));
static_assert(std::size(kChildWindows) == std::size_t(ChildWindow::TfrmNutClave) + 1);
static_assert(std::size(kDialogActions) == std::size_t(DialogAction::acAcerca) + 1);
static_assert(std::size(kPairWindows) == std::size_t(PairWindow::AbrirMezcla) + 1);
static_assert(std::size(kFormulaHooks) == std::size_t(FormulaHook::CrearMenuAplicativos) + 1);

constexpr const char* nameOf(ChildWindow w) { return kChildWindows[std::size_t(w)].name; }
constexpr const char* nameOf(DialogAction a) { return kDialogActions[std::size_t(a)].name; }
constexpr const char* nameOf(PairWindow p) { return kPairWindows[std::size_t(p)].name; }
constexpr const char* nameOf(FormulaHook h) { return kFormulaHooks[std::size_t(h)].name; }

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
// Works on one formulation window.
using FormulaWindowHook = std::function<void(TfrmFor&)>;

// Each lookup answers an empty function while its slot is not filled.
void registerChildWindow(ChildWindow window, ChildFactory factory);
ChildFactory childWindowFactory(ChildWindow window);

void registerActionHook(DialogAction action, ActionHook hook);
ActionHook actionHook(DialogAction action);

void registerPairOpener(PairWindow window, PairOpener opener);
PairOpener pairOpener(PairWindow window);

void registerFormulaHook(FormulaHook hook, FormulaWindowHook run);
FormulaWindowHook formulaHook(FormulaHook hook);

// Forgets every registration (tests).
void clearWindowRegistry();

}  // namespace tavro
