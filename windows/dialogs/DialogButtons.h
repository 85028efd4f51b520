#pragma once
// The OK and Cancel row of a dialog whose OK runs a step first: the dialog
// ends only when the step ends it (a failure is shown and the dialog stays).

#include "platform/ui/FormDialog.h"

#include <functional>

class QBoxLayout;
class QPushButton;

namespace tavro {

void addStepOkCancel(ui::FormDialog& dialog, QBoxLayout* layout, const char* okText, const char* cancelText,
                     QPushButton*& ok, QPushButton*& cancel, std::function<void()> step);

}  // namespace tavro
