/*
 * Puts the updater's questions to the user as modal message boxes over the active window. The
 * other prompt kinds are answered inline in the header.
 */
#include "updater/ui/UpdatePrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace tavro::updater {

DialogResult UpdatePrompts::message(const std::string& text, const std::string& caption, MessageKind kind,
                                    unsigned buttons)
{
    // Error maps to Critical, Warning to Warning and Information to Information; every other kind
    // maps to Question. An empty caption falls back to the application's name.
    QMessageBox box(kind == MessageKind::Error         ? QMessageBox::Critical
                    : kind == MessageKind::Warning     ? QMessageBox::Warning
                    : kind == MessageKind::Information ? QMessageBox::Information
                                                       : QMessageBox::Question,
                    QString::fromStdString(caption.empty() ? QApplication::applicationName().toStdString() : caption),
                    QString::fromStdString(text), QMessageBox::NoButton, QApplication::activeWindow());
    // Each button bit that is set in `buttons` adds the matching standard button.
    const std::pair<unsigned, QMessageBox::StandardButton> map[] = {
        {mbYes, QMessageBox::Yes},     {mbNo, QMessageBox::No},         {mbOK, QMessageBox::Ok},
        {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
        {mbIgnore, QMessageBox::Ignore},
    };
    for (const auto& [bit, standard] : map)
        if (buttons & bit) box.addButton(standard);
    // With no bits set, the box gets OK, so it can still be closed.
    if (buttons == 0) box.addButton(QMessageBox::Ok);
    switch (box.exec()) {
    case QMessageBox::Yes: return DialogResult::Yes;
    case QMessageBox::No: return DialogResult::No;
    case QMessageBox::Ok: return DialogResult::Ok;
    case QMessageBox::Abort: return DialogResult::Abort;
    case QMessageBox::Retry: return DialogResult::Retry;
    case QMessageBox::Ignore: return DialogResult::Ignore;
    // Cancel, and any result not listed above, are reported as Cancel.
    default: return DialogResult::Cancel;
    }
}

}  // namespace tavro::updater
