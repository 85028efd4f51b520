/*
 * Reads archives: it checks and decodes an entry's blocks, extracts entries into a folder, lists
 * them, and follows an archive across its segment files. ExtractAllFiles walks the entries, picks
 * and checks each target with ExtractTargetFolder and CheckExtractionTarget, and hands it to
 * ExtractOneFile, which applies the restore action, bounds the declared size and calls
 * ReadFileBlocks. Segment changes all go through SwitchToSegment, which matches the continuation
 * entry while blocks are read or skipped (the fState flags). On open, a solid container's inner
 * archive is unpacked into memory or a temporary file, and the object then works on it until
 * CloseSolidContainer brings back the outer name and options and deletes the temporary file.
 */
#include "storage/archive/CustomExtractor.h"

#include "storage/archive/ArchiverDialogs.h"
#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"
#include "storage/archive/BlockCodec.h"
#include "storage/archive/StreamPrimitives.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavro {
namespace {

// Placeholders: the archive's name, then the declared byte count that went over ExtractionLimit.
const char* const kTooLarge =
    "El archivo %s declara %s bytes de datos, más de los que puede contener una base de datos de trabajo: no se "
    "extrae.";
// Placeholders: the folder, the room needed, then the free bytes reported for it.
const char* const kNoRoom = "No hay espacio suficiente en %s: hacen falta %s bytes y quedan %s libres.";
// 2 << 30 is 2147483648 bytes, a ceiling on declared output whatever the archive's size.
constexpr std::int64_t kMostExtracted = std::int64_t(2) << 30;
// The declared output may be at most this many times the archive file's size: a 10 MB archive
// allows 640 MB.
constexpr std::int64_t kMostExpansion = 64;

// Used by CheckExtractionTarget for every refused name.
const char* const kNameOutsideFolder = "El nombre \"%s\" no es válido: quedaría fuera de la carpeta de extracción";

// The components of a stored name's folder part, split on both separators;
// empty and "." components fall away (a leading separator is dropped).
std::vector<std::string> FolderComponents(const std::string& folderPart)
{
    std::vector<std::string> parts;
    std::string part;
    // The appended '/' flushes the last component. "a/./b//c" gives {"a","b","c"} and "/x" gives
    // {"x"}; ".." is kept so that LeadsOutside can see it.
    for (char c : folderPart + '/') {
        if (!IsPathSeparator(c)) {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    return parts;
}

// A folder part that would lead outside the extraction folder: a drive, a
// network name, or a ".." component.
bool LeadsOutside(const std::string& name, const std::vector<std::string>& parts)
{
    // Two leading separators mark a network name.
    if (name.size() >= 2 && IsPathSeparator(name[0]) && IsPathSeparator(name[1])) return true;
    // A ':' in any component is taken as a drive.
    for (const std::string& p : parts)
        if (p == ".." || p.find(':') != std::string::npos) return true;
    return false;
}

// lstat does not follow the link; a path that does not exist gives false.
bool IsSymbolicLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Installs a TExtrMessages set as the message object.
TCustomExtractor::TCustomExtractor() { ReplaceMessages(std::make_unique<TExtrMessages>()); }

// The destructor closes the archive through CloseForDestruction.
TCustomExtractor::~TCustomExtractor() { CloseForDestruction(); }

// The base settings are copied first; the extract path and restore action go only to a target that
// is itself an extractor.
void TCustomExtractor::AssignTo(TArchiverRoot& to) const
{
    TArchiverRoot::AssignTo(to);
    if (auto* reader = dynamic_cast<TCustomExtractor*>(&to)) {
        reader->fExtractPath = fExtractPath;
        reader->fRestoreAction = fRestoreAction;
    }
}

// Without the event a block is taken as stored and copied. destSize is the capacity on entry, so a
// source longer than it fails.
bool TCustomExtractor::UncompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                                       std::int32_t srcSize)
{
    if (OnUncompressBlock) return OnUncompressBlock(*this, dest, destSize, src, srcSize);
    if (srcSize > destSize) return false;
    std::memmove(dest, src, std::size_t(srcSize));
    destSize = srcSize;
    return true;
}

// Without the event nothing happens: dest and destSize stay as they are. ReadFileBlocks decrypts
// in place, so the bytes are left as read and m stays n.
void TCustomExtractor::DecryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                                    std::int32_t srcSize)
{
    if (OnDecryptBlock) OnDecryptBlock(*this, dest, src, destSize, srcSize);
}

// DataEnd is relative to fArchiveStart, where the archive begins inside its file.
bool TCustomExtractor::AtArchiveEnd(const TStream& stream) const
{
    return stream.Position() >= fArchiveStart + fHeader.DataEnd;
}

// Damage is reported as a checksum failure.
void TCustomExtractor::RaiseDamaged() { RaiseBadCRC(); }

void TCustomExtractor::RaiseBadCRC() { throw EArchiverBadCRC(Messages().BadCRC); }

// Keeps the first used bytes. Example: capacity 64 KiB and size 70 KiB grow it to 128 KiB, so a
// group gains room in few steps.
void TCustomExtractor::GroupRoom(std::size_t used, std::size_t size)
{
    if (size <= fGroupCapacity) return;
    // Grown by doubling and never zeroed: every byte used is read in first.
    const std::size_t grown = std::max(size, 2 * fGroupCapacity);
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
    if (used > 0) std::memcpy(bigger.get(), fGroupBuffer.get(), used);
    fGroupBuffer = std::move(bigger);
    fGroupCapacity = grown;
}

// Each block is an 8-byte header (length field, CRC field) and its stored bytes. The entry's
// blocks are verified and written to dest in file order, part by part across segments, until the
// whole RawSize is accounted for.
void TCustomExtractor::ReadFileBlocks(TStream& dest)
{
    TFileEntry& entry = fCurrentEntry;
    // An empty file has no blocks, so nothing is read and no progress is reported.
    if (entry.RawSize == 0) return;
    // stReadingBlocks makes SwitchToSegment check the continuation entry on a segment change.
    StateGuard reading(*this, stReadingBlocks);
    EnsureWorkBuffers();
    const std::int64_t blockSize = fHeader.BlockSize;
    const std::int64_t capacity = WorkBufferSize();
    const bool singleSegment = Options().Has(oOpenSingleSegment);
    // Blocks of an unsegmented, unencrypted entry lie one after another: a
    // few are read together so that their checksums can be computed side by
    // side.  Everything is still checked and reported block by block, in order.
    const bool encrypted = entry.EntryFlags & efEncrypted;
    // Encrypted entries and entries that may cross segments are read one block at a time.
    const std::int64_t most = encrypted || (IsSegmented() && !singleSegment) ? 1 : kBlocksTogether;
    // SourceOffset is where this part's bytes belong in the file; filePos follows it as blocks are
    // written.
    dest.Seek(entry.SourceOffset);
    std::int64_t filePos = entry.SourceOffset;  // where the next block's bytes belong in the file

    // where is set when the block is read in place from a stream in memory; at is used only when
    // where is null.
    struct Block {
        bool compressed;
        std::int64_t n;                  // stored length
        std::int32_t m;                  // payload length after decryption
        std::uint32_t crc;
        const std::uint8_t* where;       // where a stream in memory holds it, else
        std::size_t at;                  // its place in the group's buffer
    };
    std::vector<Block> group;
    std::vector<const std::uint8_t*> data;
    std::vector<std::size_t> lengths;
    std::vector<std::uint32_t> sums;

    // One pass per segment part; the inner loop reads groups until PartStoredSize bytes of the
    // part are consumed.
    for (;;) {
        std::int64_t sum = 0;
        do {
            // entry refers to fCurrentEntry, which the switch replaces with the continuation, so
            // dest and filePos are moved to the new part's SourceOffset.
            if (FollowNextSegment()) {
                dest.Seek(entry.SourceOffset);
                filePos = entry.SourceOffset;
            }
            // A single segment opened alone may end before the entry does; reading stops there
            // without error.
            if (singleSegment && AtArchiveEnd(*fStream)) return;
            // Blocks beyond the file's size are damage, whatever their checksum.
            if (filePos >= entry.RawSize) RaiseBadCRC();

            // Gather: as many blocks as the file still needs, within limits;
            // the blocks of a long file in groups of equal size, so that no
            // group is left with few checksums side by side.
            const std::int64_t needed = (entry.RawSize - filePos + blockSize - 1) / blockSize;
            // Example: 9 blocks needed and most 4 give 3 groups of 3, not 4, 4 and 1.
            const std::int64_t groups = (needed + most - 1) / most;
            const std::size_t take = std::size_t((needed + groups - 1) / groups);
            group.clear();
            std::size_t used = 0;
            // groupSum starts with the bytes already used in this part, so the framing check
            // covers the whole part.
            std::int64_t groupSum = sum;
            do {
                // Kept so that a failed read of a later block can rewind to its header.
                const std::int64_t head = fStream->Position();
                Block block{};
                std::int32_t crcField = 0;
                try {
                    std::uint8_t bytes[8];
                    fStream->ReadBuffer(bytes, 8);
                    ByteReader fields(bytes, 8);
                    const std::int32_t lengthField = fields.Int32();
                    crcField = fields.Int32();
                    // DecodeBlockLength splits the length field into the compressed flag and the
                    // stored length n.
                    DecodeBlockLength(lengthField, block.compressed, block.n);
                    // Framing is checked before any buffer is touched.
                    if (block.n > capacity || groupSum + block.n + 8 > entry.PartStoredSize) RaiseBadCRC();
                    // Blocks in memory are read where they lie; an encrypted
                    // one is decrypted in a copy.
                    if (!encrypted) block.where = fStream->ReadInPlace(block.n);
                    if (!block.where) {
                        // Growth keeps the earlier blocks of this group, which lie at their at
                        // offsets.
                        GroupRoom(used, used + std::size_t(block.n));
                        fStream->ReadBuffer(fGroupBuffer.get() + used, block.n);
                    }
                } catch (const EAbort&) {
                    throw;
                } catch (...) {
                    // A later block's damage is met when its turn comes, after
                    // the blocks before it.
                    if (group.empty()) throw;
                    fStream->Seek(head);
                    break;
                }
                block.m = std::int32_t(block.n);
                if (encrypted) {
                    EnsureCryptKey();
                    // Decrypted in place in the group buffer; the payload may be shorter than the
                    // stored length, and m outside 0..n is damage.
                    DecryptBlock(fGroupBuffer.get() + used, fGroupBuffer.get() + used, block.m, std::int32_t(block.n));
                    if (block.m < 0 || block.m > block.n) RaiseBadCRC();
                }
                block.crc = std::uint32_t(crcField);
                if (!block.where) {
                    block.at = used;
                    used += std::size_t(block.n);
                }
                groupSum += block.n + 8;
                group.push_back(block);
            } while (group.size() < take && groupSum < entry.PartStoredSize && used < kGroupBytes &&
                     !(singleSegment && AtArchiveEnd(*fStream)));

            data.clear();
            lengths.clear();
            for (const Block& block : group) {
                data.push_back(block.where ? block.where : fGroupBuffer.get() + block.at);
                lengths.push_back(std::size_t(block.m));
            }
            sums.resize(group.size());
            // All checksums of the group are computed in one call; they are compared one by one
            // below.
            BlockChecksums(data.data(), lengths.data(), sums.data(), group.size());

            for (std::size_t k = 0; k < group.size(); ++k) {
                const Block& block = group[k];
                // The first block is checked against RawSize before gathering; later blocks of the
                // group are checked here.
                if (k > 0 && filePos >= entry.RawSize) RaiseBadCRC();
                if (sums[k] != block.crc) {
                    // On an encrypted entry a mismatch is reported as a wrong key, not as damage.
                    if (encrypted) throw EArchiverBadKey(Messages().BadKey);
                    RaiseBadCRC();
                }
                // Every block but the last holds exactly BlockSize bytes of the file.
                const std::int64_t expected = std::min<std::int64_t>(blockSize, entry.RawSize - filePos);
                std::int32_t produced = block.m;
                if (block.compressed) {
                    // A stream in memory takes the inflated bytes in place.
                    std::uint8_t* room = dest.WriteRoom(blockSize);
                    std::uint8_t* into = room ? room : fOutBuffer.data();
                    produced = std::int32_t(blockSize);
                    const bool inflated = UncompressBlock(into, produced, data[k], block.m) && produced >= 0 &&
                                          produced <= blockSize;
                    // Wrote is called before anything can throw, and a failed or wrong-sized
                    // inflate commits 0 bytes.
                    if (room) dest.Wrote(inflated && produced == expected ? produced : 0);
                    if (!inflated) throw EArchiverUncompress(Messages().CouldNotUncompressBlock);
                    if (produced != expected) RaiseBadCRC();
                    if (!room) dest.WriteBuffer(into, produced);
                } else {
                    if (produced != expected) RaiseBadCRC();
                    dest.WriteBuffer(data[k], produced);
                }
                filePos += produced;

                // Progress counts stored bytes plus the 8-byte header, the same measure as the
                // totals.
                fBytesDone += double(block.n + 8);
                sum += block.n + 8;
                ReportProgress();
            }
        } while (sum < entry.PartStoredSize);
        // Another pass happens only when this part is not the last; FollowNextSegment at the top
        // of it moves on.
        if ((entry.EntryFlags & efLastPart) || singleSegment) break;
    }
    // Across segments the written bytes must add up to RawSize exactly; a single segment may hold
    // only part of the file.
    if (!singleSegment && filePos != entry.RawSize) RaiseBadCRC();
}

}  // namespace tavro

namespace tavro {

// ---- operation frame and opening ----

void TCustomExtractor::BeginOperation()
{
    // Only the outermost operation forgets a yes-to-all answer, so nested operations keep it.
    if (fNesting == 0) fYesToAllOverwrite = false;
    TArchiverRoot::BeginOperation();
}

// A single segment opened alone carries no archive-wide totals, so none are used.
void TCustomExtractor::LoadTotals()
{
    if (Options().Has(oOpenSingleSegment)) {
        fArchiveTotalStored = 0;
        return;
    }
    // The last segment's header carries the whole archive's totals.
    if (fHeader.SegmentNo != 1 || fHeader.Totals.StoredSize <= fHeader.SegmentTotals.StoredSize) GoToLastSegment();
    fArchiveTotalStored = fHeader.Totals.StoredSize;
}

void TCustomExtractor::AfterOpen()
{
    // The comment shown is the outer archive's: the solid container is unpacked after it.
    if (OnShowComment && !fHeader.Comment.empty()) OnShowComment(*this, fHeader.Comment);
    OpenSolidContainer();
    TArchiverRoot::AfterOpen();
    // Either option lists the entries at once, under stListingAfterOpen.
    if (Options().Has(oEnumerateAfterOpen) || Options().Has(oMaintainFileDirectory)) {
        StateGuard listing(*this, stListingAfterOpen);
        DoEnumerateEntries();
    }
}

// The base close runs before the solid container is closed.
void TCustomExtractor::BeforeClose()
{
    TArchiverRoot::BeforeClose();
    CloseSolidContainer();
}

// The inner archive is handled without solid packing, compression, encryption, SFX code or a
// segment limit.
void TCustomExtractor::ClearPackingOptions()
{
    TOptions options = Options();
    options.Exclude(oCreateSolidArchives).Exclude(oCompress).Exclude(oCrypt).Exclude(oWriteSFXCode);
    SetOptions(options);
    fMaxSegmentSize = 0;
}

void TCustomExtractor::OpenSolidContainer()
{
    fSolidOpen = (fHeader.HeaderFlags & hfSolid) != 0;
    if (!fSolidOpen) return;
    // Stays 0 unless the inner archive is extracted to a file or created new below.
    fSolidMarker = 0;
    const std::string temp = MakeTempArchiveName();
    std::unique_ptr<TMemoryStream> image;
    try {
        StateGuard unpacking(*this, stUnpackingSolid);
        // With no entry there is no inner archive to extract, so no temporary file exists and a
        // new archive is created below.
        if (fHeader.SegmentTotals.FileCount > 0) {
            LoadArchiveHeader();
            TFileEntry inner;
            ReadFileEntry(inner);
            // A container opened only for reading keeps its inner archive in
            // memory when it fits: nothing is written and read back.
            if (fReadOnlyOpen && inner.RawSize <= kInnerInMemory) {
                // Only ExtractionLimit is checked here: an empty folder skips the disk check.
                CheckDeclaredSize(inner.RawSize, {});
                image = std::make_unique<TMemoryStream>();
                // Room for the last block's whole capacity too: the image is
                // never moved while it fills.
                image->Reserve(std::int64_t(inner.RawSize) + fHeader.BlockSize);
                ExtractEntryInto(inner.EntryOffset, *image, fArchiveTotalStored);
            } else {
                CheckDeclaredSize(inner.RawSize, RemoveTrailingBackslash(ExtractFilePath(temp)));
                // The inner archive is the first entry, read from segment 1.
                ExtractEntryAt(1, inner.EntryOffset, temp, fArchiveTotalStored);
                fSolidMarker = FileDateOf(temp);
            }
            // The inner archive's own work starts its progress from zero.
            fBytesDone = 0;
            fElapsedMs = 0;
        }
        // The outer archive's stream is closed before the object switches to the inner one.
        CloseArchiveStream();
    } catch (...) {
        // The container was not opened: the close that follows must not take
        // the archive file for the temporary one.
        fSolidOpen = false;
        ::unlink(temp.c_str());
        throw;
    }
    ClearPackingOptions();
    // From here FileName() is the temporary name; CloseSolidContainer tells by it whether the
    // switch happened.
    SetFileNameDirect(temp);
    SplitArchiveName(temp);
    fCurrentSegment = 1;
    // The memory image becomes the archive stream, starting at offset 0, and is marked read-only.
    if (image) {
        image->Seek(0);
        fStream = std::move(image);
        fArchiveStart = 0;
        fReadOnlyFile = true;
        LoadArchiveHeader();
        fFilesDone = 0;
        LoadTotals();
    } else if (PathExists(temp)) {
        OpenArchiveStream();
        LoadTotals();
    } else {
        CreateNewArchive();
        fArchiveTotalStored = 0;
        // Marks an inner archive that did not come from the container.
        fSolidMarker = kNewInnerArchive;
    }
}

// Like ExtractEntryAt, but into a stream and without restore action, size sums or target checks.
void TCustomExtractor::ExtractEntryInto(std::int32_t offset, TStream& out, double total)
{
    fOperation = TOperation::Extracting;
    OperationGuard op(*this);
    EnsureArchiveOpen();
    // A total already set by the caller is kept.
    if (fTotalBytes == 0) fTotalBytes = total;
    SwitchToSegment(1);
    fStream->Seek(fArchiveStart + offset);
    TFileEntry entry;
    ReadFileEntry(entry);
    fCurrentEntry = entry;
    DisplayNotice(Messages().UncompressingSolidArchive);
    AddToLog(Messages().UncompressingSolidArchive);
    ReadFileBlocks(out);
    ++fFilesDone;
    // Moves on when the stream stands at the end of this segment.
    FollowNextSegment();
}

void TCustomExtractor::CloseSolidContainer()
{
    if (!fSolidOpen) return;
    fSolidOpen = false;
    const std::string temp = FileName();
    // The names were never switched, so there is only the stream to close.
    if (temp == fSavedFileName) {  // the inner archive was never opened
        CloseArchiveStream();
        return;
    }
    // Runs whether the close succeeds or throws, so the outer name and options always return and
    // the temporary file is removed.
    const auto restore = [&] {
        SetFileNameDirect(fSavedFileName);
        SplitArchiveName(fSavedFileName);
        SetOptions(fSavedOptions);
        ::unlink(temp.c_str());
    };
    try {
        CloseArchiveStream();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- extraction ----

std::int64_t TCustomExtractor::ExtractionLimit() const
{
    // While a solid container is open, FileName() is the temporary file, so the outer archive's
    // size is used.
    const std::string& archive = fSolidOpen ? fSavedFileName : FileName();
    // A negative size counts as 0, which makes the limit 0.
    const std::int64_t size = std::max<std::int64_t>(FileSizeOf(archive), 0);
    return std::min(kMostExtracted, size * kMostExpansion);
}

void TCustomExtractor::CheckDeclaredSize(std::int64_t declared, const std::string& folder, std::int64_t room)
{
    const std::string archive = fSolidOpen ? fSavedFileName : FileName();
    if (declared > ExtractionLimit()) throw EArchiver(FormatText(kTooLarge, {archive, std::to_string(declared)}));
    // Without a folder only the limit is checked.
    if (folder.empty()) return;
    std::int64_t total = -1, free = -1;
    // free stays -1 unless DiskSpace sets it, and a negative free skips the room check.
    DiskSpace(folder, total, free);
    // Files take whole blocks: many small tables need far more room than
    // their bytes.
    if (room < 0) room = RoomTaken(declared, AllocationUnit(folder));
    if (free >= 0 && room > free)
        throw EArchiver(FormatText(kNoRoom, {folder, std::to_string(room), std::to_string(free)}));
}

// Returns the sum of the entries' RawSize; room receives their RoomTaken sum for the given unit.
std::int64_t TCustomExtractor::DeclaredEntriesSize(std::int64_t unit, std::int64_t& room)
{
    // Only a single-part archive is walked ahead: the walk may never ask for
    // another part.  Parts are bounded entry by entry as they are extracted.
    if (IsSegmented() && !Options().Has(oOpenSingleSegment)) return 0;
    GoToFirstSegment();
    LoadArchiveHeader();
    // SkipFileEntry advances the progress counters; they are restored after the walk.
    const double bytesDone = fBytesDone;
    const int filesDone = fFilesDone;
    std::int64_t total = 0;
    room = 0;
    while (!AtArchiveEnd(*fStream)) {
        TFileEntry entry;
        const std::int64_t position = fStream->Position();
        ReadFileEntry(entry);
        total += entry.RawSize;
        room += RoomTaken(entry.RawSize, unit);
        // SkipFileEntry takes the offset relative to fArchiveStart.
        SkipFileEntry(std::int32_t(position - fArchiveStart));
    }
    fBytesDone = bytesDone;
    fFilesDone = filesDone;
    GoToFirstSegment();
    LoadArchiveHeader();
    return total;
}

// False at once when busy; otherwise true unless some entry was skipped after a failure.
bool TCustomExtractor::ExtractAllFiles()
{
    if (IsBusy()) return false;
    if (fExtractPath.empty()) throw EArchiver(Messages().NeedExtractPath);
    fOperation = TOperation::Extracting;
    OperationGuard op(*this);
    EnsureArchiveOpen();
    // EnsureArchiveOpen may open the archive, and the listing AfterOpen can run resets fOperation,
    // so it is set again.
    fOperation = TOperation::Extracting;
    fTotalBytes = fArchiveTotalStored;
    // What the entries declare must fit, before anything is written.
    const std::string folder = RemoveTrailingBackslash(fExtractPath);
    std::int64_t room = 0;
    const std::int64_t declared = DeclaredEntriesSize(AllocationUnit(folder), room);
    CheckDeclaredSize(declared, folder, room);
    // Running sum that ExtractOneFile checks entry by entry.
    fDeclaredSoFar = 0;
    GoToFirstSegment();
    LoadArchiveHeader();
    fEntrySkipped = false;
    // index counts every entry, skipped ones included.
    for (int index = 0; !AtLastSegmentEnd(); ++index) {
        TFileEntry entry;
        ReadFileEntry(entry);
        fCurrentEntry = entry;
        const std::string planned = ExtractTargetFolder(entry);
        std::string folder = planned;
        bool accept = true;
        // Either event may change the folder or refuse the entry.
        if (OnExtractFile) OnExtractFile(*this, entry, folder, accept);
        if (OnExtractFileByIndex) OnExtractFileByIndex(*this, index, folder, accept);
        if (!accept) {
            SkipFileEntry(entry.EntryOffset);
            continue;
        }
        const std::string target = AddTrailingBackslash(folder) + ExtractFileName(entry.Name);
        // Only the planned folder is checked; a folder set by an event is used as given.
        if (folder == planned) {
            try {
                CheckExtractionTarget(entry, target);
            } catch (const EArchiver& e) {
                ExtractionFailed(e, fBytesDone);
                continue;
            }
        }
        ExtractOneFile(entry, target);
    }
    return !fEntrySkipped;
}

// Without oRestorePath every entry goes to the extraction folder itself. With it, the stored
// folder components are appended, each followed by '/', unless they lead outside.
std::string TCustomExtractor::ExtractTargetFolder(const TFileEntry& entry)
{
    const std::string base = AddTrailingBackslash(fExtractPath);
    if (!Options().Has(oRestorePath)) return base;
    const std::string folderPart = ExtractFilePath(entry.Name);
    const std::vector<std::string> parts = FolderComponents(folderPart);
    if (LeadsOutside(entry.Name, parts)) return base;
    std::string folder = base;
    for (const std::string& p : parts) folder += p + '/';
    return folder;
}

void TCustomExtractor::CheckExtractionTarget(const TFileEntry& entry, const std::string& target)
{
    const std::string name = ExtractFileName(entry.Name);
    // An empty-folder entry stores "." as its name and is allowed.
    const bool folderMarker = (entry.EntryFlags & efEmptyFolder) && name == ".";
    const std::string base = AddTrailingBackslash(fExtractPath);
    const auto refuse = [&] { throw EArchiver(FormatText(kNameOutsideFolder, {entry.Name})); };
    if (!folderMarker && (name.empty() || name == "." || name == "..")) refuse();
    // The target must begin with the extraction folder.
    if (target.compare(0, base.size(), base) != 0) refuse();
    // Nothing below the extraction folder may lead elsewhere through a link.
    const std::string rest = target.substr(base.size());
    std::string path = base;
    // Every component is checked for a link, the file name included, so an existing link at the
    // target is refused too.
    for (const std::string& p : FolderComponents(rest)) {
        if (p == "..") refuse();
        path += p;
        if (IsSymbolicLink(path)) refuse();
        path += '/';
    }
}

void TCustomExtractor::ExtractionFailed(const std::exception& e, double bytesBefore)
{
    // A handled error skips the entry, restores progress to its value before the entry, and
    // records the skip for ExtractAllFiles.
    if (HandleFileError(e)) {
        fEntrySkipped = true;
        fBytesDone = bytesBefore;
        SkipFileEntry(fCurrentEntry.EntryOffset);
        return;
    }
    // Otherwise an asking error mode or an OnError handler turns it into EAbort; else the caught
    // exception is rethrown, so this must run inside a catch block.
    if (ErrorAction() == eaAsk || OnError) throw EAbort();
    throw;
}

// Extracts the entry at offset in the given segment to target.
void TCustomExtractor::ExtractEntryAt(int segment, std::int32_t offset, const std::string& target, double total)
{
    fOperation = TOperation::Extracting;
    OperationGuard op(*this);
    EnsureArchiveOpen();
    if (fTotalBytes == 0) fTotalBytes = total;
    SwitchToSegment(segment);
    fStream->Seek(fArchiveStart + offset);
    TFileEntry entry;
    ReadFileEntry(entry);
    ExtractOneFile(entry, target);
}

void TCustomExtractor::ExtractOneFile(const TFileEntry& entry, const std::string& target)
{
    fCurrentEntry = entry;
    // The inner archive of a solid container is written to a fresh private
    // file whatever the restore action, and any failure makes the open fail.
    const bool solid = fState & stUnpackingSolid;
    if (!solid) {
        const bool exists = PathExists(target);
        bool extract = true;
        switch (fRestoreAction) {
        case raOverwrite: extract = true; break;
        case raSkip: extract = !exists; break;
        // raUpdate writes when the target is missing or older than the entry.
        case raUpdate: extract = !exists || FileDateOf(target) < entry.FileDate; break;
        case raAsk: extract = !exists || QueryOverwrite(entry, target); break;
        case raExistingOnly: extract = exists; break;
        case raUpdateExisting: extract = exists && FileDateOf(target) < entry.FileDate; break;
        }
        if (!extract) {
            // Skipping still moves the stream past the entry's data.
            SkipFileEntry(entry.EntryOffset);
            return;
        }
    }
    if (solid) {
        DisplayNotice(Messages().UncompressingSolidArchive);
        AddToLog(Messages().UncompressingSolidArchive);
    } else {
        const std::string size = std::to_string(entry.RawSize);
        DisplayNotice(FormatText(Messages().ExtractingFile, {ExtractFileName(target), size}));
        AddToLog(FormatText(Messages().ExtractingFile, {target, size}));
    }
    const double bytesBefore = fBytesDone;
    if (!solid) {
        // The whole archive was checked ahead where it could be; each entry
        // is checked again with those before it.
        fDeclaredSoFar += entry.RawSize;
        CheckDeclaredSize(fDeclaredSoFar, {});
    }
    try {
        const std::string folder = ExtractFilePath(target);
        // An empty-folder entry only needs its folder to exist after ForceFolder.
        ForceFolder(folder);
        if (entry.EntryFlags & efEmptyFolder) {
            if (!FolderExists(RemoveTrailingBackslash(folder))) throw EArchiver(TArchiverRoot::Messages().CannotCreateDir);
            return;
        }
        const bool exists = PathExists(target);
        if (exists) {
            const std::int32_t attributes = FileAttributesOf(target);
            // Protecting attributes are cleared so that the file can be opened for writing; a
            // negative value means unknown and is left.
            if (attributes >= 0) SetFileAttributesOf(target, attributes & ~(faReadOnly | faHidden | faSysFile | faArchive));
        }
        // Solid unpacking needs a new file. A continued part (SourceOffset not 0) or a single
        // segment writes into the existing file, so that its other bytes stay; otherwise the file
        // is created.
        TOpenMode mode = TOpenMode::Create;
        if (solid)
            mode = TOpenMode::CreateExclusive;
        else if (exists && (entry.SourceOffset != 0 || Options().Has(oOpenSingleSegment)))
            mode = TOpenMode::ReadWrite;
        auto out = OpenFileStream(target, mode);
        ReadFileBlocks(*out);
        ++fFilesDone;
        // An unknown date (0) leaves the file's own.
        if (entry.FileDate != 0) SetFileDate(out->Handle(), entry.FileDate);
        // Closed before the attributes are set, which may include read-only.
        out.reset();
        SetFileAttributesOf(target, entry.Attributes);
        if (OnFileExtracted) OnFileExtracted(*this, entry, folder);
        FollowNextSegment();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A solid unpacking failure propagates so that the open fails.
        if (solid) throw;
        ExtractionFailed(e, bytesBefore);
    }
}

bool TCustomExtractor::QueryOverwrite(const TFileEntry& entry, const std::string& target)
{
    // A yes-to-all lasts until the next outermost BeginOperation.
    if (fYesToAllOverwrite) return true;
    const DialogResult answer = UntimedDialog([&] {
        return ShowOverwriteDialog(ShortenPath(target, 50), ShortenPath(entry.Name, 50), FileSizeOf(target),
                                   entry.RawSize, FileDateOf(target), entry.FileDate);
    });
    switch (answer) {
    case DialogResult::YesToAll: fYesToAllOverwrite = true; return true;
    case DialogResult::Yes: return true;
    case DialogResult::No: return false;
    // Any other answer cancels the whole operation.
    default: throw EAbort();
    }
}

// Reads the entry at offset, then seeks past its stored bytes part by part across segments,
// counting them as progress.
void TCustomExtractor::SkipFileEntry(std::int32_t offset)
{
    {
        StateGuard skipping(*this, stSkippingEntry);
        fStream->Seek(fArchiveStart + offset);
        ReadFileEntry(fCurrentEntry);
        for (;;) {
            fStream->Seek(fStream->Position() + fCurrentEntry.PartStoredSize);
            fBytesDone += fCurrentEntry.PartStoredSize;
            ReportProgress();
            if ((fCurrentEntry.EntryFlags & efLastPart) || Options().Has(oOpenSingleSegment)) break;
            const std::uint16_t segment = fCurrentEntry.SegmentNo;
            const std::int32_t entryOffset = fCurrentEntry.EntryOffset;
            if (!FollowNextSegment()) break;  // damaged: no continuation follows
            // The continuation replaced fCurrentEntry; its first part's segment and offset are put
            // back.
            fCurrentEntry.SegmentNo = segment;
            fCurrentEntry.EntryOffset = entryOffset;
        }
        ++fFilesDone;
    }
    // Runs after the guard ends, so the switch does not look for a continuation entry.
    FollowNextSegment();
}

// ---- listing ----

void TCustomExtractor::EnumerateEntries()
{
    if (IsBusy()) return;
    DoEnumerateEntries();
}

void TCustomExtractor::DoEnumerateEntries()
{
    // The previous operation is restored only inside a nested operation.
    const TOperation previous = fOperation;
    fOperation = TOperation::Listing;
    {
        OperationGuard op(*this);
        EnsureArchiveOpen();
        fOperation = TOperation::Listing;
        fTotalBytes = fArchiveTotalStored;
        fBytesDone = 0;
        GoToFirstSegment();
        LoadArchiveHeader();
        ClearFileList();
        DisplayNotice(Messages().LoadingArchiveContnent);
        AddToLog(Messages().LoadingArchiveContnent);
        while (!AtLastSegmentEnd()) {
            TFileEntry entry;
            const std::int64_t position = fStream->Position();
            ReadFileEntry(entry);
            // Every entry enters the file list, but empty folders reach OnEnumeration only under
            // oShowEmptyFolders.
            AddToFileList(entry);
            SkipFileEntry(std::int32_t(position - fArchiveStart));
            if (OnEnumeration && (!(entry.EntryFlags & efEmptyFolder) || Options().Has(oShowEmptyFolders)))
                OnEnumeration(*this, entry);
        }
    }
    fOperation = fNesting > 0 ? previous : TOperation::None;
}

// ---- segments ----

bool TCustomExtractor::AtLastSegmentEnd()
{
    // Empty segments are passed over; true only at the end of the last segment, or of a single one
    // opened alone.
    while (AtArchiveEnd(*fStream)) {
        if ((fHeader.HeaderFlags & hfLastSegment) || Options().Has(oOpenSingleSegment)) return true;
        SwitchToSegment(fCurrentSegment + 1);
    }
    return false;
}

bool TCustomExtractor::FollowNextSegment()
{
    // Only at the end of a segment that is not the last, with a stream open and without
    // oOpenSingleSegment.
    if (!fStream || !AtArchiveEnd(*fStream) || (fHeader.HeaderFlags & hfLastSegment) ||
        Options().Has(oOpenSingleSegment))
        return false;
    StateGuard switching(*this, stSwitchingSegment);
    SwitchToSegment(fCurrentSegment + 1);
    return true;
}

bool TCustomExtractor::IsSegmentOf(const std::string& fileName, TArchiveHeader& header)
{
    // A file belongs to this archive when its header has the same ArchiveId.
    return ReadFileHeader(fileName, header) && header.ArchiveId == fHeader.ArchiveId;
}

void TCustomExtractor::CheckContinuedEntry(const TFileEntry& previous, const TFileEntry& continuation)
{
    // A continuation must carry the same name, raw size and date as the entry it continues.
    if (continuation.Name != previous.Name || continuation.RawSize != previous.RawSize ||
        continuation.FileDate != previous.FileDate)
        throw EArchiver(Messages().WrongNextSegment);
}

void TCustomExtractor::SwitchToSegment(int n)
{
    // Already on that segment with a stream open: nothing to do.
    if (n == fCurrentSegment && fStream) return;
    // Saved before the close, for the continuation check below.
    const TFileEntry previous = fCurrentEntry;
    CloseArchiveStream();
    std::string name = SegmentFileName(n);
    TArchiveHeader header;
    // This platform has no removable drives: a missing segment is asked for as a file.
    while (!(IsSegmentOf(name, header) && header.SegmentNo == n)) {
        std::string chosen = name;
        bool ok;
        if (OnLocateSegment) {
            OnLocateSegment(*this, n, chosen);
            // The event must give a non-empty name that differs from the one tried; otherwise the
            // operation is cancelled.
            ok = !chosen.empty() && chosen != name;
        } else {
            ok = SelectFile(FormatText(Messages().LocateSegment, {std::to_string(n), ArchiveBaseName()}), chosen);
        }
        if (!ok) throw EAbort();
        name = chosen;
        if (!(IsSegmentOf(name, header) && header.SegmentNo == n))
            DisplayMessage(FormatText(Messages().WrongSegment, {std::to_string(n), ArchiveBaseName()}), 0, mbOK);
    }
    fCurrentSegment = std::uint16_t(n);
    SetFileNameDirect(name);
    OpenArchiveStream();
    UpdateProgressTotal();
    if (OnSegmentChanged) OnSegmentChanged(*this);
    // While blocks are read or skipped, the new segment's continuation entry must match and
    // becomes the current entry.
    if (fState & (stReadingBlocks | stSkippingEntry)) {
        TFileEntry continuation = ReadFileEntryFrom(*fStream, fArchiveStart + fHeader.DataEnd);
        CheckContinuedEntry(previous, continuation);
        fCurrentEntry = continuation;
    }
}

void TCustomExtractor::GoToFirstSegment()
{
    if (!Options().Has(oOpenSingleSegment)) SwitchToSegment(1);
}

// Scans the following segment names up to 65535, stopping at the first file that is not a segment
// of this archive; if no last segment is found the user is asked.
void TCustomExtractor::GoToLastSegment()
{
    if ((fHeader.HeaderFlags & hfLastSegment) || Options().Has(oOpenSingleSegment)) return;
    CloseArchiveStream();
    const int start = fCurrentSegment;
    std::string found;
    TArchiveHeader header;
    for (int n = start + 1; n <= 0xFFFF; ++n) {
        const std::string name = SegmentFileName(n);
        if (!IsSegmentOf(name, header)) break;
        if (header.HeaderFlags & hfLastSegment) {
            found = name;
            break;
        }
    }
    while (found.empty()) {
        std::string chosen = ArchiveFolder();
        bool ok;
        if (OnLocateLastSegment) {
            OnLocateLastSegment(*this, chosen);
            // The event must change the folder it was given; otherwise the operation is cancelled.
            ok = !chosen.empty() && chosen != ArchiveFolder();
        } else {
            ok = SelectFile(FormatText(Messages().LocateLastSegment, {ArchiveBaseName()}), chosen);
        }
        if (!ok) throw EAbort();
        if (IsSegmentOf(chosen, header) && (header.HeaderFlags & hfLastSegment))
            found = chosen;
        else
            DisplayMessage(Messages().WrongLastSegment, 0, mbOK);
    }
    // header holds the last segment's header, from the scan or from the accepted choice.
    fCurrentSegment = header.SegmentNo;
    SetFileNameDirect(found);
    OpenArchiveStream();
}

}  // namespace tavro
