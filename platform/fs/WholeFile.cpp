/*
 * Replaces a file so that a reader sees either the old or the new contents. The bytes go to a
 * sibling file made by mkostemp, which takes the old file's permission bits and is written, synced
 * and closed before rename puts it in place. On any failure the temporary file is unlinked and a
 * WholeFileError carries the Spanish reason from SystemErrorText.
 */
#include "platform/fs/WholeFile.h"

#include "platform/format/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

std::string Reason(int error) { return SystemErrorText(error); }

}  // namespace

void replaceFileWhole(const std::string& path, std::string_view bytes, AtLink atLink)
{
    std::string target = path;
    struct stat st {};
    // With Follow, a link is resolved to its final target so that the rename lands there and the
    // link stays a link.
    if (atLink == AtLink::Follow && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link that leads nowhere is replaced itself.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    // A folder is refused. A regular file this user may not write is refused before anything is
    // created, even though rename would need only the folder's permission.
    if (exists && S_ISDIR(st.st_mode)) throw WholeFileError(Reason(EISDIR));
    if (exists && S_ISREG(st.st_mode) && ::access(target.c_str(), W_OK) != 0) throw WholeFileError(Reason(errno));
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw WholeFileError(Reason(errno));
    mode_t mode;
    if (exists && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set and put back at once. A new file
        // gets 0666 minus the mask, for example 0644 under a mask of 022.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero would leave done unchanged and repeat forever, so it is
        // reported as EIO.
        if (n <= 0) error = n < 0 ? errno : EIO;
        else done += std::size_t(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // rename replaces the name itself: a link there is never written through.
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw WholeFileError(Reason(error));
    }
}

}  // namespace tavro
