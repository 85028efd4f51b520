#pragma once
// The widget side of the reports module's pickers: TfrmRepList and
// TfrmChkList shown modally over the pickers' state.  The start-up installs
// it; tests may replace it with a scripted one.

#include "windows/rules/ReportPickerDialogs.h"

#include <QPointer>
#include <QWidget>

namespace tavro {

class TdmRep;

class WidgetReportPickers final : public ReportPickerDialogs {
public:
    DialogResult showRepList(RepListPicker& picker) override;
    DialogResult showCheckList(CheckListPicker& list) override;

    // The window the dialogs open over (the main window once it exists).
    void setParent(QWidget* parent) { parent_ = parent; }

private:
    QPointer<QWidget> parent_;
};

// The one instance the program installs into dmRep.
WidgetReportPickers& widgetReportPickers();

// The reports module's dialogs on the widgets: the pickers above, the output
// dialog "Opciones de salida" with its preview and printing, and opening a
// saved workbook with the desktop's program.
void installReportDialogs(TdmRep& reports);
// Takes them away again (before the application object goes).
void removeReportDialogs(TdmRep& reports);

// The report actions of the main menu ("acRepNut" ... "acListDB"): each
// runs its report; the item reports show their picker again after each
// report until the user cancels.
void registerReportActions();

// The picker loop of the item reports: the picker of that kind, then, while
// it ends with OK, run(code chosen).  Nothing to list: nothing runs.
void RunReportPickerLoop(int kind, const std::function<void(int code)>& run);
// The formula report: a group, then its formulas, each OK printing one.
void RunFormulaReportLoop();

}  // namespace tavro
