#pragma once
// TCustomExtractor: the reading side of the archive component.  It reads the
// blocks of an entry (checking each against its checksum and the entry's
// sizes), and holds the reader's settings and texts.

#include "storage/archive/ArchiverRoot.h"

#include <cstdint>
#include <functional>
#include <string>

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

private:
    std::string fExtractPath;
    TRestoreAction fRestoreAction = raAsk;
};

}  // namespace tavro
