#include "platform/ui/Guard.h"

#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <stdexcept>

namespace tavro::ui {

bool runGuarded(const std::function<void()>& body, QWidget*)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        showError(std::runtime_error("Error inesperado."));
    }
    return false;
}

void showError(const std::exception& e)
{
    if (dynamic_cast<const Abort*>(&e)) return;
    const std::string text = e.what();
    // Shown through the installed prompts, so tests see the box and the
    // unattended program never blocks on it.
    try {
        prompts().message(text.empty() ? "Error." : text, {}, MessageKind::Error, mbOK);
    } catch (...) {
    }
}

void letMessagesThrough()
{
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tavro::ui
