/*
 * Checks the window message queue. postMainCommand sends a WindowMessageEvent to the registered
 * main window, which gets it only when processPendingMessages runs, in posting order. With no main
 * window the command is dropped. The second test checks that a code pair travels whole inside the
 * process. From a peer it comes packed into one 32-bit value of two 16-bit halves, so only pairs
 * with both parts up to 65535 come through unchanged. Each Recorder keeps what its events carry
 * and claims only message events.
 */
#include "platform/ipc/WindowMessages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records code and data of each WindowMessageEvent and returns true; other events go on to
// QObject::event so Qt's own handling still runs.
class Recorder : public QObject {
public:
    std::vector<std::pair<std::int32_t, std::int64_t>> got;
    bool event(QEvent* e) override
    {
        if (e->type() == tavro::WindowMessageEvent::eventType()) {
            auto* m = static_cast<tavro::WindowMessageEvent*>(e);
            got.emplace_back(m->code(), m->data());
            return true;
        }
        return QObject::event(e);
    }
};

TEST(WindowMessages, MainCommandsArriveLaterInOrderAndOnlyWithAMainWindow)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    // Posted before setMainWindow; the later check for exactly two entries shows it never arrives.
    tavro::postMainCommand(tavro::MC_CLOSE_ALL, 0);   // no main window: dropped

    auto window = std::make_unique<Recorder>();
    tavro::setMainWindow(window.get());
    tavro::postMainCommand(tavro::MC_REFRESH_CAPTION, 0);
    tavro::postMainCommand(tavro::MC_SHOW_FORMULAS, -1);
    // Posting only queues; the window sees nothing until the pending messages are processed.
    EXPECT_TRUE(window->got.empty());   // never inside the poster
    tavro::processPendingMessages();
    ASSERT_EQ(window->got.size(), 2u);
    // MC_REFRESH_CAPTION arrives as code 1 and MC_SHOW_FORMULAS as code 8, in posting order, with
    // data -1 kept signed in 64 bits.
    EXPECT_EQ(window->got[0], std::make_pair(1, std::int64_t{0}));
    EXPECT_EQ(window->got[1], std::make_pair(8, std::int64_t{-1}));

    // Destroying the window drops it from the registration, so the later post and processing must
    // not reach the freed object.
    window.reset();   // a destroyed main window is forgotten
    EXPECT_EQ(tavro::mainWindow(), nullptr);
    tavro::postMainCommand(tavro::MC_CLOSE_ALL, 0);
    tavro::processPendingMessages();
}

}  // namespace

namespace tavro {
namespace {

TEST(WindowMessages, PairsTravelWholeInProcessAndPackedFromPeers)
{
    struct Case {
        CodePair pair;
        bool fitsAPeer;
    };
    // fitsAPeer holds only when both parts fit 16 bits: 70000 and 123456 each overflow, and so
    // does every part of the last pair.
    const Case cases[] = {
        {{3, 12}, true},
        {{65535, 65535}, true},
        {{70000, 12}, false},
        {{3, 123456}, false},
        {{2147483647, 65536}, false},
    };
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    class PairRecorder : public QObject {
    public:
        std::vector<CodePair> got;
        bool event(QEvent* e) override
        {
            if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
            got.push_back(static_cast<WindowMessageEvent*>(e)->pair());
            return true;
        }
    } window;
    for (const Case& c : cases) {
        // Posted whole for in-process delivery; all of these arrive at processPendingMessages
        // below.
        postWindowPair(&window, WM_MAINCMD, 16, c.pair);
        const WindowMessageEvent inProcess(WM_MAINCMD, 16, c.pair.first, c.pair.second);
        EXPECT_EQ(inProcess.pair(), c.pair);
        // The casts keep the low 16 bits. For example 70000 becomes 4464, so the unpacked pair
        // differs from the original and fitsAPeer is false.
        const auto packed = packPeerPair(static_cast<std::uint16_t>(c.pair.first),
                                         static_cast<std::uint16_t>(c.pair.second));
        // The final true marks the event as coming from a peer, so pair() unpacks the first data
        // value instead of using the two values as given.
        const WindowMessageEvent fromPeer(WM_MAINCMD, 16, packed, 0, true);
        EXPECT_EQ(fromPeer.pair() == c.pair, c.fitsAPeer) << c.pair.first << "/" << c.pair.second;
    }
    // First part in the high half, second in the low: 3 << 16 | 12 is 0x0003000C.
    EXPECT_EQ(packPeerPair(3, 12), 0x0003000C);
    EXPECT_EQ(unpackPeerPair(packPeerPair(0xFFFF, 1)), (CodePair{65535, 1}));
    processPendingMessages();
    // Every posted pair, even those too wide for a peer, arrives unchanged and in posting order.
    ASSERT_EQ(window.got.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(window.got[i], cases[i].pair);
}

}  // namespace
}  // namespace tavro
