/*
 * Wraps every event delivery in a try, so an escaped exception is shown through showError and the
 * event counts as unhandled.
 */
#include "platform/ui/GuardedApplication.h"

#include "platform/ui/Guard.h"

#include <stdexcept>

namespace tavro::ui {

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        showError(std::runtime_error("Error inesperado."));
    }
    return false;
}

}  // namespace tavro::ui
