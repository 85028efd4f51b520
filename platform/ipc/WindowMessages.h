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

// Two codes that travel together: a group and a formula or mix code, a
// window kind and a flag.
struct CodePair {
    std::int32_t first = 0;    // the group, or the window kind
    std::int32_t second = 0;   // the formula or mix code, or the flag
    friend bool operator==(const CodePair&, const CodePair&) = default;
};

// A peer program has one 32-bit parameter for a pair: the first code in the
// high 16 bits, the second in the low 16 bits, each unsigned.  Only peers use
// this form; in-process messages carry both codes whole.
std::int32_t packPeerPair(std::uint16_t first, std::uint16_t second);
CodePair unpackPeerPair(std::int64_t packed);

class WindowMessageEvent final : public QEvent {
public:
    static QEvent::Type eventType();

    WindowMessageEvent(std::uint32_t message, std::int32_t code, std::int64_t data,
                       std::int64_t data2 = 0, bool fromPeer = false)
        : QEvent(eventType()), message_(message), code_(code), data_(data), data2_(data2),
          fromPeer_(fromPeer) {}

    std::uint32_t message() const { return message_; }
    std::int32_t code() const { return code_; }     // the first parameter
    std::int64_t data() const { return data_; }     // the second parameter
    std::int64_t data2() const { return data2_; }   // the second code of a pair posted in-process
    bool fromPeer() const { return fromPeer_; }     // posted by another program

    // The two codes of a message that carries a pair, whichever way it came:
    // unpacked from the second parameter when a peer posted it, else data
    // and data2 as posted by postWindowPair.
    CodePair pair() const;

private:
    std::uint32_t message_;
    std::int32_t code_;
    std::int64_t data_;
    std::int64_t data2_;
    bool fromPeer_;
};

// Posts a message to a window; nothing when the target is null.
void postWindowMessage(QObject* target, std::uint32_t message, std::int32_t code, std::int64_t data);
// Posts a message that carries two codes, both whole (see WindowMessageEvent::pair).
void postWindowPair(QObject* target, std::uint32_t message, std::int32_t code, CodePair pair);

// The main window, once it exists.  Code without windows posts to it through
// postMainCommand, which does nothing while there is none.
void setMainWindow(QObject* window);
QObject* mainWindow();
void postMainCommand(std::int32_t code, std::int64_t data);
void postMainPair(std::int32_t code, CodePair pair);

// Lets pending events through, as long operations do between their steps.
void processPendingMessages();

}  // namespace tavro
