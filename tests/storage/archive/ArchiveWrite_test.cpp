// Writing: work folders saved as solid work files and read back, both by the
// component and by a small reader written here from the layout alone; safe
// repacking, failed and vanished files, segments.

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include "storage/archive/BlockCodec.h"
#include "storage/archive/Cp1252.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <zlib.h>

namespace tavro::test {
namespace {

// ---- an independent reader of the layout ----

struct Cursor {
    // Bytes being parsed; each fixed-size read goes through at(), so reading past the end throws
    // std::out_of_range instead of running beyond the buffer.
    const Bytes& b;
    // Read position, advanced by each accessor by exactly the bytes it consumed.
    std::size_t p = 0;
    // Little-endian 32-bit value: byte p is the lowest, byte p+3 the highest.
    std::uint32_t u32()
    {
        const std::uint32_t v = std::uint32_t(b.at(p)) | std::uint32_t(b.at(p + 1)) << 8 |
                                std::uint32_t(b.at(p + 2)) << 16 | std::uint32_t(b.at(p + 3)) << 24;
        p += 4;
        return v;
    }
    std::uint16_t u16()
    {
        const auto v = std::uint16_t(b.at(p) | b.at(p + 1) << 8);
        p += 2;
        return v;
    }
    // 80-bit extended value: eight mantissa bytes with the integer bit at bit 63, then a 15-bit
    // biased exponent. The sign bit is masked off, so only the magnitude comes back. For 1.0 the
    // mantissa is 2^63 and the exponent 16383, giving ldexp(2^63, 16383 - 16383 - 63) = 1.
    double extended()
    {
        std::uint64_t m = 0;
        for (int i = 7; i >= 0; --i) m = m << 8 | b.at(p + std::size_t(i));
        const int e = (b.at(p + 8) | b.at(p + 9) << 8) & 0x7FFF;
        p += 10;
        // A zero mantissa gives 0 whatever the exponent bytes hold.
        return m == 0 ? 0 : std::ldexp(double(m), e - 16383 - 63);
    }
    // Length-prefixed string: a 32-bit byte count, then that many bytes with no terminator.
    std::string str()
    {
        const std::uint32_t n = u32();
        std::string s(b.begin() + long(p), b.begin() + long(p + n));
        p += n;
        return s;
    }
};

// One entry as read from disk: the name in its stored bytes, the date, the per-entry flag byte,
// and the data once all its blocks are joined.
struct PlainEntry {
    std::string name;
    double date;
    std::uint8_t flags;
    Bytes data;
};

// Header fields the tests check, plus the entries in file order.
struct PlainArchive {
    std::uint8_t flags = 0;
    std::uint32_t dataEnd = 0, fileCount = 0;
    std::vector<PlainEntry> entries;
};

// Parses a whole archive from the byte layout alone, without the component's reader. Fixed header
// values are checked with EXPECT, so a mismatch is reported and parsing carries on. Skipped fields
// are read and dropped only to keep the cursor in step. Entries follow the comment up to dataEnd,
// and each block is checksummed and expanded.
PlainArchive readPlain(const Bytes& b)
{
    PlainArchive a;
    Cursor c{b};
    // The first two words must hold these fixed values; the third is read and ignored.
    EXPECT_EQ(c.u32(), 0x1238u);
    EXPECT_EQ(c.u32(), 1u);
    c.u32();
    // Block size caps what one compressed block may expand to, so it sizes the output buffer
    // below.
    const std::uint32_t blockSize = c.u32();
    a.dataEnd = c.u32();
    EXPECT_EQ(c.u32(), 1u);
    a.flags = b.at(c.p++);
    a.fileCount = c.u32();
    // The comment starts at offset 269: a 32-bit length, then its bytes. With an empty comment the
    // first entry therefore starts at 273.
    c.p = 269;
    c.str();  // comment
    EXPECT_EQ(b.size(), a.dataEnd);  // nothing lies beyond the data end
    // Entries run back to back up to dataEnd.
    while (c.p < a.dataEnd) {
        PlainEntry e;
        e.name = c.str();
        e.date = c.extended();
        // Fields between the date and the flag byte are consumed unread: 4 + 2 + 4 + 4 bytes.
        c.u32();
        c.u16();
        c.u32();
        c.u32();
        e.flags = b.at(c.p++);
        // Uncompressed size, later compared with the joined block output.
        const std::uint32_t raw = c.u32();
        c.u32();
        c.u32();
        // Bytes of block records that follow for this entry; the inner loop stops at that end.
        const std::uint32_t partStored = c.u32();
        const std::size_t end = c.p + partStored;
        while (c.p < end) {
            // A block record is a signed length and a checksum. A negative length marks the
            // payload as stored as-is, and its size is the absolute value, so -1234 means 1234 raw
            // bytes.
            const auto length = std::int32_t(c.u32());
            const std::uint32_t crc = c.u32();
            const std::size_t n = std::size_t(std::abs(length));
            const Bytes payload(b.begin() + long(c.p), b.begin() + long(c.p + n));
            c.p += n;
            // The checksum covers the payload as written, before any expansion.
            EXPECT_EQ(BlockChecksum(payload.data(), n), crc);
            if (length >= 0) {
                // Compressed payload: expanded with zlib into a buffer of one block size. produced
                // is updated to the real output length, which is shorter for a final partial
                // block.
                Bytes out(blockSize);
                uLongf produced = blockSize;
                EXPECT_EQ(uncompress(out.data(), &produced, payload.data(), uLong(n)), Z_OK);
                e.data.insert(e.data.end(), out.begin(), out.begin() + long(produced));
            } else {
                e.data.insert(e.data.end(), payload.begin(), payload.end());
            }
        }
        // The outputs of all blocks together must equal the recorded raw size.
        EXPECT_EQ(e.data.size(), raw);
        a.entries.push_back(std::move(e));
    }
    return a;
}

// Each test gets a fresh temporary directory with an empty work folder and the archive path beside
// it. ScriptedPrompts answers the component's questions from scripted results and records what was
// asked.
class ArchiveWrite : public ::testing::Test {
protected:
    TempDir dir;
    std::string folder = dir / "work";
    std::string archive = dir / "Granja-2024.qvv";
    ScriptedPrompts prompts;

    void SetUp() override { std::filesystem::create_directories(folder); }

    // Block size 1024 makes a few kilobytes of data span several blocks. The archive member is
    // read at call time, so a test that reassigns it must do so before calling configure.
    void configure(TestArchiver& a, TOptions options = kWorkFileOptions)
    {
        a.SetBlockSize(1024);
        a.SetOptions(options);
        a.SetRestoreAction(raOverwrite);
        a.SetFileName(archive);
    }

    // Saves the folder as the work-file module does.
    bool save(TestArchiver& a)
    {
        // Closing first lets save work whether or not the archiver was already open.
        a.CloseArchive();
        a.OpenArchive();
        // Only the add result is returned; a failure during the final close surfaces as an
        // exception instead.
        const bool ok = a.AddFolderFiles(folder);
        a.CloseArchive();
        return ok;
    }

    std::map<std::string, Bytes> folderFiles(const std::string& path)
    {
        std::map<std::string, Bytes> m;
        // Top level only: directory_iterator does not descend, so subfolders are neither read nor
        // compared.
        for (const auto& e : std::filesystem::directory_iterator(path))
            m[e.path().filename().string()] = readFile(e.path().string());
        return m;
    }

    std::map<std::string, Bytes> extractAll(const std::string& into)
    {
        // A fresh archiver reads the archive back from disk, independent of the writer's in-memory
        // state.
        TestArchiver a;
        configure(a);
        a.SetExtractPath(into);
        a.OpenExistingArchive();
        a.ExtractAllFiles();
        a.CloseArchive();
        return folderFiles(into);
    }
};

TEST_F(ArchiveWrite, WorkFolderRoundTripsThroughTheComponentAndAnIndependentReader)
{
    std::map<std::string, Bytes> files = {
        {"DB.def", textBytes(200)},          {"vacío.txt", {}},
        {"Ración ñandú.DB", textBytes(777)}, {"Bloque.DB", noiseBytes(1024)},
        {"BloqueMasUno.DB", noiseBytes(1025)}, {"Grande.DB", textBytes(20000)},
    };
    // 150 more files of 0 to 1937 bytes, so T0.px is empty and the larger ones cross the 1024-byte
    // block boundary.
    for (int i = 0; i < 150; ++i) files["T" + std::to_string(i) + ".px"] = textBytes(std::size_t(i * 13));
    for (const auto& [name, data] : files) writeFile(folder + "/" + name, data);
    // The date is captured before saving, to check later that extraction restores it.
    const double date = FileDateOf(folder + "/DB.def");

    TestArchiver a;
    configure(a);
    EXPECT_TRUE(save(a));

    // The work file is a container with a single entry whose data is itself a complete archive in
    // the same layout, so readPlain is applied twice.
    const PlainArchive outer = readPlain(readFile(archive));
    EXPECT_EQ(outer.flags, 22);
    ASSERT_EQ(outer.entries.size(), 1u);
    EXPECT_EQ(outer.entries[0].name.rfind("~Archiv-", 0), 0u);
    EXPECT_EQ(outer.entries[0].flags, 5);
    const PlainArchive inner = readPlain(outer.entries[0].data);
    EXPECT_EQ(inner.flags, 16);
    ASSERT_EQ(inner.entries.size(), files.size());
    for (const PlainEntry& e : inner.entries) {
        // Names are stored in CP1252; converting back to UTF-8 lets the accented names match the
        // map keys.
        const std::string utf8 = Cp1252ToUtf8(e.name);
        ASSERT_TRUE(files.count(utf8)) << utf8;
        EXPECT_EQ(e.data, files[utf8]);
        EXPECT_EQ(e.flags, 5);
    }

    // Extraction through the component must give the same bytes the independent reader saw, and
    // must restore the file date.
    EXPECT_EQ(extractAll(dir / "out"), files);
    EXPECT_DOUBLE_EQ(FileDateOf(dir / "out/DB.def"), date);
}

TEST_F(ArchiveWrite, EmptyWorkFolderGivesOneEntryOfAnEmptyInnerArchive)
{
    TestArchiver a;
    configure(a);
    EXPECT_TRUE(save(a));
    const PlainArchive outer = readPlain(readFile(archive));
    ASSERT_EQ(outer.entries.size(), 1u);
    // 273 bytes: the header up to offset 269 plus a zero comment length, with no entries after it.
    EXPECT_EQ(outer.entries[0].data.size(), 273u);
    EXPECT_TRUE(readPlain(outer.entries[0].data).entries.empty());
}

TEST_F(ArchiveWrite, OpenAndCloseWithoutChangeLeavesTheFileUntouched)
{
    writeFile(folder + "/DB.def", textBytes(100));
    TestArchiver a;
    configure(a);
    save(a);
    {
        // The date is set to a known value after saving, so any rewrite on close would show as a
        // changed date as well as changed bytes.
        TFileStream s(archive, TOpenMode::ReadWrite);
        SetFileDate(s.Handle(), 40000.5);
    }
    const Bytes before = readFile(archive);
    a.OpenArchive();
    a.CloseArchive();
    EXPECT_EQ(readFile(archive), before);
    EXPECT_DOUBLE_EQ(FileDateOf(archive), 40000.5);
}

// A change made right after the open, within the file system's date resolution,
// is packed all the same.
TEST_F(ArchiveWrite, ChangeWithinTwoSecondsOfTheOpenIsPacked)
{
    writeFile(folder + "/DB.def", textBytes(100));
    TestArchiver a;
    configure(a);
    save(a);
    // extra.txt lies beside the work folder, not in it, and is added right after the archive is
    // reopened.
    writeFile(dir / "extra.txt", textBytes(33));
    a.OpenArchive();
    EXPECT_TRUE(a.AddOneFile(dir / "extra.txt"));
    a.CloseArchive();
    EXPECT_EQ(extractAll(dir / "out").count("extra.txt"), 1u);
}

TEST_F(ArchiveWrite, FailedRepackLeavesTheOriginalAndItsNeighbours)
{
    writeFile(folder + "/DB.def", textBytes(5000));
    TestArchiver a;
    configure(a);
    save(a);
    writeFile(dir / "Granja.qvv", {'n', 'o'});  // what the name would be as segment 1
    const Bytes before = readFile(archive);

    writeFile(dir / "extra.txt", textBytes(5000));
    a.OpenArchive();
    // The file is added while compression still works. The failing hook is installed only
    // afterwards, so only the packing done at close fails.
    a.AddOneFile(dir / "extra.txt");
    a.OnCompressBlock = [](TArchiverRoot&, std::uint8_t*, std::int32_t&, const std::uint8_t*, std::int32_t,
                           TCompressionLevel) { return false; };
    // Close throws, yet it leaves the archiver closed and still named after the original file.
    EXPECT_THROW(a.CloseArchive(), EArchiverCompress);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.FileName(), archive);
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(readFile(dir / "Granja.qvv"), (Bytes{'n', 'o'}));
    // Nothing but the files put there is left beside the archive.
    std::size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) count += e.is_regular_file();
    // The archive, the neighbouring Granja.qvv and extra.txt; any temporary file left by the
    // failed packing would raise the count.
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(prompts.asked.empty());  // no continue question while packing
}

// A file that fails (here its compression) with the continue answer: skipped,
// the others are added, the add reports failure, the totals and the file end
// are as if the failed file had never been tried.
TEST_F(ArchiveWrite, FailedFileIsSkippedReportedAndLeavesNothing)
{
    // Three files of 3000 bytes at block size 1024 make three blocks each (1024, 1024, 952), so
    // blocks 4 to 6 belong to the second file.
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(folder + "/" + n, textBytes(3000));
    TestArchiver a;
    configure(a, TOptions{oCompress});
    int blocks = 0;
    // Compresses with zlib at level 6. destSize comes in as the room in dest and goes back as the
    // compressed length.
    a.OnCompressBlock = [&](TArchiverRoot&, std::uint8_t* dest, std::int32_t& destSize, const std::uint8_t* src,
                            std::int32_t srcSize, TCompressionLevel) {
        if (++blocks == 5) return false;  // the second block of the second file
        uLongf length = uLongf(destSize);
        if (compress2(dest, &length, src, uLong(srcSize), 6) != Z_OK) return false;
        destSize = std::int32_t(length);
        return true;
    };
    // Yes is the answer that lets the add continue past the failed file.
    prompts.results = {DialogResult::Yes};
    a.OpenArchive();
    EXPECT_FALSE(a.AddFolderFiles(folder));
    // The overall and segment totals both count only the two files that were added.
    EXPECT_EQ(a.Header().Totals.FileCount, 2);
    EXPECT_EQ(a.Header().SegmentTotals.FileCount, 2);
    const double stored = a.Header().Totals.StoredSize;
    a.CloseArchive();
    const Bytes bytes = readFile(archive);
    const PlainArchive plain = readPlain(bytes);  // checks the file ends at the data end
    ASSERT_EQ(plain.entries.size(), 2u);
    EXPECT_EQ(plain.fileCount, 2u);
    double sum = 0;
    for (const PlainEntry& e : plain.entries) sum += double(e.data.size());
    // Two whole files of 3000 bytes and none of the failed file's blocks.
    EXPECT_EQ(sum, 6000);
    EXPECT_GT(stored, 0);
}

TEST_F(ArchiveWrite, FailedFileWithNoEndsTheAddSilently)
{
    writeFile(folder + "/a.txt", textBytes(3000));
    TestArchiver a;
    configure(a, TOptions{oCompress});
    a.OnCompressBlock = [](TArchiverRoot&, std::uint8_t*, std::int32_t&, const std::uint8_t*, std::int32_t,
                           TCompressionLevel) { return false; };
    // No stops the add: AddFolderFiles throws EAbort and nothing from the file stays in the
    // archive.
    prompts.results = {DialogResult::No};
    a.OpenArchive();
    EXPECT_THROW(a.AddFolderFiles(folder), EAbort);
    EXPECT_TRUE(a.ArchiveIsEmpty());
}

TEST_F(ArchiveWrite, VanishedFilesAreFailuresAndTheScanGoesOn)
{
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(folder + "/" + n, textBytes(10));
    TestArchiver a;
    // No options, so only the files directly in the folder are scanned.
    configure(a, TOptions{});
    bool first = true;
    // After the first file is added, each of a, b and c other than that one is deleted, so the
    // scan meets two files that no longer exist. d.txt is left alone.
    a.OnFileAdded = [&](TArchiverRoot&, const TFileEntry& e) {
        if (!first) return;
        first = false;
        for (const char* n : {"a.txt", "b.txt", "c.txt"})
            if (e.Name != n) std::filesystem::remove(folder + "/" + n);
    };
    writeFile(folder + "/d.txt", textBytes(10));
    a.OpenArchive();
    // The vanished files make the add return false, yet the scan still reaches d.txt.
    EXPECT_FALSE(a.AddFolderFiles(folder));
    EXPECT_EQ(a.Header().Totals.FileCount, 2);  // the first and d.txt
    a.CloseArchive();
}

TEST_F(ArchiveWrite, StoredNames)
{
    std::filesystem::create_directories(folder + "/sub");
    writeFile(folder + "/sub/x.txt", textBytes(4));
    writeFile(folder + "/y.txt", textBytes(4));
    struct Case {
        TPathStorage storage;
        TOptions options;
        std::set<std::string> names;
    };
    // Stored names use backslash separators here too. psNone drops folders,
    // oIncludeStartingDirectory prefixes the work folder's own name, and without oRecurseFolders
    // sub is not entered.
    const std::vector<Case> cases = {
        {psRelative, TOptions{oRecurseFolders}, {"y.txt", "sub\\x.txt"}},
        {psRelative, TOptions{oRecurseFolders, oIncludeStartingDirectory}, {"work\\y.txt", "work\\sub\\x.txt"}},
        {psNone, TOptions{oRecurseFolders}, {"y.txt", "x.txt"}},
        {psRelative, TOptions{}, {"y.txt"}},
    };
    for (const Case& c : cases) {
        // Each case starts with no archive file, so names from a previous case cannot carry over.
        std::filesystem::remove(archive);
        TestArchiver a;
        configure(a, c.options);
        a.SetPathStorage(c.storage);
        a.OpenArchive();
        EXPECT_TRUE(a.AddFolderFiles(folder));
        std::set<std::string> names;
        for (const auto& r : a.ReadAll()) names.insert(r.entry.Name);
        EXPECT_EQ(names, c.names);
        a.CloseArchive();
    }
}

TEST_F(ArchiveWrite, OneFileAndAnEmptyFolderMarker)
{
    std::filesystem::create_directories(folder + "/vacia");
    writeFile(folder + "/y.txt", textBytes(4));
    TestArchiver a;
    configure(a, TOptions{});
    a.OpenArchive();
    EXPECT_TRUE(a.AddOneFile(folder + "/y.txt"));
    // A path ending in a dot entry adds a marker for the empty folder itself, stored as vacia\.
    // with no data.
    EXPECT_TRUE(a.AddOneFile(folder + "/vacia/."));
    // A missing file is refused and adds no entry, as the count of two below shows.
    EXPECT_FALSE(a.AddOneFile(folder + "/missing.txt"));
    const auto all = a.ReadAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].entry.Name, "y.txt");
    EXPECT_EQ(all[1].entry.Name, "vacia\\.");
    EXPECT_EQ(all[1].entry.EntryFlags, 6);
    EXPECT_EQ(all[1].entry.RawSize, 0);
}

TEST_F(ArchiveWrite, ArchiveInsideTheFolderIsNotAddedToItself)
{
    // Reassigned before configure, which reads the member, so the archive is created inside the
    // folder being added.
    archive = folder + "/self.arc";
    writeFile(folder + "/y.txt", textBytes(4));
    TestArchiver a;
    configure(a, TOptions{});
    a.OpenArchive();
    // A trailing separator on the folder path is accepted. Only y.txt is counted; the archive
    // itself is skipped.
    EXPECT_TRUE(a.AddFolderFiles(dir / "work/"));
    EXPECT_EQ(a.Header().Totals.FileCount, 1);
}

TEST_F(ArchiveWrite, CommentOnlyWhileEmpty)
{
    TestArchiver a;
    configure(a, TOptions{});
    a.OpenArchive();
    a.SetArchiveComment("Granja del Sur");
    // 14 is the length of "Granja del Sur": while the archive is empty, DataEnd moves from 273 by
    // the comment's bytes.
    EXPECT_EQ(a.Header().DataEnd, 273 + 14);
    writeFile(folder + "/y.txt", textBytes(4));
    a.AddOneFile(folder + "/y.txt");
    // Once a file has been added, the comment is no longer replaced.
    a.SetArchiveComment("otro");
    EXPECT_EQ(a.Header().Comment, "Granja del Sur");
    a.CloseArchive();
    EXPECT_EQ(readPlain(readFile(archive)).entries.size(), 1u);
}

TEST_F(ArchiveWrite, CommentOfASolidContainerIsKeptByThePacking)
{
    TestArchiver a;
    configure(a);
    a.OpenArchive();
    a.SetArchiveComment("nota");
    a.CloseArchive();
    const Bytes b = readFile(archive);
    // With the default work-file options, the outer file carries the comment at offset 269: length
    // 4, then its bytes from 273.
    EXPECT_EQ(int32At(b, 269), 4);
    EXPECT_EQ(std::string(b.begin() + 273, b.begin() + 277), "nota");
}

TEST_F(ArchiveWrite, FileSpreadOverSegmentsIsReadBack)
{
    archive = dir / "Vacas.arc";
    const Bytes data = noiseBytes(10000);
    writeFile(folder + "/big.bin", data);
    writeFile(folder + "/small.txt", textBytes(50));
    TestArchiver a;
    configure(a, TOptions{oCompress});
    // Each segment file may hold at most 3072 bytes, so 10000 bytes of big.bin plus headers spread
    // over several files.
    a.SetMaxSegmentSize(3072);
    a.OpenArchive();
    EXPECT_TRUE(a.AddOneFile(folder + "/big.bin"));
    EXPECT_TRUE(a.AddOneFile(folder + "/small.txt"));
    a.CloseArchive();
    // Further segments take the base name with a three-digit number and the .mmm extension.
    EXPECT_TRUE(FileExists(dir / "Vacas-002.mmm"));
    EXPECT_TRUE(FileExists(dir / "Vacas-004.mmm"));
    // Every regular file in dir, segments included, stays within the limit; the work folder is a
    // directory and is skipped.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_regular_file()) {
            EXPECT_LE(e.file_size(), 3072u) << e.path();
        }

    TestArchiver r;
    // Extraction is opened from Vacas.arc alone, and both files must come back whole.
    configure(r, TOptions{oRestorePath});
    r.SetExtractPath(dir / "out");
    r.OpenExistingArchive();
    r.ExtractAllFiles();
    r.CloseArchive();
    EXPECT_EQ(readFile(dir / "out/big.bin"), data);
    EXPECT_EQ(readFile(dir / "out/small.txt"), textBytes(50));
}

}  // namespace
}  // namespace tavro::test
