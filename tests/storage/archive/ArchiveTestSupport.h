/*
 * Gives the archive tests a private folder, raw byte I/O with little-endian 32-bit fields,
 * deterministic content, and an archiver subclass that reaches the component's protected
 * operations. TempDir owns the folder for one test and deletes it even when files were made
 * read-only. Add and AddEmptyFolder each run one adding operation and write a single entry into
 * the current segment. ReadAll runs one extracting operation that reloads the header and then
 * alternates entry and block reads until the archive end. Each call opens the archive itself if
 * needed, so a test only has to set FileName first.
 */
#pragma once
// Shared pieces of the archive tests: a private temporary folder, file
// helpers, and an archiver that exposes the entry and block operations.

#include "support/TempFolder.h"
#include "storage/archive/Archiver.h"
#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/ArchiverHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tavro::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        // Each TempDir gets a new folder from makeTempFolder, with this prefix.
        path_ = ::tavro::test::makeTempFolder("tavro-archive-test");
    }
    ~TempDir()
    {
        namespace fs = std::filesystem;
        // Every call uses the error_code overload, so a failure during cleanup cannot throw out of
        // the destructor.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // Joins with "/" into a plain string, so dir / "a.qvv" can be passed straight to SetFileName.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline Bytes readFile(const std::string& path)
{
    // If the file is missing, the stream fails and the result is an empty vector.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    // trunc replaces any previous content completely, so a shorter mutated archive leaves no old
    // tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::int32_t int32At(const Bytes& b, std::size_t offset)
{
    // Assembles the four bytes low byte first, so 38 12 00 00 gives 0x1238.
    return std::int32_t(std::uint32_t(b[offset]) | std::uint32_t(b[offset + 1]) << 8 |
                        std::uint32_t(b[offset + 2]) << 16 | std::uint32_t(b[offset + 3]) << 24);
}

inline void putInt32(Bytes& b, std::size_t offset, std::int32_t v)
{
    // Writes low byte first. The caller must keep offset + 4 within the buffer.
    for (int i = 0; i < 4; ++i) b[offset + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// Deterministic bytes: compressible text or incompressible noise.
inline Bytes textBytes(std::size_t n)
{
    // The repeated line makes the data highly compressible.
    const std::string line = "Maiz;Soja;Alfalfa;Proteina 18.5;Energia 2.9;Calcio 0.61\n";
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(line[i % line.size()]);
    return b;
}

inline Bytes noiseBytes(std::size_t n, std::uint32_t seed = 12345)
{
    Bytes b(n);
    for (auto& x : b) {
        // A linear congruential step, keeping the top byte of each state. The same seed always
        // gives the same bytes.
        seed = seed * 1664525u + 1013904223u;
        x = std::uint8_t(seed >> 24);
    }
    return b;
}

// The options of the work-file component.
inline const TOptions kWorkFileOptions{oCreateSolidArchives, oCompress, oEraseNewDisk, oRestorePath, oNoSpanning,
                                       oShowBusyMessage};

// Pairs an entry as read from the archive with the bytes of its data.
struct ReadEntry {
    TFileEntry entry;
    Bytes data;
};

// The archiver with its entry and block operations reachable from tests.
class TestArchiver : public TArchiver {
public:
    using TArchiver::AskCryptKey;
    using TArchiver::BeginOperation;
    using TArchiver::EndOperation;
    using TArchiver::HandleFileError;
    using TArchiver::MakeTempArchiveName;
    using TArchiver::fCryptKey;
    using TArchiver::CheckWritable;
    using TArchiver::SegmentFileName;
    using TArchiver::IsBusy;
    using TArchiver::ForceFolder;
    using TArchiver::FolderDataSize;
    using TArchiver::DeleteFolderTree;
    using TArchiver::ReadFileHeader;
    using TArchiver::UncompressBlock;

    // Every test component uses Spanish messages, which the exact message checks depend on.
    TestArchiver() { SetLanguage(lgSpanish); }

    // Stores bytes under a name, as the writer stores one file.
    TFileEntry Add(const std::string& name, const Bytes& data, double date = 0, std::int32_t attributes = faArchive)
    {
        fOperation = TOperation::Adding;
        OperationGuard op(*this);
        // Opens the archive when it is not open yet, so Add works on a fresh component.
        EnsureArchiveOpen();
        TFileEntry e;
        e.Name = name;
        e.RawSize = std::int32_t(data.size());
        e.FileDate = date;
        e.Attributes = attributes;
        // The entry is tagged with the segment the header currently describes.
        e.SegmentNo = fHeader.SegmentNo;
        // The whole payload comes from memory, and its size was already recorded in RawSize.
        TMemoryStream source(data);
        StoreFileData(source, e);
        return e;
    }

    void AddEmptyFolder(const std::string& name)
    {
        fOperation = TOperation::Adding;
        OperationGuard op(*this);
        EnsureArchiveOpen();
        TFileEntry e;
        e.Name = name;
        e.SegmentNo = fHeader.SegmentNo;
        StoreEmptyFolderEntry(e);
    }

    // Reads every entry with its data, in order.
    std::vector<ReadEntry> ReadAll()
    {
        fOperation = TOperation::Extracting;
        OperationGuard op(*this);
        EnsureArchiveOpen();
        // The header is reloaded before the first entry, so the loop starts at the first entry.
        LoadArchiveHeader();
        std::vector<ReadEntry> out;
        // Each pass reads one entry, then its blocks, until AtArchiveEnd reports the data end.
        while (!AtArchiveEnd(*fStream)) {
            ReadEntry r;
            ReadFileEntry(r.entry);
            // fCurrentEntry holds the entry just read before its blocks are read.
            fCurrentEntry = r.entry;
            TMemoryStream dest;
            ReadFileBlocks(dest);
            r.data = dest.Bytes();
            out.push_back(std::move(r));
        }
        return out;
    }
};

}  // namespace tavro::test
