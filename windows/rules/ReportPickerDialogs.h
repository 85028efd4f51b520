#pragma once
// The dialogs the reports module shows to choose items: the item picker
// (TfrmRepList) and the check list (TfrmChkList).  The windows install
// implementations that show them modally over the pickers' state; tests
// install a scripted one.  Without one every dialog ends with Cancel.

#include "platform/Prompts.h"
#include "windows/rules/CheckListPicker.h"
#include "windows/rules/RepListPicker.h"

namespace tavro {

class ReportPickerDialogs {
public:
    virtual ~ReportPickerDialogs() = default;
    // Shows the picker modally.  On OK the dialog has called BitBtn1Click,
    // so the picker's Tag holds the chosen code.
    virtual DialogResult showRepList(RepListPicker& picker) = 0;
    // Shows the check list modally; the ticks are the user's choice.
    virtual DialogResult showCheckList(CheckListPicker& list) = 0;
};

}  // namespace tavro
