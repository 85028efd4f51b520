/*
 * Gives the window-closed notice its own event type and posts it to the main window.
 */
#include "windows/MainCommands.h"

#include <QCoreApplication>

namespace tavro {

QEvent::Type WindowClosedEvent::eventType()
{
    // Registered once, on the first call.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postWindowClosed(QObject* window)
{
    if (QObject* main = mainWindow()) QCoreApplication::postEvent(main, new WindowClosedEvent(window));
}

}  // namespace tavro
