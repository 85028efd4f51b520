#pragma once
// Byte streams of the archive component: an abstract stream and a file stream
// on POSIX descriptors.  Short reads and failed writes raise EStreamError.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tavro {

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; answers how many came.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes all count bytes or raises.
    virtual void Write(const void* buffer, std::int64_t count) = 0;
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Size() const = 0;
    virtual void Truncate(std::int64_t size) = 0;
    // Flushes the data to the disk (nothing for a stream in memory).
    virtual void Sync() {}
    // The file descriptor of a file stream; -1 for others.
    virtual int Handle() const { return -1; }

    // Only a stream in memory has these (the others answer nullptr): the next
    // count bytes where they lie, the position moved past them (nullptr too
    // when fewer are left) ...
    virtual const std::uint8_t* ReadInPlace(std::int64_t count);
    // ... and room for up to count bytes at the position, filled in place and
    // then kept with Wrote (the bytes written; 0 keeps none) before anything
    // else is done with the stream.
    virtual std::uint8_t* WriteRoom(std::int64_t count);
    virtual void Wrote(std::int64_t count);

    // Exactly count bytes, or EStreamError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count) { Write(buffer, count); }
};

// How a file stream is opened.  POSIX has no sharing modes: "deny write"
// readers only open the file for reading.
enum class TOpenMode {
    Read,             // existing file, read only
    ReadOwn,          // existing regular file, read only, never through a link (what an archive takes)
    ReadWrite,        // existing file, read and write
    Create,           // made new, read and write; a file or link at the name is removed first
    CreateNew,        // made new (fails when anything exists at the name)
    CreateExclusive,  // made new (fails when anything exists at the name), mode 0600
};

class TFileStream final : public TStream {
public:
    // Raises EStreamError with the system's reason when the file cannot be
    // opened; ENotRegularFile, in the user's words, for ReadOwn of a link
    // or of anything but a regular file.
    TFileStream(const std::string& fileName, TOpenMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    void Seek(std::int64_t position) override;
    std::int64_t Position() const override { return fPosition; }
    std::int64_t Size() const override;
    void Truncate(std::int64_t size) override;

    void Sync() override;
    int Handle() const override { return fFd; }
    const std::string& FileName() const { return fFileName; }

private:
    int fFd = -1;
    std::int64_t fPosition = 0;
    std::string fFileName;
};

// A stream over a byte vector that grows as it is written.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(const std::vector<std::uint8_t>& bytes) : fBytes(bytes.begin(), bytes.end()) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    void Seek(std::int64_t position) override;
    std::int64_t Position() const override { return fPosition; }
    std::int64_t Size() const override { return std::int64_t(fBytes.size()); }
    void Truncate(std::int64_t size) override { fBytes.resize(std::size_t(size), 0); }

    const std::uint8_t* ReadInPlace(std::int64_t count) override;
    std::uint8_t* WriteRoom(std::int64_t count) override;
    void Wrote(std::int64_t count) override;

    std::vector<std::uint8_t> Bytes() const { return {fBytes.begin(), fBytes.end()}; }
    void Reserve(std::int64_t size) { fBytes.reserve(std::size_t(size)); }

private:
    // Bytes that growing leaves as they are: room written in place is not
    // zeroed first.
    struct Uninitialised : std::allocator<std::uint8_t> {
        template <class U>
        struct rebind {
            using other = Uninitialised;
        };
        void construct(std::uint8_t* p) noexcept { ::new (static_cast<void*>(p)) std::uint8_t; }
        void construct(std::uint8_t* p, std::uint8_t v) noexcept { *p = v; }
    };

    std::vector<std::uint8_t, Uninitialised> fBytes;
    std::int64_t fPosition = 0;
    std::int64_t fSizeBeforeRoom = 0;
};

}  // namespace tavro
