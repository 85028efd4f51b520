// Extraction: archives built here byte by byte from the layout (not by the
// writer), solid and plain, extracted into a folder; restore actions, names
// that would leave the folder, damaged entries and the error handling.

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include "storage/archive/BlockCodec.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <zlib.h>

namespace tavro::test {
namespace {

// ---- an independent writer of the layout ----

void putLe(Bytes& out, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// 80-bit extended value of a double: explicit integer bit, exponent bias 16383.
void putExtended(Bytes& out, double value)
{
    std::uint64_t mantissa = 0;
    std::uint16_t exponent = 0;
    if (value != 0) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        const int e = int((bits >> 52) & 0x7FF);
        mantissa = (std::uint64_t(1) << 63) | ((bits & ((std::uint64_t(1) << 52) - 1)) << 11);
        exponent = std::uint16_t((e - 1023 + 16383) | ((bits >> 63) << 15));
    }
    putLe(out, mantissa, 8);
    putLe(out, exponent, 2);
}

// Names are stored in code page 1252; the accented letters used here are
// those it shares with Latin-1 (two-byte UTF-8 sequences).
void putString(Bytes& out, const std::string& utf8)
{
    Bytes s;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = std::uint8_t(utf8[i]);
        if (c >= 0xC0 && i + 1 < utf8.size())
            s.push_back(std::uint8_t(((c & 0x1F) << 6) | (std::uint8_t(utf8[++i]) & 0x3F)));
        else
            s.push_back(c);
    }
    putLe(out, s.size(), 4);
    out.insert(out.end(), s.begin(), s.end());
}

struct HandFile {
    std::string name;
    Bytes data;
    double date = 0;
    std::int32_t attributes = 0x20;
    std::uint8_t flags = 5;  // efFile + efLastPart
};

// A whole single-segment archive: header, then each entry header and its
// blocks.  Blocks are zlib-compressed when compress is set and it saves a byte.
Bytes handArchive(const std::vector<HandFile>& files, std::uint8_t headerFlags, std::int32_t blockSize, bool compress)
{
    Bytes body;
    double rawTotal = 0, storedTotal = 0;
    for (const HandFile& f : files) {
        Bytes blocks;
        for (std::size_t done = 0; done < f.data.size();) {
            const std::size_t a = std::min<std::size_t>(std::size_t(blockSize), f.data.size() - done);
            Bytes payload(f.data.begin() + long(done), f.data.begin() + long(done + a));
            bool compressed = false;
            if (compress) {
                uLongf length = compressBound(uLong(a));
                Bytes z(length);
                if (compress2(z.data(), &length, payload.data(), uLong(a), Z_DEFAULT_COMPRESSION) == Z_OK &&
                    length < a) {
                    z.resize(length);
                    payload = z;
                    compressed = true;
                }
            }
            const auto n = std::int32_t(payload.size());
            putLe(blocks, std::uint32_t(compressed ? n : -n), 4);
            putLe(blocks, BlockChecksum(payload.data(), payload.size()), 4);
            blocks.insert(blocks.end(), payload.begin(), payload.end());
            done += a;
        }
        const std::size_t offset = 273 + body.size();
        putString(body, f.name);
        putExtended(body, f.date);
        putLe(body, std::uint32_t(f.attributes), 4);
        putLe(body, 1, 2);  // segment
        putLe(body, offset, 4);
        putLe(body, 0, 4);  // source offset
        body.push_back(f.flags);
        putLe(body, f.data.size(), 4);
        putLe(body, blocks.size(), 4);
        putLe(body, f.data.size(), 4);
        putLe(body, blocks.size(), 4);
        body.insert(body.end(), blocks.begin(), blocks.end());
        rawTotal += double(f.data.size());
        storedTotal += double(blocks.size());
    }
    Bytes out;
    putLe(out, 0x1238, 4);
    putLe(out, 1, 4);
    putLe(out, 0x5A5A, 4);  // archive id
    putLe(out, std::uint32_t(blockSize), 4);
    putLe(out, 273 + body.size(), 4);
    putLe(out, 1, 4);
    out.push_back(headerFlags);
    for (int twice = 0; twice < 2; ++twice) {
        putLe(out, files.size(), 4);
        putExtended(out, rawTotal);
        putExtended(out, storedTotal);
    }
    out.insert(out.end(), 132 + 64 + 4, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A work file: a solid outer archive whose one entry is the inner archive.
Bytes handWorkFile(const std::vector<HandFile>& files, std::int32_t blockSize = 1024)
{
    const Bytes inner = handArchive(files, 16, blockSize, false);
    return handArchive({{"~Archiv-1A2B.tmp", inner, 45000.25}}, 22, blockSize, true);
}

const double kDate = 45123.5;  // 2023-07-16 12:00:00

std::vector<HandFile> sampleFiles()
{
    return {
        {"DB.def", textBytes(300), kDate},
        {"Ingredientes.DB", textBytes(1024), kDate + 1},  // exactly one block
        {"Nutrientes.DB", noiseBytes(1025), kDate + 2},   // one block and one byte
        {"vacío.txt", {}, kDate + 3},
        {"Señal ñandú.px", textBytes(5000), kDate + 4},
    };
}

class ArchiveExtract : public ::testing::Test {
protected:
    TempDir dir;
    std::string archive = dir / "Granja-2024.qvv";
    std::string out = dir / "out";
    ScriptedPrompts prompts;

    void configure(TestArchiver& a)
    {
        a.SetFileName(archive);
        a.SetExtractPath(out);
        a.SetRestoreAction(raOverwrite);
        a.SetOptions(kWorkFileOptions);
    }

    // Opens, extracts and closes as the work-file module does.
    void extract(TestArchiver& a)
    {
        a.OpenExistingArchive();
        EXPECT_TRUE(a.ExtractAllFiles());
        a.CloseArchive();
    }

    void expectFiles(const std::vector<HandFile>& files)
    {
        for (const HandFile& f : files) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(readFile(out + "/" + f.name), f.data);
            EXPECT_DOUBLE_EQ(FileDateOf(out + "/" + f.name), f.date);
        }
    }

    // Files left in the user's temporary folder by this process's solid
    // containers (other test programs may be using the folder meanwhile).
    static std::size_t tempLeftovers()
    {
        const std::string own = "~Archiv-" + std::to_string(::getpid()) + "-";
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(TempFolder()))
            n += e.path().filename().string().rfind(own, 0) == 0;
        return n;
    }
};

TEST_F(ArchiveExtract, HandBuiltWorkFileIsExtractedWithDatesAndNoTemporaryLeft)
{
    const auto files = sampleFiles();
    const Bytes bytes = handWorkFile(files);
    writeFile(archive, bytes);
    const std::size_t before = tempLeftovers();
    TestArchiver a;
    configure(a);
    a.OpenExistingArchive();
    EXPECT_FALSE(a.ArchiveIsEmpty());
    EXPECT_EQ(a.Header().HeaderFlags, 16);  // the inner archive is what the component sees
    a.ExtractAllFiles();
    a.CloseArchive();
    expectFiles(files);
    EXPECT_EQ(a.FileName(), archive);
    EXPECT_EQ(readFile(archive), bytes);  // a read leaves the file as it was
    EXPECT_EQ(tempLeftovers(), before);
}

// Files take whole blocks of the disk: a hundred small tables of a hundred
// bytes each need a hundred blocks, far more than their bytes.  On a disk
// with room for their bytes and not for their blocks the extraction is
// refused before anything is written, never cut short by a full disk.
// (A small disk of its own needs a file system mounted in a private
// namespace, which only a privileged user may do.)
TEST_F(ArchiveExtract, FreeRoomIsCountedInTheBlocksTheFilesTake)
{
    std::vector<HandFile> files;
    for (int i = 0; i < 100; ++i) files.push_back({"T" + std::to_string(i) + ".DB", textBytes(100), kDate});
    writeFile(archive, handWorkFile(files));
    std::filesystem::create_directories(out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 256 KB: room for 10,000 bytes, not for 100 blocks of 4 KB.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavro", out.c_str(), "tmpfs", 0, "size=256k") != 0)
            ::_exit(77);
        ScriptedPrompts answers;
        TestArchiver a;
        configure(a);
        int code = 0;
        try {
            a.OpenExistingArchive();
            a.ExtractAllFiles();
            code = 1;   // extracted: no full disk, the case shows nothing
        } catch (const EArchiver& e) {
            code = std::strstr(e.what(), "No hay espacio suficiente") ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        if (code == 0 && !std::filesystem::is_empty(out)) code = 4;   // refused after writing
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: extracted, 2: another failure, 3: not refused as it should, "
                                         "4: refused after writing";
}

TEST_F(ArchiveExtract, HandBuiltPlainArchiveIsReadDirectly)
{
    const auto files = sampleFiles();
    writeFile(archive, handArchive(files, 16 | 2, 1024, true));
    TestArchiver a;
    configure(a);
    extract(a);
    expectFiles(files);
}

TEST_F(ArchiveExtract, SolidFileWithoutEntryOpensAsEmpty)
{
    writeFile(archive, handArchive({}, 22, 1024, true));
    const Bytes bytes = readFile(archive);
    TestArchiver a;
    configure(a);
    a.OpenExistingArchive();
    EXPECT_TRUE(a.ArchiveIsEmpty());
    a.ExtractAllFiles();
    a.CloseArchive();
    EXPECT_TRUE(!std::filesystem::exists(out) || std::filesystem::is_empty(out));
    EXPECT_EQ(readFile(archive), bytes);  // opened and closed without change: untouched
}

TEST_F(ArchiveExtract, LaterEntryOfTheSameNameWinsUnderOverwrite)
{
    writeFile(archive, handWorkFile({{"DB.def", textBytes(10), kDate}, {"DB.def", noiseBytes(20), kDate + 1}}));
    TestArchiver a;
    configure(a);
    extract(a);
    EXPECT_EQ(readFile(out + "/DB.def"), noiseBytes(20));
}

TEST_F(ArchiveExtract, MissingExtractPathIsRefusedBeforeReading)
{
    writeFile(archive, handArchive({}, 16, 1024, false));
    TestArchiver a;
    configure(a);
    a.SetExtractPath("");
    a.OpenExistingArchive();
    try {
        a.ExtractAllFiles();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "Es necesario la trayectoria de extracción (property ExtractPath)");
    }
}

// Names stored with either separator, and names that would leave the folder.
TEST_F(ArchiveExtract, StoredFoldersAreFollowedOnlyInsideTheExtractionFolder)
{
    struct Case {
        std::string stored, expected;
    };
    const std::vector<Case> cases = {
        {"sub\\a.txt", "sub/a.txt"},
        {"sub/b.txt", "sub/b.txt"},
        {"\\lead\\c.txt", "lead/c.txt"},
        {"/etc/d.txt", "etc/d.txt"},
        {"..\\..\\e.txt", "e.txt"},
        {"x/../../f.txt", "f.txt"},
        {"C:\\Windows\\g.txt", "g.txt"},
        {"\\\\server\\share\\h.txt", "h.txt"},
        {"./i.txt", "i.txt"},
    };
    std::vector<HandFile> files;
    for (const Case& c : cases) files.push_back({c.stored, textBytes(7), kDate});
    writeFile(archive, handArchive(files, 16, 1024, false));
    TestArchiver a;
    configure(a);
    extract(a);
    for (const Case& c : cases) EXPECT_TRUE(FileExists(out + "/" + c.expected)) << c.stored;
    EXPECT_FALSE(PathExists(dir / "e.txt"));
    EXPECT_FALSE(PathExists(dir / "f.txt"));
}

TEST_F(ArchiveExtract, DotNamesAreRefusedAsFailuresOfTheirEntry)
{
    writeFile(archive, handArchive({{"sub\\..", textBytes(5), kDate}, {"ok.txt", textBytes(6), kDate}}, 16, 1024, false));
    TestArchiver a;
    configure(a);
    prompts.results = {DialogResult::Yes};  // continue after the refused name
    a.OpenExistingArchive();
    EXPECT_FALSE(a.ExtractAllFiles()) << "an entry passed over fails the extraction";
    a.CloseArchive();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].what, "continue");
    EXPECT_EQ(readFile(out + "/ok.txt"), textBytes(6));
}

TEST_F(ArchiveExtract, LinksInsideTheExtractionFolderAreNotFollowed)
{
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", out + "/sub");
    writeFile(dir / "target.txt", textBytes(3));
    std::filesystem::create_symlink(dir / "target.txt", out + "/link.txt");
    writeFile(archive, handArchive({{"sub\\a.txt", textBytes(5), kDate}, {"link.txt", noiseBytes(5), kDate}}, 16, 1024, false));
    TestArchiver a;
    configure(a);
    a.SetErrorAction(eaContinue);
    a.OpenExistingArchive();
    EXPECT_FALSE(a.ExtractAllFiles());
    a.CloseArchive();
    EXPECT_FALSE(PathExists(dir / "elsewhere/a.txt"));
    EXPECT_EQ(readFile(dir / "target.txt"), textBytes(3));
}

TEST_F(ArchiveExtract, EmptyFolderEntryMakesTheFolderOnly)
{
    writeFile(archive, handArchive({{"vacia\\.", {}, 0, 0x10, 6}}, 16, 1024, false));
    TestArchiver a;
    configure(a);
    extract(a);
    EXPECT_TRUE(FolderExists(out + "/vacia"));
    EXPECT_TRUE(std::filesystem::is_empty(out + "/vacia"));
}

// What each restore action does with an existing older or same-dated file,
// and with a missing one.  A file whose name differs only in letter case is
// another file on this platform: it is never touched.
TEST_F(ArchiveExtract, RestoreActions)
{
    struct Case {
        TRestoreAction action;
        bool older, same, missing;  // whether each target is replaced/written
    };
    const std::vector<Case> cases = {
        {raOverwrite, true, true, true},   {raSkip, false, false, true},
        {raUpdate, true, false, true},     {raExistingOnly, true, true, false},
        {raUpdateExisting, true, false, false},
    };
    writeFile(archive, handArchive({{"older.txt", textBytes(9), kDate},
                                    {"same.txt", textBytes(9), kDate},
                                    {"missing.txt", textBytes(9), kDate},
                                    {"Case.txt", textBytes(9), kDate}},
                                   16, 1024, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const auto existing = [&](const std::string& name, double date) {
            writeFile(out + "/" + name, {'x'});
            TFileStream s(out + "/" + name, TOpenMode::ReadWrite);
            SetFileDate(s.Handle(), date);
        };
        existing("older.txt", kDate - 1);
        existing("same.txt", kDate);
        existing("case.txt", kDate - 1);
        TestArchiver a;
        configure(a);
        a.SetRestoreAction(c.action);
        extract(a);
        EXPECT_EQ(readFile(out + "/older.txt").size() == 9, c.older);
        EXPECT_EQ(readFile(out + "/same.txt").size() == 9, c.same);
        EXPECT_EQ(FileExists(out + "/missing.txt"), c.missing);
        EXPECT_EQ(readFile(out + "/case.txt"), Bytes{'x'});
        EXPECT_EQ(FileExists(out + "/Case.txt"), c.missing);
    }
}

TEST_F(ArchiveExtract, AskActionFollowsTheOverwriteDialog)
{
    writeFile(archive, handArchive({{"a.txt", textBytes(9), kDate}, {"b.txt", textBytes(9), kDate},
                                    {"c.txt", textBytes(9), kDate}},
                                   16, 1024, false));
    std::filesystem::create_directories(out);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(out + "/" + n, {'x'});
    {
        TestArchiver a;
        configure(a);
        a.SetRestoreAction(raAsk);
        prompts.results = {DialogResult::No, DialogResult::YesToAll};  // c.txt is not asked
        extract(a);
        EXPECT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(readFile(out + "/a.txt"), Bytes{'x'});
        EXPECT_EQ(readFile(out + "/b.txt").size(), 9u);
        EXPECT_EQ(readFile(out + "/c.txt").size(), 9u);
    }
    {
        TestArchiver a;
        configure(a);
        a.SetRestoreAction(raAsk);
        prompts.results = {DialogResult::Cancel};
        a.OpenExistingArchive();
        EXPECT_THROW(a.ExtractAllFiles(), EAbort);
    }
}

TEST_F(ArchiveExtract, ReadOnlyTargetIsReplacedAndAttributesRestored)
{
    writeFile(archive, handArchive({{"ro.txt", textBytes(9), kDate, faReadOnly | faArchive}}, 16, 1024, false));
    std::filesystem::create_directories(out);
    writeFile(out + "/ro.txt", {'x'});
    SetFileAttributesOf(out + "/ro.txt", faReadOnly);
    TestArchiver a;
    configure(a);
    extract(a);
    EXPECT_EQ(readFile(out + "/ro.txt"), textBytes(9));
    EXPECT_EQ(FileAttributesOf(out + "/ro.txt") & faReadOnly, faReadOnly);
}

TEST_F(ArchiveExtract, DamagedBlockWithContinueKeepsGoing)
{
    Bytes bytes = handArchive({{"bad.txt", textBytes(2000), kDate}, {"good.txt", textBytes(50), kDate}}, 16, 1024, false);
    bytes[273 + 45 + 7 + 8 + 100] ^= 0xFF;  // inside bad.txt's first payload
    writeFile(archive, bytes);
    TestArchiver a;
    configure(a);
    std::vector<std::string> errors;
    a.OnError = [&](TArchiverRoot&, const std::exception& e, const TFileEntry&, TErrorAction&) {
        errors.push_back(e.what());
    };
    prompts.results = {DialogResult::Yes};
    a.OpenExistingArchive();
    EXPECT_FALSE(a.ExtractAllFiles()) << "an entry passed over fails the extraction";
    a.CloseArchive();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "CRC incorrecto: los datos dentro del archivo estan corrompidos");
    EXPECT_EQ(readFile(out + "/good.txt"), textBytes(50));
}

TEST_F(ArchiveExtract, DamagedBlockWithNoEndsInSilentAbort)
{
    Bytes bytes = handArchive({{"bad.txt", textBytes(2000), kDate}, {"good.txt", textBytes(50), kDate}}, 16, 1024, false);
    bytes[273 + 45 + 7 + 8 + 100] ^= 0xFF;
    writeFile(archive, bytes);
    TestArchiver a;
    configure(a);
    prompts.results = {DialogResult::No};
    a.OpenExistingArchive();
    EXPECT_THROW(a.ExtractAllFiles(), EAbort);
    a.CloseArchive();
    EXPECT_FALSE(PathExists(out + "/good.txt"));
}

TEST_F(ArchiveExtract, DamagedInnerArchiveFailsTheOpenAndLeavesNoTemporary)
{
    Bytes bytes = handWorkFile(sampleFiles());
    bytes[273 + 55 + 8 + 20] ^= 0xFF;  // inside the outer entry's first payload
    writeFile(archive, bytes);
    const std::size_t before = tempLeftovers();
    TestArchiver a;
    configure(a);
    EXPECT_THROW(a.OpenExistingArchive(), EArchiver);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.FileName(), archive);
    EXPECT_EQ(readFile(archive), bytes);
    EXPECT_EQ(tempLeftovers(), before);
    EXPECT_TRUE(prompts.asked.empty());  // no continue question for the container
}

// An inner archive kept in memory (a container opened only for reading) is
// read exactly as one written to the temporary file (a container opened for
// writing): damaged inside in many ways, with the container's own checksums
// right, both give the same failure or the same entries.
TEST_F(ArchiveExtract, InnerArchiveInMemoryReadsAsTheTemporaryFile)
{
    const Bytes inner = handArchive(sampleFiles(), 16, 1024, false);
    std::mt19937 rng(77);
    const auto readWith = [&](bool readOnly) {
        std::string outcome;
        TestArchiver a;
        configure(a);
        try {
            if (readOnly)
                a.OpenExistingArchive();
            else
                a.OpenArchive();
            for (const ReadEntry& r : a.ReadAll())
                outcome += r.entry.Name + ":" + std::string(r.data.begin(), r.data.end()) + "|";
        } catch (const std::exception& e) {
            // The two temporary inner archives have names of their own.
            outcome = std::regex_replace(std::string("error: ") + e.what(), std::regex("~Archiv-[0-9A-F-]+\\.tmp"),
                                         "~Archiv.tmp");
        }
        a.CloseArchive();
        return outcome;
    };
    int failed = 0;
    for (int round = 0; round < 150; ++round) {
        Bytes damaged = inner;
        const std::size_t at = 273 + rng() % (damaged.size() - 273);
        switch (round % 3) {
        case 0: damaged[at] ^= std::uint8_t(1 + rng() % 255); break;
        case 1: damaged.resize(at); break;
        default: {
            const std::int32_t values[] = {0, -1, 1024, 1025, -1024, 1 << 20, std::numeric_limits<std::int32_t>::min()};
            if (at + 4 <= damaged.size()) putInt32(damaged, at, values[rng() % std::size(values)]);
        }
        }
        writeFile(archive, handArchive({{"~Archiv-1A2B.tmp", damaged, 45000.25}}, 22, 1024, true));
        SCOPED_TRACE(round);
        const std::string inMemory = readWith(true);
        EXPECT_EQ(inMemory, readWith(false));
        failed += inMemory.rfind("error: ", 0) == 0;
    }
    EXPECT_GT(failed, 50);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(ArchiveExtract, EnumerationListsEveryEntry)
{
    writeFile(archive, handWorkFile(sampleFiles()));
    TestArchiver a;
    configure(a);
    std::vector<std::string> names;
    a.OnEnumeration = [&](TArchiverRoot&, const TFileEntry& e) { names.push_back(e.Name); };
    a.OpenExistingArchive();
    a.EnumerateEntries();
    a.CloseArchive();
    ASSERT_EQ(names.size(), sampleFiles().size());
    EXPECT_EQ(names[4], "Señal ñandú.px");
}

}  // namespace
}  // namespace tavro::test
