/*
 * Serializes and parses the archive header and the per-file entry header, with the Read functions
 * consuming fields in the same order the Encode functions write them. Encoding builds each record
 * in a ByteWriter and returns its bytes. Reading pulls each fixed part from the stream in one read
 * and decodes it with a ByteReader. Each variable-length string is checked against the bytes that
 * remain before it is allocated. Text is UTF-8 in memory and code page 1252 on disk, so sizes are
 * measured after conversion.
 */
#include "storage/archive/ArchiveFormat.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/Cp1252.h"
#include "storage/archive/Stream.h"
#include "storage/archive/StreamPrimitives.h"

namespace tavro {
namespace {

// Writes one totals record of 24 bytes: file count, raw size and stored size. The bonus is added
// only to the count as written, and t is left unchanged.
void encodeTotals(ByteWriter& w, const TArchiveTotals& t, int bonus)
{
    w.Int32(t.FileCount + bonus);
    w.Extended(t.RawSize);
    w.Extended(t.StoredSize);
}

TArchiveTotals decodeTotals(ByteReader& r)
{
    TArchiveTotals t;
    t.FileCount = r.Int32();
    t.RawSize = r.Extended();
    t.StoredSize = r.Extended();
    return t;
}

[[noreturn]] void damaged() { throw EStreamError("Error de lectura: longitud de texto no válida"); }

}  // namespace

int ArchiveHeaderSizeOf(const TArchiveHeader& h)
{
    // The comment is measured after conversion, because its UTF-8 length can differ from its
    // length on disk: é takes two bytes in memory and one in the file.
    return kArchiveHeaderFixedSize + int(Utf8ToCp1252(h.Comment).size());
}

int FileEntrySizeOf(const TFileEntry& e) { return kFileEntryFixedSize + int(Utf8ToCp1252(e.Name).size()); }

std::vector<std::uint8_t> EncodeArchiveHeader(const TArchiveHeader& h, const TUserData& userData,
                                              int segmentFileCountBonus)
{
    ByteWriter w;
    w.Int32(h.Signature);
    w.Int32(h.FormatVersion);
    w.Int32(h.ArchiveId);
    w.Int32(h.BlockSize);
    w.Int32(h.DataEnd);
    w.Int32(std::int32_t(h.SegmentNo));
    w.Byte(h.HeaderFlags);
    encodeTotals(w, h.Totals, 0);
    encodeTotals(w, h.SegmentTotals, segmentFileCountBonus);
    // The caller's userData is written in place of h.UserData, even though reading a header fills
    // h.UserData.
    w.Raw(userData.data(), userData.size());
    w.Raw(h.Reserved.data(), h.Reserved.size());
    w.String(Utf8ToCp1252(h.Comment));
    return w.Bytes();
}

std::vector<std::uint8_t> EncodeFileEntry(const TFileEntry& e)
{
    ByteWriter w;
    w.String(Utf8ToCp1252(e.Name));
    w.Extended(e.FileDate);
    w.Int32(e.Attributes);
    w.Int16(std::int16_t(e.SegmentNo));
    w.Int32(e.EntryOffset);
    w.Int32(e.SourceOffset);
    w.Byte(e.EntryFlags);
    w.Int32(e.RawSize);
    w.Int32(e.StoredSize);
    w.Int32(e.PartRawSize);
    w.Int32(e.PartStoredSize);
    return w.Bytes();
}

bool ReadArchiveHeaderFrom(TStream& s, TArchiveHeader& h, std::int32_t signature)
{
    h = TArchiveHeader{};
    h.Signature = ReadInt32(s);
    // On a mismatch only Signature is set, and every other field keeps the defaults from the reset
    // above.
    if (h.Signature != signature) return false;

    // The 269 bytes after the signature, ending with the comment length, arrive in a single read.
    std::uint8_t fixed[kArchiveHeaderFixedSize - 4];
    s.ReadBuffer(fixed, sizeof fixed);
    ByteReader r(fixed, sizeof fixed);
    h.FormatVersion = r.Int32();
    h.ArchiveId = r.Int32();
    h.BlockSize = r.Int32();
    h.DataEnd = r.Int32();
    h.SegmentNo = std::uint16_t(r.Int32() & 0xFFFF);  // only the low 16 bits count
    h.HeaderFlags = r.Byte();
    h.Totals = decodeTotals(r);
    h.SegmentTotals = decodeTotals(r);
    r.Raw(h.UserData.data(), h.UserData.size());
    r.Raw(h.Reserved.data(), h.Reserved.size());
    const std::int32_t n = r.Int32();
    // A negative or oversized length is rejected before the string is allocated.
    if (n < 0 || n > s.Size() - s.Position()) damaged();
    std::string comment(std::size_t(n), '\0');
    s.ReadBuffer(comment.data(), n);
    h.Comment = Cp1252ToUtf8(comment);
    return true;
}

TFileEntry ReadFileEntryFrom(TStream& s, std::int64_t limit)
{
    const std::int32_t n = ReadInt32(s);
    // The name plus the 41 fixed bytes after its length must end by limit. With limit 1000 and the
    // position at 900 after the length, n may be at most 59.
    if (n < 0 || n > limit - s.Position() - (kFileEntryFixedSize - 4)) damaged();
    std::vector<std::uint8_t> bytes(std::size_t(n) + kFileEntryFixedSize - 4);
    s.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
    ByteReader r(bytes.data(), bytes.size());
    TFileEntry e;
    std::string name(std::size_t(n), '\0');
    r.Raw(name.data(), name.size());
    e.Name = Cp1252ToUtf8(name);
    e.FileDate = r.Extended();
    e.Attributes = r.Int32();
    e.SegmentNo = std::uint16_t(r.Int16());
    e.EntryOffset = r.Int32();
    e.SourceOffset = r.Int32();
    e.EntryFlags = r.Byte();
    e.RawSize = r.Int32();
    e.StoredSize = r.Int32();
    e.PartRawSize = r.Int32();
    e.PartStoredSize = r.Int32();
    return e;
}

}  // namespace tavro
