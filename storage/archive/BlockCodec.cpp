#include "storage/archive/BlockCodec.h"

#include <algorithm>
#include <array>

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
// each lane computes exactly the byte-at-a-time value.
template <int Lanes>
void SideBySide(const std::uint8_t* const* p, std::size_t n, std::uint32_t* c)
{
    const std::uint32_t* table = kTable.data();
    std::uint32_t r[Lanes];
    for (int j = 0; j < Lanes; ++j) r[j] = c[j];
    for (std::size_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
        for (int j = 0; j < Lanes; ++j) r[j] = (r[j] >> 8) ^ table[(r[j] ^ p[j][i]) & 0xFF];
    }
    for (int j = 0; j < Lanes; ++j) c[j] = r[j];
}

constexpr int kLanes = 8;

void SideBySide(int lanes, const std::uint8_t* const* p, std::size_t n, std::uint32_t* c)
{
    switch (lanes) {
    case 8: SideBySide<8>(p, n, c); break;
    case 7: SideBySide<7>(p, n, c); break;
    case 6: SideBySide<6>(p, n, c); break;
    case 5: SideBySide<5>(p, n, c); break;
    case 4: SideBySide<4>(p, n, c); break;
    case 3: SideBySide<3>(p, n, c); break;
    case 2: SideBySide<2>(p, n, c); break;
    default: c[0] = Crc32Update(c[0], p[0], n); break;
    }
}

}  // namespace

void BlockChecksums(const std::uint8_t* const* data, const std::size_t* lengths, std::uint32_t* out, std::size_t count)
{
    // Each step of one payload waits for the table word of the step before,
    // so a single payload runs at the speed of one load after another.
    // Up to eight payloads side by side keep the processor busy between
    // them (about five times as fast); when the shortest ends, the others
    // go on side by side.
    for (std::size_t k = 0; k < count; k += kLanes) {
        const int batch = int(std::min<std::size_t>(kLanes, count - k));
        std::uint32_t crc[kLanes];
        std::size_t done[kLanes];
        for (int j = 0; j < batch; ++j) {
            crc[j] = 0xFFFFFFFFu;
            done[j] = 0;
        }
        for (;;) {
            int index[kLanes];
            int lanes = 0;
            std::size_t n = 0;
            for (int j = 0; j < batch; ++j) {
                const std::size_t left = lengths[k + j] - done[j];
                if (left == 0) continue;
                n = lanes == 0 || left < n ? left : n;
                index[lanes++] = j;
            }
            if (lanes == 0) break;
            const std::uint8_t* p[kLanes];
            std::uint32_t c[kLanes];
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
