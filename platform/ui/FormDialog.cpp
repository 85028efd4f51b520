#include "platform/ui/FormDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace tavro::ui {

FormDialog::FormDialog(QWidget* parent) : QDialog(parent) {}

void FormDialog::setTag(QWidget* widget, int tag) { widget->setProperty("tag", tag); }

int FormDialog::tag(const QWidget* widget) { return widget ? widget->property("tag").toInt() : 0; }

void FormDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focused = QApplication::focusWidget();
        // The inner line edit of a spin edit stands for the spin edit.
        if (focused && tag(focused) == 0 && focused->parentWidget() && focused->parentWidget() != this)
            if (tag(focused->parentWidget()) != 0) focused = focused->parentWidget();
        if (tag(focused) != 0) {
            if (auto* button = qobject_cast<QAbstractButton*>(focused)) button->click();
            event->accept();
            return;
        }
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tavro::ui
