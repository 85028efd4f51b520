/*
 * Wraps POSIX descriptors and in-memory strings as stdio streams through fopencookie, writes files
 * so they are synced to disk before success is reported, and replaces a group of files with
 * rollback on failure. Every failure becomes a DbError of code Io whose message names the path and
 * the system's error text. A shared counter numbers the operations that can fail, so a test can
 * make one chosen operation fail with ENOSPC.
 */
#include "platform/db/FileOps.h"

#include "platform/format/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

// The number of the operation to fail (0 for none) and the operations counted since
// failFileOperationAt last reset the count.
long gFailAt = 0;
long gCount = 0;

// True when this operation is the one told to fail.
bool injectFault() {
    // Counted on every call, so with gFailAt 3 the third counted create, write, sync or rename
    // fails, with errno set to ENOSPC.
    ++gCount;
    if (gFailAt > 0 && gCount == gFailAt) {
        errno = ENOSPC;
        return true;
    }
    return false;
}

[[noreturn]] void ioError(const std::string& what, const std::string& path, int err) {
    throw DbError(DbErrorCode::Io, what + " \"" + path + "\": " + SystemErrorText(err));
}

struct Cookie {
    int fd;
};

ssize_t cookieRead(void* c, char* buf, size_t n) {
    return ::read(static_cast<Cookie*>(c)->fd, buf, n);
}

ssize_t cookieWrite(void* c, const char* buf, size_t n) {
    // stdio hands its buffered bytes here; the loop retries short writes and EINTR, so a success
    // always reports all n bytes.
    if (injectFault()) return -1;
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(static_cast<Cookie*>(c)->fd, buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(n);
}

int cookieSeek(void* c, off64_t* pos, int whence) {
    off_t r = ::lseek(static_cast<Cookie*>(c)->fd, *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int cookieClose(void* c) {
    auto* k = static_cast<Cookie*>(c);
    int r = ::close(k->fd);
    delete k;
    return r;
}

struct MemoryCookie {
    std::string* buffer;
    std::size_t pos = 0;
};

ssize_t memoryRead(void* c, char* buf, size_t n) {
    auto* m = static_cast<MemoryCookie*>(c);
    if (m->pos >= m->buffer->size()) return 0;
    size_t k = std::min(n, m->buffer->size() - m->pos);
    std::memcpy(buf, m->buffer->data() + m->pos, k);
    m->pos += k;
    return static_cast<ssize_t>(k);
}

ssize_t memoryWrite(void* c, const char* buf, size_t n) {
    auto* m = static_cast<MemoryCookie*>(c);
    // Writing past the end grows the string, and resize fills any gap left by an earlier seek with
    // zero bytes.
    if (m->pos + n > m->buffer->size()) m->buffer->resize(m->pos + n);
    std::memcpy(m->buffer->data() + m->pos, buf, n);
    m->pos += n;
    return static_cast<ssize_t>(n);
}

int memorySeek(void* c, off64_t* pos, int whence) {
    auto* m = static_cast<MemoryCookie*>(c);
    // The base follows whence; a target before the start is refused, while one past the end is
    // allowed and a later write extends the buffer.
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(m->pos)
                                                               : static_cast<off64_t>(m->buffer->size());
    off64_t target = base + *pos;
    if (target < 0) return -1;
    m->pos = static_cast<std::size_t>(target);
    *pos = target;
    return 0;
}

int memoryClose(void* c) {
    delete static_cast<MemoryCookie*>(c);
    return 0;
}

}  // namespace

std::FILE* openMemoryFile(std::string& buffer) {
    // The buffer is emptied and then filled through the stream; it must outlive the FILE, since
    // the cookie keeps only its address.
    buffer.clear();
    cookie_io_functions_t io{memoryRead, memoryWrite, memorySeek, memoryClose};
    std::FILE* f = fopencookie(new MemoryCookie{&buffer}, "w+", io);
    if (!f) throw DbError(DbErrorCode::Io, "Sin memoria para escribir la tabla");
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    return f;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = createWriteFile(path);
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        int err = errno;
        closeQuietly(f);
        ioError("No se puede escribir", path, err);
    }
    syncAndClose(f, path);
}

// Sets the operation to fail (0 turns it off), restarts the count and returns how many operations
// were counted before.
long failFileOperationAt(long n) {
    long count = gCount;
    gFailAt = n;
    gCount = 0;
    return count;
}

std::FILE* createWriteFile(const std::string& path) {
    if (injectFault()) ioError("No se puede crear", path, errno);
    // O_EXCL makes creation fail when the path exists and O_NOFOLLOW refuses a final symlink, so
    // the stream always writes a newly created file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) ioError("No se puede crear", path, errno);
    cookie_io_functions_t io{cookieRead, cookieWrite, cookieSeek, cookieClose};
    std::FILE* f = fopencookie(new Cookie{fd}, "w+", io);
    if (!f) {
        int err = errno;
        ::close(fd);
        ioError("No se puede crear", path, err);
    }
    return f;
}

void syncAndClose(std::FILE* f, const std::string& path) {
    if (std::fflush(f) != 0 || std::ferror(f)) {
        // A zero errno is reported as EIO, so the message always carries an error text.
        int err = errno ? errno : EIO;
        closeQuietly(f);
        ioError("No se puede escribir", path, err);
    }
    int fd = -1;
    {
        // The cookie keeps the descriptor; sync it through the path instead.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // The first failure wins: its errno is kept while the descriptor and the stream are still
    // closed.
    bool failed = injectFault();
    int err = errno;
    if (!failed && (fd < 0 || ::fsync(fd) != 0)) {
        failed = true;
        err = errno;
    }
    if (fd >= 0) ::close(fd);
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed) ioError("No se puede escribir", path, err);
}

void closeQuietly(std::FILE* f) {
    if (f) std::fclose(f);
}

void renameFile(const std::string& from, const std::string& to) {
    if (injectFault() || std::rename(from.c_str(), to.c_str()) != 0)
        ioError("No se puede reemplazar", to, errno);
}

void replaceFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    namespace fs = std::filesystem;
    std::vector<std::string> backups(files.size());
    std::error_code ec;
    std::size_t done = 0;
    try {
        // Hard links keep each existing target as target.bak before anything is renamed, so that a
        // failed rename can put the old files back.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& target = files[i].second;
            if (fs::exists(target, ec)) {
                backups[i] = target + ".bak";
                fs::remove(backups[i], ec);
                if (::link(target.c_str(), backups[i].c_str()) != 0) ioError("No se puede reemplazar", target, errno);
            }
        }
        for (; done < files.size(); ++done) renameFile(files[done].first, files[done].second);
    } catch (...) {
        // Targets already renamed are restored from their backup, or removed when none existed;
        // sources not yet renamed and every backup are then deleted before rethrowing.
        for (std::size_t i = 0; i < done; ++i) {
            if (backups[i].empty()) fs::remove(files[i].second, ec);
            else ::rename(backups[i].c_str(), files[i].second.c_str());
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i >= done) fs::remove(files[i].first, ec);
            if (!backups[i].empty()) fs::remove(backups[i], ec);
        }
        throw;
    }
    for (const std::string& b : backups)
        if (!b.empty()) fs::remove(b, ec);
}

// Syncing the folder flushes its entries, such as newly renamed files; a failure to open or sync
// it is ignored.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace tavro::db
