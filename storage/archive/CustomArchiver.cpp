/*
 * Writes archives. Each added file goes to the data end of the last segment as a provisional
 * entry. Then come blocks of an 8-byte head (signed length, checksum) and a payload that may be
 * compressed and encrypted, then the entry again with its final sizes and the header with new
 * totals. A failure rolls the open segment back to its earlier data end. When free space or the
 * segment size runs out, the segment is closed and the file goes on in a new one. A solid
 * container is packed at close into a work file that replaces the archive by rename.
 */
#include "storage/archive/CustomArchiver.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"
#include "storage/archive/BlockCodec.h"
#include "storage/archive/StreamPrimitives.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

// Sizes and offsets of the format are 32-bit: an archive stays below 2^31 bytes.
constexpr std::int64_t kFormatLimit = std::numeric_limits<std::int32_t>::max();
const char* const kTooLarge = "El archivo supera el tamaño máximo de un archivo comprimido (2 GB)";

// Compares the prefix byte by byte without regard to case; any two characters IsPathSeparator
// accepts match each other, so a '/' in the name matches a '\\' in the prefix.
bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = s[i], b = prefix[i];
        if (IsPathSeparator(a) && IsPathSeparator(b)) continue;
        if (std::tolower(std::uint8_t(a)) != std::tolower(std::uint8_t(b))) return false;
    }
    return true;
}

// A folder's names in the order the file system gives them.
bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    // Returns false only when the folder cannot be opened. Names are appended to whatever the
    // vector holds, and '.' and '..' are left out.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Makes a rename durable: the folder's entry reaches the disk.
void SyncFolder(const std::string& folder)
{
    // An empty folder name stands for the current directory; a failure to open or sync is not
    // reported.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

TCustomArchiver::TCustomArchiver() { ReplaceMessages(std::make_unique<TArchMessages>()); }

TCustomArchiver::~TCustomArchiver() { CloseForDestruction(); }

void TCustomArchiver::SetMaxSegmentSize(std::int32_t value)
{
    // Zero or less turns the segment limit off, since FreeSpaceFor and HasRoom use it only when
    // positive. A positive value must cover three blocks, so with 65536-byte blocks anything below
    // 196608 throws.
    if (value > 0 && std::int64_t(value) < 3 * std::int64_t(BlockSize()))
        throw EArchiver(Messages().MaxSegmentSizeTooSmall);
    fMaxSegmentSize = value;
}

void TCustomArchiver::AssignTo(TArchiverRoot& to) const
{
    TCustomExtractor::AssignTo(to);
    // Writer settings are copied only when the target is itself an archiver. The segment size goes
    // through the setter, so it is checked against the target's block size.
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
    // With no handler the block is copied unchanged and destSize becomes srcSize, which
    // WriteFileBlocks then stores uncompressed because it saves nothing. memmove allows dest and
    // src to overlap.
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
    // The options are read before oOpenSingleSegment is dropped, so the flags below follow what
    // the caller set.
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
    // Marks a file made by an ordinary open, so closing a solid container packs it even if nothing
    // was added. The inner temporary archive and the packing work file are not marked.
    if (!fSolidOpen && !fExclusiveCreate) fCreatedByOpen = true;
    // The inner archive of a solid container lives in the user's temporary
    // folder, the packed container beside the archive file until it replaces
    // it: both are created exclusively, never over a file that is there.
    CreateArchiveStream(fSolidOpen || fExclusiveCreate);
}

void TCustomArchiver::WriteFileBlocks(TStream& source)
{
    TFileEntry& entry = fCurrentEntry;
    StateGuard writing(*this, stWritingBlocks);
    EnsureWorkBuffers();
    // A file is encrypted when the archive is, or when oEncryptFiles asks for it per file.
    if ((fHeader.HeaderFlags & hfEncrypted) || Options().Has(oEncryptFiles)) entry.EntryFlags |= efEncrypted;
    const bool encrypted = entry.EntryFlags & efEncrypted;
    const std::int32_t blockSize = fHeader.BlockSize;
    std::int64_t done = 0;
    entry.StoredSize = 0;

    while (done < entry.RawSize) {
        // Reads full blocks and then the rest: RawSize 150000 with 65536-byte blocks reads 65536,
        // 65536 and 18928.
        const auto a = std::int32_t(std::min<std::int64_t>(blockSize, entry.RawSize - done));
        const std::int64_t p0 = source.Position();
        source.ReadBuffer(fInBuffer.data(), a);

        std::int32_t n = a;
        bool compressed = false;
        if (fHeader.HeaderFlags & hfCompressed) {
            // produced enters as the capacity of the output buffer and leaves as the compressed
            // size.
            std::int32_t produced = WorkBufferSize();
            if (!CompressBlock(fOutBuffer.data(), produced, fInBuffer.data(), a))
                throw EArchiverCompress(Messages().CouldNotCompressBlock);
            // Kept only when it saves at least one byte.
            if (produced >= 0 && produced < a) {
                compressed = true;
                n = produced;
            }
        }
        // A stored block is copied into the output buffer too, so the checksum and the cipher
        // always read one buffer. The checksum covers the payload before encryption.
        if (!compressed) std::memcpy(fOutBuffer.data(), fInBuffer.data(), std::size_t(a));
        const std::uint32_t crc = BlockChecksum(fOutBuffer.data(), std::size_t(n));
        if (encrypted) {
            EnsureCryptKey();
            std::int32_t m = n;
            CryptBlock(fOutBuffer.data(), fOutBuffer.data(), m, n);
            n = m;
        }
        // The check counts the 8-byte head and measures from the archive start.
        if (fStream->Position() - fArchiveStart + n + 8 > kFormatLimit) throw EArchiver(kTooLarge);
        // A segment switch happens before the head is written, so no block is split across
        // segments. SourceOffset then takes the source position read before this block.
        if (CheckSegmentRoom(n + 8)) entry.SourceOffset = std::int32_t(p0);

        ByteWriter head;
        // The head holds the signed length (negative for a stored block) and the checksum, each a
        // 32-bit value.
        head.Int32(EncodeBlockLength(compressed, n));
        head.Int32(std::int32_t(crc));
        fStream->WriteBuffer(head.Bytes().data(), 8);
        fStream->WriteBuffer(fOutBuffer.data(), n);

        // Part sizes count this segment only; StoredSize counts the whole entry, heads included.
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
    // Rejects a negative size, and any file whose header, entry and raw data alone would pass the
    // format limit.
    if (entry.RawSize < 0 || fHeader.DataEnd + std::int64_t(FileEntrySize(entry)) + entry.RawSize > kFormatLimit)
        throw EArchiver(kTooLarge);
    fCurrentEntry = entry;
    fCurrentEntry.EntryFlags = efFile;
    fCurrentEntry.StoredSize = fCurrentEntry.PartRawSize = fCurrentEntry.PartStoredSize = 0;
    // A failed file leaves nothing: the totals go back to what they were and
    // the file ends at the data end again.
    const TArchiveTotals totals = fHeader.Totals, segmentTotals = fHeader.SegmentTotals;
    const std::int32_t dataEnd = fHeader.DataEnd;
    const double totalStored = fArchiveTotalStored;
    const int filesDone = fFilesDone;
    const std::uint16_t segment = fCurrentSegment;
    try {
        fStream->Seek(fArchiveStart + fHeader.DataEnd);
        WriteFileEntry(fCurrentEntry);  // provisional: the sizes follow the blocks
        WriteFileBlocks(source);
        // This is read after the blocks, so it is the data end of whichever segment the last block
        // went to.
        fHeader.DataEnd = std::int32_t(fStream->Position() - fArchiveStart);
        // Only the final rewrite carries efLastPart; parts closed by StartNextSegment are written
        // without it.
        fCurrentEntry.EntryFlags |= efLastPart;
        // The entry is rewritten in place with its final sizes. Only after that are the totals and
        // the header updated, so a failure before this point leaves the file uncounted.
        fStream->Seek(fArchiveStart + fCurrentEntry.EntryOffset);
        WriteFileEntry(fCurrentEntry);
        ++fFilesDone;
        ++fHeader.Totals.FileCount;
        ++fHeader.SegmentTotals.FileCount;
        fHeader.Totals.RawSize += fCurrentEntry.RawSize;
        fHeader.Totals.StoredSize += fCurrentEntry.StoredSize;
        fArchiveTotalStored += fCurrentEntry.StoredSize;
        WriteArchiveHeader();
    } catch (...) {
        // Segments already closed keep their part; the open one is rolled back.
        if (fStream && fCurrentSegment == segment) {
            fHeader.Totals = totals;
            fHeader.SegmentTotals = segmentTotals;
            fHeader.DataEnd = dataEnd;
            fArchiveTotalStored = totalStored;
            fFilesDone = filesDone;
            try {
                // Cutting at the old data end removes the provisional entry and every block of
                // this file from the open segment.
                fStream->Truncate(fArchiveStart + dataEnd);
                WriteArchiveHeader();
            } catch (...) {
                // The earlier header is still on disk; the first failure is the one to report.
            }
        }
        throw;
    }
    fChanged = true;
    AddToFileList(fCurrentEntry);
    entry = fCurrentEntry;
    if (OnFileAdded) OnFileAdded(*this, entry);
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
    fChanged = true;
}


// ---- opening and closing ----

void TCustomArchiver::BeforeOpen()
{
    fChanged = false;
    fCreatedByOpen = false;
    TCustomExtractor::BeforeOpen();
}

void TCustomArchiver::BeforeClose()
{
    UpdateFirstSegmentHeader();
    TCustomExtractor::BeforeClose();
}

void TCustomArchiver::UpdateFirstSegmentHeader()
{
    if (!fStream || !IsSegmented() || !fChanged || Options().Has(oDoNotUpdateFirstSegment)) return;
    try {
        // The totals gathered while writing are kept across the move to the first segment and
        // written into its header.
        const TArchiveTotals totals = fHeader.Totals;
        GoToFirstSegment();
        fHeader.Totals = totals;
        WriteArchiveHeader();
    } catch (...) {
        // The first segment's totals are a convenience; the last segment has them.
    }
}

void TCustomArchiver::CloseSolidContainer()
{
    // RepackSolidContainer names the inner temporary archive in temp; that file is deleted whether
    // packing succeeds or throws.
    std::string temp;
    try {
        RepackSolidContainer(temp);
    } catch (...) {
        if (!temp.empty()) ::unlink(temp.c_str());
        throw;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
}

void TCustomArchiver::RepackSolidContainer(std::string& temp)
{
    temp.clear();
    fPackedFile = {};
    if (!fSolidOpen) return;
    fSolidOpen = false;
    const std::string inner = FileName();
    // An inner name equal to the saved archive name means no inner archive was made, so there is
    // nothing to delete or pack.
    if (inner != fSavedFileName) temp = inner;
    const std::string comment = fHeader.Comment;
    CloseArchiveStream();
    fMaxSegmentSize = fSavedMaxSegmentSize;
    SetOptions(fSavedOptions);
    if (temp.empty()) return;  // the inner archive was never opened
    SetFileNameDirect(fSavedFileName);
    SplitArchiveName(fSavedFileName);
    fCurrentSegment = 1;
    // Only a change (or a file this open created) is packed: an open and a
    // close leave the archive file's bytes and date as they were.
    if (!fChanged && !fCreatedByOpen) return;
    // In this state AddOneFile calls no add handler, shows no notice and rethrows every error.
    StateGuard packing(*this, stPackingSolid);
    PackSolidContainer(inner, comment);
}

void TCustomArchiver::PackSolidContainer(const std::string& inner, const std::string& comment)
{
    const std::string target = FileName();
    const std::string folder = ExtractFilePath(target);
    std::string work;
    // Tries work names from the tick count upward until one is free. Target /d/a.arc with count
    // 0x1F gives /d/~a.arc.1F.tmp. After 1001 names that all exist, it gives up.
    for (std::uint32_t i = 0, t = TickCount(); work.empty() || PathExists(work); ++i) {
        if (i > 1000) throw EArchiver(TArchiverRoot::Messages().CanNotBuildTempFileName);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%X.tmp", t + i);
        work = folder + "~" + ExtractFileName(target) + suffix;
    }
    fPackedFile = {};
    struct stat old;
    // The old file's permissions are read only when no mode was asked for.
    const bool replacing = fPackedFileMode < 0 && ::stat(target.c_str(), &old) == 0;
    try {
        SetFileNameDirect(work);
        // Exclusive creation also keeps CreateNewArchive from marking the work file as created by
        // an open.
        fExclusiveCreate = true;
        CreateNewArchive();
        fExclusiveCreate = false;
        // The new file takes the mode asked for, else the old one's
        // permissions, else the usual ones.
        mode_t mode;
        if (fPackedFileMode >= 0) {
            mode = mode_t(fPackedFileMode) & 07777;
        } else if (replacing) {
            mode = old.st_mode & 07777;
        } else {
            // The umask can only be read by setting it, so it is put back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fStream->Handle(), mode);
        fHeader.HeaderFlags |= hfSolid;
        // The comment goes in while the archive is still empty, the only time it can be set.
        SetArchiveCommentCore(comment);
        {
            OperationGuard op(*this);
            DisplayNotice(Messages().CompressingSolidArchive);
            AddToLog(Messages().CompressingSolidArchive);
            if (!AddOneFile(inner))
                throw EArchiver(FormatText(TArchiverRoot::Messages().CannotOpenFile, {inner}));
            UpdateFirstSegmentHeader();
        }
        if (Options().Has(oCreateReadOnly) && !(fHeader.HeaderFlags & hfReadOnly)) {
            fHeader.HeaderFlags |= hfReadOnly;
            WriteArchiveHeader();
        }
        // The data reaches the disk before the rename points the target name at it, and fstat
        // records the identity of the file as written.
        fStream->Sync();
        struct stat written;
        const bool known = ::fstat(fStream->Handle(), &written) == 0;
        CloseArchiveStream();
        // The rename replaces the target in one step, so a failure before it leaves the old
        // archive as it was.
        if (::rename(work.c_str(), target.c_str()) != 0)
            throw EArchiver(FormatText(Messages().CouldNotRenameArchive, {work, target}));
        SyncFolder(folder);
        // fPackedFile records the device, inode, size and owner of the packed file, and only when
        // fstat succeeded.
        if (known)
            fPackedFile = {true, std::uint64_t(written.st_dev), std::uint64_t(written.st_ino),
                           std::int64_t(written.st_size), std::uint32_t(written.st_uid)};
    } catch (...) {
        fExclusiveCreate = false;
        // The stream is dropped without a normal close, the work file is removed, and the archive
        // name is restored.
        fStream.reset();
        ::unlink(work.c_str());
        SetFileNameDirect(target);
        throw;
    }
    SetFileNameDirect(target);
}

// ---- adding ----

void TCustomArchiver::SetArchiveComment(const std::string& text)
{
    if (IsBusy()) return;
    EnsureArchiveOpen();
    SetArchiveCommentCore(text);
}

void TCustomArchiver::SetArchiveCommentCore(const std::string& text)
{
    // A comment is set only on an empty archive. The header's size depends on the comment, so the
    // data end moves and the file is cut to the new header.
    if (!ArchiveIsEmpty()) return;
    CheckWritable();
    fHeader.Comment = text;
    fHeader.DataEnd = ArchiveHeaderSize();
    WriteArchiveHeader();
    fStream->Truncate(fArchiveStart + fHeader.DataEnd);
    fChanged = true;
}

std::string TCustomArchiver::StoredFileName(const std::string& fileName) const
{
    // An empty-folder marker keeps its folder's name where a file keeps its own.
    const auto namePart = [](const std::string& name) {
        const std::string part = ExtractFileName(name);
        if (part != ".") return part;
        return ExtractFileName(RemoveTrailingBackslash(ExtractFilePath(name))) + "\\.";
    };
    std::string stored;
    switch (fPathStorage) {
    case psNone: stored = namePart(fileName); break;
    case psWhole: stored = fileName; break;
    case psRelative: {
        if (fBaseFolder.empty()) {
            stored = namePart(fileName);
            break;
        }
        // With base folder /h/u/, the file /h/u/docs/a.txt is stored as docs\\a.txt. With
        // oIncludeStartingDirectory the prefix is /h/ and the file becomes u\\docs\\a.txt. A name
        // outside the prefix is stored whole.
        std::string prefix = fBaseFolder;
        if (Options().Has(oIncludeStartingDirectory)) {
            const std::string base = RemoveTrailingBackslash(fBaseFolder);
            prefix = ExtractFilePath(base);
            // A base with no parent keeps only the base name and the file's own name.
            if (prefix.empty()) {
                stored = ExtractFileName(base) + '\\' + ExtractFileName(fileName);
                break;
            }
        }
        stored = StartsWithNoCase(fileName, prefix) ? fileName.substr(prefix.size()) : fileName;
        break;
    }
    }
    // The archive's own separator, whatever the platform's.
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return stored;
}

bool TCustomArchiver::IsArchiveFile(const std::string& path) const
{
    // Name equality is checked first. Otherwise the path counts as the archive when it is the same
    // file (device and inode) as the open stream or the saved archive name, so a scan never adds
    // the archive under another path.
    if (path == FileName() || path == fSavedFileName) return true;
    struct stat candidate, own;
    if (::stat(path.c_str(), &candidate) != 0) return false;
    const auto same = [&](const struct stat& st) {
        return st.st_dev == candidate.st_dev && st.st_ino == candidate.st_ino;
    };
    if (fStream && ::fstat(fStream->Handle(), &own) == 0 && same(own)) return true;
    return ::stat(fSavedFileName.c_str(), &own) == 0 && same(own);
}

bool TCustomArchiver::AddFolderFiles(const std::string& folder) { return AddFolderFilesCore(folder); }

bool TCustomArchiver::AddFolderFilesCore(const std::string& folder)
{
    // Set both before and after the guard and EnsureArchiveOpen, so the operation is Adding
    // whatever those two do with it.
    fOperation = TOperation::Adding;
    OperationGuard op(*this);
    EnsureArchiveOpen();
    fOperation = TOperation::Adding;
    fBaseFolder = AddTrailingBackslash(folder);
    bool result = false;
    try {
        if (FolderExists(RemoveTrailingBackslash(folder))) {
            // A total the caller set beforehand is kept; otherwise the folder's data size sets it
            // for progress. A missing folder gives false without an error.
            if (fTotalBytes == 0) fTotalBytes = FolderDataSize(folder, Filter());
            result = ScanFolder("");
        }
    } catch (...) {
        fBaseFolder.clear();
        throw;
    }
    fBaseFolder.clear();
    return result;
}

bool TCustomArchiver::ScanFolder(const std::string& sub)
{
    const std::string folder = fBaseFolder + sub;
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) return false;
    bool result = true;
    bool empty = true;
    std::vector<std::string> folders;
    // A file that fails or vanishes is a failure of the whole add, but the
    // others are still added.
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder, but lstat keeps such
        // folders out of the recursion. Either way it is never added as a file.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            struct stat link;
            if (::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) folders.push_back(name);
            continue;
        }
        // Files outside the mask, and the archive itself, are skipped without making the folder
        // count as non-empty.
        if (!MatchesMask(name, Filter()) || IsArchiveFile(path)) continue;
        empty = false;
        if (!AddOneFile(path)) result = false;
    }
    // Subfolders come after all files of this folder, and they make it non-empty only when
    // recursing.
    if (Options().Has(oRecurseFolders)) {
        for (const std::string& name : folders) {
            empty = false;
            if (!ScanFolder(sub + name + '/')) result = false;
        }
    }
    // The marker path is the folder followed by '.'. AddOneFile is called before result is read,
    // so the marker is tried even after a failure.
    if (empty && Options().Has(oStoreEmptyFolders)) result = AddOneFile(folder + ".") && result;
    return result;
}

bool TCustomArchiver::AddOneFile(const std::string& fileName)
{
    fOperation = TOperation::Adding;
    OperationGuard op(*this);
    EnsureArchiveOpen();
    fOperation = TOperation::Adding;
    CheckWritable();
    // A name part of '.' marks an empty-folder entry for the folder it ends.
    const bool folderMarker = ExtractFileName(fileName) == ".";
    const bool result = folderMarker ? FolderExists(ExtractFilePath(fileName)) : FileExists(fileName);
    if (!result && !folderMarker) return false;
    GoToLastSegment();

    TFileEntry entry;
    entry.Name = StoredFileName(fileName);
    const std::int64_t size = folderMarker ? 0 : FileSizeOf(fileName);
    // RawSize is capped at the format limit. A larger file throws inside the try below, so it goes
    // through the error handling.
    entry.RawSize = std::int32_t(std::min<std::int64_t>(size, kFormatLimit));
    entry.Attributes = std::max<std::int32_t>(FileAttributesOf(fileName), 0);
    entry.FileDate = FileDateOf(fileName);
    entry.SegmentNo = fHeader.SegmentNo;
    if (folderMarker) {
        entry.Attributes = faDirectory;
        StoreEmptyFolderEntry(entry);
        return true;
    }
    entry.EntryFlags = efFile;

    if (fTotalBytes == 0) fTotalBytes = entry.RawSize;
    const bool repacking = fState & stPackingSolid;
    if (!repacking) {
        if (OnAddFile) {
            bool accept = true;
            OnAddFile(*this, entry, accept);
            if (!accept) {
                // A rejected file still counts as done for progress, and the add does not fail.
                fBytesDone += entry.RawSize;
                ReportProgress();
                return result;
            }
        }
        const std::string size = FormatThousands(entry.RawSize);
        DisplayNotice(FormatText(Messages().AddingFile, {ExtractFileName(fileName), size}));
        AddToLog(FormatText(Messages().AddingFile, {fileName, size}));
    }
    fCurrentEntry = entry;
    try {
        if (size > kFormatLimit) throw EArchiver(kTooLarge);
        auto source = OpenFileStream(fileName, TOpenMode::ReadOwn);
        StoreFileData(*source, entry);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A container missing its content must never be written: no question.
        if (repacking) throw;
        if (HandleFileError(e)) return false;  // skipped: the add as a whole failed
        // When the error is not skipped and the user would be asked or a handler exists, it turns
        // into a cancel; otherwise it is rethrown as it is.
        if (ErrorAction() == eaAsk || OnError) throw EAbort();
        throw;
    }
    return result;
}

// ---- free space and segments ----

std::int64_t TCustomArchiver::FreeSpaceFor(const std::string& path)
{
    std::int64_t total, free;
    DiskSpace(path.empty() ? std::string(".") : path, total, free);
    if (free < 0) return -1;
    // Only the first segment keeps fReservedRoom back, at most three quarters of the segment size.
    const std::int64_t reserved =
        fCurrentSegment == 1 ? std::min<std::int64_t>(fReservedRoom, std::int64_t(fMaxSegmentSize) * 3 / 4) : 0;
    std::int64_t result;
    // Beyond the format limit, the limit itself is the answer. Otherwise 64 KiB are kept back:
    // 10485760 bytes free with nothing reserved gives 10420224.
    if (free > kFormatLimit) {
        result = kFormatLimit;
    } else {
        result = free - reserved - 65536;
        if (result < -1) result = 0;
    }
    if (fMaxSegmentSize > 0) {
        // Between segments the next one, still to be made, is empty.
        const std::int64_t current = fStream ? fStream->Size() : 0;
        // The room left in this segment caps the answer: a 1000000-byte limit with 400000 bytes
        // written gives at most 600000.
        result = std::min<std::int64_t>(result, std::max<std::int64_t>(fMaxSegmentSize - current - reserved, 0));
    }
    return result;
}

bool TCustomArchiver::HasRoom(const std::string& path)
{
    const std::int64_t free = FreeSpaceFor(path);
    // Unknown space counts as room, as do the minimum free space and a whole segment's worth.
    return free == -1 || free >= fMinFreeSpace || (fMaxSegmentSize > 0 && free >= fMaxSegmentSize);
}

bool TCustomArchiver::CheckSegmentRoom(std::int64_t count)
{
    // There is no switch while one is under way, with spanning off, or without a stream.
    if ((fState & stSwitchingSegment) || Options().Has(oNoSpanning) || !fStream) return false;
    if (fStream->Position() + count <= fStream->Size()) return false;
    const std::int64_t free = FreeSpaceFor(ArchiveDrive() + ArchiveFolder());
    // Writing over bytes the file already has needs no new space. Only known free space smaller
    // than the write starts a new segment, and true tells the caller the segment changed.
    if (free < 0 || free >= count) return false;
    StartNextSegment();
    return true;
}

void TCustomArchiver::StartNextSegment()
{
    StateGuard switching(*this, stSwitchingSegment);
    const bool writingBlocks = fState & stWritingBlocks;
    if (writingBlocks) {
        // The part written so far is complete in this segment.
        const std::int64_t end = fStream->Position();
        // The entry is rewritten in place with this segment's part sizes and without efLastPart.
        fStream->Seek(fArchiveStart + fCurrentEntry.EntryOffset);
        const auto bytes = EncodeFileEntry(fCurrentEntry);
        fStream->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
        fStream->Seek(end);
        // A part with no blocks in this segment leaves the data end before its entry.
        if (fCurrentEntry.PartStoredSize > 0) fHeader.DataEnd = std::int32_t(end - fArchiveStart);
    }
    fHeader.HeaderFlags &= std::uint8_t(~hfLastSegment);
    WriteArchiveHeader();
    CloseArchiveStream();
    ++fHeader.SegmentNo;
    fHeader.SegmentTotals = TArchiveTotals{};

    // This platform has no removable drives: a place without room is replaced
    // by another folder.
    std::string folder = ArchiveDrive() + ArchiveFolder();
    // Repeats until a folder has room. A handler must give a different, non-empty folder, and the
    // dialog must return true; otherwise the whole add is cancelled.
    while (!HasRoom(folder)) {
        std::string chosen = folder;
        bool ok;
        if (OnNeedNewFolder) {
            OnNeedNewFolder(*this, fHeader.SegmentNo, chosen);
            ok = !chosen.empty() && chosen != folder;
        } else {
            DisplayMessage(FormatText(Messages().SelectNewPlace, {std::to_string(fHeader.SegmentNo), ArchiveBaseName()}),
                           2, mbOK);
            ok = SelectFolder(chosen);
        }
        if (!ok) throw EAbort();
        folder = AddTrailingBackslash(chosen);
        if (!HasRoom(folder)) DisplayMessage(FormatText(Messages().NotEnoughFreeSpaceOn, {folder}), 0, mbOK);
    }
    fDrive.clear();
    fFolder = folder;

    const std::string name = SegmentFileName(fHeader.SegmentNo);
    ::unlink(name.c_str());
    fHeader.HeaderFlags |= hfLastSegment;
    fHeader.DataEnd = ArchiveHeaderSize();
    SetFileNameDirect(name);
    // The count of files done is put back after CreateArchiveStream, so it carries over into the
    // new segment.
    const int filesDone = fFilesDone;
    CreateArchiveStream();
    fFilesDone = filesDone;
    if (writingBlocks) {
        // The continuing part opens the new segment with its own entry and zero part sizes, ahead
        // of its next block.
        fCurrentEntry.SegmentNo = fHeader.SegmentNo;
        fCurrentEntry.PartRawSize = fCurrentEntry.PartStoredSize = 0;
        WriteFileEntry(fCurrentEntry);
    }
    if (OnSegmentChanged) OnSegmentChanged(*this);
}

}  // namespace tavro
