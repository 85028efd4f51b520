/*
 * Implements byte streams over POSIX file descriptors and over an in-memory vector, each keeping
 * its own position rather than relying on a descriptor offset. TFileStream opens with flags chosen
 * per TOpenMode and accepts only regular files. It reads and writes with pread and pwrite at that
 * position and turns system failures into EStreamError carrying the errno text. TMemoryStream
 * grows its vector on demand and also offers in-place access: ReadInPlace hands out a pointer into
 * the vector, and WriteRoom followed by Wrote lets a caller fill bytes directly and then trim the
 * unused room.
 */
#include "storage/archive/Stream.h"

#include "storage/archive/ArchiverErrors.h"
#include "platform/format/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

// Reads errno, so each caller invokes it straight after the failing system call, before anything
// else can change it.
[[noreturn]] void fail(const char* what, const std::string& name)
{
    throw EStreamError(std::string(what) + " " + name + ": " + SystemErrorText(errno));
}

}  // namespace

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // A negative count is refused without reading. A short Read means the data ended early, and
    // the bytes that did arrive stay consumed.
    if (count < 0 || Read(buffer, count) != count)
        throw EStreamError("Error de lectura: el archivo termina antes de lo esperado");
}

// The nullptr answers tell callers to fall back to Read and Write with their own buffer.
const std::uint8_t* TStream::ReadInPlace(std::int64_t) { return nullptr; }

std::uint8_t* TStream::WriteRoom(std::int64_t) { return nullptr; }

void TStream::Wrote(std::int64_t) {}

TFileStream::TFileStream(const std::string& fileName, TOpenMode mode) : fFileName(fileName)
{
    // O_CLOEXEC keeps the descriptor out of programs started through exec; perms applies only when
    // O_CREAT makes the file and is reduced by the umask.
    int flags = O_CLOEXEC;
    mode_t perms = 0666;
    switch (mode) {
    // Never waiting on a pipe planted at the name: the file must be a
    // regular one, which the check below makes sure of.
    case TOpenMode::Read: flags |= O_RDONLY | O_NONBLOCK; break;
    // What is read is what was checked: the name itself, never a file a
    // link put there leads to.
    case TOpenMode::ReadOwn: flags |= O_RDONLY | O_NONBLOCK | O_NOFOLLOW; break;
    case TOpenMode::ReadWrite: flags |= O_RDWR | O_NONBLOCK; break;
    // Files are only ever made new and never through a link: whatever was
    // planted at the name cannot redirect the bytes written here.
    case TOpenMode::Create: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    // Same flags as Create; only Create goes on to remove what exists at the name and retry.
    case TOpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case TOpenMode::CreateExclusive:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        perms = 0600;
        break;
    }
    // Retries only on EINTR, so any other errno from open survives for the checks below.
    const auto openOnce = [&] {
        do {
            fFd = ::open(fileName.c_str(), flags, perms);
        } while (fFd < 0 && errno == EINTR);
    };
    openOnce();
    if (fFd < 0 && errno == EEXIST && mode == TOpenMode::Create) {
        // A file that is to be replaced goes away first; a link is removed
        // itself, never followed, and a folder stays (and fails the open).
        struct stat old;
        // If lstat or unlink fails, errno is set back to EEXIST so the error names an existing
        // entry rather than whatever those calls left; a successful unlink is followed by one new
        // open attempt.
        if (::lstat(fileName.c_str(), &old) == 0 && !S_ISDIR(old.st_mode) && ::unlink(fileName.c_str()) == 0)
            openOnce();
        else
            errno = EEXIST;
    }
    const auto notRegular = [&] {
        throw ENotRegularFile("\"" + fileName +
                              "\" no es un archivo normal (es un enlace u otro tipo de archivo); no se lee.");
    };
    // With O_NOFOLLOW a link at the name fails with ELOOP, which ReadOwn reports as not a regular
    // file rather than as a system error.
    if (fFd < 0 && errno == ELOOP && mode == TOpenMode::ReadOwn) notRegular();
    if (fFd < 0) fail("No se puede abrir", fileName);
    struct stat st;
    // Directories, pipes, devices and other non-regular files are rejected after opening. fFd is
    // reset so the destructor does not close it a second time, and EISDIR supplies an errno for
    // the message.
    if (::fstat(fFd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fFd);
        fFd = -1;
        if (mode == TOpenMode::ReadOwn) notRegular();
        errno = EISDIR;
        fail("No se puede abrir", fileName);
    }
}

TFileStream::~TFileStream()
{
    if (fFd >= 0) ::close(fFd);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's own offset alone, so fPosition is the only position; the
        // loop resumes after partial reads and EINTR.
        const ssize_t n = ::pread(fFd, p + done, std::size_t(count - done), off_t(fPosition + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Error de lectura en", fFileName);
        }
        // End of file ends the loop early, so fewer than count bytes come back, which ReadBuffer
        // turns into an error.
        if (n == 0) break;
        done += n;
    }
    fPosition += done;
    return done;
}

void TFileStream::Write(const void* buffer, std::int64_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fFd, p + done, std::size_t(count - done), off_t(fPosition + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Error de escritura en", fFileName);
        }
        done += n;
    }
    fPosition += done;
}

void TFileStream::Seek(std::int64_t position)
{
    // Positions past the end are allowed; a later Write there leaves a hole that reads as zeros.
    if (position < 0) throw EStreamError("Posición no válida en " + fFileName);
    fPosition = position;
}

std::int64_t TFileStream::Size() const
{
    struct stat st;
    if (::fstat(fFd, &st) != 0) fail("Error de lectura en", fFileName);
    return st.st_size;
}

void TFileStream::Truncate(std::int64_t size)
{
    if (::ftruncate(fFd, off_t(size)) != 0) fail("Error de escritura en", fFileName);
}

void TFileStream::Sync()
{
    if (::fsync(fFd) != 0) fail("Error de escritura en", fFileName);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // Clamped to what lies after the position and never negative: size 10, position 8, count 5
    // reads 2, and a position past the end reads 0.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, Size() - fPosition));
    if (n > 0) std::memcpy(buffer, fBytes.data() + fPosition, std::size_t(n));
    fPosition += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0) return;
    if (fPosition == Size()) {   // appending: no zero-filling first
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        fBytes.insert(fBytes.end(), p, p + count);
        fPosition += count;
        return;
    }
    if (fPosition > Size()) fBytes.resize(std::size_t(fPosition), 0);   // a gap reads as zeros
    // The Uninitialised allocator leaves the bytes added here unzeroed, and memcpy overwrites them
    // at once.
    if (fPosition + count > Size()) fBytes.resize(std::size_t(fPosition + count));
    std::memcpy(fBytes.data() + fPosition, buffer, std::size_t(count));
    fPosition += count;
}

const std::uint8_t* TMemoryStream::ReadInPlace(std::int64_t count)
{
    // Written as count > Size() - fPosition so a huge count cannot overflow. The returned pointer
    // stays valid only until the vector next reallocates, for example on a growing Write.
    if (count < 0 || fPosition > Size() || count > Size() - fPosition) return nullptr;
    const std::uint8_t* bytes = fBytes.data() + fPosition;
    fPosition += count;
    return bytes;
}

std::uint8_t* TMemoryStream::WriteRoom(std::int64_t count)
{
    if (count < 0) return nullptr;
    if (fPosition > Size()) fBytes.resize(std::size_t(fPosition), 0);   // a gap reads as zeros
    // Recorded after the gap fill, so Wrote can drop the unused room but never the zeros before
    // the position.
    fSizeBeforeRoom = Size();
    if (fPosition + count > Size()) fBytes.resize(std::size_t(fPosition + count));
    return fBytes.data() + fPosition;
}

void TMemoryStream::Wrote(std::int64_t count)
{
    fPosition += count;
    // Trims the room back: with size 100 and position 100, WriteRoom(64) grows to 164, then
    // Wrote(10) leaves position 110 and size max(100, 110) = 110. Room inside existing data never
    // shrinks the stream.
    fBytes.resize(std::size_t(std::max(fSizeBeforeRoom, fPosition)));
}

void TMemoryStream::Seek(std::int64_t position)
{
    if (position < 0) throw EStreamError("Posición no válida");
    fPosition = position;
}

}  // namespace tavro
