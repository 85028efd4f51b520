/*
 * Packs and unpacks code pairs, registers the event type for window messages and posts them
 * through the Qt event queue. It also keeps a guarded pointer to the main window, which code
 * without windows posts to.
 */
#include "platform/ipc/WindowMessages.h"

#include <QCoreApplication>

namespace tavro {

namespace {
QPointer<QObject>& mainWindowSlot()
{
    // A QPointer clears itself when the window is destroyed, so later posts find null and are
    // dropped.
    static QPointer<QObject> window;
    return window;
}
}  // namespace

std::int32_t packPeerPair(std::uint16_t first, std::uint16_t second)
{
    // Example: first 3 and second 7 give 0x00030007, which is 196615.
    return static_cast<std::int32_t>((std::uint32_t{first} << 16) | second);
}

CodePair unpackPeerPair(std::int64_t packed)
{
    // Only the low 32 bits count: a peer's -1 becomes 0xFFFFFFFF and unpacks to {65535, 65535}.
    const auto bits = static_cast<std::uint32_t>(packed);
    return {static_cast<std::int32_t>(bits >> 16), static_cast<std::int32_t>(bits & 0xFFFFu)};
}

CodePair WindowMessageEvent::pair() const
{
    if (fromPeer_)
        return unpackPeerPair(data_);
    return {static_cast<std::int32_t>(data_), static_cast<std::int32_t>(data2_)};
}

QEvent::Type WindowMessageEvent::eventType()
{
    // The type is registered once, on first use, and every event of this class shares it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postWindowMessage(QObject* target, std::uint32_t message, std::int32_t code, std::int64_t data)
{
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, code, data));
}

void postWindowPair(QObject* target, std::uint32_t message, std::int32_t code, CodePair pair)
{
    if (target)
        QCoreApplication::postEvent(target,
                                    new WindowMessageEvent(message, code, pair.first, pair.second));
}

void setMainWindow(QObject* window) { mainWindowSlot() = window; }

QObject* mainWindow() { return mainWindowSlot().data(); }

void postMainCommand(std::int32_t code, std::int64_t data)
{
    postWindowMessage(mainWindow(), WM_MAINCMD, code, data);
}

void postMainPair(std::int32_t code, CodePair pair)
{
    postWindowPair(mainWindow(), WM_MAINCMD, code, pair);
}

void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace tavro
