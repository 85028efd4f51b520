#pragma once
// Window messages posted between the parts of the program.  A posted message
// is a Qt event delivered to the target's event loop later, so order is kept
// and a handler never runs inside the code that posted it.

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace tavro {

constexpr std::uint32_t WM_MAINCMD = 4037;
constexpr std::uint32_t WM_FORMULACMD = 4038;

// Codes of WM_MAINCMD that code without windows posts.
constexpr std::int32_t MC_REFRESH_CAPTION = 1;
constexpr std::int32_t MC_SHOW_FORMULAS = 8;
constexpr std::int32_t MC_CLOSE_ALL = 15;

class WindowMessageEvent final : public QEvent {
public:
    static QEvent::Type eventType();

    WindowMessageEvent(std::uint32_t message, std::int32_t code, std::int64_t data)
        : QEvent(eventType()), message_(message), code_(code), data_(data) {}

    std::uint32_t message() const { return message_; }
    std::int32_t code() const { return code_; }   // the first parameter
    std::int64_t data() const { return data_; }   // the second parameter

private:
    std::uint32_t message_;
    std::int32_t code_;
    std::int64_t data_;
};

// Posts a message to a window; nothing when the target is null.
void postWindowMessage(QObject* target, std::uint32_t message, std::int32_t code, std::int64_t data);

// The main window, once it exists.  Code without windows posts to it through
// postMainCommand, which does nothing while there is none.
void setMainWindow(QObject* window);
QObject* mainWindow();
void postMainCommand(std::int32_t code, std::int64_t data);

// Lets pending events through, as long operations do between their steps.
void processPendingMessages();

}  // namespace tavro
