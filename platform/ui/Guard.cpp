#include "platform/ui/Guard.h"

#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>

namespace tavro::ui {

bool runGuarded(const std::function<void()>& body, QWidget*)
{
    std::string text;
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Error inesperado.";
    }
    // Shown through the installed prompts, so tests see the box and the
    // unattended program never blocks on it.
    try {
        prompts().message(text.empty() ? "Error." : text, {}, MessageKind::Error, mbOK);
    } catch (...) {
    }
    return false;
}

void letMessagesThrough()
{
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tavro::ui
