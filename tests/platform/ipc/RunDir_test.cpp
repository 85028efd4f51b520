/*
 * Checks runDir, which gives the private folder under XDG_RUNTIME_DIR, creating it or tightening
 * it to mode 0700, or answers empty with a reason when what stands at the path cannot be made
 * private to the user. Each case gets a fresh PrivateRunDir and prepares the path before the call.
 */
#include "platform/ipc/RunDir.h"

#include "IpcTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tavro::ipc {
namespace {

TEST(RunDir, IsMadeOursOnlyOrRefused)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> prepare;
        bool usable;
        const char* errorPart;
        bool needsRoot = false;
    };
    // Usable cases must end as a real folder of mode 0700; a symlink is refused even when it leads
    // to a folder of ours, as are a plain file and another user's folder.
    const Case cases[] = {
        {"missing: created", [](const std::string&) {}, true, ""},
        {"ours, already private", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true, ""},
        {"ours, opened to others: set back to 0700",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0777);
         },
         true, ""},
        {"a symlink to a folder of ours",
         [](const std::string& p) {
             ::mkdir((p + "-real").c_str(), 0700);
             ::symlink((p + "-real").c_str(), p.c_str());
         },
         false, "enlace simbólico"},
        {"a plain file", [](const std::string& p) { std::ofstream(p) << "x"; }, false, "no es una carpeta"},
        {"another user's folder",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             (void)::chown(p.c_str(), 65534, 65534);
         },
         false, "otro usuario", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;   // only root can hand a folder to another user
        test::PrivateRunDir env;
        c.prepare(env.runDir());
        std::string error;
        const std::string got = runDir(&error);
        if (c.usable) {
            EXPECT_EQ(got, env.runDir()) << c.what << ": " << error;
            struct stat st {};
            ASSERT_EQ(::lstat(got.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
        } else {
            EXPECT_EQ(got, "") << c.what;
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(RunDir, WithoutARuntimeFolderItLivesInTmpUnderTheUid)
{
    test::PrivateRunDir env;   // restores the variable afterwards
    ::unsetenv("XDG_RUNTIME_DIR");
    // With the variable unset, the folder is /tmp/tavro- followed by the effective user id, so
    // each user has a folder of their own.
    EXPECT_EQ(runDir(), "/tmp/tavro-" + std::to_string(::geteuid()));
}

}  // namespace
}  // namespace tavro::ipc
