/*
 * Shows the reports module's pickers as modal dialogs over parent_, installs and removes those
 * dialogs on dmRep, and registers the main-menu report actions. Every action works through dmRep
 * when it exists. The item reports loop over one picker, showing it again after each report until
 * it ends with Cancel.
 */
#include "windows/ReportPickerWidgets.h"

#include "platform/ui/DesktopFiles.h"
#include "platform/ui/ReportOutputDialog.h"
#include "storage/DBDefinition.h"
#include "storage/Tdm.h"
#include "windows/modules/TdmRep.h"
#include "windows/dialogs/TfrmChkList.h"
#include "windows/dialogs/TfrmRepList.h"
#include "windows/WindowRegistry.h"

#include <functional>
#include <memory>

namespace tavro {

DialogResult WidgetReportPickers::showRepList(RepListPicker& picker)
{
    TfrmRepList dialog(picker, parent_);
    // Any result other than Accepted, closing the window included, counts as Cancel.
    return dialog.exec() == QDialog::Accepted ? DialogResult::Ok : DialogResult::Cancel;
}

DialogResult WidgetReportPickers::showCheckList(CheckListPicker& list)
{
    TfrmChkList dialog(list, parent_);
    return dialog.exec() == QDialog::Accepted ? DialogResult::Ok : DialogResult::Cancel;
}

WidgetReportPickers& widgetReportPickers()
{
    static WidgetReportPickers pickers;
    return pickers;
}

namespace {
// The printer behind it must go while the application object exists.
std::unique_ptr<ui::DialogReportOutput> reportOutput;
}  // namespace

void installReportDialogs(TdmRep& reports)
{
    // A second install replaces the previous output dialog, which the unique pointer frees.
    reportOutput = std::make_unique<ui::DialogReportOutput>();
    reports.Pickers = &widgetReportPickers();
    reports.Output = reportOutput.get();
    reports.OpenDocument = [](const std::string& path) { return ui::openWithDesktop(path); };
}

void removeReportDialogs(TdmRep& reports)
{
    reports.Pickers = nullptr;
    reports.Output = nullptr;
    reports.OpenDocument = {};
    // The module's pointers are cleared before the output is freed, so dmRep never points at a
    // freed dialog.
    reportOutput.reset();
}

namespace {

DialogResult showPicker(RepListPicker& picker)
{
    // No module or no pickers installed counts as Cancel, which ends any picker loop at once.
    return dmRep && dmRep->Pickers ? dmRep->Pickers->showRepList(picker) : DialogResult::Cancel;
}

// A report action: true, as no dialog of its own ends with OK or not.
void onReport(DialogAction action, std::function<void(TdmRep&)> run)
{
    registerActionHook(action, [run] {
        // Without dmRep the action does nothing but still returns true.
        if (dmRep) run(*dmRep);
        return true;
    });
}

}  // namespace

void RunReportPickerLoop(int kind, const std::function<void(int)>& run)
{
    if (!dmRep) return;
    std::unique_ptr<RepListPicker> picker = dmRep->ShowReportPicker(kind);
    // A null picker skips the loop, so run is never called.
    if (!picker) return;
    while (showPicker(*picker) != DialogResult::Cancel) run(picker->Tag);
}

void RunFormulaReportLoop()
{
    if (!dmRep) return;
    // Right after PickFormulaOfGroup, picker->Tag is read as a group code; inside the loop the
    // same Tag is passed to RunForDet together with that group's name.
    std::unique_ptr<RepListPicker> picker = dmRep->PickFormulaOfGroup(4);
    if (!picker) return;
    // The group name is read once, before the loop, and is empty without dm.
    const std::string group = dm ? dm->NameOf(ckGroup, picker->Tag) : std::string();
    while (showPicker(*picker) != DialogResult::Cancel) dmRep->RunForDet(picker->Tag, group);
}

void registerReportActions()
{
    // acRepPx and acRepMS run RunNutVal with fixed DBDef fields, while acRep1NxI runs it for each
    // code picked in a loop.
    onReport(DialogAction::acRepNut, [](TdmRep& r) { r.RunNutriente(); });
    onReport(DialogAction::acRepNC, [](TdmRep& r) { r.RunNutCla(); });
    onReport(DialogAction::acRepIns, [](TdmRep& r) { r.RunInsumo(); });
    onReport(DialogAction::acRepPx, [](TdmRep& r) { r.RunNutVal(DBDef.Precio); });
    onReport(DialogAction::acRepMS, [](TdmRep& r) { r.RunNutVal(DBDef.MS); });
    onReport(DialogAction::acRep1Ins, [](TdmRep& r) { RunReportPickerLoop(1, [&r](int code) { r.RunInsVal(code); }); });
    onReport(DialogAction::acRepInsT, [](TdmRep& r) { r.RunInsValAll(); });
    onReport(DialogAction::acRep1NxI, [](TdmRep& r) { RunReportPickerLoop(2, [&r](int code) { r.RunNutVal(code); }); });
    onReport(DialogAction::acRepIxN, [](TdmRep& r) { r.RunNutValAll(); });
    onReport(DialogAction::acRepGr, [](TdmRep& r) { r.RunGrupo(); });
    onReport(DialogAction::acRep1Gr, [](TdmRep& r) { RunReportPickerLoop(3, [&r](int code) { r.RunGrupoDet(code); }); });
    onReport(DialogAction::acRepFor, [](TdmRep&) { RunFormulaReportLoop(); });
    onReport(DialogAction::acListDB, [](TdmRep& r) { r.ListDatabase(); });
}

}  // namespace tavro
