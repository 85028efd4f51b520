/*
 * Creates or opens a per-user POSIX shared memory block and reads and writes it as little-endian
 * fields. SharedMemRec owns the descriptor, the mapping and the creator flag, and release undoes
 * all three. SharedMemory creates the block exclusively and keeps an exclusive flock on it for its
 * whole life, which is how a later creator tells a dead owner's block from a live one.
 * OpenSharedMemory attaches to an existing block after checking its owner and size. Both return a
 * record either way; on failure, failed() stores errno in sizeOrError_ and fills *error.
 */
#include "platform/ipc/SharedMemory.h"

#include "platform/format/SystemError.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

// Keeps a block's descriptor off 0..2, so a valid Handle() is never 0 and
// never a standard stream.
int highDescriptor(int fd)
{
    // A negative value passes through untouched, so errno from a failed shm_open survives for the
    // caller.
    if (fd < 0 || fd > 2)
        return fd;
    // Gives the lowest free descriptor at 3 or above, with close-on-exec set.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return high;
}

// The creator holds an exclusive lock for as long as it lives, so a block
// whose lock can be taken was left by an owner that died.
bool heldByLiveOwner(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

}  // namespace

std::string sharedMemoryName(const std::string& name)
{
    // Takes at most the first 20 characters and appends the effective uid. For example, "Cola"
    // under euid 1000 becomes "/Cola.1000".
    return "/" + name.substr(0, 20) + "." + std::to_string(::geteuid());
}

// sizeOrError_ starts as the requested size; failed() overwrites it with the errno.
SharedMemRec::SharedMemRec(const std::string& name, std::size_t size)
    : sizeOrError_(static_cast<std::int64_t>(size)), name_(sharedMemoryName(name))
{
}

SharedMemRec SharedMemRec::failed(const std::string& what, int e, std::string* error)
{
    // Releases first, so a failed record holds no descriptor or mapping. Because creator_ may
    // already be set, a half-built block is unlinked here.
    release();
    sizeOrError_ = e;
    if (error) *error = what + " " + name_ + ": " + SystemErrorText(e);
    return std::move(*this);
}

SharedMemRec SharedMemRec::mapView(std::size_t size, std::string* error)
{
    // MAP_SHARED from offset 0, so writes are seen by every process that maps the block.
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED)
        return failed("No se puede proyectar el bloque compartido", errno, error);
    view_ = view;
    size_ = size;
    return std::move(*this);
}

SharedMemRec::SharedMemRec(SharedMemRec&& other) noexcept { *this = std::move(other); }

SharedMemRec& SharedMemRec::operator=(SharedMemRec&& other) noexcept
{
    if (this != &other) {
        // Frees this object's own block before taking over the other's.
        release();
        fd_ = std::exchange(other.fd_, -1);
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
        sizeOrError_ = std::exchange(other.sizeOrError_, 0);
        name_ = std::move(other.name_);
        // Clearing the name and creator flag stops the moved-from object's release from unlinking
        // the block.
        other.name_.clear();
        creator_ = std::exchange(other.creator_, false);
    }
    return *this;
}

// highDescriptor never leaves a block on 0, so 0 can only mean no block.
std::int64_t SharedMemRec::Handle() const { return fd_ < 0 ? 0 : fd_; }

void SharedMemRec::release()
{
    if (view_)
        ::munmap(view_, size_);
    view_ = nullptr;
    // Only the creator removes the name. Processes that still hold it mapped keep their mapping.
    if (creator_ && !name_.empty())
        ::shm_unlink(name_.c_str());
    creator_ = false;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

const std::uint8_t* SharedMemRec::at(std::size_t off, std::size_t count) const
{
    // Checking count against size_ - off avoids overflow in off + count. With size 16, off 12 and
    // count 4 pass, while off 13 and count 4 throw, since 4 > 3.
    if (!view_ || off > size_ || count > size_ - off)
        throw std::out_of_range("Fuera del bloque compartido " + name_ + ": " +
                                std::to_string(off) + "+" + std::to_string(count));
    return static_cast<const std::uint8_t*>(view_) + off;
}

namespace {

template <typename U>
U loadLe(const std::uint8_t* p)
{
    // Byte i lands in bits 8i, so the result does not depend on host order. For example, 34 12
    // gives 0x1234.
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return v;
}

template <typename U>
void storeLe(std::uint8_t* p, U v)
{
    // The inverse of loadLe: byte i takes bits 8i to 8i+7.
    for (std::size_t i = 0; i < sizeof(U); ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::uint8_t SharedMemRec::u8(std::size_t off) const { return *at(off, 1); }
std::uint16_t SharedMemRec::u16(std::size_t off) const { return loadLe<std::uint16_t>(at(off, 2)); }
std::uint32_t SharedMemRec::u32(std::size_t off) const { return loadLe<std::uint32_t>(at(off, 4)); }
// Same bits as u32, read as two's complement.
std::int32_t SharedMemRec::i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
std::int64_t SharedMemRec::i64(std::size_t off) const
{
    return static_cast<std::int64_t>(loadLe<std::uint64_t>(at(off, 8)));
}
// bit_cast reinterprets the stored bits without conversion.
float SharedMemRec::f32(std::size_t off) const { return std::bit_cast<float>(u32(off)); }
double SharedMemRec::f64(std::size_t off) const
{
    return std::bit_cast<double>(loadLe<std::uint64_t>(at(off, 8)));
}
std::string SharedMemRec::bytes(std::size_t off, std::size_t count) const
{
    return std::string(reinterpret_cast<const char*>(at(off, count)), count);
}

// at() is const, so setters cast the constness away; the view itself was mapped writable.
void SharedMemRec::setU8(std::size_t off, std::uint8_t v) { *const_cast<std::uint8_t*>(at(off, 1)) = v; }
void SharedMemRec::setU16(std::size_t off, std::uint16_t v) { storeLe(const_cast<std::uint8_t*>(at(off, 2)), v); }
void SharedMemRec::setU32(std::size_t off, std::uint32_t v) { storeLe(const_cast<std::uint8_t*>(at(off, 4)), v); }
void SharedMemRec::setI32(std::size_t off, std::int32_t v) { setU32(off, static_cast<std::uint32_t>(v)); }
void SharedMemRec::setI64(std::size_t off, std::int64_t v)
{
    storeLe(const_cast<std::uint8_t*>(at(off, 8)), static_cast<std::uint64_t>(v));
}
void SharedMemRec::setF32(std::size_t off, float v) { setU32(off, std::bit_cast<std::uint32_t>(v)); }
void SharedMemRec::setF64(std::size_t off, double v)
{
    storeLe(const_cast<std::uint8_t*>(at(off, 8)), std::bit_cast<std::uint64_t>(v));
}
void SharedMemRec::setBytes(std::size_t off, const std::string& v)
{
    // An empty string writes nothing and skips the bounds check.
    if (!v.empty())
        std::memcpy(const_cast<std::uint8_t*>(at(off, v.size())), v.data(), v.size());
}

SharedMemRec SharedMemory(const std::string& name, std::size_t size, std::string* error)
{
    SharedMemRec rec(name, size);
    // Zero size is refused with EINVAL before any system call.
    if (size == 0)
        return rec.failed("No se puede crear el bloque compartido vacío", EINVAL, error);

    int fd = -1;
    // At most two tries: a retry follows removing a dead owner's block, or the block vanishing
    // between the two shm_open calls.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = highDescriptor(::shm_open(rec.name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
        // Any error other than EEXIST ends the loop with fd < 0 and errno intact for the check
        // below.
        if (fd >= 0 || errno != EEXIST)
            break;
        const int old = ::shm_open(rec.name_.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (old < 0)
            continue;   // gone meanwhile: try again
        struct stat st {};
        // Ownership is checked before probing the lock, so another user's block is never unlinked.
        const bool ours = ::fstat(old, &st) == 0 && st.st_uid == ::geteuid();
        // If the probe gets the lock, the close below drops it again.
        const bool live = ours && heldByLiveOwner(old);
        ::close(old);
        if (!ours)
            return rec.failed("El bloque compartido pertenece a otro usuario:", EPERM, error);
        if (live)
            return rec.failed("El bloque compartido ya está en uso:", EEXIST, error);
        ::shm_unlink(rec.name_.c_str());   // left by an owner that died
    }
    if (fd < 0)
        return rec.failed("No se puede crear el bloque compartido", errno, error);
    rec.fd_ = fd;
    // creator_ is set before the steps that can fail, so their failed() calls unlink the new
    // block.
    rec.creator_ = true;
    // This lock, held until the descriptor closes, is what heldByLiveOwner probes from other
    // processes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return rec.failed("No se puede reservar el bloque compartido", errno, error);
    // The mode asked of shm_open passes through the umask; make it exactly
    // 0600.  Growing a new object fills it with zeros.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return rec.failed("No se puede preparar el bloque compartido", errno, error);
    return rec.mapView(size, error);
}

SharedMemRec OpenSharedMemory(const std::string& name, std::size_t size, std::string* error)
{
    SharedMemRec rec(name, size);
    if (size == 0)
        return rec.failed("No se puede abrir el bloque compartido vacío", EINVAL, error);
    // No O_CREAT, so the block must already exist.
    rec.fd_ = highDescriptor(::shm_open(rec.name_.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (rec.fd_ < 0)
        return rec.failed("No se puede abrir el bloque compartido", errno, error);
    struct stat st {};
    if (::fstat(rec.fd_, &st) != 0)
        return rec.failed("No se puede abrir el bloque compartido", errno, error);
    if (st.st_uid != ::geteuid())
        return rec.failed("El bloque compartido pertenece a otro usuario:", EPERM, error);
    // A shorter block is refused up front; a longer one is mapped only up to size.
    if (st.st_size < static_cast<off_t>(size))
        return rec.failed("El bloque compartido es más corto de lo esperado:", EINVAL, error);
    // The opener never sets creator_, so its release leaves the name in place.
    return rec.mapView(size, error);
}

}  // namespace tavro
