#pragma once
// The codes of WM_MAINCMD, the main window's command message, and the
// window-closed notice (code 7), which carries the closing window itself.

#include "platform/ipc/WindowMessages.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace tavro {

constexpr std::int32_t MC_STARTUP_DONE = 2;
constexpr std::int32_t MC_ACTIVATE = 3;
constexpr std::int32_t MC_IMPORT_DONE = 4;
constexpr std::int32_t MC_WINDOW_ACTIVE = 6;
constexpr std::int32_t MC_WINDOW_CLOSED = 7;
constexpr std::int32_t MC_SHOW_MIXES = 9;
constexpr std::int32_t MC_SHOW_CONTENTS = 10;
constexpr std::int32_t MC_OPEN_FORMULA = 16;
constexpr std::int32_t MC_REFRESH_WINDOW = 17;
constexpr std::int32_t MC_OPEN_MIX = 18;

// The argument of MC_WINDOW_ACTIVE: the window kind in the low 16 bits, 1 in
// the high 16 bits when the window was deactivated.
constexpr std::int64_t windowActiveArgument(int kind, bool deactivated)
{
    return std::int64_t(kind & 0xFFFF) | (deactivated ? 0x10000 : 0);
}

// WM_MAINCMD code 7: a window is closing.  It carries a guarded pointer, so
// a window freed before the notice arrives, or a new one at the same address,
// is never mistaken for it.
class WindowClosedEvent final : public QEvent {
public:
    static QEvent::Type eventType();
    explicit WindowClosedEvent(QObject* window) : QEvent(eventType()), window_(window) {}
    // Null when the window is gone already: the references, guarded too, let go of it then.
    QObject* window() const { return window_.data(); }

private:
    QPointer<QObject> window_;
};

// Posts MC_WINDOW_CLOSED for window to the main window (nothing without one).
void postWindowClosed(QObject* window);

}  // namespace tavro
