// The container layout and the component core: headers and entries byte by
// byte, opening and refusing files, options, the busy rule and error handling.

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include "storage/archive/ArchiverHelpers.h"
#include "storage/archive/BlockCodec.h"
#include "storage/archive/Extended80.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <sys/stat.h>

namespace tavro::test {
namespace {

// Each test gets its own TempDir and the path of Vacas.qvv inside it.
class ArchiveLayout : public ::testing::Test {
protected:
    TempDir dir;
    // dir is declared before name, so it is constructed first and can be used in this initialiser.
    std::string name = dir / "Vacas.qvv";

    // A new empty archive on disk, closed again.
    Bytes makeEmpty(TOptions options = kDefaultOptions)
    {
        TestArchiver a;
        a.SetOptions(options);
        a.SetFileName(name);
        a.OpenArchive();
        a.CloseArchive();
        // Returns the bytes exactly as CloseArchive left them on disk.
        return readFile(name);
    }

    // Opening must fail with `message`, leave the component closed and the file as it was.
    template <class E>
    void expectRefused(const Bytes& bytes, const std::string& message)
    {
        writeFile(name, bytes);
        TestArchiver a;
        a.SetFileName(name);
        try {
            a.OpenArchive();
            // Reaching here means no exception was thrown. ADD_FAILURE records it, and the state
            // checks below still run.
            ADD_FAILURE() << "opened: " << message;
        } catch (const E& e) {
            // Messages are compared exactly. The Spanish texts rely on TestArchiver setting
            // lgSpanish.
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_FALSE(a.IsOpen());
        EXPECT_FALSE(a.StreamOpen());
        EXPECT_EQ(a.StateWord(), 0u);
        EXPECT_EQ(readFile(name), bytes);
    }
};

TEST_F(ArchiveLayout, EmptyArchiveIsExactly273Bytes)
{
    // An empty archive is only its 273-byte header. The fields at 0, 4, 12, 16, 20 and 24 are
    // fixed, and the rest is zero.
    const Bytes b = makeEmpty(TOptions{oCompress});
    ASSERT_EQ(b.size(), 273u);
    Bytes expected(273, 0);
    putInt32(expected, 0, 0x1238);
    putInt32(expected, 4, 1);
    // The tick count varies from run to run, so it is copied from the file instead of predicted.
    putInt32(expected, 8, int32At(b, 8));  // the tick count
    putInt32(expected, 12, 65536);
    putInt32(expected, 16, 273);
    putInt32(expected, 20, 1);
    expected[24] = hfCompressed | hfLastSegment;
    EXPECT_EQ(b, expected);
    // These two bytes show the fields are little-endian: 0x1238 is stored as 0x38, then 0x12.
    EXPECT_EQ(b[0], 0x38);
    EXPECT_EQ(b[1], 0x12);
}

// Flag byte 24 is 16 with no options. oCompress raises it to 18, adding solid archives gives 22,
// and oCreateReadOnly gives 24.
TEST_F(ArchiveLayout, HeaderFlagsFollowTheOptions)
{
    struct Case { TOptions options; std::uint8_t flags; };
    for (const Case& c : {Case{TOptions{}, 16}, Case{TOptions{oCompress}, 18},
                          Case{TOptions{oCompress, oCreateSolidArchives}, 22},
                          Case{TOptions{oCreateReadOnly}, 16 | 8}}) {
        ::unlink(name.c_str());
        EXPECT_EQ(makeEmpty(c.options)[24], c.flags) << c.options.Bits();
    }
}

// 323 = 273-byte header + 50-byte entry. The entry layout is: name length (4), the 5 name bytes, a
// 10-byte extended date, attributes (4), segment number (2), entry offset (4), source offset (4),
// flag byte (1) and four sizes (16).
TEST_F(ArchiveLayout, OneEmptyFileGivesA50ByteEntry)
{
    TestArchiver a;
    a.SetFileName(name);
    a.OpenArchive();
    a.Add("a.txt", {}, 45292.5, faArchive);
    a.CloseArchive();
    const Bytes b = readFile(name);
    ASSERT_EQ(b.size(), 323u);
    EXPECT_EQ(int32At(b, 16), 323);                  // DataEnd
    // The file count appears twice, at 25 for the archive totals and at 49 for the segment totals.
    EXPECT_EQ(int32At(b, 25), 1);                    // Totals.FileCount
    EXPECT_EQ(int32At(b, 49), 1);                    // SegmentTotals.FileCount
    const std::size_t e = 273;
    EXPECT_EQ(int32At(b, e), 5);
    EXPECT_EQ(std::string(b.begin() + e + 4, b.begin() + e + 9), "a.txt");
    const Bytes date(b.begin() + e + 9, b.begin() + e + 19);
    std::uint8_t expectedDate[10];
    EncodeExtended(45292.5, expectedDate);
    EXPECT_EQ(date, Bytes(expectedDate, expectedDate + 10));
    EXPECT_EQ(int32At(b, e + 19), faArchive);
    EXPECT_EQ(b[e + 23], 1);  // SegmentNo, 16 bits
    EXPECT_EQ(b[e + 24], 0);
    EXPECT_EQ(int32At(b, e + 25), 273);  // EntryOffset
    EXPECT_EQ(int32At(b, e + 29), 0);    // SourceOffset
    EXPECT_EQ(b[e + 33], efFile | efLastPart);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(int32At(b, e + 34 + 4 * k), 0);
}

TEST_F(ArchiveLayout, SmallFileEntryBlockAndTotals)
{
    const Bytes data = {'h', 'o', 'l', 'a', ' ', 'v', 'a', 'c', 'a', 's'};
    TestArchiver a;
    a.SetFileName(name);
    a.OpenArchive();
    a.Add("DB.def", data);
    a.CloseArchive();
    const Bytes b = readFile(name);
    // A 6-character name makes the entry 45 + 6 = 51 bytes, so every field sits one byte later
    // than in the 5-character case above. The block starts at 273 + 51 = 324, and the file ends
    // after an 8-byte block header and 10 payload bytes, at 342.
    const std::size_t e = 273, block = e + 45 + 6;
    ASSERT_EQ(b.size(), block + 8 + 10);
    EXPECT_EQ(int32At(b, 16), int(b.size()));
    EXPECT_EQ(b[e + 28 + 6], efFile | efLastPart);
    EXPECT_EQ(int32At(b, e + 29 + 6), 10);  // RawSize
    EXPECT_EQ(int32At(b, e + 33 + 6), 18);  // StoredSize: payload + 8
    EXPECT_EQ(int32At(b, e + 37 + 6), 10);  // PartRawSize
    EXPECT_EQ(int32At(b, e + 41 + 6), 18);  // PartStoredSize
    // A negative block size marks stored data: -10 means ten bytes kept as they are. It is
    // followed by the checksum of those raw bytes.
    EXPECT_EQ(int32At(b, block), -10);               // ten bytes never compress smaller: stored
    EXPECT_EQ(std::uint32_t(int32At(b, block + 4)), BlockChecksum(data.data(), data.size()));
    EXPECT_EQ(Bytes(b.begin() + block + 8, b.end()), data);
    // Header totals: extended 10 and 18.
    EXPECT_EQ(DecodeExtended(&b[29]), 10.0);
    EXPECT_EQ(DecodeExtended(&b[39]), 18.0);
    EXPECT_EQ(DecodeExtended(&b[53]), 10.0);
    EXPECT_EQ(DecodeExtended(&b[63]), 18.0);

    // A fresh component with no OpenArchive call still reads, because ReadAll opens the archive
    // itself.
    TestArchiver r;
    r.SetFileName(name);
    const auto entries = r.ReadAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.Name, "DB.def");
    EXPECT_EQ(entries[0].data, data);
    EXPECT_FALSE(r.ArchiveIsEmpty());
}

TEST_F(ArchiveLayout, EmptyFolderMarker)
{
    TestArchiver a;
    a.SetFileName(name);
    a.OpenArchive();
    a.AddEmptyFolder("Lotes\\.");
    a.CloseArchive();
    const Bytes b = readFile(name);
    // The name "Lotes\." is 7 bytes. A folder marker has a 45 + 7 byte entry and no block, and it
    // still counts as one file at offset 25.
    ASSERT_EQ(b.size(), 273u + 45 + 7);
    EXPECT_EQ(b[273 + 28 + 7], efEmptyFolder | efLastPart);
    EXPECT_EQ(int32At(b, 25), 1);
}

TEST_F(ArchiveLayout, AccentedNamesAndCommentsAreCodePage1252OnDisk)
{
    // An archive with a comment, written by hand as another writer would.
    Bytes b = makeEmpty();
    // Drops the zero comment length at 269, then appends length 5 and the five comment bytes.
    // DataEnd at 16 is then set to the new size, 278.
    b.resize(273 - 4);
    const std::string comment = "\xD1" "and\xFA";  // "Ñandú"
    const Bytes len = {std::uint8_t(comment.size()), 0, 0, 0};
    b.insert(b.end(), len.begin(), len.end());
    b.insert(b.end(), comment.begin(), comment.end());
    putInt32(b, 16, int(b.size()));
    writeFile(name, b);
    TestArchiver a;
    a.SetFileName(name);
    a.OpenArchive();
    // The code page 1252 bytes 0xD1 and 0xFA come back as the UTF-8 text "Ñandú". The header size
    // grows from 273 to 269 + 4 + 5 = 278.
    EXPECT_EQ(a.Header().Comment, "Ñandú");
    EXPECT_EQ(a.ArchiveHeaderSize(), 278);
    a.CloseArchive();

    ::unlink(name.c_str());
    TestArchiver w;
    w.SetFileName(name);
    w.OpenArchive();
    w.Add("Raciónes.db", {'x'});
    w.CloseArchive();
    const Bytes out = readFile(name);
    // The name "Raciónes.db" has 12 bytes in UTF-8 but is stored as 11 bytes, with one byte 0xF3
    // for ó.
    EXPECT_EQ(int32At(out, 273), 11);
    EXPECT_EQ(std::string(out.begin() + 277, out.begin() + 288), "Raci\xF3nes.db");
    TestArchiver r;
    r.SetFileName(name);
    EXPECT_EQ(r.ReadAll().at(0).entry.Name, "Raciónes.db");
}

TEST_F(ArchiveLayout, DamagedHeadersAreRefusedWithoutTouchingTheFile)
{
    const Bytes good = makeEmpty();
    const std::string badSignature = "Firma Erronea: el archivo \"" + name + "\" no es valido";
    struct Case { std::size_t offset; std::int32_t value; std::string message; };
    // Each case corrupts one header field of a valid empty archive. Block sizes 1023 and 16 MiB +
    // 1 fall outside the accepted range. A data end of 272 lies inside the header, and 274 lies
    // past the 273-byte file.
    const Case cases[] = {
        {0, 0x1239, badSignature},
        {0, 0, badSignature},
        {4, 2, "Versión desconocida"},
        {12, 0, badSignature},          // block size 0
        {12, -1, badSignature},
        {12, 1023, badSignature},
        {12, 16 * 1024 * 1024 + 1, badSignature},
        {16, 272, badSignature},        // data end inside the header
        {16, 274, badSignature},        // data end beyond the file
        {16, -5, badSignature},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        putInt32(b, c.offset, c.value);
        SCOPED_TRACE(c.offset);
        expectRefused<EArchiver>(b, c.message);
    }
    // The comment length sits at 269, the last four bytes of the header. Even a length of 1 is
    // refused, because no byte follows it.
    for (std::int32_t commentLength : {-1, 1, 1 << 30}) {
        Bytes b = good;
        putInt32(b, 269, commentLength);
        expectRefused<EStreamError>(b, "Error de lectura: longitud de texto no válida");
    }
    // A header cut to 100 bytes fails as a read past the end, not as a bad signature.
    expectRefused<EStreamError>(Bytes(good.begin(), good.begin() + 100),
                                "Error de lectura: el archivo termina antes de lo esperado");
}

TEST_F(ArchiveLayout, FormatVersionsZeroAndOneAreRead)
{
    // Versions 0 and 1 are accepted, while version 2 is refused in the test above.
    for (std::int32_t version : {0, 1}) {
        Bytes b = makeEmpty();
        putInt32(b, 4, version);
        writeFile(name, b);
        TestArchiver a;
        a.SetFileName(name);
        EXPECT_NO_THROW(a.OpenArchive()) << version;
        EXPECT_TRUE(a.IsOpen());
        EXPECT_TRUE(a.ArchiveIsEmpty());
    }
}

TEST_F(ArchiveLayout, WrongSignatureLeavesSignatureOnlyInMemory)
{
    Bytes b = makeEmpty();
    putInt32(b, 0, 0x4242);
    writeFile(name, b);
    TestArchiver a;
    a.SetFileName(name);
    EXPECT_THROW(a.OpenArchive(), EArchiver);
    // After the signature check fails, Header() keeps the signature just read, but BlockSize stays
    // 0 and the archive counts as empty.
    EXPECT_EQ(a.Header().Signature, 0x4242);
    EXPECT_EQ(a.Header().BlockSize, 0);
    EXPECT_TRUE(a.ArchiveIsEmpty());
}

TEST_F(ArchiveLayout, SegmentFileNames)
{
    struct Case { std::string file; int k; std::string expected; };
    // Part 1 is the base name with any "-NNN" suffix removed and the archive's extension. Other
    // parts get "-" plus a number of at least three digits and ".mmm", so Granja-007 part 12
    // becomes Granja-012.mmm. "Vacas-" is kept, because no digits follow the dash.
    const Case cases[] = {
        {R"(C:\x\Granja-007.qvv)", 12, R"(C:\x\Granja-012.mmm)"},
        {R"(C:\x\Granja-007.qvv)", 1, R"(C:\x\Granja.qvv)"},
        {R"(C:\Datos\Vacas.qvv)", 2, R"(C:\Datos\Vacas-002.mmm)"},
        {"/home/ana/Vacas.qvv", 1234, "/home/ana/Vacas-1234.mmm"},
        {"/home/ana/Vacas-.qvv", 3, "/home/ana/Vacas--003.mmm"},
    };
    for (const Case& c : cases) {
        TestArchiver a;
        a.SetFileName(c.file);
        EXPECT_EQ(a.SegmentFileName(c.k), c.expected);
        // Asking for a segment's name also makes it the current segment.
        EXPECT_EQ(a.CurrentSegment(), c.k);
    }
}

TEST_F(ArchiveLayout, BlockSizeProperty)
{
    TestArchiver a;
    EXPECT_EQ(a.BlockSize(), 65536);
    // Out-of-range values leave the previous size. 1000 keeps the default 65536. After 1024 is
    // accepted, both 16 MiB + 1 and -5 keep 1024, while 100000 is taken.
    for (auto [set, kept] : {std::pair{1000, 65536}, {1024, 1024}, {16 * 1024 * 1024 + 1, 1024},
                             {-5, 1024}, {100000, 100000}}) {
        a.SetBlockSize(set);
        EXPECT_EQ(a.BlockSize(), kept) << set;
    }
    // The default options and the work-file set are pinned to exact bit masks, so adding or
    // reordering an option shows up here.
    EXPECT_EQ(a.Options().Bits(), 0x86991u);
    EXPECT_EQ((TOptions{oCreateSolidArchives, oCompress, oEraseNewDisk, oRestorePath, oNoSpanning,
                        oShowBusyMessage}.Bits()),
              0xC2098u);
}

// None of the three refusals may leave a file behind. A reader component cannot create an archive,
// OpenExistingArchive on a missing file fails, and a component without FileName fails.
TEST_F(ArchiveLayout, ReaderCannotCreateAndTheReadPathNeverCreates)
{
    {
        TCustomExtractor reader;
        reader.SetLanguage(lgSpanish);
        reader.SetFileName(name);
        try {
            reader.OpenArchive();
            FAIL();
        } catch (const EArchiver& e) {
            EXPECT_STREQ(e.what(), "Este componente no puede crear un archivo");
        }
        EXPECT_FALSE(PathExists(name));
    }
    {
        TestArchiver a;
        a.SetFileName(name);
        try {
            a.OpenExistingArchive();
            FAIL();
        } catch (const EArchiver& e) {
            // This message is compared in English even though the language is Spanish.
            EXPECT_EQ(std::string(e.what()), "Can not open " + name);
        }
        EXPECT_FALSE(a.IsOpen());
        EXPECT_FALSE(PathExists(name));
    }
    {
        TestArchiver a;
        try {
            a.OpenArchive();
            FAIL();
        } catch (const EArchiver& e) {
            EXPECT_STREQ(e.what(), "\"Archiver\" necesita la propiedad \"FileName\"");
        }
    }
    TestArchiver w;
    // OpenArchive creates the missing folders and writes a plain 273-byte empty archive.
    w.SetFileName(dir / "nueva/carpeta/Vacas.qvv");  // folders are made
    w.OpenArchive();
    EXPECT_TRUE(w.IsOpen());
    EXPECT_TRUE(w.ArchiveIsEmpty());
    w.CloseArchive();
    EXPECT_EQ(FileSizeOf(dir / "nueva/carpeta/Vacas.qvv"), 273);
}

TEST_F(ArchiveLayout, ReadOnlyArchiveOpensForReadingAndRefusesAdditions)
{
    {
        TestArchiver a;
        a.SetFileName(name);
        a.OpenArchive();
        a.Add("x", {'1'});
    }
    // This sets disk permissions only. TempDir adds them back before removing the folder.
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    TestArchiver a;
    a.SetFileName(name);
    // A file without write permission still opens and reads. Only CheckWritable refuses it.
    a.OpenArchive();
    EXPECT_TRUE(a.ReadOnlyFile());
    EXPECT_EQ(a.ReadAll().size(), 1u);
    try {
        a.CheckWritable();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "Archivo con atributo de solo lectura");
    }
}

TEST_F(ArchiveLayout, CreateReadOnlyMarksTheHeaderOnClose)
{
    TestArchiver a;
    a.SetOptions(TOptions{oCreateReadOnly});
    a.SetFileName(name);
    a.OpenArchive();
    a.Add("x", {'1'});
    a.CloseArchive();
    // oCreateReadOnly sets the read-only flag in the header on close. Reopening through the same
    // component then refuses writes.
    EXPECT_EQ(readFile(name)[24], hfLastSegment | hfReadOnly);
    a.OpenArchive();
    EXPECT_THROW(a.CheckWritable(), EArchiver);
}

TEST_F(ArchiveLayout, AcceptArchiveRefusalClosesTheComponent)
{
    makeEmpty();
    TestArchiver a;
    a.SetFileName(name);
    // The handler sees the header before the open completes. It refuses here because a new archive
    // has the default 65536 block size.
    a.OnAcceptArchive = [](TArchiverRoot&, const TArchiveHeader& h, bool& accept) { accept = h.BlockSize != 65536; };
    try {
        a.OpenArchive();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "El archivo no puede usarse");
    }
    EXPECT_FALSE(a.IsOpen());
}

TEST_F(ArchiveLayout, DeleteArchiveFile)
{
    makeEmpty();
    TestArchiver a;
    a.SetFileName(name);
    a.OpenArchive();
    // The file is deleted and the component closed. A second call finds nothing and returns false.
    EXPECT_TRUE(a.DeleteArchiveFile());
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(PathExists(name));
    EXPECT_FALSE(a.DeleteArchiveFile());
}

TEST_F(ArchiveLayout, BusyComponentRefusesAndWarns)
{
    ScriptedPrompts prompts;
    // The single Ok answers the busy warning.
    prompts.results = {DialogResult::Ok};
    makeEmpty();
    TestArchiver a;
    a.SetFileName(name);
    int starts = 0, finishes = 0;
    a.OnStartOperation = [&](TArchiverRoot&) { ++starts; };
    a.OnFinishOperation = [&](TArchiverRoot&) { ++finishes; };
    // Operations nest. Only the outermost Begin/End pair fires OnStartOperation and
    // OnFinishOperation, and an extra EndOperation is ignored.
    a.BeginOperation();
    a.BeginOperation();
    // While busy, OpenArchive shows one warning and returns without throwing.
    a.OpenArchive();  // refused
    EXPECT_FALSE(a.IsOpen());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Component TArchiver is busy. Abort current operation and try again");
    EXPECT_EQ(prompts.asked[0].kind, MessageKind::Warning);
    EXPECT_EQ(prompts.asked[0].buttons, unsigned(mbOK));
    a.EndOperation();
    a.EndOperation();
    a.EndOperation();  // one too many: nothing
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);

    // Without oShowBusyMessage nobody is asked.
    a.SetOptions(TOptions{});
    a.BeginOperation();
    EXPECT_TRUE(a.IsBusy());
    a.EndOperation();
}

TEST_F(ArchiveLayout, SingleFileErrorsFollowTheErrorAction)
{
    ScriptedPrompts prompts;
    TestArchiver a;
    const std::runtime_error failure("No se puede leer Ins.DB");
    a.BeginOperation();
    a.SetErrorAction(eaContinue);
    // eaContinue returns true and eaAbort false, without asking.
    EXPECT_TRUE(a.HandleFileError(failure));
    a.SetErrorAction(eaAbort);
    EXPECT_FALSE(a.HandleFileError(failure));

    a.SetErrorAction(eaAsk);
    // Under eaAsk, No and a closed dialog (None) give false, and Yes gives true. YesToAll gives
    // true and stops further questions for this operation. Five calls therefore make four prompts.
    prompts.results = {DialogResult::No, DialogResult::None, DialogResult::Yes, DialogResult::YesToAll};
    EXPECT_FALSE(a.HandleFileError(failure));
    EXPECT_FALSE(a.HandleFileError(failure));  // closed
    EXPECT_TRUE(a.HandleFileError(failure));
    EXPECT_TRUE(a.HandleFileError(failure));
    EXPECT_TRUE(a.HandleFileError(failure));  // yes to all: not asked again
    EXPECT_EQ(prompts.asked.size(), 4u);
    EXPECT_EQ(prompts.asked[0].what, "continue");
    EXPECT_EQ(prompts.asked[0].text, "No se puede leer Ins.DB");
    a.EndOperation();

    // YesToAll holds only until EndOperation, so a new operation asks again.
    a.BeginOperation();  // a new operation asks again
    prompts.results = {DialogResult::No};
    EXPECT_FALSE(a.HandleFileError(failure));
    // OnError may change the action.
    a.OnError = [](TArchiverRoot&, const std::exception&, const TFileEntry&, TErrorAction& action) {
        action = eaContinue;
    };
    // The action OnError chooses replaces eaAsk, so this call returns true without a prompt.
    EXPECT_TRUE(a.HandleFileError(failure));
    a.EndOperation();
}

TEST_F(ArchiveLayout, KeyQueries)
{
    ScriptedPrompts prompts;
    TestArchiver a;
    // Key texts are consumed in order. "corta" has 5 characters, below the minimum of 10, and
    // draws a warning. "suficientemente" confirmed as "distinta1234" draws a second warning. The
    // next matching pair is accepted. The two Ok results answer the two warnings.
    prompts.texts = {"corta", "suficientemente", "distinta1234", "suficientemente", "suficientemente"};
    prompts.results = {DialogResult::Ok, DialogResult::Ok};
    a.AskCryptKey();
    EXPECT_EQ(a.fCryptKey, "suficientemente");
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{
                                      "La clave es muy corta. Debe contener almenos 10 caracteres.",
                                      "La clave no se confirmo. Introducela de nuevo."}));
    // An empty answer aborts with EAbort instead of asking again.
    prompts.texts = {""};
    EXPECT_THROW(a.AskCryptKey(), EAbort);
}

TEST_F(ArchiveLayout, TemporaryNames)
{
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    TestArchiver a;
    const std::string first = a.MakeTempArchiveName();
    // Names are built in TMPDIR from the process id and a hexadecimal counter. They are only
    // built, never created.
    EXPECT_TRUE(std::regex_match(first, std::regex(".*/tavro-[0-9]+/~Archiv-" + std::to_string(::getpid()) + "-[0-9A-F]+\\.tmp"))) << first;
    EXPECT_FALSE(PathExists(first));

    // Every candidate taken: the name cannot be built.
    const std::uint32_t t = TickCount();
    const std::string folder = TempFolder();
    // Creates 6000 files named with consecutive hex values starting at the current tick count. The
    // builder must give up instead of returning a taken name.
    for (std::uint32_t i = 0; i < 6000; ++i) {
        char n[48];
        std::snprintf(n, sizeof n, "~Archiv-%ld-%X.tmp", long(::getpid()), t + i);
        writeFile(folder + n, {});
    }
    try {
        a.MakeTempArchiveName();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "No puedo construir archivo temporal");
    }
    ::unsetenv("TMPDIR");
}

TEST_F(ArchiveLayout, FolderHelpers)
{
    TestArchiver a;
    a.ForceFolder(dir / "a/b/c/");
    EXPECT_TRUE(FolderExists(dir / "a/b/c"));
    EXPECT_THROW(a.ForceFolder(""), EArchiver);
    writeFile(dir / "a/x.db", textBytes(100));
    writeFile(dir / "a/y.txt", textBytes(50));
    writeFile(dir / "a/b/z.db", textBytes(7));
    ASSERT_EQ(::chmod((dir / "a/b/z.db").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "a/b/link").c_str()), 0);  // never followed
    // Recursive sum: 100 + 50 + 7 = 157. The read-only z.db counts. The symlink to the test folder
    // is not followed, or the sum would loop or grow.
    EXPECT_EQ(a.FolderDataSize(dir / "a", "*.*"), 157);
    // "*.DB" matches x.db and z.db regardless of case: 100 + 7 = 107.
    EXPECT_EQ(a.FolderDataSize(dir / "a", "*.DB"), 107);
    a.SetOptions(TOptions{});
    // Clearing the options drops recursion, so only a/x.db and a/y.txt count: 150.
    EXPECT_EQ(a.FolderDataSize(dir / "a", "*.*"), 150);  // without oRecurseFolders
    // The tree is removed including the read-only file and the link, while the folder the link
    // pointed to survives.
    EXPECT_TRUE(a.DeleteFolderTree(dir / "a"));
    EXPECT_FALSE(PathExists(dir / "a"));
    EXPECT_TRUE(FolderExists(dir.path()));
}

TEST_F(ArchiveLayout, ReadFileHeaderRecognisesArchives)
{
    makeEmpty();
    writeFile(dir / "otro.txt", textBytes(300));
    TestArchiver a;
    TArchiveHeader h;
    // ReadFileHeader reports a usable archive header through its result. A text file and a missing
    // file both give false instead of throwing.
    EXPECT_TRUE(a.ReadFileHeader(name, h));
    EXPECT_EQ(h.DataEnd, 273);
    EXPECT_FALSE(a.ReadFileHeader(dir / "otro.txt", h));
    EXPECT_FALSE(a.ReadFileHeader(dir / "missing", h));
}

}  // namespace
}  // namespace tavro::test
