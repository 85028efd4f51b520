#pragma once
// The small pure functions of the block layout: the block checksum, the
// signed block length and the pad count of an encrypted payload.

#include <cstddef>
#include <cstdint>

namespace tavro {

// The archive's block checksum.  It belongs to the CRC-32 family but is not the
// standard CRC-32: each step takes the 32-bit word that starts at the *byte*
// offset idx of the standard table (laid out little-endian), not word idx.
// Start with 0xFFFFFFFF; the stored value is the result XOR 0xFFFFFFFF.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);
// The stored checksum of a payload ("abc" gives 0x932BC606; empty gives 0).
std::uint32_t BlockChecksum(const void* data, std::size_t length);

// The checksums of count payloads at once, each the value BlockChecksum
// gives; up to kMostLanes payloads are worked side by side, which is much
// faster than one after another.
constexpr int kMostLanes = 12;
void BlockChecksums(const std::uint8_t* const* data, const std::size_t* lengths, std::uint32_t* out,
                    std::size_t count);

// n for a compressed payload, -n for a stored one.
std::int32_t EncodeBlockLength(bool compressed, std::int32_t length);
// compressed = (value >= 0), length = |value| (as a 64-bit number: |INT32_MIN| fits).
void DecodeBlockLength(std::int32_t value, bool& compressed, std::int64_t& length);

// Bytes that extend a length to a multiple of the cipher block.
inline int PadCount(std::int64_t length, int blockSize) { return int((blockSize - length % blockSize) % blockSize); }

}  // namespace tavro
