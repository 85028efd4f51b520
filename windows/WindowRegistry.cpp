#include "windows/WindowRegistry.h"

#include "windows/CatalogWindows.h"
#include "windows/ComplementPrograms.h"
#include "windows/FormulaResults.h"
#include "windows/ReportPickerWidgets.h"
#include "windows/TBasico.h"
#include "windows/dialogs/TfrmAcerca.h"
#include "windows/TfrmBalVacas.h"
#include "windows/TfrmBatch.h"
#include "windows/TfrmCat.h"
#include "windows/TfrmDieta.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmLRV.h"
#include "windows/dialogs/TfrmListLote.h"
#include "windows/TfrmMManual.h"
#include "windows/TfrmNutClave.h"
#include "windows/TfrmOpcs.h"
#include "windows/TfrmSisOpc.h"

#include <map>

namespace tavro {

namespace {
struct Registry {
    std::map<std::string, ChildFactory> children;
    std::map<std::string, ActionHook> actions;
    std::map<std::string, PairOpener> pairs;
};
Registry& registry()
{
    static Registry r;
    return r;
}
template <class M>
typename M::mapped_type find(const M& map, const std::string& name)
{
    const auto it = map.find(name);
    return it == map.end() ? typename M::mapped_type{} : it->second;
}
}  // namespace

void registerChildWindow(const std::string& n, ChildFactory f) { registry().children[n] = std::move(f); }
ChildFactory childWindowFactory(const std::string& n) { return find(registry().children, n); }
void registerActionHook(const std::string& n, ActionHook h) { registry().actions[n] = std::move(h); }
ActionHook actionHook(const std::string& n) { return find(registry().actions, n); }
void registerPairOpener(const std::string& n, PairOpener o) { registry().pairs[n] = std::move(o); }
PairOpener pairOpener(const std::string& n) { return find(registry().pairs, n); }

void clearWindowRegistry() { registry() = Registry{}; }

void registerWindows()
{
    registerReportActions();
    registerCatalogWindows();
    registerFormulaResults();
    registerGroupWindows();
    registerFormulaList();
    registerLotWindows();
    registerBatchDialog();
    // The manual mix sends to a lot through the same dialog as a batch;
    // a dialog a test installed before the start is kept.
    if (!TfrmMManual::lotDialog()) TfrmMManual::lotDialog() = SendToLot;
    // The windows of the later parts add their registrations here.  A
    // registration made before the start (a test's stand-in) is kept.
    if (!pairOpener("AbrirFormula"))
        registerPairOpener("AbrirFormula", [](QWidget* frame, std::int32_t group, std::int32_t formula) {
            AbrirFormula(frame, group, formula);
        });
    if (!pairOpener("AbrirMezcla"))
        registerPairOpener("AbrirMezcla", [](QWidget* frame, std::int32_t group, std::int32_t mix) {
            AbrirMezcla(frame, group, mix);
        });
    // Options, settings, balance, about, key nutrients and the complement programs.
    registerActionHook("acProp", [] { return RunDatabaseOptions(); });
    registerActionHook("acSisOpc", [] { return RunSystemOptions(); });
    registerActionHook("acBE", [] { return RunCowBalance(); });
    registerActionHook("acAcerca", [] {
        ShowAboutBox();
        return true;
    });
    registerCatalogueWindow<TfrmNutClave>("TfrmNutClave");
    registerComplementHooks();
}

}  // namespace tavro
