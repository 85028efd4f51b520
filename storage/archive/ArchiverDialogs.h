#pragma once
// The message box and the four dialogs through which the archive component
// talks to the user, routed through the interaction interface (platform/Prompts.h),
// and the process-wide texts those dialogs show.  The widget implementation of
// Prompts reads DialogTexts() for its captions, labels and buttons.

#include "platform/Prompts.h"

#include <cstdint>
#include <string>

namespace tavro {

// Process-wide; the component that published its texts last decides them.
struct TDialogTexts {
    std::string Ok = "OK";
    std::string Cancel = "&Cancel";
    std::string Information = "Information";
    std::string Warning = "Warning";
    std::string Confirmation = "Confirmation";
    std::string Error = "Error";
    std::string Yes = "&Yes";
    std::string YesToAll = "Yes to &All";
    std::string No = "&No";
    std::string ReplaceFile = "Replace File :";
    std::string WithFile = "With File :";
    std::string ConfirmFileOverwrite = "Confirm File Overwrite";
    std::string File = "File";
    std::string CanContinue = "Do you want to continue ?";
};

TDialogTexts& DialogTexts();

// The set of buttons the box shows for a requested set: the first rule whose
// members are all present decides (abort/retry/ignore, yes/no/cancel, yes/no,
// retry/cancel, OK/cancel), else a single OK.
unsigned MessageBoxButtons(unsigned requested);

// kind: 0 warning, 1 error, 2 information, 3 confirmation (others as 2).
DialogResult ShowArchiverMessage(const std::string& text, int kind, unsigned buttons);
// True on OK, and only then the value changes (to at most 511 characters).
bool ShowInputQuery(const std::string& caption, const std::string& prompt, std::string& value);
bool ShowPasswordQuery(const std::string& caption, const std::string& prompt, std::string& value);
// Yes, YesToAll, No, Cancel, or None when the dialog was closed.
DialogResult ShowOverwriteDialog(const std::string& name1, const std::string& name2, std::int64_t size1,
                                 std::int64_t size2, double date1, double date2);
// Yes, YesToAll, No, or None when closed.
DialogResult ShowContinueDialog(const std::string& errorText, const std::string& fileName, std::int64_t size,
                                double date);

}  // namespace tavro
