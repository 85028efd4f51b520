#pragma once
// Named shared blocks exchanged with peer programs.  The byte layout of each
// block is a contract with a peer, so it is read and written at explicit byte
// offsets, little-endian, IEEE floats.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro {

// The owner of one named shared block: POSIX shm_open("/<name>.<uid>"), mode
// 0600, owner checked, zeroed on create, mapped shared.  Movable, not
// copyable; the destructor (or release) unmaps and closes, and the creator
// also removes the name.
class SharedMemRec {
public:
    SharedMemRec() = default;
    SharedMemRec(SharedMemRec&& other) noexcept;
    SharedMemRec& operator=(SharedMemRec&& other) noexcept;
    SharedMemRec(const SharedMemRec&) = delete;
    SharedMemRec& operator=(const SharedMemRec&) = delete;
    ~SharedMemRec() { release(); }

    std::int64_t Handle() const;        // the block's descriptor; 0 when there is none
    void* View() const { return view_; }   // the mapped view; null when not mapped
    std::int64_t SizeOrError() const { return sizeOrError_; }   // size, or errno on failure

    bool mapped() const { return view_ != nullptr; }   // the whole view of size() bytes exists
    std::size_t size() const { return mapped() ? size_ : 0; }
    std::uint8_t* data() { return static_cast<std::uint8_t*>(view_); }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_); }
    const std::string& name() const { return name_; }   // the system name, "/<name>.<uid>"

    void release();   // unmaps, closes, and removes the name when we created it

    // Bounds-checked accessors; they throw std::out_of_range past the end or
    // when nothing is mapped.
    std::uint8_t u8(std::size_t off) const;
    std::uint16_t u16(std::size_t off) const;
    std::uint32_t u32(std::size_t off) const;
    std::int32_t i32(std::size_t off) const;
    std::int64_t i64(std::size_t off) const;
    float f32(std::size_t off) const;
    double f64(std::size_t off) const;
    std::string bytes(std::size_t off, std::size_t count) const;
    void setU8(std::size_t off, std::uint8_t v);
    void setU16(std::size_t off, std::uint16_t v);
    void setU32(std::size_t off, std::uint32_t v);
    void setI32(std::size_t off, std::int32_t v);
    void setI64(std::size_t off, std::int64_t v);
    void setF32(std::size_t off, float v);
    void setF64(std::size_t off, double v);
    void setBytes(std::size_t off, const std::string& v);

private:
    friend SharedMemRec SharedMemory(const std::string&, std::size_t, std::string*);
    friend SharedMemRec OpenSharedMemory(const std::string&, std::size_t, std::string*);
    SharedMemRec(const std::string& name, std::size_t size);   // nothing held yet
    const std::uint8_t* at(std::size_t off, std::size_t count) const;
    // Ends an attempt: releases what it holds and keeps the error code.
    SharedMemRec failed(const std::string& what, int e, std::string* error);
    // Maps the whole view of the descriptor held.
    SharedMemRec mapView(std::size_t size, std::string* error);

    int fd_ = -1;
    void* view_ = nullptr;
    std::size_t size_ = 0;
    std::int64_t sizeOrError_ = 0;
    std::string name_;
    bool creator_ = false;
};

// The system name of a block: "/<name>.<uid>", the name cut to 20 characters.
std::string sharedMemoryName(const std::string& name);

// Creates a new zeroed block.  A block of that name that a live owner holds
// fails (error text), never reused; one left by an owner that died is replaced.
SharedMemRec SharedMemory(const std::string& name, std::size_t size, std::string* error = nullptr);
// Opens an existing block of the same user, at least `size` bytes long.
SharedMemRec OpenSharedMemory(const std::string& name, std::size_t size,
                              std::string* error = nullptr);

}  // namespace tavro
