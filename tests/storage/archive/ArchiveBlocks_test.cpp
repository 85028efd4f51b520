// Data blocks: splitting at the block size, stored versus compressed blocks,
// encryption, and every damaged block the reader must refuse.

#include "ArchiveTestSupport.h"
#include "support/ScriptedPrompts.h"

#include "storage/archive/BlockCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

namespace tavro::test {
namespace {

// The archive header fills the first 273 bytes, so the one entry's header starts here; offsets
// written kEntry + n + 1 below add one for the name "f", stored after its 4-byte length.
constexpr std::size_t kEntry = 273;
// 45 fixed entry-header bytes plus the one name byte put the first block at 273 + 46 = 319.
constexpr std::size_t kFirstBlock = kEntry + 45 + 1;  // entry named "f"

// One block's 8-byte head as read from the file: a negative length marks a stored block of -length
// bytes, a positive one a zlib payload.
struct Block {
    std::int32_t length;
    std::uint32_t crc;
    std::size_t payload;  // offset of the payload in the file
};

// Walks from the first block to the data-end offset held at header byte 16, stepping over each
// 8-byte head and |length| payload bytes. For example, 3000 stored bytes at block size 1024 give
// heads at 319, 1351 and 2383, ending at 3343. It assumes the entry "f" is the only one.
std::vector<Block> blocksOf(const Bytes& b)
{
    std::vector<Block> out;
    for (std::size_t p = kFirstBlock; p < std::size_t(int32At(b, 16));) {
        const std::int32_t len = int32At(b, p);
        out.push_back({len, std::uint32_t(int32At(b, p + 4)), p + 8});
        p += 8 + std::size_t(len < 0 ? -len : len);
    }
    return out;
}

class ArchiveBlocks : public ::testing::Test {
protected:
    TempDir dir;
    std::string name = dir / "Vacas.qvv";

    // Writes data as the single entry "f" and returns the file's bytes; the handler answers
    // whenever the writer asks for a key.
    Bytes write(const Bytes& data, std::int32_t blockSize = 1024, TOptions options = TOptions{oCompress})
    {
        TestArchiver a;
        a.SetOptions(options);
        a.SetBlockSize(blockSize);
        a.SetFileName(name);
        a.OnEnterCryptKey = [](TArchiverRoot&, std::string& key) { key = "clave-de-prueba"; };
        a.OpenArchive();
        a.Add("f", data);
        a.CloseArchive();
        return readFile(name);
    }

    // The key is captured by value, so a test can read with a key other than the one written.
    std::vector<ReadEntry> read(const std::string& key = "clave-de-prueba")
    {
        TestArchiver a;
        a.SetFileName(name);
        a.OnRequestCryptKey = [key](TArchiverRoot&, std::string& k) { k = key; };
        return a.ReadAll();
    }

    // ADD_FAILURE, unlike FAIL, lets the last check run even when the read wrongly succeeds: a
    // refused archive must stay byte for byte as written.
    template <class E>
    void expectReadFails(const Bytes& damaged, const std::string& message)
    {
        writeFile(name, damaged);
        try {
            read();
            ADD_FAILURE() << "read: " << message;
        } catch (const E& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(readFile(name), damaged);
    }
};

// what() is compared with these texts exactly, so they must match the library's messages character
// for character.
const std::string kBadCRC = "CRC incorrecto: los datos dentro del archivo estan corrompidos";
const std::string kUncompress = "No es posible descomprimir el bloque";
const std::string kBadKey = "El archivo no podra desencriptarse. Introdujo una clave invalida";

TEST_F(ArchiveBlocks, SplitAtTheBlockSize)
{
    struct Case { std::size_t size; std::vector<std::int32_t> raw; };
    // Noise does not compress, so each block is stored and its length is minus its raw size: 0
    // bytes give no block, 1025 give 1024 and 1, and 3000 give 1024, 1024 and 3000 - 2048 = 952.
    for (const Case& c : {Case{0, {}}, Case{1024, {1024}}, Case{1025, {1024, 1}}, Case{3000, {1024, 1024, 952}}}) {
        ::unlink(name.c_str());
        const Bytes data = noiseBytes(c.size);
        const Bytes b = write(data);
        const auto blocks = blocksOf(b);
        ASSERT_EQ(blocks.size(), c.raw.size()) << c.size;
        for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].length, -c.raw[i]) << c.size;
        const auto entries = read();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].data, data);
    }
}

TEST_F(ArchiveBlocks, IncompressibleDataIsStoredEvenAtTheSmallestBlockSize)
{
    // 10 * 1024 + 17 bytes fill ten whole blocks and one of 17, eleven in all.
    const Bytes data = noiseBytes(10 * 1024 + 17);
    const Bytes b = write(data, 1024);
    const auto blocks = blocksOf(b);
    ASSERT_EQ(blocks.size(), 11u);
    for (const Block& k : blocks) EXPECT_LT(k.length, 0);
    // The entry's stored size counts every block head: 10257 raw bytes + 8 * 11 = 10345.
    EXPECT_EQ(int32At(b, kEntry + 33 + 1), std::int32_t(data.size() + 8 * 11));  // StoredSize
    EXPECT_EQ(read().at(0).data, data);
}

TEST_F(ArchiveBlocks, CompressibleBlocksAreZlibStreams)
{
    const Bytes data = textBytes(5000);
    const Bytes b = write(data, 2048);
    const auto blocks = blocksOf(b);
    // 5000 bytes at block size 2048 split as 2048, 2048 and 904; text compresses, so all three
    // lengths are positive.
    ASSERT_EQ(blocks.size(), 3u);
    for (const Block& k : blocks) {
        EXPECT_GT(k.length, 0);
        EXPECT_EQ(b[k.payload], 0x78);  // zlib header
        // The checksum covers the payload as stored, here the compressed bytes.
        EXPECT_EQ(k.crc, BlockChecksum(&b[k.payload], std::size_t(k.length)));
    }
    EXPECT_EQ(read().at(0).data, data);
}

TEST_F(ArchiveBlocks, WithoutCompressionEveryBlockIsStored)
{
    const Bytes data = textBytes(5000);
    for (const Block& k : blocksOf(write(data, 2048, TOptions{}))) EXPECT_LT(k.length, 0);
    EXPECT_EQ(read().at(0).data, data);
}

TEST_F(ArchiveBlocks, EncryptedRoundTripAndLengths)
{
    for (std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(8), std::size_t(3000)}) {
        ::unlink(name.c_str());
        const Bytes data = noiseBytes(size);
        const Bytes b = write(data, 1024, TOptions{oCrypt});
        EXPECT_EQ(b[24], hfLastSegment | hfEncrypted);
        if (size > 0) {
            // kEntry + 29 is the entry's flag byte, after name, date, attributes, segment and two
            // offsets.
            EXPECT_EQ(b[kEntry + 28 + 1], efFile | efLastPart | efEncrypted);
            const auto blocks = blocksOf(b);
            const std::int32_t m = std::int32_t(std::min<std::size_t>(1024, size));  // plain bytes of the first block
            // An encrypted block holds the plain bytes padded to a multiple of 8 plus one trailing
            // pad-count byte; 100 plain bytes give 100 + 4 + 1 = 105.
            EXPECT_EQ(-blocks.at(0).length, m + PadCount(m, 8) + 1);
        }
        EXPECT_EQ(read().at(0).data, data);
    }
    // A compressed, encrypted archive round trips too.
    ::unlink(name.c_str());
    const Bytes text = textBytes(4000);
    write(text, 1024, TOptions{oCrypt, oCompress});
    EXPECT_EQ(read().at(0).data, text);
}

TEST_F(ArchiveBlocks, WrongKeyIsABadKeyNotABadCrc)
{
    const Bytes b = write(textBytes(3000), 1024, TOptions{oCrypt, oCompress});
    writeFile(name, b);
    try {
        // With another key the reader must raise EArchiverBadKey with its own message, not report
        // a checksum mismatch.
        read("otra-clave-distinta");
        FAIL();
    } catch (const EArchiverBadKey& e) {
        EXPECT_EQ(std::string(e.what()), kBadKey);
    }
}

TEST_F(ArchiveBlocks, ShortKeysNeverEncrypt)
{
    TestArchiver a;
    a.SetOptions(TOptions{oCrypt});
    a.SetFileName(name);
    a.OnEnterCryptKey = [](TArchiverRoot&, std::string& key) { key = "corta"; };
    a.OpenArchive();
    // The five-letter key is refused when the first entry is added, not when the archive is
    // opened.
    EXPECT_THROW(a.Add("f", {'x'}), EArchiverBadKey);
}

TEST_F(ArchiveBlocks, CancelledKeyQueryIsASilentAbort)
{
    write(noiseBytes(100), 1024, TOptions{oCrypt});
    // No key handler is set, so the reader falls back to the prompt; the empty scripted answer
    // ends in EAbort after exactly one question.
    ScriptedPrompts prompts;
    prompts.texts = {""};
    TestArchiver a;
    a.SetFileName(name);
    EXPECT_THROW(a.ReadAll(), EAbort);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Clave de desencripción:");
    EXPECT_EQ(prompts.asked[0].caption, "Mensaje de Sistema");
}

TEST_F(ArchiveBlocks, DamagedBlocks)
{
    // 3000 text bytes at block size 1024 make three compressed blocks; each case spoils a fresh
    // copy.
    const Bytes good = write(textBytes(3000), 1024);
    const auto blocks = blocksOf(good);
    ASSERT_EQ(blocks.size(), 3u);
    const std::size_t first = kFirstBlock;

    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        std::string message;
    };
    // Lengths past the work buffer (1024 + 10 + 1 = 1035, a huge stored length, INT32_MIN) and
    // wrong sizes in the entry header (raw at kEntry + 30, part raw at kEntry + 38, part stored at
    // kEntry + 42) must surface as the CRC error, while an empty block with checksum 0 and a
    // non-zlib payload report that the block cannot be decompressed.
    const std::vector<Damage> cases = {
        {"payload byte", [&](Bytes& b) { b[blocks[1].payload + 3] ^= 0x40; }, kBadCRC},
        {"checksum", [&](Bytes& b) { b[first + 4] ^= 1; }, kBadCRC},
        {"length beyond the work buffer", [&](Bytes& b) { putInt32(b, first, 1024 + 10 + 1); }, kBadCRC},
        {"stored length beyond the work buffer", [&](Bytes& b) { putInt32(b, first, -(1 << 30)); }, kBadCRC},
        {"most negative length", [&](Bytes& b) { putInt32(b, first, std::numeric_limits<std::int32_t>::min()); }, kBadCRC},
        {"zero length with checksum 0", [&](Bytes& b) { putInt32(b, first, 0); putInt32(b, first + 4, 0); }, kUncompress},
        {"not a zlib stream", [&](Bytes& b) {
             // Spoils the zlib header, then rewrites the checksum to match, so only the inflater
             // can refuse the payload.
             b[blocks[0].payload] = 0x12;
             putInt32(b, first + 4, std::int32_t(BlockChecksum(&b[blocks[0].payload], std::size_t(blocks[0].length))));
         }, kUncompress},
        {"raw size one byte more", [&](Bytes& b) { putInt32(b, kEntry + 29 + 1, 3001); }, kBadCRC},
        {"raw size one byte less", [&](Bytes& b) { putInt32(b, kEntry + 29 + 1, 2999); }, kBadCRC},
        {"raw size one block less", [&](Bytes& b) { putInt32(b, kEntry + 29 + 1, 2048); putInt32(b, kEntry + 37 + 1, 2048); }, kBadCRC},
        {"part stored size short", [&](Bytes& b) { putInt32(b, kEntry + 41 + 1, int32At(b, kEntry + 41 + 1) - 1); }, kBadCRC},
        {"part stored size zero", [&](Bytes& b) { putInt32(b, kEntry + 41 + 1, 0); }, kBadCRC},
        {"part stored size beyond data end", [&](Bytes& b) { putInt32(b, kEntry + 41 + 1, 1 << 20); }, kBadCRC},
        {"negative raw size", [&](Bytes& b) { putInt32(b, kEntry + 29 + 1, -1); }, kBadCRC},
        {"not the last part", [&](Bytes& b) { b[kEntry + 28 + 1] = efFile; }, kBadCRC},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        Bytes b = good;
        d.apply(b);
        expectReadFails<EArchiver>(b, d.message);
    }
}

TEST_F(ArchiveBlocks, SecondBlockShorterThanTheBlockSize)
{
    // Two blocks, the first holding less than a block: the file would come out
    // with its bytes in the wrong places, so it counts as damaged.
    Bytes good = write(noiseBytes(1500), 1024, TOptions{});
    // 1500 uncompressed noise bytes make blocks of 1024 and 476 bytes.
    auto blocks = blocksOf(good);
    ASSERT_EQ(blocks.size(), 2u);
    // Rebuild: first block 1000 bytes, second 500 bytes, with right checksums and sizes.
    Bytes b(good.begin(), good.begin() + std::ptrdiff_t(kFirstBlock));
    // The rebuilt pair keeps the totals: 1000 + 500 raw bytes and 1000 + 8 + 500 + 8 = 1516 stored
    // bytes, the same as 1024 + 8 + 476 + 8, so the entry header stays right and only the split
    // differs.
    const Bytes data(good.begin() + std::ptrdiff_t(blocks[0].payload), good.begin() + std::ptrdiff_t(blocks[0].payload + 1000));
    const Bytes rest = noiseBytes(500, 7);
    for (const Bytes* piece : {&data, &rest}) {
        Bytes head(8);
        putInt32(head, 0, -std::int32_t(piece->size()));
        // Each piece gets its own checksum, so no block fails on its CRC alone.
        putInt32(head, 4, std::int32_t(BlockChecksum(piece->data(), piece->size())));
        b.insert(b.end(), head.begin(), head.end());
        b.insert(b.end(), piece->begin(), piece->end());
    }
    // Header byte 16 holds the data-end offset, kept equal to the file length.
    putInt32(b, 16, std::int32_t(b.size()));
    expectReadFails<EArchiver>(b, kBadCRC);
}

TEST_F(ArchiveBlocks, DamagedEncryptedFraming)
{
    const Bytes good = write(noiseBytes(100), 1024, TOptions{oCrypt});
    const auto blocks = blocksOf(good);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(-blocks[0].length, 100 + 4 + 1);
    // 100 plain bytes pad to 104, so this is the trailing pad-count byte.
    const std::size_t last = blocks[0].payload + 104;
    {
        Bytes b = good;
        b[last] = 8;  // pad count above 7
        expectReadFails<EArchiver>(b, kBadCRC);
    }
    {
        // A ciphertext that is not a multiple of 8: shorten the block by one byte.
        Bytes b = good;
        // Dropping the count byte leaves 104 bytes, 103 of them ciphertext once the new last byte
        // is read as the count; the block head, data end and part stored size (104 + 8 = 112) are
        // updated so only the framing is wrong.
        b.erase(b.begin() + std::ptrdiff_t(last));
        putInt32(b, kFirstBlock, -104);
        putInt32(b, 16, std::int32_t(b.size()));
        putInt32(b, kEntry + 41 + 1, 112);
        expectReadFails<EArchiver>(b, kBadCRC);
    }
    {
        // A one-byte block: no ciphertext at all.
        Bytes b(good.begin(), good.begin() + std::ptrdiff_t(kFirstBlock));
        // Length -1 in little-endian bytes, checksum 0 and one payload byte: a count byte with
        // nothing to decrypt, and a part stored size of 8 + 1 = 9.
        const Bytes block = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
        b.insert(b.end(), block.begin(), block.end());
        putInt32(b, 16, std::int32_t(b.size()));
        putInt32(b, kEntry + 41 + 1, 9);
        expectReadFails<EArchiver>(b, kBadCRC);
    }
}

TEST_F(ArchiveBlocks, ProgressCountsBytesAndStateBitsClear)
{
    const Bytes data = textBytes(5000);
    TestArchiver a;
    a.SetBlockSize(1024);
    a.SetFileName(name);
    std::vector<int> percents;
    // Records the state word rather than the percent passed in, to show the writing bit is set
    // while blocks are written.
    a.OnFileProgress = [&](TArchiverRoot& r, int) { percents.push_back(int(r.StateWord())); };
    a.OpenArchive();
    a.Add("f", data);
    EXPECT_EQ(a.StateWord(), 0u);
    EXPECT_FALSE(percents.empty());
    bool sawWriting = false;
    for (int s : percents) sawWriting = sawWriting || (s & stWritingBlocks);
    EXPECT_TRUE(sawWriting);
    a.CloseArchive();

    // A failure inside the blocks clears the bit too.
    Bytes b = readFile(name);
    b[blocksOf(b)[0].payload + 2] ^= 1;
    writeFile(name, b);
    TestArchiver r;
    r.SetFileName(name);
    EXPECT_THROW(r.ReadAll(), EArchiverBadCRC);
    EXPECT_EQ(r.StateWord(), 0u);
    EXPECT_FALSE(r.OperationRunning());
}

// The block inflater and zlib's own uncompress, which the format names, take
// and refuse the same payloads and produce the same bytes: every level,
// stored deflate blocks, bytes after the stream, every way a stream can be
// cut short or spoiled, capacities exactly enough and one byte short, and
// thousands of random damages.
TEST(BlockInflater, AgreesWithZlibOnEveryPayload)
{
    TestArchiver inflater;
    const auto zlibSays = [](const Bytes& payload, std::int32_t capacity, Bytes& out) {
        // The buffer holds one byte more than the capacity announced, so it is never empty even at
        // capacity zero; both sides get the same room.
        out.assign(std::size_t(capacity) + 1, 0);
        uLongf length = uLongf(capacity);
        if (uncompress(out.data(), &length, payload.data(), uLong(payload.size())) != Z_OK) return false;
        out.resize(length);
        return true;
    };
    const auto inflaterSays = [&](const Bytes& payload, std::int32_t capacity, Bytes& out) {
        out.assign(std::size_t(capacity) + 1, 0);
        // produced goes in as the room offered and comes back as the bytes written.
        std::int32_t produced = capacity;
        if (!inflater.UncompressBlock(out.data(), produced, payload.data(), std::int32_t(payload.size())))
            return false;
        out.resize(std::size_t(produced));
        return true;
    };
    int compared = 0, accepted = 0;
    // Both sides must accept or refuse each payload alike and, when they accept, produce the same
    // bytes; compared and accepted feed the totals checked at the end.
    const auto agree = [&](const Bytes& payload, std::int32_t capacity, const std::string& what) {
        SCOPED_TRACE(what);
        Bytes fromZlib, fromInflater;
        const bool z = zlibSays(payload, capacity, fromZlib);
        const bool i = inflaterSays(payload, capacity, fromInflater);
        ASSERT_EQ(i, z);
        if (z) EXPECT_EQ(fromInflater, fromZlib);
        ++compared;
        accepted += z;
    };
    const auto compress = [](const Bytes& data, int level) {
        Bytes out(compressBound(uLong(data.size())));
        uLongf length = uLongf(out.size());
        EXPECT_EQ(compress2(out.data(), &length, data.data(), uLong(data.size()), level), Z_OK);
        out.resize(length);
        return out;
    };

    Bytes mixed = textBytes(30000);
    const Bytes noise = noiseBytes(9000, 3);
    // 9000 noise bytes inside 30000 of text give 39000 bytes that mix compressible and
    // incompressible stretches.
    mixed.insert(mixed.begin() + 12000, noise.begin(), noise.end());
    for (const Bytes& data : {Bytes{}, Bytes{'x'}, textBytes(5000), noiseBytes(5000), mixed}) {
        const auto size = std::int32_t(data.size());
        for (int level = 0; level <= 9; ++level) {
            const Bytes good = compress(data, level);
            const std::string where = std::to_string(size) + " bytes at level " + std::to_string(level);
            agree(good, size, where);
            agree(good, size + 100, where + ", room to spare");
            // (Given no room at all, zlib answers success with nothing produced;
            // the reader always offers a whole block's room.)
            if (size > 1) agree(good, size - 1, where + ", one byte short of room");
            Bytes trailing = good;
            trailing.insert(trailing.end(), {0x00, 0xFF, 0x13});
            agree(trailing, size, where + ", bytes after the stream");
            // A step of size / 7, at least 1, cuts each stream at about seven prefixes from the
            // empty one, and at every byte when it is shorter than 7 bytes.
            for (std::size_t cut = 0; cut < good.size(); cut += std::max<std::size_t>(1, good.size() / 7))
                agree(Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut)), size, where + ", cut short");
            Bytes adler = good;
            // The last four bytes are the Adler-32 trailer.
            adler.back() ^= 1;
            agree(adler, size, where + ", Adler-32 spoiled");
            Bytes header = good;
            // Breaks the rule that the two header bytes, read as a 16-bit number, are a multiple
            // of 31.
            header[1] ^= 1;
            agree(header, size, where + ", header check spoiled");
            Bytes dictionary = good;
            // Sets the preset-dictionary bit and clears the check bits, then adds back the value
            // that makes the header a multiple of 31, so it is well formed but asks for a
            // dictionary.
            dictionary[1] = std::uint8_t((dictionary[1] | 0x20) & 0xE0);
            dictionary[1] = std::uint8_t(dictionary[1] + (31 - (dictionary[0] * 256 + dictionary[1]) % 31) % 31);
            agree(dictionary, size, where + ", preset dictionary");
            Bytes window = good;
            window[0] = 0x88;   // a window above 32 KiB
            // 0x88 is method 8 with a window field of 8, above 32 KiB; 0x8800 = 34816 is 3 over a
            // multiple of 31, so this byte is 28 and the header check holds.
            window[1] = std::uint8_t((31 - (0x88 * 256) % 31) % 31);
            agree(window, size, where + ", window too large");
            Bytes method = good;
            method[0] = std::uint8_t((method[0] & 0xF0) | 0x07);
            agree(method, size, where + ", not deflate");
        }
    }
    // A fixed seed makes the 3000 damages the same on every run.
    std::mt19937 rng(2024);
    const Bytes base = compress(mixed, 6);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = base;
        const int changes = 1 + int(rng() % 3);
        // XOR with 1 to 255 always changes the chosen byte; each round makes 1 to 3 changes.
        for (int k = 0; k < changes; ++k) damaged[rng() % damaged.size()] ^= std::uint8_t(1 + rng() % 255);
        agree(damaged, std::int32_t(mixed.size()), "random damage " + std::to_string(round));
    }
    // Both outcomes must be exercised: more than 100 accepted payloads and more than 3000 refused.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(compared - accepted, 3000);
}

}  // namespace
}  // namespace tavro::test
