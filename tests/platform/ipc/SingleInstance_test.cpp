/*
 * Checks that a second start posts a main-window command only when a live instance listens on the
 * socket for its class name, and that each class name takes one listener. Each case gets its own
 * run folder. It may leave a socket file with no listener behind, then lets an InstanceEndpoint
 * listen, or not. Then postToInstance must deliver code 3 to the Recorder window, or fail. The
 * second test also refuses names that leave the folder, and never removes a non-socket file at the
 * socket path.
 */
#include "platform/ipc/SingleInstance.h"

#include "IpcTestSupport.h"
#include "platform/ipc/RunDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavro::ipc {
namespace {

// The class name has a space and a dot, and the first test expects it verbatim in the socket file
// name "class-Tavro 1.1".
const std::string kClass = "Tavro 1.1";

// A socket file whose listener has gone, as a crashed instance leaves it.
void leaveStaleSocket(const std::string& path)
{
    // Bind creates the file at path, and listen then close leaves that file on disk with nothing
    // accepting on it. The zeroed addr plus a copy of at most size - 1 bytes keeps sun_path
    // terminated.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(fd, 1);
    ::close(fd);
}

TEST(SingleInstance, ASecondStartReachesOnlyALiveInstance)
{
    // before runs on the socket path before anyone listens, firstListens says whether an endpoint
    // takes the name, and posted is the expected result of postToInstance.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> before;
        bool firstListens;
        bool posted;
    };
    // The last case shows that a stale file neither makes a post succeed nor keeps a new listener
    // from taking the same path.
    const Case cases[] = {
        {"a running instance", [](const std::string&) {}, true, true},
        {"no instance", [](const std::string&) {}, false, false},
        {"a stale socket file", leaveStaleSocket, false, false},
        {"a stale socket file, then an instance takes it over", leaveStaleSocket, true, true},
    };
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    for (const Case& c : cases) {
        // A fresh run folder for each case, so a socket file left by one case cannot reach the
        // next.
        test::PrivateRunDir env;
        ASSERT_FALSE(runDir().empty());
        c.before(instancePath(kClass));
        test::Recorder window;
        InstanceEndpoint first(&window, {{WM_MAINCMD, 3}});
        if (c.firstListens) {
            std::string error;
            ASSERT_TRUE(first.listen(kClass, &error)) << c.what << ": " << error;
            EXPECT_EQ(first.path(), env.runDir() + "/class-Tavro 1.1");
        }
        // Succeeds only with a listener; a leftover socket file alone gives false.
        EXPECT_EQ(postToInstance(kClass, WM_MAINCMD, 3, 0), c.posted) << c.what;
        if (c.posted) {
            // Delivery reaches the window later, so the test waits for exactly one message before
            // reading it.
            ASSERT_TRUE(test::waitFor([&] { return window.got.size() == 1; })) << c.what;
            EXPECT_EQ(window.got[0].code, 3) << c.what;
        }
    }
}

TEST(SingleInstance, OneListenerPerClassName)
{
    test::EndpointSetting setting;
    auto& window = setting.window;
    InstanceEndpoint first(&window, {{WM_MAINCMD, 3}});
    InstanceEndpoint second(&window, {{WM_MAINCMD, 3}});
    InstanceEndpoint other(&window, {{WM_MAINCMD, 3}});
    ASSERT_TRUE(first.listen(kClass));
    std::string error;
    // The name is already held by first, so this listen fails and must say why.
    EXPECT_FALSE(second.listen(kClass, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(other.listen("Otra clase"));
    // A name with ".." is refused both for listening and for posting, so no socket is made or
    // reached outside the run folder.
    EXPECT_FALSE(second.listen("../fuera", &error));   // names stay inside the folder
    EXPECT_FALSE(postToInstance("../fuera", WM_MAINCMD, 3, 0));

    // Something that is not a socket under the name is never removed.
    const std::string path = instancePath("Archivo");
    // A plain file under the socket name; listen must fail and leave it in place, which access
    // with F_OK then confirms.
    std::ofstream(path) << "x";
    EXPECT_FALSE(second.listen("Archivo", &error));
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tavro::ipc
