#pragma once
// The records of the work-file archive format: the archive header, its totals
// and the entry header that precedes the data of every stored file.  All
// integers little-endian, extended values 10 bytes, strings a 32-bit length and
// code page 1252 characters; no padding anywhere.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

class TStream;

constexpr std::int32_t kArchiveSignature = 0x1238;
constexpr std::int32_t kFormatVersion = 1;
constexpr int kArchiveHeaderFixedSize = 273;  // header with an empty comment
constexpr int kFileEntryFixedSize = 45;       // entry header with an empty name
// Sane limits of a block size read from a file or set on the component.
constexpr std::int32_t kMinBlockSize = 1024;
constexpr std::int32_t kMaxBlockSize = 16 * 1024 * 1024;

enum THeaderFlag : std::uint8_t {
    hfEncrypted = 1, hfCompressed = 2, hfSolid = 4, hfReadOnly = 8, hfLastSegment = 16,
};

enum TEntryFlag : std::uint8_t {
    efFile = 1, efEmptyFolder = 2, efLastPart = 4, efEncrypted = 8,
};

struct TArchiveTotals {
    std::int32_t FileCount = 0;
    double RawSize = 0;     // stored as extended
    double StoredSize = 0;  // stored as extended
};

using TUserData = std::array<std::uint8_t, 132>;

struct TArchiveHeader {
    std::int32_t Signature = 0;
    std::int32_t FormatVersion = 0;
    std::int32_t ArchiveId = 0;
    std::int32_t BlockSize = 0;
    std::int32_t DataEnd = 0;
    std::uint16_t SegmentNo = 0;  // written zero-extended to 32 bits
    std::uint8_t HeaderFlags = 0;
    TArchiveTotals Totals;
    TArchiveTotals SegmentTotals;
    TUserData UserData{};
    std::array<std::uint8_t, 64> Reserved{};  // written back as read
    std::string Comment;                      // UTF-8 in memory, code page 1252 on disk
};

struct TFileEntry {
    std::string Name;  // UTF-8 in memory, code page 1252 on disk
    double FileDate = 0;
    std::int32_t Attributes = 0;
    std::uint16_t SegmentNo = 0;
    std::int32_t EntryOffset = 0;
    std::int32_t SourceOffset = 0;
    std::uint8_t EntryFlags = 0;
    std::int32_t RawSize = 0;
    std::int32_t StoredSize = 0;
    std::int32_t PartRawSize = 0;
    std::int32_t PartStoredSize = 0;
};

// Bytes of a header and an entry header as they lie on disk.
int ArchiveHeaderSizeOf(const TArchiveHeader& h);
int FileEntrySizeOf(const TFileEntry& e);

// segmentFileCountBonus is added to SegmentTotals.FileCount as written (1 while
// the blocks of a file are being written); userData replaces the header's own.
std::vector<std::uint8_t> EncodeArchiveHeader(const TArchiveHeader& h, const TUserData& userData,
                                              int segmentFileCountBonus);
std::vector<std::uint8_t> EncodeFileEntry(const TFileEntry& e);

// Reads a header at the stream's position.  False, with the header zeroed but
// for the signature read, when the signature is not `signature`.  A comment
// length that is negative or runs past the stream raises EStreamError before
// anything is allocated; a stream that ends inside the header raises too.
bool ReadArchiveHeaderFrom(TStream& s, TArchiveHeader& h, std::int32_t signature);
// Reads an entry header at the stream's position; a name running past `limit`
// (an absolute stream position) raises EStreamError before anything is allocated.
TFileEntry ReadFileEntryFrom(TStream& s, std::int64_t limit);

}  // namespace tavro
