#pragma once
// Every modal dialog of the windows is shown through execModal.  A driver
// installed by the tests takes the place of the nested event loop: it is
// handed the dialog, works its widgets as a user would (a click on OK runs
// the dialog's own checks) and the dialog's result is the answer.

#include <QDialog>

#include <functional>

namespace tavro::ui {

using ModalDriver = std::function<void(QDialog&)>;

// Installs a driver (an empty one restores the real modal loop); answers the old one.
ModalDriver setModalDriver(ModalDriver driver);

// QDialog::exec, or the driver when one is installed (a dialog the driver
// leaves open counts as cancelled).
int execModal(QDialog& dialog);

}  // namespace tavro::ui
