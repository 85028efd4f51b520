#pragma once
// TArchiverRoot: the base of the archive component family
// (TArchiverRoot <- TCustomExtractor <- TCustomArchiver <- TArchiver).
// It owns the archive file (name, stream, header in memory), the options and
// settings, the frame around every operation (nesting, work buffers, progress,
// timing, events), the busy rule, the handling of single-file errors and the
// message texts.  Everything runs on the caller's thread.

#include "platform/Prompts.h"
#include "storage/archive/ArchiveFormat.h"
#include "storage/archive/Messages.h"
#include "storage/archive/Stream.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

enum TErrorAction { eaContinue = 0, eaAbort = 1, eaAsk = 2 };

enum TOption {
    oStoreEmptyFolders = 0, oShowEmptyFolders, oCreateReadOnly, oCreateSolidArchives, oCompress, oCrypt,
    oEraseFirstDisk, oEraseNewDisk, oConfirmFileDeletion, oEnumerateAfterOpen, oIncludeStartingDirectory,
    oRecurseFolders, oOpenSingleSegment, oRestorePath, oSecureAccess, oWriteSFXCode, oEncryptFiles,
    oMaintainFileDirectory, oNoSpanning, oShowBusyMessage, oDoNotUpdateFirstSegment = 20,
};

// A set of TOption: bit i is member i (3 bytes when stored).
class TOptions {
public:
    constexpr TOptions() = default;
    constexpr explicit TOptions(std::uint32_t bits) : fBits(bits & 0x1FFFFF) {}
    constexpr TOptions(std::initializer_list<TOption> members)
    {
        for (TOption o : members) fBits |= 1u << o;
    }
    constexpr bool Has(TOption o) const { return fBits & (1u << o); }
    constexpr TOptions& Include(TOption o) { fBits |= 1u << o; return *this; }
    constexpr TOptions& Exclude(TOption o) { fBits &= ~(1u << o); return *this; }
    constexpr std::uint32_t Bits() const { return fBits; }
    constexpr bool operator==(const TOptions&) const = default;

private:
    std::uint32_t fBits = 0;
};

constexpr TOptions kDefaultOptions{0x86991};

enum class TOperation { None, Adding, Extracting, Listing };

// Bits of the state word: each is set while the named activity runs.
enum TStateBit : unsigned {
    stWritingBlocks = 0x1, stReadingBlocks = 0x2, stSkippingEntry = 0x4, stSwitchingSegment = 0x8,
    stOpening = 0x10, stClosing = 0x20, stUnpackingSolid = 0x40, stPackingSolid = 0x80,
    stListingAfterOpen = 0x100,
};

// An item of the component's file list.
struct TFileObject {
    TFileEntry Entry;
};

class TArchiverRoot {
public:
    TArchiverRoot();
    virtual ~TArchiverRoot();
    TArchiverRoot(const TArchiverRoot&) = delete;
    TArchiverRoot& operator=(const TArchiverRoot&) = delete;

    virtual std::string ClassName() const { return "TArchiverRoot"; }

    // ---- published settings ----
    std::int32_t BlockSize() const { return fBlockSize; }
    // Values outside 1 KiB .. 16 MiB are ignored.
    void SetBlockSize(std::int32_t value);
    TErrorAction ErrorAction() const { return fErrorAction; }
    void SetErrorAction(TErrorAction value) { fErrorAction = value; }
    const std::string& FileName() const { return fFileName; }
    // A different name first closes the archive.
    void SetFileName(const std::string& value);
    const std::string& Filter() const { return fFilter; }
    void SetFilter(const std::string& value) { fFilter = value; }
    TLanguage Language() const { return fMessages->Language(); }
    void SetLanguage(TLanguage value) { fMessages->SetLanguage(value); }
    TMessages& Messages() { return *fMessages; }
    const TMessages& Messages() const { return *fMessages; }
    // Copies the texts into the component's own object.
    void SetMessages(const TMessages& value) { value.AssignTo(*fMessages); }
    TOptions Options() const { return fOptions; }
    void SetOptions(TOptions value) { fOptions = value; }

    // Copies the published settings into another component of the family.
    virtual void AssignTo(TArchiverRoot& to) const;
    // After loading settings as a form would: reloads the detected language.
    void Loaded();

    // ---- events (called only when assigned) ----
    std::function<void(TArchiverRoot&, const TArchiveHeader&, bool& accept)> OnAcceptArchive;
    std::function<void(TArchiverRoot&, TUserData&)> OnWriteUserData;
    std::function<void(TArchiverRoot&, const std::exception&, const TFileEntry&, TErrorAction&)> OnError;
    std::function<void(TArchiverRoot&, int percent)> OnFileProgress;
    std::function<void(TArchiverRoot&)> OnStartOperation, OnFinishOperation;
    std::function<void(TArchiverRoot&, std::string& key)> OnEnterCryptKey, OnRequestCryptKey;
    std::function<void(TArchiverRoot&)> OnBeforeOpen, OnAfterOpen, OnBeforeClose, OnAfterClose;
    std::function<void(TArchiverRoot&, std::int32_t& signature)> OnGetSignature;
    std::function<void(TArchiverRoot&)> OnAfterHeaderUpdate;
    std::function<void(TArchiverRoot&, const std::string& comment)> OnShowComment;
    std::function<void(TArchiverRoot&, double elapsed, double remaining)> OnShowTiming;
    std::function<void(TArchiverRoot&, const std::string&)> OnDisplayMessage;
    std::function<void(TArchiverRoot&)> OnClearFileList;
    std::function<void(TArchiverRoot&, const std::string&)> OnAddToLog;

    // ---- operations for the user of the component ----
    // Opens FileName, or creates it when it does not exist (only the writer can).
    void OpenArchive();
    // Creates FileName as a new archive (only the writer can); fails when
    // anything, a file or a link, is at the name: nothing there is followed,
    // opened or replaced.
    void CreateArchive();
    // The read path: like OpenArchive, but a missing file raises CannotOpenFile
    // and nothing is ever created.
    void OpenExistingArchive();
    void CloseArchive();
    bool ArchiveIsEmpty() const;
    // Closes the archive and deletes its file; true when the file was deleted.
    bool DeleteArchiveFile();

    // ---- state ----
    bool IsOpen() const { return fOpen; }
    bool StreamOpen() const { return fStream != nullptr; }
    const TArchiveHeader& Header() const { return fHeader; }
    unsigned StateWord() const { return fState; }
    bool OperationRunning() const { return fNesting > 0; }
    TOperation Operation() const { return fOperation; }
    bool ReadOnlyFile() const { return fReadOnlyFile; }
    std::uint16_t CurrentSegment() const { return fCurrentSegment; }
    std::int64_t ArchiveStart() const { return fArchiveStart; }
    const std::vector<TFileObject>& FileList() const { return fFileList; }
    double BytesDone() const { return fBytesDone; }
    double TotalBytes() const { return fTotalBytes; }
    int FilesDone() const { return fFilesDone; }

    // The name parts of FileName (drive empty on this platform).
    const std::string& ArchiveDrive() const { return fDrive; }
    const std::string& ArchiveFolder() const { return fFolder; }
    const std::string& ArchiveBaseName() const { return fBaseName; }
    const std::string& ArchiveExtension() const { return fExtension; }

    virtual std::int32_t ArchiveSignature();
    virtual int ArchiveHeaderSize();
    // File name of segment k; also records k as the current segment.
    virtual std::string SegmentFileName(int k);
    virtual int MinKeyLength() { return 10; }
    virtual std::int32_t WorkBufferSize() { return fHeader.BlockSize; }
    int FileEntrySize(const TFileEntry& entry) const { return FileEntrySizeOf(entry); }

protected:
    // ---- operation frame ----
    virtual void BeginOperation();
    virtual void EndOperation();
    void ReportProgress();
    // Busy: an operation runs; shows the busy warning under oShowBusyMessage.
    bool IsBusy();
    void EnsureArchiveOpen();
    void CheckWritable();
    void EnsureCryptKey();
    // Single-file failure: true when the operation goes on without the file.
    bool HandleFileError(const std::exception& e);
    bool AskContinueAfterError(const std::exception& e);
    // Shows a dialog; the time the user spends answering is not the operation's.
    DialogResult UntimedDialog(const std::function<DialogResult()>& show);
    void ShowTiming();
    void UpdateProgressTotal();
    void StartTiming();
    void UpdateTiming();

    // ---- files and streams ----
    std::unique_ptr<TFileStream> OpenFileStream(const std::string& name, TOpenMode mode);
    void CreateArchiveStream(bool exclusive = false);
    void OpenArchiveStream();
    void CloseArchiveStream();
    bool ReadFileHeader(const std::string& fileName, TArchiveHeader& header);
    std::string MakeTempArchiveName();
    void ForceFolder(const std::string& path);
    double FolderDataSize(const std::string& folder, const std::string& mask);
    bool DeleteFolderTree(const std::string& folder);
    bool EraseRemovableDisk(const std::string& fileName);
    bool IsSegmented() const;

    // ---- header and entries ----
    void LoadArchiveHeader();
    virtual void WriteArchiveHeader();
    virtual bool ReadArchiveHeader(TStream& stream, TArchiveHeader& header);
    void WriteFileEntry(TFileEntry& entry);
    void ReadFileEntry(TFileEntry& entry);
    void SplitArchiveName(const std::string& name);
    // Raised for an entry or block that cannot be what the format allows.
    [[noreturn]] virtual void RaiseDamaged();

    // ---- notices and lists ----
    void DisplayNotice(const std::string& text);
    void AddToLog(const std::string& text);
    void ClearFileList();
    void AddToFileList(const TFileEntry& entry);

    // ---- hooks ----
    virtual void CreateCipher() {}
    virtual void AskCryptKey();
    virtual void AskDecryptKey();
    virtual void BeforeOpen();
    virtual void AfterOpen();
    virtual void BeforeClose();
    virtual void AfterClose();
    virtual void AfterHeaderUpdate();
    virtual void LoadTotals() {}
    virtual void CreateNewArchive();
    virtual TOpenMode OpenMode() { return TOpenMode::Read; }
    // True when writing that many bytes made the writer begin a new segment;
    // the base never writes, so it never begins one.
    virtual bool CheckSegmentRoom(std::int64_t) { return false; }
    virtual bool FollowNextSegment() { return false; }
    virtual bool SelectFolder(std::string& folder);
    virtual bool SelectFile(const std::string& prompt, std::string& name);
    virtual DialogResult DisplayMessage(const std::string& text, int kind, unsigned buttons);
    virtual bool QueryInput(const std::string& caption, const std::string& prompt, std::string& value);
    virtual bool QueryPassword(const std::string& caption, const std::string& prompt, std::string& value);
    virtual void CheckSfx(const std::string&) { fArchiveStart = 0; }
    virtual void OpenSolidContainer() {}
    virtual void CloseSolidContainer() {}

    // Sets a state bit for the lifetime of the guard (cleared also on failure).
    class StateGuard {
    public:
        StateGuard(TArchiverRoot& owner, unsigned bit) : fOwner(owner), fBit(bit) { fOwner.fState |= bit; }
        ~StateGuard() { fOwner.fState &= ~fBit; }
        StateGuard(const StateGuard&) = delete;
        StateGuard& operator=(const StateGuard&) = delete;

    private:
        TArchiverRoot& fOwner;
        unsigned fBit;
    };
    // Runs EndOperation when it leaves scope.
    class OperationGuard {
    public:
        explicit OperationGuard(TArchiverRoot& owner) : fOwner(owner) { fOwner.BeginOperation(); }
        ~OperationGuard() { fOwner.EndOperation(); }
        OperationGuard(const OperationGuard&) = delete;
        OperationGuard& operator=(const OperationGuard&) = delete;

    private:
        TArchiverRoot& fOwner;
    };

    // Replaces the message object by one of the constructing level's class.
    void ReplaceMessages(std::unique_ptr<TMessages> messages);
    // The closing work every level's destructor runs while its overrides still exist.
    void CloseForDestruction() noexcept;
    void ClearCryptKey();
    void AllocateWorkBuffers();
    void EnsureWorkBuffers();

    // ---- state shared with the subclasses ----
    bool fOpen = false;
    std::unique_ptr<TStream> fStream;   // the archive file, or the inner archive held in memory
    bool fReadOnlyFile = false;
    bool fReadOnlyOpen = false;
    bool fMustCreate = false;     // opened by CreateArchive: a new file or nothing   // opened by OpenExistingArchive: never for writing
    TArchiveHeader fHeader;
    std::uint16_t fCurrentSegment = 1;
    std::int64_t fArchiveStart = 0;
    std::string fDrive, fFolder, fBaseName, fExtension;
    std::string fSavedFileName;
    TOptions fSavedOptions;
    std::int32_t fSavedMaxSegmentSize = 0;
    std::int32_t fMaxSegmentSize = 0;
    bool fSolidOpen = false;

    int fNesting = 0;
    TOperation fOperation = TOperation::None;
    unsigned fState = 0;
    bool fYesToAllErrors = false;
    double fTotalBytes = 0;
    double fBytesDone = 0;
    int fFilesDone = 0;
    int fLastPercent = -1;
    double fStartTime = 0, fEndTime = 0;
    std::int64_t fElapsedMs = 0;
    std::uint32_t fLastTick = 0;
    bool fTiming = false;
    double fRate = 0;
    bool fFileAdded = false;
    double fArchiveTotalStored = 0;  // the archive's total stored size, for progress

    std::string fCryptKey;
    std::vector<std::uint8_t> fInBuffer, fOutBuffer;
    std::vector<TFileObject> fFileList;
    TFileEntry fCurrentEntry;  // the entry being extracted or added
    bool fDestroying = false;

private:
    void DoOpenArchive(bool mayCreate);
    void DoCloseArchive();

    std::int32_t fBlockSize = 65536;
    TErrorAction fErrorAction = eaAsk;
    std::string fFileName;
    std::string fFilter = "*.*";
    TOptions fOptions = kDefaultOptions;
    std::unique_ptr<TMessages> fMessages;

    friend class TCustomExtractor;
    friend class TCustomArchiver;

protected:
    // Direct access for the reader and writer, which switch the file name
    // without the setter's close (solid containers, segments).
    void SetFileNameDirect(const std::string& value) { fFileName = value; }
};

}  // namespace tavro
