#include "storage/archive/BlockCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace tavro {
namespace {

// W[idx]: the little-endian word at byte offset idx of the standard reflected
// CRC-32 table.  Only bytes 0..258 of the table are ever read.
std::array<std::uint32_t, 256> makeByteOffsetTable()
{
    std::array<std::uint32_t, 257> standard{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        standard[i] = c;
    }
    std::array<std::uint8_t, 1028> bytes{};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = std::uint8_t(standard[i] >> (8 * k));
    std::array<std::uint32_t, 256> w{};
    for (int idx = 0; idx < 256; ++idx)
        w[idx] = std::uint32_t(bytes[idx]) | std::uint32_t(bytes[idx + 1]) << 8 |
                 std::uint32_t(bytes[idx + 2]) << 16 | std::uint32_t(bytes[idx + 3]) << 24;
    return w;
}

const std::array<std::uint32_t, 256> kTable = makeByteOffsetTable();

std::uint32_t LittleEndian(std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
    return v;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

std::uint32_t BlockChecksum(const void* data, std::size_t length)
{
    return Crc32Update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

namespace {

// Lanes running checksums c advanced over the next n bytes of each p[j];
// each lane computes exactly the byte-at-a-time value.  A step XORs its byte
// into the low byte of the checksum and then shifts it out, so the next four
// bytes can be XORed in at once, before their four steps: the table lookups
// are then all that is left to do per byte.
template <int Lanes>
void SideBySide(const std::uint8_t* const* p, std::size_t n, std::uint32_t* c)
{
    const std::uint32_t* table = kTable.data();
    std::uint32_t r[Lanes];
    for (int j = 0; j < Lanes; ++j) r[j] = c[j];
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 16
        for (int j = 0; j < Lanes; ++j) {
            std::uint32_t next;
            std::memcpy(&next, p[j] + i, 4);
            r[j] ^= LittleEndian(next);
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 16
            for (int j = 0; j < Lanes; ++j) r[j] = (r[j] >> 8) ^ table[r[j] & 0xFF];
        }
    }
    for (; i < n; ++i)
        for (int j = 0; j < Lanes; ++j) r[j] = (r[j] >> 8) ^ table[(r[j] ^ p[j][i]) & 0xFF];
    for (int j = 0; j < Lanes; ++j) c[j] = r[j];
}

template <int... L>
void SideBySide(int lanes, const std::uint8_t* const* p, std::size_t n, std::uint32_t* c,
                std::integer_sequence<int, L...>)
{
    using Kernel = void (*)(const std::uint8_t* const*, std::size_t, std::uint32_t*);
    static constexpr Kernel kernels[] = {&SideBySide<L + 1>...};
    kernels[lanes - 1](p, n, c);
}

void SideBySide(int lanes, const std::uint8_t* const* p, std::size_t n, std::uint32_t* c)
{
    SideBySide(lanes, p, n, c, std::make_integer_sequence<int, kMostLanes>{});
}

}  // namespace

void BlockChecksums(const std::uint8_t* const* data, const std::size_t* lengths, std::uint32_t* out, std::size_t count)
{
    // Each step of one payload waits for the table word of the step before,
    // so a single payload runs at the speed of one load after another.
    // Payloads side by side keep the processor busy between them (up to
    // twelve, about eight times as fast as one); more than twelve go in
    // batches of equal size, so that none runs with few lanes.  When the
    // shortest of a batch ends, the others go on side by side.
    const std::size_t batches = (count + kMostLanes - 1) / kMostLanes;
    const std::size_t perBatch = batches == 0 ? 0 : (count + batches - 1) / batches;
    for (std::size_t k = 0; k < count; k += perBatch) {
        const int batch = int(std::min(perBatch, count - k));
        std::uint32_t crc[kMostLanes];
        std::size_t done[kMostLanes];
        for (int j = 0; j < batch; ++j) {
            crc[j] = 0xFFFFFFFFu;
            done[j] = 0;
        }
        for (;;) {
            int index[kMostLanes];
            int lanes = 0;
            std::size_t n = 0;
            for (int j = 0; j < batch; ++j) {
                const std::size_t left = lengths[k + j] - done[j];
                if (left == 0) continue;
                n = lanes == 0 || left < n ? left : n;
                index[lanes++] = j;
            }
            if (lanes == 0) break;
            const std::uint8_t* p[kMostLanes];
            std::uint32_t c[kMostLanes];
            for (int l = 0; l < lanes; ++l) {
                p[l] = data[k + index[l]] + done[index[l]];
                c[l] = crc[index[l]];
            }
            SideBySide(lanes, p, n, c);
            for (int l = 0; l < lanes; ++l) {
                crc[index[l]] = c[l];
                done[index[l]] += n;
            }
        }
        for (int j = 0; j < batch; ++j) out[k + j] = crc[j] ^ 0xFFFFFFFFu;
    }
}

std::int32_t EncodeBlockLength(bool compressed, std::int32_t length)
{
    return compressed ? length : -length;
}

void DecodeBlockLength(std::int32_t value, bool& compressed, std::int64_t& length)
{
    compressed = value >= 0;
    length = value >= 0 ? std::int64_t(value) : -std::int64_t(value);
}

}  // namespace tavro
