#pragma once
// TCustomExtractor: the reading side of the archive component.  It reads the
// blocks of an entry (checking each against its checksum and the entry's
// sizes), extracts entries into a folder, lists them, follows an archive over
// its segment files, and opens a solid container by extracting its inner
// archive to a private temporary file that every operation then works on.

#include "storage/archive/ArchiverRoot.h"
#include "storage/archive/BlockCodec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

enum TRestoreAction { raOverwrite, raSkip, raUpdate, raAsk, raExistingOnly, raUpdateExisting };

class TCustomExtractor : public TArchiverRoot {
public:
    TCustomExtractor();
    ~TCustomExtractor() override;

    std::string ClassName() const override { return "TCustomExtractor"; }

    TExtrMessages& Messages() { return static_cast<TExtrMessages&>(TArchiverRoot::Messages()); }
    const TExtrMessages& Messages() const { return static_cast<const TExtrMessages&>(TArchiverRoot::Messages()); }
    const std::string& ExtractPath() const { return fExtractPath; }
    void SetExtractPath(const std::string& value) { fExtractPath = value; }
    TRestoreAction RestoreAction() const { return fRestoreAction; }
    void SetRestoreAction(TRestoreAction value) { fRestoreAction = value; }

    void AssignTo(TArchiverRoot& to) const override;

    // Extracts every entry into ExtractPath.  False when an entry failed and
    // was skipped because the error handling went on, or the component was busy.
    bool ExtractAllFiles();
    // Lists every entry through OnEnumeration and the file list.
    void EnumerateEntries();

    // ---- events (called only when assigned) ----
    std::function<void(TArchiverRoot&, const TFileEntry&)> OnEnumeration;
    std::function<void(TArchiverRoot&, const TFileEntry&, std::string& destPath, bool& accept)> OnExtractFile;
    std::function<void(TArchiverRoot&, int index, std::string& destPath, bool& accept)> OnExtractFileByIndex;
    std::function<void(TArchiverRoot&, const TFileEntry&, const std::string& destPath)> OnFileExtracted;
    std::function<void(TArchiverRoot&, int segment, std::string& drive)> OnInsertDisk;
    std::function<void(TArchiverRoot&, std::string& drive)> OnInsertLastDisk;
    std::function<void(TArchiverRoot&, int segment, std::string& fileName)> OnLocateSegment;
    std::function<void(TArchiverRoot&, std::string& path)> OnLocateLastSegment;
    std::function<void(TArchiverRoot&)> OnSegmentChanged;

    // Block events: on entry destSize is the capacity of dest, on return the
    // bytes produced; false means failure.
    std::function<bool(TArchiverRoot&, std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                       std::int32_t srcSize)>
        OnUncompressBlock;
    std::function<void(TArchiverRoot&, std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                       std::int32_t srcSize)>
        OnDecryptBlock;

protected:
    virtual bool UncompressBlock(std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                                 std::int32_t srcSize);
    virtual void DecryptBlock(std::uint8_t* dest, const std::uint8_t* src, std::int32_t& destSize,
                              std::int32_t srcSize);

    // Reads every block of the current entry (fCurrentEntry), the archive
    // stream standing right after its entry header, into dest.  Every block
    // but the last must yield exactly BlockSize bytes and the whole RawSize
    // bytes, or the data count as damaged (EArchiverBadCRC).
    void ReadFileBlocks(TStream& dest);
    // The stream stands at the end of the entries.
    bool AtArchiveEnd(const TStream& stream) const;

    TOpenMode OpenMode() override { return TOpenMode::Read; }
    [[noreturn]] void RaiseDamaged() override;
    [[noreturn]] void RaiseBadCRC();

    void BeginOperation() override;
    void AfterOpen() override;
    void BeforeClose() override;
    void LoadTotals() override;
    bool FollowNextSegment() override;
    void OpenSolidContainer() override;
    void CloseSolidContainer() override;

    // Extracts the entry whose header lies at offset of a segment to target.
    void ExtractEntryAt(int segment, std::int32_t offset, const std::string& target, double total);
    // Unpacks the entry whose header lies at offset of the first segment into out.
    void ExtractEntryInto(std::int32_t offset, TStream& out, double total);
    // Extracts one entry, the archive stream standing right after its header.
    void ExtractOneFile(const TFileEntry& entry, const std::string& target);
    // The folder an entry is extracted into; never outside ExtractPath.
    std::string ExtractTargetFolder(const TFileEntry& entry);
    // Moves past the entry whose header lies at offset (and its continuations).
    void SkipFileEntry(std::int32_t offset);
    void SwitchToSegment(int n);
    void GoToFirstSegment();
    void GoToLastSegment();
    // Makes the inner archive of a solid container plain, stored and unsegmented.
    void ClearPackingOptions();
    // True when the existing target may be replaced.
    bool QueryOverwrite(const TFileEntry& entry, const std::string& target);
    void CheckContinuedEntry(const TFileEntry& previous, const TFileEntry& continuation);
    bool IsSegmentOf(const std::string& fileName, TArchiveHeader& header);

    // The marker of a solid container whose inner archive was made new, not
    // extracted: such a container is always packed at close.
    static constexpr double kNewInnerArchive = 1.0;
    double fSolidMarker = 0;

    // The most an archive may unpack: 64 times its own size, 2 GiB in all.
    // A real work file never comes near; a crafted one is refused before a
    // byte is written.
    std::int64_t ExtractionLimit() const;
    // Refuses declared bytes beyond the limit or beyond folder's free room
    // (folder empty: only the limit).  The room is counted in the file
    // system's blocks: room, or declared taken as one file when room is -1.
    void CheckDeclaredSize(std::int64_t declared, const std::string& folder, std::int64_t room = -1);

private:
    // Blocks read together so that their checksums run side by side, and the
    // most bytes they may take.
    static constexpr std::int64_t kBlocksTogether = kMostLanes;
    // The largest inner archive kept in memory.
    static constexpr std::int32_t kInnerInMemory = 256 << 20;
    static constexpr std::size_t kGroupBytes = std::size_t(4) << 20;
    std::unique_ptr<std::uint8_t[]> fGroupBuffer;
    std::size_t fGroupCapacity = 0;
    // Room for size bytes in the group's buffer, the first used kept.
    void GroupRoom(std::size_t used, std::size_t size);
    std::int64_t fDeclaredSoFar = 0;   // bytes the entries extracted so far declare

    // The sum of the sizes the entries declare (the stream ends anywhere),
    // and in room the blocks of unit bytes they take.
    std::int64_t DeclaredEntriesSize(std::int64_t unit, std::int64_t& room);
    void DoEnumerateEntries();
    // Refuses a name that would put the target outside ExtractPath.
    void CheckExtractionTarget(const TFileEntry& entry, const std::string& target);
    // A failed entry: skipped when the error handling goes on (the current
    // exception is rethrown, or a silent abort raised, when it does not).
    void ExtractionFailed(const std::exception& e, double bytesBefore);
    // The entries of the open segment, then of the segments after it.
    bool AtLastSegmentEnd();
    bool FindSegment(int n, const std::string& fileName);

    std::string fExtractPath;
    TRestoreAction fRestoreAction = raAsk;
    bool fYesToAllOverwrite = false;
    bool fEntrySkipped = false;   // an entry of this extraction failed and was passed over
};

}  // namespace tavro
