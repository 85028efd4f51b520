#include "storage/archive/CustomExtractor.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/BlockCodec.h"
#include "storage/archive/StreamPrimitives.h"

#include <algorithm>
#include <cstring>

namespace tavro {

TCustomExtractor::TCustomExtractor() { ReplaceMessages(std::make_unique<TExtrMessages>()); }

TCustomExtractor::~TCustomExtractor() { CloseForDestruction(); }

void TCustomExtractor::AssignTo(TArchiverRoot& to) const
{
    TArchiverRoot::AssignTo(to);
    if (auto* reader = dynamic_cast<TCustomExtractor*>(&to)) {
        reader->fExtractPath = fExtractPath;
        reader->fRestoreAction = fRestoreAction;
    }
}

bool TCustomExtractor::UncompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                                       std::int32_t srcSize)
{
    if (OnUncompressBlock) return OnUncompressBlock(*this, dest, destSize, src, srcSize);
    if (srcSize > destSize) return false;
    std::memmove(dest, src, std::size_t(srcSize));
    destSize = srcSize;
    return true;
}

void TCustomExtractor::DecryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                                    std::int32_t srcSize)
{
    if (OnDecryptBlock) OnDecryptBlock(*this, dest, src, destSize, srcSize);
}

bool TCustomExtractor::AtArchiveEnd(const TStream& stream) const
{
    return stream.Position() >= fArchiveStart + fHeader.DataEnd;
}

void TCustomExtractor::RaiseDamaged() { RaiseBadCRC(); }

void TCustomExtractor::RaiseBadCRC() { throw EArchiverBadCRC(Messages().BadCRC); }

void TCustomExtractor::ReadFileBlocks(TStream& dest)
{
    TFileEntry& entry = fCurrentEntry;
    if (entry.RawSize == 0) return;
    StateGuard reading(*this, stReadingBlocks);
    EnsureWorkBuffers();
    const std::int64_t blockSize = fHeader.BlockSize;
    const std::int64_t capacity = WorkBufferSize();
    const bool singleSegment = Options().Has(oOpenSingleSegment);
    dest.Seek(entry.SourceOffset);
    std::int64_t filePos = entry.SourceOffset;  // where the next block's bytes belong in the file

    for (;;) {
        std::int64_t sum = 0;
        do {
            if (FollowNextSegment()) {
                dest.Seek(entry.SourceOffset);
                filePos = entry.SourceOffset;
            }
            if (singleSegment && AtArchiveEnd(*fStream)) return;
            // Blocks beyond the file's size are damage, whatever their checksum.
            if (filePos >= entry.RawSize) RaiseBadCRC();

            std::uint8_t head[8];
            fStream->ReadBuffer(head, 8);
            ByteReader fields(head, 8);
            const std::int32_t lengthField = fields.Int32();
            const std::int32_t crcField = fields.Int32();
            bool compressed;
            std::int64_t n;
            DecodeBlockLength(lengthField, compressed, n);
            // Framing is checked before any buffer is touched.
            if (n > capacity || sum + n + 8 > entry.PartStoredSize) RaiseBadCRC();
            fStream->ReadBuffer(fInBuffer.data(), n);

            std::int32_t m = std::int32_t(n);
            if (entry.EntryFlags & efEncrypted) {
                EnsureCryptKey();
                DecryptBlock(fInBuffer.data(), fInBuffer.data(), m, std::int32_t(n));
                if (m < 0 || m > n) RaiseBadCRC();
            }
            if (BlockChecksum(fInBuffer.data(), std::size_t(m)) != std::uint32_t(crcField)) {
                if (entry.EntryFlags & efEncrypted) throw EArchiverBadKey(Messages().BadKey);
                RaiseBadCRC();
            }

            const std::uint8_t* bytes = fInBuffer.data();
            std::int32_t produced = m;
            if (compressed) {
                produced = std::int32_t(blockSize);
                if (!UncompressBlock(fOutBuffer.data(), produced, fInBuffer.data(), m) || produced < 0 ||
                    produced > blockSize)
                    throw EArchiverUncompress(Messages().CouldNotUncompressBlock);
                bytes = fOutBuffer.data();
            }
            // Every block but the last holds exactly BlockSize bytes of the file.
            if (produced != std::min<std::int64_t>(blockSize, entry.RawSize - filePos)) RaiseBadCRC();
            dest.WriteBuffer(bytes, produced);
            filePos += produced;

            fBytesDone += double(n + 8);
            sum += n + 8;
            ReportProgress();
        } while (sum < entry.PartStoredSize);
        if ((entry.EntryFlags & efLastPart) || singleSegment) break;
    }
    if (!singleSegment && filePos != entry.RawSize) RaiseBadCRC();
}

}  // namespace tavro
