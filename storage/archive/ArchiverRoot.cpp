/*
 * Implements the base of the archive component: opening, creating and closing the archive file,
 * with its header held in memory, plus the frame around every operation, progress and timing,
 * single-file errors, key prompts and the overridable hooks. The three public open calls go
 * through DoOpenArchive, which either creates the archive through CreateNewArchive or opens it
 * through OpenArchiveStream and LoadArchiveHeader, then runs the accept event, LoadTotals, buffer
 * allocation and AfterOpen. DoCloseArchive undoes this in reverse and always ends closed.
 * Operations run between BeginOperation and EndOperation; fNesting counts the nested calls, and
 * IsBusy refuses open, close and delete while it is above zero. Activities are marked in fState
 * through StateGuard.
 */
#include "storage/archive/ArchiverRoot.h"

#include "storage/archive/ArchiverDialogs.h"
#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

// During base construction a virtual call dispatches to this class's own version, so this reaches
// the empty base CreateCipher, not an override.
TArchiverRoot::TArchiverRoot() : fMessages(std::make_unique<TMessages>()) { CreateCipher(); }

TArchiverRoot::~TArchiverRoot()
{
    // Only the base hooks still exist at this point. When an earlier close already cleared fOpen,
    // this amounts to dropping the stream.
    CloseForDestruction();
    ClearCryptKey();
    fFileList.clear();
}

void TArchiverRoot::CloseForDestruction() noexcept
{
    // AfterClose and ClearFileList check this flag and skip their events while the object is being
    // destroyed.
    fDestroying = true;
    try {
        // The close runs only when no operation is running. Inside an operation (fNesting above
        // zero) it is left undone.
        if (fNesting == 0) DoCloseArchive();
    } catch (...) {
        // A destructor cannot report; owners that care close explicitly first.
    }
}

void TArchiverRoot::ReplaceMessages(std::unique_ptr<TMessages> messages)
{
    // The current texts are copied into the new object, which then loads the texts of the current
    // language. Only after both steps does it replace the old object, so the chosen language
    // carries over.
    fMessages->AssignTo(*messages);
    messages->LoadMessageTexts(fMessages->Language());
    fMessages = std::move(messages);
}

// ---- settings ----

void TArchiverRoot::SetBlockSize(std::int32_t value)
{
    // Out-of-range values are ignored silently. For example, 512 leaves the block size at its
    // previous value.
    if (value >= kMinBlockSize && value <= kMaxBlockSize) fBlockSize = value;
}

void TArchiverRoot::SetFileName(const std::string& value)
{
    // Setting the same name does nothing, so an open archive stays open.
    if (value == fFileName) return;
    CloseArchive();
    fFileName = value;
    // Refreshes fDrive, fFolder, fBaseName and fExtension, which SegmentFileName builds names
    // from.
    SplitArchiveName(value);
}

void TArchiverRoot::AssignTo(TArchiverRoot& to) const
{
    to.SetBlockSize(fBlockSize);
    to.fErrorAction = fErrorAction;
    // This goes through the setter, so the target closes its own archive when the name differs.
    to.SetFileName(fFileName);
    to.fFilter = fFilter;
    to.SetLanguage(Language());
    fMessages->AssignTo(*to.fMessages);
    to.fOptions = fOptions;
}

void TArchiverRoot::Loaded()
{
    if (Language() == lgAutomatic) {
        // Switching to another language and back makes lgAutomatic a change again, so the detected
        // language's texts are loaded, as the header describes.
        SetLanguage(lgSpanish);
        SetLanguage(lgAutomatic);
    }
}

// ---- open and close ----

void TArchiverRoot::OpenArchive()
{
    // A second call on an archive whose stream is already open does nothing.
    if (IsBusy() || fStream) return;
    DoOpenArchive(true);
}

void TArchiverRoot::CreateArchive()
{
    if (IsBusy() || fStream) return;
    // fMustCreate forces the create branch even when the file exists, and makes
    // CreateArchiveStream use CreateNew. It is cleared on success and on failure, so later opens
    // behave normally.
    fMustCreate = true;
    try {
        DoOpenArchive(true);
    } catch (...) {
        fMustCreate = false;
        throw;
    }
    fMustCreate = false;
}

void TArchiverRoot::OpenExistingArchive()
{
    if (IsBusy() || fStream) return;
    // An empty name is not caught here; DoOpenArchive raises FileNameNeeded for it. fReadOnlyOpen
    // stays set after success until DoCloseArchive clears it.
    if (!fOpen && !fFileName.empty() && !PathExists(fFileName))
        throw EArchiver(FormatText(fMessages->CannotOpenFile, {fFileName}));
    // Reading needs no right to write: the file is opened read-only, so a
    // read-only work file opens and nothing can change it.
    fReadOnlyOpen = true;
    try {
        DoOpenArchive(false);
    } catch (...) {
        fReadOnlyOpen = false;
        throw;
    }
}

void TArchiverRoot::DoOpenArchive(bool mayCreate)
{
    // Open but without a stream means the archive sits between segments. The name is recomputed
    // from fCurrentSegment and no hooks run.
    if (fOpen) {
        // Open between segments: reopen the current segment's file.
        fFileName = SegmentFileName(fCurrentSegment);
        OpenArchiveStream();
        return;
    }
    // stOpening stays set for the whole open and is cleared by the guard even when the open
    // throws.
    StateGuard opening(*this, stOpening);
    fFileAdded = false;
    fCurrentSegment = 1;
    BeforeOpen();
    try {
        if (fFileName.empty()) throw EArchiver(fMessages->FileNameNeeded);
        // With mayCreate false (OpenExistingArchive) a missing file raises instead. The base
        // CreateNewArchive always raises CanNotCreateArchive, so only an override makes new
        // archives.
        if (fMustCreate || !PathExists(fFileName)) {
            if (!mayCreate) throw EArchiver(FormatText(fMessages->CannotOpenFile, {fFileName}));
            CreateNewArchive();
        } else {
            OpenArchiveStream();
        }
        bool accept = true;
        // accept starts true, so the archive is accepted unless the event vetoes it.
        if (OnAcceptArchive) OnAcceptArchive(*this, fHeader, accept);
        if (!accept) throw EArchiver(fMessages->AcceptArchiveFailed);
        LoadTotals();
        // fOpen is set only after the totals load. The work buffers are sized from the header just
        // read, through WorkBufferSize.
        fOpen = true;
        AllocateWorkBuffers();
        AfterOpen();
    } catch (...) {
        // Before fOpen is set, this close only drops the stream. Once fOpen is set (the buffers or
        // AfterOpen failing), the full close with BeforeClose and AfterClose runs.
        DoCloseArchive();
        throw;
    }
}

void TArchiverRoot::CloseArchive()
{
    if (IsBusy()) return;
    DoCloseArchive();
}

void TArchiverRoot::DoCloseArchive()
{
    StateGuard closing(*this, stClosing);
    // Never opened: only the stream and the read-only flag are dropped, and no hooks run.
    if (!fOpen) {
        fReadOnlyOpen = false;
        CloseArchiveStream();
        return;
    }
    // Whatever BeforeClose meets (a failed repack), the component ends closed.
    std::exception_ptr failure;
    // Every step below still runs when an earlier one fails. The first failure is kept and
    // rethrown at the end, after the key is wiped and the flags are reset.
    try {
        BeforeClose();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        CloseArchiveStream();
    } catch (...) {
        if (!failure) failure = std::current_exception();
        // The stream is dropped even when CloseArchiveStream failed, so the component never stays
        // half-open.
        fStream.reset();
    }
    ClearCryptKey();
    fOpen = false;
    fReadOnlyOpen = false;
    AfterClose();
    if (failure) std::rethrow_exception(failure);
}

bool TArchiverRoot::ArchiveIsEmpty() const
{
    // Counts from the whole-archive totals and from the current segment's totals together, widened
    // to 64 bits before the sum.
    return std::int64_t(fHeader.Totals.FileCount) + fHeader.SegmentTotals.FileCount == 0;
}

bool TArchiverRoot::DeleteArchiveFile()
{
    if (IsBusy()) return false;
    // Closes even when nothing was open. Returns false for an empty name or a failed unlink.
    DoCloseArchive();  // a solid container gives back the real file name here
    return !fFileName.empty() && ::unlink(fFileName.c_str()) == 0;
}

void TArchiverRoot::EnsureArchiveOpen()
{
    // Not open: a full open, which may create the file. Open but without a stream (between
    // segments): only the stream is reopened.
    if (!fOpen)
        DoOpenArchive(true);
    else if (!fStream)
        OpenArchiveStream();
}

void TArchiverRoot::CheckWritable()
{
    // The archive is read-only either because of how it was opened (fReadOnlyFile) or because of
    // the header flag that oCreateReadOnly writes on close.
    if (fReadOnlyFile || (fHeader.HeaderFlags & hfReadOnly)) throw EArchiver(fMessages->ArchiveIsReadOnly);
}

// ---- streams ----

std::unique_ptr<TFileStream> TArchiverRoot::OpenFileStream(const std::string& name, TOpenMode mode)
{
    try {
        return std::make_unique<TFileStream>(name, mode);
    } catch (const ENotRegularFile& e) {
        // The text of a not-a-regular-file error passes through unchanged.
        throw EArchiver(e.what());
    } catch (const EStreamError&) {
        // Any other stream error becomes CannotCreateFile for the three create modes and
        // CannotOpenFile otherwise.
        const bool create = mode == TOpenMode::Create || mode == TOpenMode::CreateNew || mode == TOpenMode::CreateExclusive;
        throw EArchiver(FormatText(create ? fMessages->CannotCreateFile : fMessages->CannotOpenFile, {name}));
    }
}

void TArchiverRoot::CreateArchiveStream(bool exclusive)
{
    CloseArchiveStream();
    // Missing parent folders are made first. CheckSfx then sets fArchiveStart (0 in the base)
    // before the header is written there.
    ForceFolder(ExtractFilePath(fFileName));
    CheckSfx(fFileName);
    // CreateExclusive when asked for, CreateNew under fMustCreate, otherwise plain Create.
    fStream = OpenFileStream(fFileName, exclusive ? TOpenMode::CreateExclusive
                                        : fMustCreate ? TOpenMode::CreateNew
                                                      : TOpenMode::Create);
    WriteArchiveHeader();
    fFilesDone = 0;
    fReadOnlyFile = false;
}

void TArchiverRoot::OpenArchiveStream()
{
    CloseArchiveStream();
    CheckSfx(fFileName);
    const std::int32_t attrs = FileAttributesOf(fFileName);
    // A missing file gives -1, which does not count as read-only. The open is still attempted and
    // reports the error.
    fReadOnlyFile = fReadOnlyOpen || (attrs >= 0 && (attrs & faReadOnly));
    try {
        fStream = OpenFileStream(fFileName, fReadOnlyFile ? TOpenMode::Read : OpenMode());
    } catch (const EArchiver&) {
        if (fReadOnlyFile) throw;
        fReadOnlyFile = true;
        fStream = OpenFileStream(fFileName, TOpenMode::Read);
    }
    try {
        LoadArchiveHeader();
        fFilesDone = 0;
    } catch (...) {
        fStream.reset();  // a file that failed to load is never written to
        throw;
    }
}

void TArchiverRoot::CloseArchiveStream()
{
    if (!fStream) return;
    // The flag is written into the header once, on close, and only while the file is writable. If
    // that write fails, the stream is still dropped before the error propagates.
    if (fOptions.Has(oCreateReadOnly) && !(fHeader.HeaderFlags & hfReadOnly) && !fReadOnlyFile) {
        fHeader.HeaderFlags |= hfReadOnly;
        try {
            WriteArchiveHeader();
        } catch (...) {
            fStream.reset();
            throw;
        }
    }
    fStream.reset();
}

bool TArchiverRoot::ReadFileHeader(const std::string& fileName, TArchiveHeader& header)
{
    // Every failure yields false and leaves fStream and fHeader untouched. CheckSfx still updates
    // fArchiveStart as it does for the open archive.
    if (!FileExists(fileName)) return false;
    try {
        TFileStream s(fileName, TOpenMode::Read);
        CheckSfx(fileName);
        s.Seek(fArchiveStart);
        return ReadArchiveHeader(s, header);
    } catch (...) {
        return false;
    }
}

std::string TArchiverRoot::MakeTempArchiveName()
{
    const std::string folder = TempFolder();
    const std::uint32_t t = TickCount();
    // The process id keeps two programs of the same user (or parallel test
    // runs) from choosing the same name between this test and the exclusive
    // create that follows.
    const long pid = long(::getpid());
    // Up to 1001 candidates, numbered from tick+1 and printed in hex. For example, pid 4321 and
    // tick 0x1A give "~Archiv-4321-1B.tmp" first. The addition wraps in 32 bits.
    for (std::uint32_t i = 0; i <= 1000; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "~Archiv-%ld-%X.tmp", pid, t + i + 1);
        const std::string path = folder + name;
        if (!PathExists(path)) return path;
    }
    throw EArchiver(fMessages->CanNotBuildTempFileName);
}

void TArchiverRoot::ForceFolder(const std::string& path)
{
    if (path.empty()) throw EArchiver(fMessages->CannotCreateDir);
    // One closing separator is stripped, but a lone "/" is kept. Names of one character stop the
    // walk without a mkdir.
    const std::string folder = path.size() > 1 ? RemoveTrailingBackslash(path) : path;
    if (folder.size() <= 1 || FolderExists(folder)) return;
    const std::string parent = RemoveTrailingBackslash(ExtractFilePath(folder));
    // Parents are made before the folder itself. For example, "/a/b/" makes "/a" and then "/a/b".
    // An empty or unchanged parent ends the recursion.
    if (!parent.empty() && parent != folder) ForceFolder(parent);
    ::mkdir(folder.c_str(), 0777);  // a failure shows in the file creation that follows
}

double TArchiverRoot::FolderDataSize(const std::string& folder, const std::string& mask)
{
    double total = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = AddTrailingBackslash(folder) + name;
        struct stat st;
        // lstat does not follow links: a link to a file is not a regular file and is not counted,
        // and a link to a folder is never entered.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Subfolders are summed only under oRecurseFolders. A folder that cannot be opened
            // counts 0.
            if (fOptions.Has(oRecurseFolders)) total += FolderDataSize(path, mask);
        } else if (S_ISREG(st.st_mode) && MatchesMask(name, mask)) {
            total += double(st.st_size);
        }
    }
    ::closedir(dir);
    return total;
}

bool TArchiverRoot::DeleteFolderTree(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    // The walk stops at the first entry that cannot be examined or removed. The folder itself is
    // removed last, and only if every entry went.
    while (ok) {
        const dirent* e = ::readdir(dir);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = AddTrailingBackslash(folder) + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = DeleteFolderTree(path);  // links are removed, never followed
        } else {
            ok = ::unlink(path.c_str()) == 0;
        }
    }
    ::closedir(dir);
    return ok && ::rmdir(folder.c_str()) == 0;
}

bool TArchiverRoot::EraseRemovableDisk(const std::string& fileName)
{
    // Only removable drives are erased, and this platform has none: nothing to do.
    (void)fileName;
    return true;
}

bool TArchiverRoot::IsSegmented() const
{
    // Only segment 1 carrying the last-segment flag counts as a single file. Segment 1 without
    // that flag, or any later segment, is segmented.
    return !(fHeader.SegmentNo == 1 && (fHeader.HeaderFlags & hfLastSegment));
}

// ---- header and entries ----

std::int32_t TArchiverRoot::ArchiveSignature()
{
    std::int32_t signature = kArchiveSignature;
    // The event may replace the default on every call, so the signature is asked for anew at each
    // header read.
    if (OnGetSignature) OnGetSignature(*this, signature);
    return signature;
}

int TArchiverRoot::ArchiveHeaderSize() { return ArchiveHeaderSizeOf(fHeader); }

bool TArchiverRoot::ReadArchiveHeader(TStream& stream, TArchiveHeader& header)
{
    return ReadArchiveHeaderFrom(stream, header, ArchiveSignature());
}

void TArchiverRoot::LoadArchiveHeader()
{
    // The header sits at fArchiveStart, after any leading code that CheckSfx accounted for.
    fStream->Seek(fArchiveStart);
    const auto keepSignatureOnly = [this] {
        const std::int32_t signature = fHeader.Signature;
        fHeader = TArchiveHeader{};
        fHeader.Signature = signature;
    };
    bool valid;
    try {
        valid = ReadArchiveHeader(*fStream, fHeader);
    } catch (...) {
        // On a failed read, an unknown version or impossible sizes, the header is emptied except
        // for its signature.
        keepSignatureOnly();
        throw;
    }
    if (!valid) throw EArchiver(FormatText(fMessages->BadSignature, {fFileName}));
    if (fHeader.FormatVersion > kFormatVersion) {
        keepSignatureOnly();
        throw EArchiver(fMessages->UnknownVersion);
    }
    // Sizes come from the file: refuse what no writer produces before anything
    // is allocated from them.
    const std::int64_t available = fStream->Size() - fArchiveStart;
    // For example, with a 1000-byte file and fArchiveStart 0, a DataEnd of 1200 is refused, as is
    // a block size outside 1 KiB to 16 MiB.
    if (fHeader.BlockSize < kMinBlockSize || fHeader.BlockSize > kMaxBlockSize ||
        fHeader.DataEnd < ArchiveHeaderSize() || fHeader.DataEnd > available) {
        keepSignatureOnly();
        throw EArchiver(FormatText(fMessages->BadSignature, {fFileName}));
    }
}

void TArchiverRoot::WriteArchiveHeader()
{
    TUserData userData{};
    if (OnWriteUserData) OnWriteUserData(*this, userData);
    // The user data comes from the event, or stays zeroed. The last argument is 1 while blocks are
    // being written and 0 otherwise.
    const auto bytes = EncodeArchiveHeader(fHeader, userData, (fState & stWritingBlocks) ? 1 : 0);
    fStream->Seek(fArchiveStart);
    fStream->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    AfterHeaderUpdate();
}

void TArchiverRoot::WriteFileEntry(TFileEntry& entry)
{
    // Room is checked before the offset is taken, because the check may move writing to a new
    // segment. The offset is relative to fArchiveStart and narrowed to 32 bits.
    CheckSegmentRoom(FileEntrySize(entry));
    entry.EntryOffset = std::int32_t(fStream->Position() - fArchiveStart);
    const auto bytes = EncodeFileEntry(entry);
    fStream->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

void TArchiverRoot::ReadFileEntry(TFileEntry& entry)
{
    // A subclass may switch to the next segment first; the base never does.
    FollowNextSegment();
    const std::int64_t dataEnd = fArchiveStart + fHeader.DataEnd;
    entry = ReadFileEntryFrom(*fStream, dataEnd);
    // An entry and its blocks lie within the archive's data.
    const std::int64_t dataStart = fStream->Position();
    // Sizes must be non-negative, a part may not exceed the whole, and the part's stored bytes
    // must fit before the data end. For example, data end 5000, position 4900 and PartStoredSize
    // 200 count as damaged.
    if (entry.RawSize < 0 || entry.StoredSize < 0 || entry.PartRawSize < 0 || entry.PartStoredSize < 0 ||
        entry.PartRawSize > entry.RawSize || entry.PartStoredSize > dataEnd - dataStart)
        RaiseDamaged();
}

void TArchiverRoot::RaiseDamaged() { throw EArchiver(FormatText(fMessages->BadSignature, {fFileName})); }

void TArchiverRoot::SplitArchiveName(const std::string& name)
{
    fDrive.clear();
    std::string rest = name;
    // A leading letter and colon go into fDrive, so the rest splits as a plain path.
    if (rest.size() >= 2 && std::isalpha(std::uint8_t(rest[0])) && rest[1] == ':') {
        fDrive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    fFolder = ExtractFilePath(rest);
    const std::string file = ExtractFileName(rest);
    // The extension starts at the last dot: "backup.tar.gz" gives base "backup.tar" and extension
    // ".gz".
    const auto dot = file.rfind('.');
    fBaseName = dot == std::string::npos ? file : file.substr(0, dot);
    fExtension = dot == std::string::npos ? std::string() : file.substr(dot);
    // A segment's number is not part of the archive's base name.
    const auto hyphen = fBaseName.rfind('-');
    // Only an all-digit tail after the last hyphen is dropped. "/x/backup-002.mmm" gives base
    // "backup", while "my-file" and "a-" stay as they are.
    if (hyphen != std::string::npos && hyphen + 1 < fBaseName.size()) {
        bool digits = true;
        for (std::size_t i = hyphen + 1; i < fBaseName.size(); ++i)
            digits = digits && std::isdigit(std::uint8_t(fBaseName[i]));
        if (digits) fBaseName.erase(hyphen);
    }
}

std::string TArchiverRoot::SegmentFileName(int k)
{
    // Recording k here is a side effect callers rely on: DoOpenArchive reopens by fCurrentSegment.
    fCurrentSegment = std::uint16_t(k);
    // Segment 1 keeps the original extension. Later ones use ".mmm" with at least three digits:
    // base "backup" and k 2 give "backup-002.mmm".
    if (k <= 1) return fDrive + fFolder + fBaseName + fExtension;
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", k);
    return fDrive + fFolder + fBaseName + number + ".mmm";
}

// ---- operation frame ----

bool TArchiverRoot::IsBusy()
{
    const bool busy = fNesting > 0;
    // The warning is shown on every busy check while the option is set.
    if (busy && fOptions.Has(oShowBusyMessage))
        DisplayMessage(FormatText(fMessages->ArchiverBusy, {ClassName()}), 0, mbOK);
    return busy;
}

void TArchiverRoot::BeginOperation()
{
    // Only the outermost call resets the counters and allocates. Nested calls just count.
    if (fNesting++ > 0) return;
    try {
        fTotalBytes = 0;
        fBytesDone = 0;
        fFilesDone = 0;
        fYesToAllErrors = false;
        fStartTime = DateTimeFromUnix(std::time(nullptr));
        fElapsedMs = 0;
        fLastPercent = -1;
        StartTiming();
        AllocateWorkBuffers();
        if (OnStartOperation) OnStartOperation(*this);
        ReportProgress();
    } catch (...) {
        // A failed start undoes its own nesting count before the error propagates.
        EndOperation();
        throw;
    }
}

void TArchiverRoot::EndOperation()
{
    if (fNesting == 0) return;
    // Only the outermost end releases the buffers, stamps the end time and resets the operation.
    if (--fNesting > 0) return;
    fInBuffer = {};
    fOutBuffer = {};
    fEndTime = DateTimeFromUnix(std::time(nullptr));
    UpdateTiming();
    fTotalBytes = 0;
    fOperation = TOperation::None;
    // The key of an encrypted archive survives between operations and is wiped on close. Any other
    // archive's key goes now.
    if (!(fHeader.HeaderFlags & hfEncrypted)) ClearCryptKey();
    if (OnFinishOperation) OnFinishOperation(*this);
}

void TArchiverRoot::AllocateWorkBuffers()
{
    // 8 bytes beyond the capacity handed to the block operations: an encrypted
    // stored block grows by up to 8 bytes in place.
    const auto size = std::size_t(std::max<std::int32_t>(WorkBufferSize(), 0)) + 8;
    fInBuffer.assign(size, 0);
    fOutBuffer.assign(size, 0);
}

void TArchiverRoot::EnsureWorkBuffers()
{
    const auto size = std::size_t(std::max<std::int32_t>(WorkBufferSize(), 0)) + 8;
    // Buffers only grow, and their contents are kept.
    if (fInBuffer.size() < size) fInBuffer.resize(size);
    if (fOutBuffer.size() < size) fOutBuffer.resize(size);
}

void TArchiverRoot::ReportProgress()
{
    double percent = 0;
    // Under oOpenSingleSegment progress counts files, otherwise bytes.
    if (fOptions.Has(oOpenSingleSegment)) {
        if (fHeader.SegmentTotals.FileCount > 0) percent = double(fFilesDone) / fHeader.SegmentTotals.FileCount * 100;
    } else if (fTotalBytes > 0) {
        percent = fBytesDone / fTotalBytes * 100;
    }
    int p = int(std::lround(percent));
    // Solid unpacking fills 0 to 50 and listing after open fills 50 to 100, so 60 percent shows as
    // 30 or 80.
    if (fState & stUnpackingSolid)
        p /= 2;
    else if (fState & stListingAfterOpen)
        p = p / 2 + 50;
    fLastPercent = p;
    if (OnFileProgress) OnFileProgress(*this, p);
    ShowTiming();
}

void TArchiverRoot::StartTiming()
{
    fLastTick = TickCount();
    fTiming = true;
}

void TArchiverRoot::UpdateTiming()
{
    if (!fTiming) return;
    const std::uint32_t now = TickCount();
    // Unsigned subtraction spans the 2^32 wrap: last 0xFFFFFF00 and now 0x100 give 0x200 ms.
    fElapsedMs += std::uint32_t(now - fLastTick);
    fLastTick = now;
    // The rate is in bytes per millisecond. With no elapsed time it is the bytes done.
    fRate = fElapsedMs > 0 ? fBytesDone / double(fElapsedMs) : fBytesDone;
}

void TArchiverRoot::ShowTiming()
{
    UpdateTiming();
    double remaining = 0;
    if (fRate > 0 && fTotalBytes > fBytesDone) remaining = (fTotalBytes - fBytesDone) / fRate;
    // Milliseconds are divided by 86400000 to give day fractions like the date-time values:
    // 43200000 ms becomes 0.5.
    if (OnShowTiming) OnShowTiming(*this, double(fElapsedMs) / 86400000.0, remaining / 86400000.0);
    // The clock restarts, so the next update counts only from here.
    StartTiming();
}

void TArchiverRoot::UpdateProgressTotal()
{
    if (fHeader.Totals.StoredSize > fArchiveTotalStored) {
        // The progress total follows the growing archive only while it was tracking the archive's
        // old stored size.
        if (fTotalBytes == fArchiveTotalStored) fTotalBytes = fHeader.Totals.StoredSize;
        fArchiveTotalStored = fHeader.Totals.StoredSize;
        ReportProgress();
    }
}

bool TArchiverRoot::HandleFileError(const std::exception& e)
{
    // The configured action is the default, and the event may change it. eaAbort returns false.
    TErrorAction action = fErrorAction;
    if (OnError) OnError(*this, e, fCurrentEntry, action);
    bool goOn = false;
    if (action == eaContinue)
        goOn = true;
    else if (action == eaAsk)
        goOn = AskContinueAfterError(e);
    // The skipped file's size counts as done, so the progress can still reach its total.
    if (goOn) fBytesDone += fCurrentEntry.RawSize;
    return goOn;
}

bool TArchiverRoot::AskContinueAfterError(const std::exception& e)
{
    // YesToAll holds until BeginOperation of the next outermost operation clears it.
    if (fYesToAllErrors) return true;
    const DialogResult answer = UntimedDialog([&] {
        return ShowContinueDialog(e.what(), ShortenPath(fCurrentEntry.Name, 50), fCurrentEntry.RawSize,
                                  fCurrentEntry.FileDate);
    });
    if (answer == DialogResult::YesToAll) fYesToAllErrors = true;
    return answer == DialogResult::Yes || answer == DialogResult::YesToAll;
}

DialogResult TArchiverRoot::UntimedDialog(const std::function<DialogResult()>& show)
{
    UpdateTiming();
    // The clock is paused while the user answers and restarted on both the normal and the failing
    // path.
    fTiming = false;
    try {
        const DialogResult answer = show();
        StartTiming();
        return answer;
    } catch (...) {
        StartTiming();
        throw;
    }
}

// ---- keys ----

void TArchiverRoot::ClearCryptKey()
{
    // The bytes are wiped before clearing, since clearing keeps the capacity that held the key.
    explicit_bzero(fCryptKey.data(), fCryptKey.size());
    fCryptKey.clear();
}

void TArchiverRoot::EnsureCryptKey()
{
    // An empty key means none has been given yet, so the user is asked once per key. Adding asks
    // for a new key; every other operation asks for the key to decrypt.
    if (!fCryptKey.empty()) return;
    UpdateTiming();
    fTiming = false;
    try {
        if (fOperation == TOperation::Adding)
            AskCryptKey();
        else
            AskDecryptKey();
    } catch (...) {
        StartTiming();
        throw;
    }
    StartTiming();
}

void TArchiverRoot::AskCryptKey()
{
    if (OnEnterCryptKey) {
        // A key from the event is taken as it is, without the length or confirmation checks.
        OnEnterCryptKey(*this, fCryptKey);
        return;
    }
    // Repeats until a long enough key is typed twice alike; a cancel raises EAbort. Every rejected
    // copy is wiped before it is dropped.
    for (;;) {
        std::string key;
        if (!QueryPassword(fMessages->SystemMessage, fMessages->EnterCryptKey, key)) throw EAbort();
        if (int(key.size()) < MinKeyLength()) {
            explicit_bzero(key.data(), key.size());
            DisplayMessage(FormatText(fMessages->KeyTooShort, {std::to_string(MinKeyLength())}), 0, mbOK);
            continue;
        }
        std::string confirm;
        if (!QueryPassword(fMessages->SystemMessage, fMessages->ConfirmCryptKey, confirm)) {
            explicit_bzero(key.data(), key.size());
            throw EAbort();
        }
        const bool same = confirm == key;
        explicit_bzero(confirm.data(), confirm.size());
        if (!same) {
            explicit_bzero(key.data(), key.size());
            DisplayMessage(fMessages->KeyNotConfirmed, 0, mbOK);
            continue;
        }
        fCryptKey = std::move(key);
        return;
    }
}

void TArchiverRoot::AskDecryptKey()
{
    if (OnRequestCryptKey) {
        OnRequestCryptKey(*this, fCryptKey);
        return;
    }
    std::string key;
    // Decryption keys have no length check; a wrong key shows up where the data is decrypted.
    if (!QueryPassword(fMessages->SystemMessage, fMessages->EnterDecryptKey, key)) throw EAbort();
    fCryptKey = std::move(key);
}

// ---- hooks ----

void TArchiverRoot::BeforeOpen()
{
    ClearFileList();
    // Saved so that AfterClose can restore them after a solid archive, whose handling switches the
    // name and options while open.
    fSavedFileName = fFileName;
    fSavedOptions = fOptions;
    fSavedMaxSegmentSize = fMaxSegmentSize;
    if (OnBeforeOpen) OnBeforeOpen(*this);
}

void TArchiverRoot::AfterOpen()
{
    if (OnAfterOpen) OnAfterOpen(*this);
}

void TArchiverRoot::BeforeClose()
{
    if (OnBeforeClose) OnBeforeClose(*this);
}

void TArchiverRoot::AfterClose()
{
    // Restoration happens only when the options saved at open included oCreateSolidArchives.
    if (fSavedOptions.Has(oCreateSolidArchives)) {
        fOptions = fSavedOptions;
        fFileName = fSavedFileName;
        fMaxSegmentSize = fSavedMaxSegmentSize;
        SplitArchiveName(fFileName);
    }
    ClearFileList();
    if (!fDestroying && OnAfterClose) OnAfterClose(*this);
}

void TArchiverRoot::AfterHeaderUpdate()
{
    if (OnAfterHeaderUpdate) OnAfterHeaderUpdate(*this);
}

// The base has no writer, so creating always fails here.
void TArchiverRoot::CreateNewArchive() { throw EArchiver(fMessages->CanNotCreateArchive); }

bool TArchiverRoot::SelectFolder(std::string& folder)
{
    return QueryInput(fMessages->SystemMessage, fMessages->SelectADirectory, folder);
}

bool TArchiverRoot::SelectFile(const std::string& prompt, std::string& name)
{
    return QueryInput(fMessages->SystemMessage, prompt, name);
}

DialogResult TArchiverRoot::DisplayMessage(const std::string& text, int kind, unsigned buttons)
{
    return ShowArchiverMessage(text, kind, buttons);
}

bool TArchiverRoot::QueryInput(const std::string& caption, const std::string& prompt, std::string& value)
{
    return ShowInputQuery(caption, prompt, value);
}

bool TArchiverRoot::QueryPassword(const std::string& caption, const std::string& prompt, std::string& value)
{
    return ShowPasswordQuery(caption, prompt, value);
}

// ---- notices and lists ----

void TArchiverRoot::DisplayNotice(const std::string& text)
{
    if (OnDisplayMessage) OnDisplayMessage(*this, text);
}

void TArchiverRoot::AddToLog(const std::string& text)
{
    if (OnAddToLog) OnAddToLog(*this, text);
}

void TArchiverRoot::ClearFileList()
{
    fFileList.clear();
    if (!fDestroying && OnClearFileList) OnClearFileList(*this);
}

void TArchiverRoot::AddToFileList(const TFileEntry& entry)
{
    // Entries are collected only under oMaintainFileDirectory.
    if (fOptions.Has(oMaintainFileDirectory)) fFileList.push_back(TFileObject{entry});
}

}  // namespace tavro
