#include "windows/RegisterWindows.h"

#include "windows/CatalogWindows.h"
#include "windows/ComplementPrograms.h"
#include "windows/FormulaResults.h"
#include "windows/ReportPickerWidgets.h"
#include "windows/TBasico.h"
#include "windows/TfrmBalVacas.h"
#include "windows/TfrmBatch.h"
#include "windows/TfrmCat.h"
#include "windows/TfrmDieta.h"
#include "windows/TfrmFor.h"
#include "windows/TfrmLRV.h"
#include "windows/TfrmMManual.h"
#include "windows/TfrmNutClave.h"
#include "windows/TfrmOpcs.h"
#include "windows/TfrmSisOpc.h"
#include "windows/WindowRegistry.h"
#include "windows/dialogs/TfrmAcerca.h"
#include "windows/dialogs/TfrmListLote.h"

namespace tavro {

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
    // The lambdas adapt AbrirFormula and AbrirMezcla to the opener slots, and each slot is filled
    // only when nothing is registered there yet.
    if (!pairOpener(PairWindow::AbrirFormula))
        registerPairOpener(PairWindow::AbrirFormula, [](QWidget* frame, std::int32_t group, std::int32_t formula) {
            AbrirFormula(frame, group, formula);
        });
    if (!pairOpener(PairWindow::AbrirMezcla))
        registerPairOpener(PairWindow::AbrirMezcla, [](QWidget* frame, std::int32_t group, std::int32_t mix) {
            AbrirMezcla(frame, group, mix);
        });
    // Options, settings, balance, about, key nutrients and the complement programs.
    registerActionHook(DialogAction::acProp, [] { return RunDatabaseOptions(); });
    registerActionHook(DialogAction::acSisOpc, [] { return RunSystemOptions(); });
    registerActionHook(DialogAction::acBE, [] { return RunCowBalance(); });
    registerActionHook(DialogAction::acAcerca, [] {
        ShowAboutBox();
        return true;
    });
    // The key-nutrient window goes through the catalogue template, which also leaves a slot that
    // is already filled alone.
    registerCatalogueWindow<TfrmNutClave>(ChildWindow::TfrmNutClave);
    registerComplementHooks();
}

}  // namespace tavro
