#include "platform/ui/ModalDialog.h"

#include <utility>

namespace tavro::ui {

namespace {
ModalDriver& driver()
{
    static ModalDriver d;
    return d;
}
}  // namespace

ModalDriver setModalDriver(ModalDriver d) { return std::exchange(driver(), std::move(d)); }

int execModal(QDialog& dialog)
{
    if (!driver()) return dialog.exec();
    // The driver may install another for the dialogs this one opens.
    const ModalDriver run = driver();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    run(dialog);
    if (dialog.isVisible()) {
        dialog.hide();
        return QDialog::Rejected;
    }
    return dialog.result();
}

}  // namespace tavro::ui
