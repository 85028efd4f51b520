/*
 * Checks PeerEndpoint, which listens on a local socket and turns each 12-byte message from a peer
 * into a window message event for the Recorder. It refuses, through the refused signal, codes
 * outside its accepted pairs, incomplete messages and connections of another user. Peers are
 * played by forked children that write raw bytes, or by the C peer library. Each test needs a
 * QCoreApplication for the event loop and a PrivateRunDir so sockets land in a fresh folder.
 */
#include "platform/ipc/PeerEndpoint.h"

#include "IpcTestSupport.h"
#include "platform/ipc/peer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavro::ipc {
namespace {

constexpr std::uint32_t kOtherMessage = 4100;

// Bytes a peer sends on one connection: whole 12-byte messages or not.
std::string message(std::uint32_t msg, std::uint32_t code, std::int32_t data)
{
    // Three 32-bit words, each stored lowest byte first: code 3 becomes bytes 4 to 7 as 03 00 00
    // 00.
    std::string m(12, '\0');
    // data is cast to unsigned so a negative value keeps its two's-complement bits; -7 goes out as
    // F9 FF FF FF.
    const std::uint32_t words[] = {msg, code, static_cast<std::uint32_t>(data)};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            m[w * 4 + b] = static_cast<char>(words[w] >> (8 * b));
    return m;
}

// A fake peer program: a child process that connects to the endpoint and
// sends the bytes, then ends.  Answers the child's exit status.
int fakePeer(const std::string& path, const std::string& bytes, uid_t asUser = 0)
{
    // The parent waits for the child, so when this returns the child has connected, written and
    // closed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (asUser != 0) {
            // Another user for the credentials the endpoint sees, while
            // keeping root's file access to reach the private folder.
            if (::setresuid(0, asUser, 0) != 0) ::_exit(3);
            ::setfsuid(0);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // Exit codes tell the failing step apart: 3 for the user change, 2 for connecting, 1 for a
        // short write.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(1);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal answers -1, which never matches the 0 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PeerEndpoint, DeliversOnlyTheAcceptedCodesOfOurOwnUser)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::int32_t, std::int64_t>> delivered;
        int refusals;
        const char* why = "";   // part of the refusal's text
        uid_t asUser = 0;
    };
    // The endpoint accepts only codes 3 and 4 of WM_MAINCMD; the code 0xFFFFFFFD is read as the
    // signed -3, and the refusal text names it so.
    const Case cases[] = {
        {"an accepted code", message(WM_MAINCMD, 3, 0), {{3, 0}}, 0},
        {"the other accepted code, with data", message(WM_MAINCMD, 4, -7), {{4, -7}}, 0},
        {"a code this window takes from no peer", message(WM_MAINCMD, 15, 0), {}, 1, "no se admite"},
        {"an accepted code of another message", message(WM_FORMULACMD, 3, 0), {}, 1, "no se admite"},
        {"a negative code", message(WM_MAINCMD, 0xFFFFFFFDu, 0), {}, 1, "código -3"},
        {"two messages on one connection", message(WM_MAINCMD, 4, 1) + message(WM_MAINCMD, 3, 2),
         {{4, 1}, {3, 2}}, 0},
        {"a short message", message(WM_MAINCMD, 3, 0).substr(0, 5), {}, 1, "incompleto (5 bytes)"},
        {"a whole one, then a short rest", message(WM_MAINCMD, 3, 0) + "abc", {{3, 0}}, 1, "incompleto (3"},
        {"a connection that sends nothing", "", {}, 0},
        {"another user", message(WM_MAINCMD, 3, 0), {}, 1, "otro usuario (65534)", 65534},
    };
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    test::PrivateRunDir env;
    for (const Case& c : cases) {
        if (c.asUser != 0 && ::geteuid() != 0)
            continue;   // peerRefusal's own table covers it without root
        // A new window, endpoint and spy for each case, so no message or refusal of a previous
        // case is counted.
        test::Recorder window;
        PeerEndpoint endpoint(&window, {{WM_MAINCMD, 3}, {WM_MAINCMD, 4}});
        QSignalSpy refused(&endpoint, &MessageListener::refused);
        ASSERT_TRUE(endpoint.listen()) << c.what;
        ASSERT_EQ(fakePeer(handlePath(endpoint.handle()), c.bytes, c.asUser), 0) << c.what;
        // A sentinel from a second peer, once the first has gone: when it has
        // arrived, whatever the first connection brought has been handled.
        constexpr std::int32_t kSentinel = 424242;
        ASSERT_EQ(fakePeer(handlePath(endpoint.handle()), message(WM_MAINCMD, 3, kSentinel)), 0) << c.what;
        EXPECT_TRUE(WAIT_UNTIL(!window.got.empty() && window.got.back().data == kSentinel)) << c.what;
        EXPECT_TRUE(test::drainPostedEvents()) << c.what;
        ASSERT_FALSE(window.got.empty()) << c.what;
        // The sentinel is dropped so only what the first peer brought is compared.
        window.got.pop_back();
        std::vector<std::pair<std::int32_t, std::int64_t>> got;
        for (const test::Got& g : window.got) {
            EXPECT_EQ(g.message, WM_MAINCMD) << c.what;
            EXPECT_TRUE(g.fromPeer) << c.what;
            got.emplace_back(g.code, g.data);
        }
        EXPECT_EQ(got, c.delivered) << c.what;
        EXPECT_EQ(refused.count(), c.refusals) << c.what;
        if (!refused.isEmpty()) {
            // The first argument of the first refusal is its text, matched against part of the
            // expected reason.
            const QString why = refused.first().first().toString();
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << c.what << ": " << why.toStdString();
        }
    }
}

TEST(PeerEndpoint, APeerPostsThroughTheCLibraryAndAPairArrivesUnpacked)
{
    test::EndpointSetting setting;
    auto& window = setting.window;
    PeerEndpoint endpoint(&window, {{WM_MAINCMD, 16}});
    ASSERT_TRUE(endpoint.listen());
    // packPeerPair puts two codes into one data value, and the window gets them back as a
    // CodePair.
    ASSERT_EQ(tavro_peer_post(endpoint.handle(), WM_MAINCMD, 16, packPeerPair(3, 12)), 0);
    ASSERT_TRUE(test::waitFor([&] { return window.got.size() == 1; }));
    EXPECT_EQ(window.got[0].pair, (CodePair{3, 12}));

    // Nobody behind a handle: the peer hears so.
    errno = 0;
    // Flipping the lowest bit gives a handle no endpoint here listens on, so its socket path is
    // missing or refuses; handle 0 fails too.
    EXPECT_EQ(tavro_peer_post(endpoint.handle() ^ 1u, WM_MAINCMD, 16, 0), -1);
    EXPECT_TRUE(errno == ENOENT || errno == ECONNREFUSED) << errno;
    EXPECT_EQ(tavro_peer_post(0, WM_MAINCMD, 16, 0), -1);
}

TEST(PeerEndpoint, EachEndpointHasItsOwnHandleAndRemovesItsSocket)
{
    test::EndpointSetting setting;
    auto& window = setting.window;
    std::string firstPath;
    {
        PeerEndpoint first(&window, {});
        PeerEndpoint second(&window, {});
        EXPECT_EQ(first.handle(), 0u);   // not before listening
        ASSERT_TRUE(first.listen());
        ASSERT_TRUE(second.listen());
        EXPECT_NE(first.handle(), 0u);
        EXPECT_NE(second.handle(), 0u);
        EXPECT_NE(first.handle(), second.handle());
        // handlePath maps a handle to its socket file, which must be a socket while the endpoint
        // lives and be gone afterwards.
        firstPath = handlePath(first.handle());
        struct stat st {};
        ASSERT_EQ(::lstat(firstPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(tavro_peer_alive(firstPath.c_str()), 1);
    }
    struct stat st {};
    EXPECT_NE(::lstat(firstPath.c_str(), &st), 0);   // gone with its endpoint
}

TEST(PeerEndpoint, OnlyOurOwnUserMayPost)
{
    struct Case {
        uid_t peer;
        uid_t own;
        bool refused;
    };
    // A refusal comes whenever the peer's user differs from ours, root included as a peer of an
    // ordinary user; only equal ids pass.
    const Case cases[] = {{1000, 1000, false}, {0, 0, false}, {0, 1000, true}, {65534, 1000, true},
                          {1001, 1000, true}};
    for (const Case& c : cases) {
        const auto why = peerRefusal(c.peer, c.own);
        EXPECT_EQ(why.has_value(), c.refused) << c.peer << " to " << c.own;
        if (why) {
            EXPECT_TRUE(why->contains(QStringLiteral("otro usuario")));
        }
    }
}

}  // namespace
}  // namespace tavro::ipc
