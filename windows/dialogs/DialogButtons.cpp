/*
 * Adds a right-aligned OK and Cancel row whose OK runs a caller's step under ui::runGuarded, with
 * the dialog as the parent for any failure message.
 */
#include "windows/dialogs/DialogButtons.h"

#include "platform/ui/Guard.h"

#include <QBoxLayout>
#include <QPushButton>

namespace tavro {

void addStepOkCancel(ui::FormDialog& dialog, QBoxLayout* layout, const char* okText, const char* cancelText,
                     QPushButton*& ok, QPushButton*& cancel, std::function<void()> step)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    dialog.addOkCancel(row, okText, cancelText, ok, cancel);
    layout->addLayout(row);
    // addOkCancel links OK to accept; cutting that link is what leaves closing the dialog to the
    // step alone.
    QObject::disconnect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(ok, &QPushButton::clicked, &dialog,
                     [&dialog, step = std::move(step)] { ui::runGuarded(step, &dialog); });
}

}  // namespace tavro
