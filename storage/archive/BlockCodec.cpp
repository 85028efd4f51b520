#include "storage/archive/BlockCodec.h"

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
