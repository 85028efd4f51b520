// The stream in memory: growing without zeroing must never leave bytes that
// were not written readable as anything but zeros, and room written in
// place keeps exactly the bytes said to be written.

#include "storage/archive/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavro {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryStream, GapsReadAsZerosAndRoomKeepsWhatWasWritten)
{
    {
        TMemoryStream s;
        s.Write("ab", 2);
        s.Seek(6);   // past the end: the gap is zeros
        s.Write("cd", 2);
        EXPECT_EQ(s.Bytes(), (Bytes{'a', 'b', 0, 0, 0, 0, 'c', 'd'}));
        s.Truncate(10);
        EXPECT_EQ(s.Bytes(), (Bytes{'a', 'b', 0, 0, 0, 0, 'c', 'd', 0, 0}));
    }
    {
        TMemoryStream s;
        s.Write("xy", 2);
        s.Seek(4);
        std::uint8_t* room = s.WriteRoom(100);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, "123", 3);
        s.Wrote(3);
        EXPECT_EQ(s.Bytes(), (Bytes{'x', 'y', 0, 0, '1', '2', '3'}));
        EXPECT_EQ(s.Position(), 7);
        // Room not kept leaves the stream as it was.
        std::memset(s.WriteRoom(50), 0xEE, 50);
        s.Wrote(0);
        EXPECT_EQ(s.Size(), 7);
        // Room inside the bytes overwrites them and keeps the size.
        s.Seek(1);
        std::memcpy(s.WriteRoom(2), "QR", 2);
        s.Wrote(2);
        EXPECT_EQ(s.Bytes(), (Bytes{'x', 'Q', 'R', 0, '1', '2', '3'}));
    }
    {
        TMemoryStream s(Bytes{1, 2, 3, 4, 5});
        s.Seek(1);
        const std::uint8_t* at = s.ReadInPlace(3);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(Bytes(at, at + 3), (Bytes{2, 3, 4}));
        EXPECT_EQ(s.Position(), 4);
        EXPECT_EQ(s.ReadInPlace(2), nullptr);   // only one byte is left
        EXPECT_EQ(s.Position(), 4);
        s.Seek(9);
        EXPECT_EQ(s.ReadInPlace(0), nullptr);   // beyond the end
    }
}

}  // namespace
}  // namespace tavro
