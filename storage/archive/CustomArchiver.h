#pragma once
// TCustomArchiver: the writing side of the archive component.  It creates new
// archives, writes the blocks of an entry (compressing a block only when that
// makes it smaller) and stores one file's entry and totals.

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

    // Writes every block of the current entry (fCurrentEntry), reading its
    // RawSize bytes from source, at the archive stream's position.
    void WriteFileBlocks(TStream& source);
    // Appends one entry with its blocks at DataEnd and updates the totals and
    // the header; entry receives the final sizes.
    void StoreFileData(TStream& source, TFileEntry& entry);
    // Appends an empty-folder marker (flags 6, no data).
    void StoreEmptyFolderEntry(TFileEntry& entry);

    bool fChanged = false;  // a file was stored since the archive was opened

private:
    TAddMode fAddMode = amAdd;
    TCompressionLevel fCompressionLevel = clNormal;
    std::int32_t fMinFreeSpace = 1048576;
    TPathStorage fPathStorage = psRelative;
};

}  // namespace tavro
