#pragma once
// TCustomArchiver: the writing side of the archive component.  It creates new
// archives, adds a folder's files or one file (the blocks of an entry are
// compressed only when that makes them smaller), sets the comment, begins new
// segments when the room runs out, and packs a solid container again when it
// closes after a change: the new archive is written beside the old one and
// renamed over it, so a failure leaves the old file as it was.

#include "storage/archive/CustomExtractor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavro {

enum TCompressionLevel { clMaximum, clNormal, clFast, clSuperFast, clNone };
enum TAddMode { amAdd, amAddAndReplace, amUpdate, amFreshen };
enum TPathStorage { psNone, psWhole, psRelative };

class TCustomArchiver : public TCustomExtractor {
public:
    TCustomArchiver();
    ~TCustomArchiver() override;

    std::string ClassName() const override { return "TCustomArchiver"; }

    TArchMessages& Messages() { return static_cast<TArchMessages&>(TArchiverRoot::Messages()); }
    const TArchMessages& Messages() const { return static_cast<const TArchMessages&>(TArchiverRoot::Messages()); }

    TAddMode AddMode() const { return fAddMode; }
    void SetAddMode(TAddMode value) { fAddMode = value; }
    TCompressionLevel CompressionLevel() const { return fCompressionLevel; }
    void SetCompressionLevel(TCompressionLevel value) { fCompressionLevel = value; }
    std::int32_t MaxSegmentSize() const { return fMaxSegmentSize; }
    // Above 0 but below 3 x BlockSize raises EArchiver and keeps the old value.
    void SetMaxSegmentSize(std::int32_t value);
    std::int32_t MinFreeSpace() const { return fMinFreeSpace; }
    void SetMinFreeSpace(std::int32_t value) { fMinFreeSpace = value; }
    TPathStorage PathStorage() const { return fPathStorage; }
    void SetPathStorage(TPathStorage value) { fPathStorage = value; }

    void AssignTo(TArchiverRoot& to) const override;

    // Adds the files of a folder (and its sub-folders under oRecurseFolders).
    // False when a file could not be added (it is skipped, the scan goes on)
    // or the folder does not exist.
    bool AddFolderFiles(const std::string& folder);
    // Adds one file; a name whose file-name part is "." adds an empty-folder
    // entry for its folder.  False when the file is missing or was skipped
    // after a failure.
    bool AddOneFile(const std::string& fileName);
    // Sets the comment while the archive holds no entry.
    void SetArchiveComment(const std::string& text);

    // The permissions a packed container gets (through its descriptor); -1:
    // those of the file it replaces, else the usual ones for a new file.
    void SetPackedFileMode(int mode) { fPackedFileMode = mode; }
    // The file the last packing wrote, as its descriptor saw it, so that the
    // caller can tell whether its name still is that file.
    struct PackedFile {
        bool known = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::uint32_t owner = 0;
    };
    const PackedFile& LastPackedFile() const { return fPackedFile; }

    // ---- events (called only when assigned) ----
    std::function<void(TArchiverRoot&, TFileEntry&, bool& accept)> OnAddFile;
    std::function<void(TArchiverRoot&, const TFileEntry&)> OnFileAdded;
    std::function<void(TArchiverRoot&, int segment, std::string& path)> OnNeedNewFolder;

    std::function<bool(TArchiverRoot&, std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                       std::int32_t srcSize, TCompressionLevel level)>
        OnCompressBlock;
    std::function<void(TArchiverRoot&, std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                       std::int32_t srcSize)>
        OnCryptBlock;

protected:
    // On entry destSize is the capacity; on return the bytes produced.  A result
    // not smaller than srcSize makes the block stored.
    virtual bool CompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                               std::int32_t srcSize);
    virtual void CryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                            std::int32_t srcSize);
    virtual int ZlibLevel() { return int(fCompressionLevel); }

    void CreateNewArchive() override;
    TOpenMode OpenMode() override { return TOpenMode::ReadWrite; }
    void BeforeOpen() override;
    void BeforeClose() override;
    void CloseSolidContainer() override;
    bool CheckSegmentRoom(std::int64_t count) override;

    // The name an added file is stored under, as PathStorage says.
    std::string StoredFileName(const std::string& fileName) const;
    bool ScanFolder(const std::string& sub);
    bool AddFolderFilesCore(const std::string& folder);
    // Packs the inner archive of a solid container into the archive file when
    // it changed or the file was new; temp receives the inner archive's name.
    void RepackSolidContainer(std::string& temp);
    void UpdateFirstSegmentHeader();
    // Free bytes for the archive at path (-1: no limit known).
    std::int64_t FreeSpaceFor(const std::string& path);
    bool HasRoom(const std::string& path);
    void StartNextSegment();

    // Writes every block of the current entry (fCurrentEntry), reading its
    // RawSize bytes from source, at the archive stream's position.
    void WriteFileBlocks(TStream& source);
    // Appends one entry with its blocks at DataEnd and updates the totals and
    // the header; entry receives the final sizes.
    void StoreFileData(TStream& source, TFileEntry& entry);
    // Appends an empty-folder marker (flags 6, no data).
    void StoreEmptyFolderEntry(TFileEntry& entry);

    bool fChanged = false;  // something was stored since the archive was opened

private:
    void SetArchiveCommentCore(const std::string& text);
    // The archive itself, which is never added to itself.
    bool IsArchiveFile(const std::string& path) const;
    // Writes the packed container to a new file beside the archive file and
    // renames it over the archive file.
    void PackSolidContainer(const std::string& inner, const std::string& comment);

    std::string fBaseFolder;         // of the folder being added; empty otherwise
    bool fCreatedByOpen = false;     // the archive file was created by this open
    bool fExclusiveCreate = false;   // the next new archive must be a new file
    std::int64_t fReservedRoom = 0;  // room kept free in the first segment
    TAddMode fAddMode = amAdd;
    TCompressionLevel fCompressionLevel = clNormal;
    std::int32_t fMinFreeSpace = 1048576;
    TPathStorage fPathStorage = psRelative;
    int fPackedFileMode = -1;
    PackedFile fPackedFile;
};

}  // namespace tavro
