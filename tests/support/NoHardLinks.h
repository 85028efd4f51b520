#pragma once
// A file system without hard links (exFAT, as on USB sticks and many shared
// office drives), for tests of what falls back to copies there.  A small
// image is made with mkfs.exfat, put on a loop device that goes away with
// its last user, and mounted with exfat-fuse in a private mount namespace of
// a child process: no other process sees it, and nothing of it outlives the
// child.

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/loop.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavro::test {

namespace detail {

// The program's full path, looked up in PATH and the system's own folders.
inline std::string programPath(const std::string& name)
{
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string path = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(path.c_str(), X_OK) == 0) return path;
        at = end + 1;
    }
    return {};
}

// Starts program with args, its output thrown away; it is killed when the
// calling process ends.  The child's pid, or -1.
inline pid_t startQuietly(const std::string& program, const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

inline bool runQuietly(const std::string& program, const std::vector<std::string>& args)
{
    const pid_t pid = startQuietly(program, args);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The image on a free loop device that detaches itself once nothing uses
// it; the open device (the caller closes it) or a reason.
inline int attachLoop(const std::string& image, std::string& device, std::string& why)
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    int loop = -1;
    for (int attempt = 0; control >= 0 && file >= 0 && loop < 0 && attempt < 16; ++attempt) {
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        device = "/dev/loop" + std::to_string(n);
        loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) break;
        loop_config config{};
        config.fd = std::uint32_t(file);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            ::close(loop);
            loop = -1;
            if (errno != EBUSY) break;   // taken by another meanwhile: the next free one
        }
    }
    if (loop < 0) why = "no loop device can be used (" + std::string(std::strerror(errno)) + ")";
    if (file >= 0) ::close(file);
    if (control >= 0) ::close(control);
    return loop;
}

}  // namespace detail

// Empties the file system at root and makes folder, with or without a
// recycle bin there: without one, a file stands where the bin would go, as
// on a shared drive whose top folder the user may not write.
inline void freshFolderOn(const std::string& root, const std::string& folder, bool withBin)
{
    const QDir top(QString::fromStdString(root));
    for (const QFileInfo& e : top.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        e.isDir() ? (void)QDir(e.filePath()).removeRecursively() : (void)QFile::remove(e.filePath());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    if (!withBin) {
        QFile blocker(top.filePath(QStringLiteral(".Trash-%1").arg(::getuid())));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
}

struct WithoutHardLinks {
    std::string skipped;   // why it could not run; empty when it ran
    bool passed = false;   // it ran and the body had no failure
};

// Runs body(root) in a child process, root being the top folder of a new,
// empty exFAT file system under scratch.  The body's failures are reported
// by the child as they happen; passed says there was none.
inline WithoutHardLinks onFileSystemWithoutHardLinks(const std::string& scratch,
                                                     const std::function<void(const std::string& root)>& body)
{
    int reason[2];
    if (::pipe2(reason, O_CLOEXEC) != 0) return {"no pipe", false};
    const pid_t child = ::fork();
    if (child < 0) return {"no child process", false};
    if (child == 0) {
        ::close(reason[0]);
        const auto skip = [&](const std::string& why) {
            (void)!::write(reason[1], why.data(), why.size());
            ::_exit(77);
        };
        const std::string mkfs = detail::programPath("mkfs.exfat");
        const std::string fuse = detail::programPath("mount.exfat-fuse");
        if (mkfs.empty() || fuse.empty())
            skip("mkfs.exfat or mount.exfat-fuse is not installed (exfatprogs, exfat-fuse)");
        if (::geteuid() != 0) skip("only root may mount a file system here");
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            skip("no private mount namespace can be made: " + std::string(std::strerror(errno)));
        const std::string image = scratch + "/exfat.img", root = scratch + "/exfat";
        const int made = ::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0 || ::ftruncate(made, 32 << 20) != 0 || ::close(made) != 0 || ::mkdir(root.c_str(), 0700) != 0)
            skip("no room for the image in " + scratch);
        if (!detail::runQuietly(mkfs, {image})) skip("mkfs.exfat failed");
        std::string device, why;
        const int loop = detail::attachLoop(image, device, why);
        if (loop < 0) skip(why);
        const pid_t daemon = detail::startQuietly(fuse, {"-d", device, root});
        struct stat top {}, parent {};
        const auto mounted = waitUntil(
            [&] {
                int status = 0;
                if (daemon <= 0 || ::waitpid(daemon, &status, WNOHANG) == daemon) return true;
                return ::stat(root.c_str(), &top) == 0 && ::stat(scratch.c_str(), &parent) == 0 &&
                       top.st_dev != parent.st_dev;
            },
            "exfat-fuse mounts the image or ends");
        ::close(loop);
        if (!mounted || top.st_dev == parent.st_dev) skip("exfat-fuse could not mount the image on " + device);
        ::close(reason[1]);
        body(root);
        std::fflush(nullptr);
        if (::umount2(root.c_str(), 0) != 0) (void)::umount2(root.c_str(), MNT_DETACH);
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(daemon, &status, WNOHANG) == daemon; }, "exfat-fuse ends")) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, &status, 0);
        }
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(reason[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = ::read(reason[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        why.append(buffer, std::size_t(n));
    }
    ::close(reason[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {why.empty() ? "it could not be mounted" : why, false};
    return {{}, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace tavro::test
