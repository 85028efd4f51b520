/*
 * Reads and writes archive fields in little-endian byte order, either straight through a TStream
 * or through in-memory buffers. The free functions fill or read a fixed-size local array and pass
 * it in one ReadBuffer or WriteBuffer call. ByteWriter appends to its vector, and ByteReader moves
 * a cursor through a borrowed range, with take checking the bounds. Both paths use
 * getInt32/putInt32 and the 10-byte Encode/DecodeExtended, so a field has the same bytes whichever
 * way it was written.
 */
#include "storage/archive/StreamPrimitives.h"

#include "storage/archive/ArchiverErrors.h"
#include "storage/archive/Extended80.h"
#include "storage/archive/Stream.h"

#include <cstring>

namespace tavro {
namespace {

std::int32_t getInt32(const std::uint8_t* p)
{
    // The bytes are combined as unsigned so a shift into bit 31 cannot overflow a signed int;
    // bytes 01 00 00 80 give 0x80000001, which is -2147483647.
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

void putInt32(std::uint8_t* p, std::int32_t v)
{
    // Converting to unsigned first makes the right shifts of a negative value well defined; -1
    // gives four 0xFF bytes.
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(u >> (8 * i));
}

}  // namespace

std::int32_t ReadInt32(TStream& s)
{
    std::uint8_t b[4];
    s.ReadBuffer(b, 4);
    return getInt32(b);
}

std::int16_t ReadInt16(TStream& s)
{
    std::uint8_t b[2];
    s.ReadBuffer(b, 2);
    // The two bytes are combined in int, and the cast to int16_t turns values above 0x7FFF
    // negative, so FF FF reads as -1.
    return std::int16_t(b[0] | b[1] << 8);
}

double ReadExtended(TStream& s)
{
    std::uint8_t b[10];
    s.ReadBuffer(b, 10);
    return DecodeExtended(b);
}

void WriteInt32(TStream& s, std::int32_t v)
{
    std::uint8_t b[4];
    putInt32(b, v);
    s.WriteBuffer(b, 4);
}

void WriteInt16(TStream& s, std::int16_t v)
{
    // Low byte first; the uint16_t cast before the shift keeps a negative value's sign bits out of
    // the high byte.
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(std::uint16_t(v) >> 8)};
    s.WriteBuffer(b, 2);
}

void WriteExtended(TStream& s, double v)
{
    std::uint8_t b[10];
    EncodeExtended(v, b);
    s.WriteBuffer(b, 10);
}

std::string ReadString(TStream& s, std::int64_t maxLength)
{
    // The length is read as signed, so a stored length with its top bit set comes out negative and
    // is rejected below.
    const std::int32_t n = ReadInt32(s);
    // The check comes before the string is sized, so a damaged length never causes a large
    // allocation; a length of 0 gives an empty string.
    if (n < 0 || n > maxLength)
        throw EStreamError("Error de lectura: longitud de texto no válida");
    std::string out(std::size_t(n), '\0');
    s.ReadBuffer(out.data(), n);
    return out;
}

void WriteString(TStream& s, const std::string& bytes)
{
    WriteInt32(s, std::int32_t(bytes.size()));
    s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

void ByteWriter::Int32(std::int32_t v)
{
    std::uint8_t b[4];
    putInt32(b, v);
    Raw(b, 4);
}

void ByteWriter::Int16(std::int16_t v)
{
    fBytes.push_back(std::uint8_t(v));
    fBytes.push_back(std::uint8_t(std::uint16_t(v) >> 8));
}

void ByteWriter::Extended(double v)
{
    std::uint8_t b[10];
    EncodeExtended(v, b);
    Raw(b, 10);
}

void ByteWriter::String(const std::string& bytes)
{
    // Same layout as WriteString, so bytes built here can be read back with ReadString.
    Int32(std::int32_t(bytes.size()));
    Raw(bytes.data(), bytes.size());
}

void ByteWriter::Raw(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    fBytes.insert(fBytes.end(), p, p + n);
}

const std::uint8_t* ByteReader::take(std::size_t n)
{
    // Subtracting instead of adding avoids overflow for huge n, and fPos never passes fSize, so
    // the difference cannot wrap; with fSize 10 and fPos 8, take(4) throws and leaves fPos
    // unchanged.
    if (fSize - fPos < n) throw EStreamError("Error de lectura: el archivo termina antes de lo esperado");
    const std::uint8_t* p = fData + fPos;
    fPos += n;
    return p;
}

std::int32_t ByteReader::Int32() { return getInt32(take(4)); }
std::int16_t ByteReader::Int16()
{
    const std::uint8_t* p = take(2);
    return std::int16_t(p[0] | p[1] << 8);
}
std::uint8_t ByteReader::Byte() { return *take(1); }
double ByteReader::Extended() { return DecodeExtended(take(10)); }
// take checks the length before memcpy, so on short input out is never written.
void ByteReader::Raw(void* out, std::size_t n) { std::memcpy(out, take(n), n); }

}  // namespace tavro
