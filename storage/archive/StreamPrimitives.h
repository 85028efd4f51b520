#pragma once
// Reading and writing the fields of the archive format: 32- and 16-bit
// little-endian integers, 10-byte extended values and strings (a 32-bit
// length, then the characters, no terminator).  ByteWriter and ByteReader
// assemble a whole header in memory so it goes to the file in one write.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

class TStream;

std::int32_t ReadInt32(TStream& s);
std::int16_t ReadInt16(TStream& s);
double ReadExtended(TStream& s);
void WriteInt32(TStream& s, std::int32_t v);
void WriteInt16(TStream& s, std::int16_t v);
void WriteExtended(TStream& s, double v);
// maxLength: a longer (or negative) stored length is damage; the reader raises
// EStreamError before allocating anything for it.
std::string ReadString(TStream& s, std::int64_t maxLength);
void WriteString(TStream& s, const std::string& bytes);

class ByteWriter {
public:
    void Int32(std::int32_t v);
    void Int16(std::int16_t v);
    void Byte(std::uint8_t v) { fBytes.push_back(v); }
    void Extended(double v);
    void String(const std::string& bytes);
    void Raw(const void* data, std::size_t n);
    const std::vector<std::uint8_t>& Bytes() const { return fBytes; }

private:
    std::vector<std::uint8_t> fBytes;
};

// Reads fields from a byte range; running past the end raises EStreamError.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
    std::int32_t Int32();
    std::int16_t Int16();
    std::uint8_t Byte();
    double Extended();
    void Raw(void* out, std::size_t n);

private:
    const std::uint8_t* take(std::size_t n);
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
};

}  // namespace tavro
