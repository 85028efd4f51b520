#include "platform/ipc/WindowMessages.h"

#include <QCoreApplication>

namespace tavro {

namespace {
QPointer<QObject>& mainWindowSlot()
{
    static QPointer<QObject> window;
    return window;
}
}  // namespace

QEvent::Type WindowMessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postWindowMessage(QObject* target, std::uint32_t message, std::int32_t code, std::int64_t data)
{
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, code, data));
}

void setMainWindow(QObject* window) { mainWindowSlot() = window; }

QObject* mainWindow() { return mainWindowSlot().data(); }

void postMainCommand(std::int32_t code, std::int64_t data)
{
    postWindowMessage(mainWindow(), WM_MAINCMD, code, data);
}

void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace tavro
