/*
 * Tests the low-level pieces the archive format relies on. The block checksum, which differs from
 * standard CRC-32, is checked against a byte-at-a-time reference for single and batched payloads.
 * Also covered are the signed block-length encoding and the padding count, and Blowfish against
 * known vectors, with its ECB byte order and key-length limits. The 80-bit extended float codec is
 * checked for exact round trips and for saturation outside the double range.
 */
#include "storage/archive/BlockCodec.h"
#include "storage/archive/BlowFish.h"
#include "storage/archive/Extended80.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <string>
#include <zlib.h>

namespace tavro {
namespace {

TEST(BlockChecksum, IsTheByteOffsetVariantNotStandardCrc32)
{
    // The expected value for "abc" is fixed, and the zlib line beside it shows standard CRC-32
    // gives another; empty input yields 0.
    EXPECT_EQ(BlockChecksum("abc", 3), 0x932BC606u);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441C2u);  // what it is not
    EXPECT_EQ(BlockChecksum("", 0), 0u);
    // Running update over pieces equals one pass.
    const std::string text = "Racion de vacas lecheras";
    // Crc32Update carries the raw register: start from all ones, feed the pieces in order, and
    // invert at the end to get BlockChecksum's value.
    std::uint32_t crc = Crc32Update(0xFFFFFFFFu, text.data(), 10);
    crc = Crc32Update(crc, text.data() + 10, text.size() - 10);
    EXPECT_EQ(crc ^ 0xFFFFFFFFu, BlockChecksum(text.data(), text.size()));
}

// The checksum from its definition, one byte at a time: the word at byte
// offset idx of the standard reflected CRC-32 table, little-endian.
std::uint32_t ReferenceChecksum(const std::uint8_t* p, std::size_t n)
{
    // The standard reflected CRC-32 table laid out as 1024 little-endian bytes, followed by four
    // zero bytes; idx + 3 never passes 258.
    std::uint8_t bytes[1028] = {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = std::uint8_t(c >> (8 * k));
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        // idx indexes bytes, not words, so for any idx that is not a multiple of four the four
        // bytes read straddle neighbouring table entries.
        const unsigned idx = (crc ^ p[i]) & 0xFF;
        const std::uint32_t w = bytes[idx] | bytes[idx + 1] << 8 | bytes[idx + 2] << 16 | std::uint32_t(bytes[idx + 3]) << 24;
        crc = (crc >> 8) ^ w;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Payloads worked side by side give each the one-at-a-time value, whatever
// their number (beyond one batch of lanes too), lengths (equal, unequal,
// empty, not a multiple of four) and alignment.
TEST(BlockChecksum, SideBySideEqualsOneByteAtATime)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 90; ++round) {
        // The first 60 rounds use up to 10 payloads; the rest use up to three batches' worth of
        // lanes, so work split across lane groups is covered.
        const std::size_t count = rng() % (round < 60 ? 11 : 3 * kMostLanes);
        std::vector<std::vector<std::uint8_t>> payloads(count);
        const bool equal = round % 3 == 0;
        // Every third round all payloads share this length; otherwise odd rounds reach 69999 bytes
        // and even ones 299.
        const std::size_t shared = rng() % 5000;
        for (auto& p : payloads) {
            p.resize(equal ? shared : rng() % (round % 2 ? 70000 : 300));
            for (auto& b : p) b = std::uint8_t(rng());
        }
        std::vector<const std::uint8_t*> data;
        std::vector<std::size_t> lengths;
        for (const auto& p : payloads) {
            // Skipping 0 to 3 leading bytes shifts alignment and gives lengths that are not
            // multiples of four. An empty payload takes no skip, which also avoids a modulo by
            // zero.
            const std::size_t skip = p.empty() ? 0 : rng() % std::min<std::size_t>(p.size(), 4);
            data.push_back(p.data() + skip);
            lengths.push_back(p.size() - skip);
        }
        std::vector<std::uint32_t> out(count);
        BlockChecksums(data.data(), lengths.data(), out.data(), count);
        for (std::size_t k = 0; k < count; ++k) {
            EXPECT_EQ(out[k], ReferenceChecksum(data[k], lengths[k])) << round << " " << k;
            // The single-payload call agrees with the batch too.
            EXPECT_EQ(BlockChecksum(data[k], lengths[k]), out[k]);
        }
    }
    const std::uint8_t* abc[] = {reinterpret_cast<const std::uint8_t*>("abc")};
    const std::size_t three[] = {3};
    std::uint32_t one = 0;
    // A batch of one gives the same fixed value as BlockChecksum on "abc".
    BlockChecksums(abc, three, &one, 1);
    EXPECT_EQ(one, 0x932BC606u);
}

TEST(BlockLength, EncodesStoredAsNegative)
{
    struct Case { bool compressed; std::int32_t n; std::int32_t encoded; };
    // Compressed lengths stay positive and stored ones are negated, so 1234 stored bytes are
    // written as -1234.
    for (const Case& c : {Case{true, 0, 0}, Case{true, 1234, 1234}, Case{false, 1234, -1234}, Case{false, 1, -1}}) {
        EXPECT_EQ(EncodeBlockLength(c.compressed, c.n), c.encoded);
        bool compressed;
        std::int64_t n;
        DecodeBlockLength(c.encoded, compressed, n);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(compressed, c.compressed || c.n == 0);  // 0 reads as compressed
    }
    bool compressed;
    std::int64_t n;
    // INT32_MIN has no positive 32-bit counterpart. It decodes as a stored block of 2147483648
    // bytes, which only fits because the length comes out as 64 bits.
    DecodeBlockLength(std::numeric_limits<std::int32_t>::min(), compressed, n);
    EXPECT_FALSE(compressed);
    EXPECT_EQ(n, 2147483648LL);
}

TEST(BlockLength, PadCount)
{
    // Bytes needed to reach the next multiple of 8: 9 needs 7 to reach 16, and 1000 needs none.
    for (auto [m, pad] : {std::pair{0, 0}, {1, 7}, {7, 1}, {8, 0}, {9, 7}, {1000, 0}, {1001, 7}})
        EXPECT_EQ(PadCount(m, 8), pad) << m;
}

// Published Blowfish test vectors (key, plain, cipher; all big-endian hex).
TEST(BlowFish, PublishedVectors)
{
    struct Case { std::uint64_t key, plain, cipher; };
    const Case cases[] = {
        {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
        {0x3000000000000000ull, 0x1000000000000001ull, 0x7D856F9A613063F2ull},
        {0x1111111111111111ull, 0x1111111111111111ull, 0x2466DD878B963C9Dull},
        {0x0123456789ABCDEFull, 0x1111111111111111ull, 0x61F9C3802281B096ull},
        {0xFEDCBA9876543210ull, 0x0123456789ABCDEFull, 0x0ACEAB0FC6A0A28Dull},
    };
    for (const Case& c : cases) {
        std::string key(8, '\0');
        // Key bytes are taken most significant first, matching the big-endian hex.
        for (int i = 0; i < 8; ++i) key[i] = char(c.key >> (56 - 8 * i));
        TBlowFish bf;
        bf.BlowfishSetKey(key);
        // The 64-bit block splits into a left (high) half and a right (low) half.
        std::uint32_t l = std::uint32_t(c.plain >> 32), r = std::uint32_t(c.plain);
        bf.BlowfishEncipher(l, r);
        EXPECT_EQ((std::uint64_t(l) << 32) | r, c.cipher) << std::hex << c.key;
        // Deciphering in place must give the plain value back.
        bf.BlowfishDecipher(l, r);
        EXPECT_EQ((std::uint64_t(l) << 32) | r, c.plain);
    }
}

TEST(BlowFish, ByteArrayEcbIsBigEndianHalves)
{
    // Schneier's text vector: key "abcdefghijklmnopqrstuvwxyz", "BLOWFISH" -> 324ED0FEF413A203.
    TBlowFish bf;
    bf.SetKey("abcdefghijklmnopqrstuvwxyz");
    std::uint8_t in[8], out[8];
    std::memcpy(in, "BLOWFISH", 8);
    // Buffers and length are set as fields before each call. Decrypting swaps the buffers and
    // reuses InputLength of 8.
    bf.InputPointer = in;
    bf.OutputPointer = out;
    bf.InputLength = 8;
    bf.CipherEncrypt(false);
    const std::uint8_t expected[8] = {0x32, 0x4E, 0xD0, 0xFE, 0xF4, 0x13, 0xA2, 0x03};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
    bf.InputPointer = out;
    bf.OutputPointer = in;
    bf.CipherDecrypt(true);
    EXPECT_EQ(0, std::memcmp(in, "BLOWFISH", 8));
}

TEST(BlowFish, KeysOutsideEightToSixtyFiveLeaveTablesUnkeyed)
{
    TBlowFish unkeyed, shortKey, longKey;
    shortKey.BlowfishSetKey("1234567");
    // Keys of 7 and 66 bytes both fall outside the accepted range, so they encrypt exactly as a
    // cipher never given a key.
    longKey.BlowfishSetKey(std::string(66, 'k'));
    std::uint32_t a = 1, b = 2, c = 1, d = 2, e = 1, f = 2;
    unkeyed.BlowfishEncipher(a, b);
    shortKey.BlowfishEncipher(c, d);
    longKey.BlowfishEncipher(e, f);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    EXPECT_EQ(a, e);
    EXPECT_EQ(b, f);
}

TEST(Extended80, KnownEncodingsAndRoundTrips)
{
    struct Case { double value; std::uint8_t bytes[10]; };
    // Each case gives the ten bytes for its value, low byte first, with exponent and sign in the
    // last two.
    const Case cases[] = {
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {273.0, {0, 0, 0, 0, 0, 0, 0x80, 0x88, 0x07, 0x40}},
        {0.5, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[10];
        EncodeExtended(c.value, out);
        EXPECT_EQ(0, std::memcmp(out, c.bytes, 10)) << c.value;
        EXPECT_EQ(DecodeExtended(c.bytes), c.value);
    }
    // Values a double holds, subnormals and infinity included, come back unchanged.
    for (double v : {45000.123456789, 1e-310, -1e300, 2147483647.0, 3.0e9,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()}) {
        std::uint8_t out[10];
        EncodeExtended(v, out);
        EXPECT_EQ(DecodeExtended(out), v) << v;
    }
    std::uint8_t nan[10];
    EncodeExtended(std::numeric_limits<double>::quiet_NaN(), nan);
    // NaN never compares equal to itself, so only its NaN-ness is checked.
    EXPECT_TRUE(std::isnan(DecodeExtended(nan)));
}

TEST(Extended80, ValuesBeyondDoubleRangeSaturate)
{
    const std::uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};   // about 2^16383
    const std::uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};   // 2^-16382
    const std::uint8_t unnormal[10] = {1, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x3F};  // integer bit clear
    // Above the double range the value decodes to infinity, below it to zero.
    EXPECT_TRUE(std::isinf(DecodeExtended(huge)));
    EXPECT_EQ(DecodeExtended(tiny), 0.0);
    // With the integer bit clear, the mantissa is 1 and the exponent 16383. The value is therefore
    // 1 × 2^(16383 - 16383 - 63) = 2^-63, and it is not treated as normalised.
    EXPECT_EQ(DecodeExtended(unnormal), std::ldexp(1.0, -63));
}


}  // namespace
}  // namespace tavro
