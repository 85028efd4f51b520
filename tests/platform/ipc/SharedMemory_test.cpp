/*
 * Checks the named shared-memory blocks: SharedMemory creates a block for the current user and
 * removes its name when released, OpenSharedMemory maps an existing one, and SharedMemRec reads
 * and writes little-endian values at byte offsets, throwing std::out_of_range past the end. Blocks
 * are cross-checked against the C peer functions and raw shm_open, and names carry the process id
 * so separate runs do not collide.
 */
#include "platform/ipc/SharedMemory.h"

#include "platform/ipc/peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

// A name of this test process alone.
std::string blockName(const char* what) { return std::string(what) + std::to_string(::getpid()); }

// Looks the block up by its per-user name without creating it; only a successful open shows the
// name is there.
bool exists(const std::string& name)
{
    const int fd = ::shm_open(sharedMemoryName(name).c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

TEST(SharedMemory, ValuesLandLittleEndianAtTheirOffsets)
{
    struct Case {
        const char* what;
        std::function<void(SharedMemRec&)> write;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::function<bool(const SharedMemRec&)> readBack;
    };
    // Each case writes one value into a fresh zeroed 32-byte block, then compares the raw bytes at
    // the offset, reads the value back and checks that every other byte is still zero; offsets
    // need no alignment, as the i32 at 5 shows.
    const Case cases[] = {
        {"u8", [](SharedMemRec& b) { b.setU8(9, 0xAB); }, 9, {0xAB},
         [](const SharedMemRec& b) { return b.u8(9) == 0xAB; }},
        {"u16", [](SharedMemRec& b) { b.setU16(2, 0x0102); }, 2, {0x02, 0x01},
         [](const SharedMemRec& b) { return b.u16(2) == 0x0102; }},
        {"u32, a window handle", [](SharedMemRec& b) { b.setU32(0, 0x89ABCDEFu); }, 0,
         {0xEF, 0xCD, 0xAB, 0x89}, [](const SharedMemRec& b) { return b.u32(0) == 0x89ABCDEFu; }},
        {"i32 negative", [](SharedMemRec& b) { b.setI32(5, -2); }, 5, {0xFE, 0xFF, 0xFF, 0xFF},
         [](const SharedMemRec& b) { return b.i32(5) == -2; }},
        {"f32, a feed weight", [](SharedMemRec& b) { b.setF32(4, 1.5f); }, 4, {0x00, 0x00, 0xC0, 0x3F},
         [](const SharedMemRec& b) { return b.f32(4) == 1.5f; }},
        {"f64", [](SharedMemRec& b) { b.setF64(8, -2.0); }, 8,
         {0, 0, 0, 0, 0, 0, 0x00, 0xC0}, [](const SharedMemRec& b) { return b.f64(8) == -2.0; }},
        {"i64 fixed point, a minimum", [](SharedMemRec& b) { b.setI64(16, -12345); }, 16,
         {0xC7, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const SharedMemRec& b) { return b.i64(16) == -12345; }},
        {"i64 at the very end", [](SharedMemRec& b) { b.setI64(24, 0x0102030405060708); }, 24,
         {8, 7, 6, 5, 4, 3, 2, 1}, [](const SharedMemRec& b) { return b.i64(24) == 0x0102030405060708; }},
        {"bytes, a file name", [](SharedMemRec& b) { b.setBytes(20, "Año"); }, 20,
         {'A', 0xC3, 0xB1, 'o'}, [](const SharedMemRec& b) { return b.bytes(20, 4) == "Año"; }},
    };
    for (const Case& c : cases) {
        SharedMemRec block = SharedMemory(blockName("bytes"), 32);
        ASSERT_TRUE(block.mapped()) << c.what;
        c.write(block);
        std::vector<std::uint8_t> got(block.data() + c.offset, block.data() + c.offset + c.bytes.size());
        EXPECT_EQ(got, c.bytes) << c.what;
        EXPECT_TRUE(c.readBack(block)) << c.what;
        // Nothing written outside the value.
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (i < c.offset || i >= c.offset + c.bytes.size()) {
                EXPECT_EQ(block.data()[i], 0) << c.what << " at " << i;
            }
        }
    }
}

TEST(SharedMemory, AccessPastTheEndOrWithoutAViewThrows)
{
    struct Case {
        const char* what;
        std::function<void(SharedMemRec&)> access;
    };
    // A u32 at 29 needs bytes 29 to 32 but the last is 31; SIZE_MAX - 1 plus 4 would wrap past
    // zero, and the check must still refuse it.
    const Case cases[] = {
        {"u8 just past", [](SharedMemRec& b) { (void)b.u8(32); }},
        {"u32 straddling the end", [](SharedMemRec& b) { (void)b.u32(29); }},
        {"i64 straddling the end", [](SharedMemRec& b) { b.setI64(25, 1); }},
        {"a huge offset that wraps", [](SharedMemRec& b) { (void)b.u32(SIZE_MAX - 1); }},
        {"bytes past the end", [](SharedMemRec& b) { b.setBytes(30, "abc"); }},
        {"after release", [](SharedMemRec& b) { b.release(); (void)b.u8(0); }},
    };
    for (const Case& c : cases) {
        SharedMemRec block = SharedMemory(blockName("bounds"), 32);
        ASSERT_TRUE(block.mapped());
        EXPECT_THROW(c.access(block), std::out_of_range) << c.what;
    }
    SharedMemRec none;
    EXPECT_THROW((void)none.u8(0), std::out_of_range);
    // A u32 at 28 ends exactly on byte 31, the last one, and is allowed.
    EXPECT_NO_THROW((void)SharedMemory(blockName("bounds"), 32).u32(28));
}

TEST(SharedMemory, ANewBlockIsZeroedPrivateAndNamedPerUser)
{
    const std::string name = blockName("zero");
    // With a zero umask, a mode of 0600 can only come from the creator itself.
    const mode_t oldMask = ::umask(0);   // the mode must not depend on the umask
    SharedMemRec block = SharedMemory(name, 212);
    ::umask(oldMask);
    ASSERT_TRUE(block.mapped());
    // The shm name is a slash, the given name, a dot and the effective user id.
    EXPECT_EQ(block.name(), "/" + name + "." + std::to_string(::geteuid()));
    // SizeOrError gives the size on success; for a refused block it gives the errno instead, as
    // the later tests show.
    EXPECT_EQ(block.SizeOrError(), 212);
    EXPECT_NE(block.Handle(), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(static_cast<int>(block.Handle()), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_size, 212);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block.u8(i), 0) << i;

    // Names are cut to 20 characters, as peers cut them.
    EXPECT_EQ(sharedMemoryName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              "/ABCDEFGHIJKLMNOPQRST." + std::to_string(::geteuid()));
    // A name longer than 20 characters: both sides must cut it the same way for the peer to see
    // byte 7.
    const std::string longName = "ABCDEFGHIJKLMNOPQRST" + std::to_string(::getpid());
    SharedMemRec longBlock = SharedMemory(longName, 8);
    ASSERT_TRUE(longBlock.mapped());
    longBlock.setU8(7, 9);
    void* peer = tavro_peer_open_block(longName.c_str(), 8);   // the peer cuts it alike
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(static_cast<std::uint8_t*>(peer)[7], 9);
    tavro_peer_close_block(peer, 8);
}

TEST(SharedMemory, AHeldNameIsRefusedAndADeadOwnersBlockReplaced)
{
    const std::string name = blockName("held");
    {
        SharedMemRec first = SharedMemory(name, 64);
        ASSERT_TRUE(first.mapped());
        first.setU8(0, 7);
        std::string error;
        // A second creator of a held name gets EEXIST, no handle or view, and an error whose text
        // contains en uso.
        SharedMemRec second = SharedMemory(name, 64, &error);
        EXPECT_FALSE(second.mapped());
        EXPECT_EQ(second.Handle(), 0);
        EXPECT_EQ(second.View(), nullptr);
        EXPECT_EQ(second.SizeOrError(), EEXIST);
        EXPECT_NE(error.find("en uso"), std::string::npos) << error;
        EXPECT_EQ(first.u8(0), 7);   // the holder's block untouched
        second.release();
        EXPECT_TRUE(exists(name));   // a refused creator removes nothing
    }

    // A block left behind by an owner that died: nobody holds it.
    const int fd = ::shm_open(sharedMemoryName(name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 16), 0);
    ASSERT_EQ(::write(fd, "garbage", 7), 7);
    ::close(fd);
    SharedMemRec fresh = SharedMemory(name, 64);
    ASSERT_TRUE(fresh.mapped());
    EXPECT_EQ(fresh.bytes(0, 7), std::string(7, '\0'));
}

TEST(SharedMemory, ASecondMappingSharesTheBytesAndOnlyTheCreatorRemovesTheName)
{
    const std::string name = blockName("open");
    SharedMemRec owner = SharedMemory(name, 40);
    ASSERT_TRUE(owner.mapped());
    owner.setU32(0, 0xCAFE0001u);

    // Opening maps the same memory, so writes through either view show in the other and in the
    // peer library's mapping.
    SharedMemRec opened = OpenSharedMemory(name, 40);
    ASSERT_TRUE(opened.mapped());
    EXPECT_EQ(opened.u32(0), 0xCAFE0001u);
    opened.setF32(4, 2.25f);
    EXPECT_EQ(owner.f32(4), 2.25f);

    auto* peer = static_cast<std::uint8_t*>(tavro_peer_open_block(name.c_str(), 40));
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer[0], 0x01);
    peer[39] = 0x5A;
    EXPECT_EQ(owner.u8(39), 0x5A);
    tavro_peer_close_block(peer, 40);

    // A view longer than the block never maps.
    std::string error;
    // Asking for more bytes than the block holds fails for both the program and the peer.
    EXPECT_FALSE(OpenSharedMemory(name, 41, &error).mapped());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(tavro_peer_open_block(name.c_str(), 41), nullptr);

    // Releasing an opened view leaves the name, and the owner's mapping still holds the peer's
    // byte.
    opened.release();
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(owner.u8(39), 0x5A);

    // Moving hands the mapping, and the duty to remove the name, to the new object; the moved-from
    // one is left empty.
    SharedMemRec moved = std::move(owner);
    EXPECT_FALSE(owner.mapped());
    EXPECT_EQ(owner.Handle(), 0);
    EXPECT_TRUE(moved.mapped());
    // Releasing the creator removes the name, after which nobody can open it.
    moved.release();
    EXPECT_FALSE(moved.mapped());
    EXPECT_FALSE(exists(name));
    EXPECT_FALSE(OpenSharedMemory(name, 40).mapped());
    EXPECT_EQ(tavro_peer_open_block(name.c_str(), 40), nullptr);
}

TEST(SharedMemory, AnotherUsersBlockIsNeitherClaimedNorRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a block of another user";
    const std::string name = blockName("foreign");
    // Mode 0666 lets anyone open it, so the refusal must come from the ownership check, not the
    // file mode.
    const int fd = ::shm_open(sharedMemoryName(name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64), 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ::close(fd);
    std::string error;
    SharedMemRec claimed = SharedMemory(name, 64, &error);
    EXPECT_FALSE(claimed.mapped());
    // Claiming another user's block gives EPERM and neither removes nor maps it.
    EXPECT_EQ(claimed.SizeOrError(), EPERM);
    EXPECT_NE(error.find("otro usuario"), std::string::npos) << error;
    EXPECT_FALSE(OpenSharedMemory(name, 64).mapped());
    EXPECT_EQ(tavro_peer_open_block(name.c_str(), 64), nullptr);
    EXPECT_TRUE(exists(name));   // and not removed either
    ::shm_unlink(sharedMemoryName(name).c_str());
}

}  // namespace
}  // namespace tavro
