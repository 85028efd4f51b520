#include "storage/archive/CustomArchiver.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"
#include "storage/archive/BlockCodec.h"
#include "storage/archive/StreamPrimitives.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavro {
namespace {

// Sizes and offsets of the format are 32-bit: an archive stays below 2^31 bytes.
constexpr std::int64_t kFormatLimit = std::numeric_limits<std::int32_t>::max();
const char* const kTooLarge = "El archivo supera el tamaño máximo de un archivo comprimido (2 GB)";

}  // namespace

TCustomArchiver::TCustomArchiver() { ReplaceMessages(std::make_unique<TArchMessages>()); }

TCustomArchiver::~TCustomArchiver() { CloseForDestruction(); }

void TCustomArchiver::SetMaxSegmentSize(std::int32_t value)
{
    if (value > 0 && std::int64_t(value) < 3 * std::int64_t(BlockSize()))
        throw EArchiver(Messages().MaxSegmentSizeTooSmall);
    fMaxSegmentSize = value;
}

void TCustomArchiver::AssignTo(TArchiverRoot& to) const
{
    TCustomExtractor::AssignTo(to);
    if (auto* writer = dynamic_cast<TCustomArchiver*>(&to)) {
        writer->fAddMode = fAddMode;
        writer->fCompressionLevel = fCompressionLevel;
        writer->SetMaxSegmentSize(fMaxSegmentSize);
        writer->fMinFreeSpace = fMinFreeSpace;
        writer->fPathStorage = fPathStorage;
    }
}

bool TCustomArchiver::CompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                                    std::int32_t srcSize)
{
    if (OnCompressBlock) return OnCompressBlock(*this, dest, destSize, src, srcSize, fCompressionLevel);
    if (srcSize > destSize) return false;
    std::memmove(dest, src, std::size_t(srcSize));
    destSize = srcSize;
    return true;
}

void TCustomArchiver::CryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                                 std::int32_t srcSize)
{
    if (OnCryptBlock) OnCryptBlock(*this, dest, src, destSize, srcSize);
}

void TCustomArchiver::CreateNewArchive()
{
    TOptions options = Options();
    SetOptions(options.Exclude(oOpenSingleSegment));
    fHeader = TArchiveHeader{};
    fHeader.Signature = ArchiveSignature();
    fHeader.SegmentNo = 1;
    fHeader.BlockSize = BlockSize();
    fHeader.FormatVersion = kFormatVersion;
    fHeader.ArchiveId = std::int32_t(TickCount());
    fHeader.HeaderFlags = hfLastSegment;
    if (options.Has(oCompress)) fHeader.HeaderFlags |= hfCompressed;
    if (options.Has(oCreateSolidArchives)) fHeader.HeaderFlags |= hfSolid;
    if (options.Has(oCrypt)) {
        AskCryptKey();
        fHeader.HeaderFlags |= hfEncrypted;
    }
    fHeader.DataEnd = ArchiveHeaderSize();
    // The inner archive of a solid container lives in the user's temporary
    // folder: it is created exclusively, never over a file planted there.
    CreateArchiveStream(fSolidOpen);
}

void TCustomArchiver::WriteFileBlocks(TStream& source)
{
    TFileEntry& entry = fCurrentEntry;
    StateGuard writing(*this, stWritingBlocks);
    EnsureWorkBuffers();
    if ((fHeader.HeaderFlags & hfEncrypted) || Options().Has(oEncryptFiles)) entry.EntryFlags |= efEncrypted;
    const bool encrypted = entry.EntryFlags & efEncrypted;
    const std::int32_t blockSize = fHeader.BlockSize;
    std::int64_t done = 0;
    entry.StoredSize = 0;

    while (done < entry.RawSize) {
        const auto a = std::int32_t(std::min<std::int64_t>(blockSize, entry.RawSize - done));
        const std::int64_t p0 = source.Position();
        source.ReadBuffer(fInBuffer.data(), a);

        std::int32_t n = a;
        bool compressed = false;
        if (fHeader.HeaderFlags & hfCompressed) {
            std::int32_t produced = WorkBufferSize();
            if (!CompressBlock(fOutBuffer.data(), produced, fInBuffer.data(), a))
                throw EArchiverCompress(Messages().CouldNotCompressBlock);
            // Kept only when it saves at least one byte.
            if (produced >= 0 && produced < a) {
                compressed = true;
                n = produced;
            }
        }
        if (!compressed) std::memcpy(fOutBuffer.data(), fInBuffer.data(), std::size_t(a));
        const std::uint32_t crc = BlockChecksum(fOutBuffer.data(), std::size_t(n));
        if (encrypted) {
            EnsureCryptKey();
            std::int32_t m = n;
            CryptBlock(fOutBuffer.data(), fOutBuffer.data(), m, n);
            n = m;
        }
        if (fStream->Position() - fArchiveStart + n + 8 > kFormatLimit) throw EArchiver(kTooLarge);
        if (CheckSegmentRoom(n + 8)) entry.SourceOffset = std::int32_t(p0);

        ByteWriter head;
        head.Int32(EncodeBlockLength(compressed, n));
        head.Int32(std::int32_t(crc));
        fStream->WriteBuffer(head.Bytes().data(), 8);
        fStream->WriteBuffer(fOutBuffer.data(), n);

        entry.PartRawSize += a;
        entry.PartStoredSize += n + 8;
        entry.StoredSize += n + 8;
        fHeader.SegmentTotals.RawSize += a;
        fHeader.SegmentTotals.StoredSize += n + 8;
        fBytesDone += a;
        done += a;
        ReportProgress();
    }
}

void TCustomArchiver::StoreFileData(TStream& source, TFileEntry& entry)
{
    if (entry.RawSize < 0 || fHeader.DataEnd + std::int64_t(FileEntrySize(entry)) + entry.RawSize > kFormatLimit)
        throw EArchiver(kTooLarge);
    fCurrentEntry = entry;
    fCurrentEntry.EntryFlags = efFile;
    fCurrentEntry.StoredSize = fCurrentEntry.PartRawSize = fCurrentEntry.PartStoredSize = 0;
    fStream->Seek(fArchiveStart + fHeader.DataEnd);
    WriteFileEntry(fCurrentEntry);  // provisional: the sizes follow the blocks
    WriteFileBlocks(source);
    fHeader.DataEnd = std::int32_t(fStream->Position() - fArchiveStart);
    fCurrentEntry.EntryFlags |= efLastPart;
    fStream->Seek(fArchiveStart + fCurrentEntry.EntryOffset);
    WriteFileEntry(fCurrentEntry);
    ++fFilesDone;
    ++fHeader.Totals.FileCount;
    ++fHeader.SegmentTotals.FileCount;
    fHeader.Totals.RawSize += fCurrentEntry.RawSize;
    fHeader.Totals.StoredSize += fCurrentEntry.StoredSize;
    fArchiveTotalStored += fCurrentEntry.StoredSize;
    WriteArchiveHeader();
    fChanged = true;
    AddToFileList(fCurrentEntry);
    entry = fCurrentEntry;
}

void TCustomArchiver::StoreEmptyFolderEntry(TFileEntry& entry)
{
    entry.EntryFlags = efEmptyFolder | efLastPart;
    entry.RawSize = entry.StoredSize = entry.PartRawSize = entry.PartStoredSize = 0;
    fStream->Seek(fArchiveStart + fHeader.DataEnd);
    WriteFileEntry(entry);
    fHeader.DataEnd = std::int32_t(fStream->Position() - fArchiveStart);
    ++fHeader.Totals.FileCount;
    ++fHeader.SegmentTotals.FileCount;
    WriteArchiveHeader();
}

}  // namespace tavro
