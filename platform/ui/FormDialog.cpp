/*
 * Implements the form dialog's Enter handling and its accept check. Tags are stored as a dynamic
 * "tag" property and mark the controls that keep Enter. addOkCancel tags and wires the two
 * buttons, and done runs the check before any accept closes the dialog.
 */
#include "platform/ui/FormDialog.h"

#include "platform/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace tavro::ui {

FormDialog::FormDialog(QWidget* parent) : QDialog(parent) {}

void FormDialog::setTag(QWidget* widget, int tag) { widget->setProperty("tag", tag); }

// An untagged widget, or null, reads 0, which means Enter moves the focus on.
int FormDialog::tag(const QWidget* widget) { return widget ? widget->property("tag").toInt() : 0; }

void FormDialog::addOkCancel(QBoxLayout* row, const char* okText, const char* cancelText, QPushButton*& ok,
                             QPushButton*& cancel)
{
    ok = new QPushButton(QString::fromUtf8(okText), this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    cancel = new QPushButton(QString::fromUtf8(cancelText), this);
    cancel->setObjectName("btnCancel");
    setTag(ok, 1);
    setTag(cancel, 2);
    row->addWidget(ok);
    row->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FormDialog::done(int result)
{
    // Only accepting is checked; reject and other results close at once. A non-empty answer is
    // shown, and returning before QDialog::done keeps the dialog open.
    if (result == QDialog::Accepted && acceptCheck_) {
        const std::string refusal = acceptCheck_();
        if (!refusal.empty()) {
            prompts().message(refusal, {}, MessageKind::Error, mbOK);
            return;
        }
    }
    QDialog::done(result);
}

void FormDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focused = QApplication::focusWidget();
        // The inner line edit of a spin edit stands for the spin edit.
        if (focused && tag(focused) == 0 && focused->parentWidget() && focused->parentWidget() != this)
            if (tag(focused->parentWidget()) != 0) focused = focused->parentWidget();
        if (tag(focused) != 0) {
            // A tagged control that is not a button just swallows Enter without moving the focus.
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
