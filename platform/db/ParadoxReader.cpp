/*
 * Parses a Paradox .DB table into a ParadoxImage. parseTable checks the header, field descriptors
 * and names, then walks the linked chain of data blocks and decodes each record field by field
 * into Values. Bytes come through a ByteSource: a MemorySource over a whole image for
 * parseParadoxTable, or a FileSource reading one block at a time with pread for readParadoxTable.
 * Memo and blob fields are resolved by MemoSource against the whole .MB image. Every offset is
 * checked against the header or file size before it is read, and any inconsistency goes through
 * damaged as a DamagedTable error naming the table.
 */
#include "platform/db/ParadoxReader.h"

#include "platform/db/Pxlib.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

// Always throws; both the message and the error carry the table name.
[[noreturn]] void damaged(const std::string& table, const std::string& why) {
    throw DbError(DbErrorCode::DamagedTable,
                  "La tabla \"" + table + "\" está dañada o no es una tabla Paradox: " + why, table);
}

// Header integers are little-endian, so bytes 34 12 at at give 0x1234 from u16. Callers must first
// make sure that at plus the width lies within b.
unsigned u8(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
unsigned u16(std::string_view b, std::size_t at) { return u8(b, at) | (u8(b, at + 1) << 8); }
// The 16 bits are read as signed, so 0xFFFF gives -1. The field count, the key count and a block's
// added-data size depend on this.
std::int16_t s16(std::string_view b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
std::uint32_t u32(std::string_view b, std::size_t at) {
    return u16(b, at) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

// Any code not listed returns false, which parseTable turns into a DamagedTable error.
bool typeFromCode(unsigned code, FieldType& type) {
    switch (code) {
    case pxfAlpha: type = FieldType::Alpha; return true;
    case pxfDate: type = FieldType::Date; return true;
    case pxfShort: type = FieldType::Short; return true;
    case pxfLong: type = FieldType::Long; return true;
    case pxfCurrency: type = FieldType::Money; return true;
    case pxfNumber: type = FieldType::Number; return true;
    case pxfLogical: type = FieldType::Logical; return true;
    case pxfMemoBLOb: type = FieldType::Memo; return true;
    case pxfBLOb: type = FieldType::Blob; return true;
    case pxfFmtMemoBLOb: type = FieldType::FmtMemo; return true;
    case pxfOLE: type = FieldType::Ole; return true;
    case pxfGraphic: type = FieldType::Graphic; return true;
    case pxfTime: type = FieldType::Time; return true;
    case pxfTimestamp: type = FieldType::Timestamp; return true;
    case pxfAutoInc: type = FieldType::AutoInc; return true;
    case pxfBCD: type = FieldType::Bcd; return true;
    case pxfBytes: type = FieldType::Bytes; return true;
    default: return false;
    }
}

bool isBlobType(FieldType t) {
    return t == FieldType::Memo || t == FieldType::FmtMemo || t == FieldType::Blob ||
           t == FieldType::Graphic || t == FieldType::Ole;
}

// Each fixed type needs its exact width; for example, a Short described with size 4 is rejected.
// Only memo and blob types from typeFromCode reach the default.
bool sizeFits(FieldType t, int size) {
    switch (t) {
    case FieldType::Alpha: case FieldType::Bytes: return size >= 1 && size <= 255;
    case FieldType::Short: return size == 2;
    case FieldType::Logical: return size == 1;
    case FieldType::Long: case FieldType::AutoInc: case FieldType::Date: case FieldType::Time:
        return size == 4;
    case FieldType::Number: case FieldType::Money: case FieldType::Timestamp: return size == 8;
    case FieldType::Bcd: return size == 17;
    default: return size >= 10 && size <= 250;  // memo and blob fields: 10-byte pointer
    }
}

// Paradox keeps numbers big-endian with the sign bit flipped, so that their
// bytes sort as the numbers do; all-zero bytes are an empty field.
bool allZero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// A set top bit marks a non-negative number and is simply cleared; otherwise every byte is
// inverted. The bytes are then assembled big-endian into the double's bits, so 80 00 00 00 00 00
// 00 00 decodes to 0.0.
double decodeDouble(const unsigned char* p) {
    unsigned char b[8];
    if (p[0] & 0x80) {
        for (int i = 0; i < 8; ++i) b[i] = p[i];
        b[0] &= 0x7F;
    } else {
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(~p[i]);
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Big-endian with the sign bit flipped: bytes 80 00 00 05 give 5, and 7F FF FF FF give -1.
std::int32_t decodeLong(const unsigned char* p) {
    std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                      (std::uint32_t{p[2]} << 8) | p[3];
    return static_cast<std::int32_t>(v ^ 0x80000000u);
}

std::int16_t decodeShort(const unsigned char* p) {
    // The same scheme in 16 bits: 80 01 gives 1, and 7F FF gives -1.
    return static_cast<std::int16_t>(((unsigned{p[0]} << 8) | p[1]) ^ 0x8000u);
}

// pxlib's decoder for the packed decimal type; it needs a document only for
// its allocator and error handler.
std::string decodeBcd(const unsigned char* p, int decimals) {
    // Created once, on first use, with an error handler that does nothing; if creation fails,
    // every call returns an empty string.
    static pxdoc_t* doc = PX_new3([](pxdoc_t*, int, const char*, void*) {}, nullptr, nullptr, nullptr, nullptr);
    char* text = nullptr;
    unsigned char copy[17];
    // The call takes a non-const pointer, so the field is copied first; sizeFits guarantees it is
    // 17 bytes.
    std::memcpy(copy, p, 17);
    std::string out;
    // A failed decode leaves out empty, which the caller stores as null. The text is released
    // through the document's own free.
    if (doc && PX_get_data_bcd(doc, copy, decimals, &text) > 0 && text) {
        out = text;
        doc->free(doc, text);
    }
    return out;
}

// Resolves a memo or blob field. The field's last 10 bytes start with a little-endian offset and
// length, and the bytes before them can hold the data itself.
class MemoSource {
public:
    MemoSource(std::string_view mb, const std::string& table) : mb_(mb), table_(table) {}

    std::string read(const unsigned char* field, int size) const {
        // For a size-20 field, the pointer sits at bytes 10 to 19, and up to 10 bytes of data may
        // be stored in place.
        int inline_ = size - 10;
        const unsigned char* ptr = field + inline_;
        std::uint32_t offset = ptr[0] | (ptr[1] << 8) | (ptr[2] << 16) | (std::uint32_t{ptr[3]} << 24);
        std::uint32_t length = ptr[4] | (ptr[5] << 8) | (ptr[6] << 16) | (std::uint32_t{ptr[7]} << 24);
        // A zero length is an empty value, whatever the offset says.
        if (length == 0) return {};
        // Offset 0 means the data starts at the beginning of the field itself and must fit in its
        // inline part.
        if (offset == 0) {
            if (length > static_cast<std::uint32_t>(inline_)) damaged(table_, "memo fuera de su campo");
            return std::string(reinterpret_cast<const char*>(field), length);
        }
        if (mb_.empty()) damaged(table_, "falta el archivo de memos .MB");
        // The low byte of the offset selects an entry, and the rest is the block's position in the
        // .MB image. Index 0xFF means the data starts 9 bytes into a block whose first byte is 2.
        // Otherwise the block's first byte must be 3, and the first byte of the 5-byte entry at 12
        // + 5 × index gives the data's start in 16-byte units from the block. Example: offset
        // 0x1203 gives block 0x1200, index 3 and the entry at 0x1200 + 27.
        std::uint32_t index = offset & 0xFF;
        std::uint64_t block = offset & 0xFFFFFF00u;
        std::uint64_t start;
        if (index == 0xFF) {
            if (block + 9 > mb_.size() || u8(mb_, block) != 2) damaged(table_, "bloque de memo no válido");
            start = block + 9;
        } else {
            std::uint64_t entry = block + 12 + std::uint64_t{index} * 5;
            if (entry + 5 > mb_.size() || u8(mb_, block) != 3) damaged(table_, "bloque de memo no válido");
            start = block + std::uint64_t{u8(mb_, entry)} * 16;
        }
        // This check comes last, so substr never reaches past the image; 64-bit sums of 32-bit
        // values cannot overflow.
        if (start + length > mb_.size()) damaged(table_, "memo fuera del archivo .MB");
        return std::string(mb_.substr(start, length));
    }

private:
    std::string_view mb_;
    // mb_ and table_ are held as a view and a reference, so the caller's .MB bytes and table name
    // must outlive this object.
    const std::string& table_;
};

// Where a table's bytes come from: a whole image in memory, or a file read
// piece by piece.  A view answered stays valid until the next read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly n bytes at offset at (the caller checked they lie in the file).
    virtual std::string_view read(std::uint64_t at, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    // There is no range check here; parseTable checks each range against size() before reading.
    std::string_view read(std::uint64_t at, std::size_t n) override { return bytes_.substr(at, n); }

private:
    std::string_view bytes_;
};

class FileSource final : public ByteSource {
public:
    FileSource(const std::string& path, const std::string& table) : table_(table) {
        // Only a regular file is accepted. On failure the descriptor is closed before the throw;
        // otherwise the destructor closes it.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd_ >= 0) ::close(fd_);
            throw DbError(DbErrorCode::Io, "No se puede abrir la tabla \"" + table + "\"", table);
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() override { ::close(fd_); }
    // Copying is deleted, so the descriptor is closed exactly once.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    // pread can return fewer bytes than asked, so it loops. An interrupted call is retried, any
    // other error becomes Io, and reaching end of file before n bytes is DamagedTable. The view
    // points into buffer_, which the next read overwrites.
    std::string_view read(std::uint64_t at, std::size_t n) override {
        buffer_.resize(n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, buffer_.data() + done, n - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw DbError(DbErrorCode::Io, "No se puede leer la tabla \"" + table_ + "\"", table_);
            if (got == 0) damaged(table_, "archivo truncado");
            done += static_cast<std::size_t>(got);
        }
        return std::string_view(buffer_.data(), n);
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string buffer_;
    // A reference to the caller's name, which must outlive this source.
    const std::string& table_;
};

ParadoxImage parseTable(ByteSource& source, std::string_view mb, const std::string& table) {
    ParadoxImage img;
    TableInfo& info = img.info;
    const std::uint64_t fileSize = source.size();
    // A file smaller than the fixed header part read next is rejected before any read.
    if (fileSize < 0x58) damaged(table, "archivo demasiado corto");
    // The header, whole: at most 64 KiB by its own size field.
    std::string header(source.read(0, 0x58));
    // The header is reread in full only when its declared size is in range; otherwise the first
    // 0x58 bytes stay and the headerSize check below rejects the file. The 16-bit field caps the
    // header at 64 KiB.
    const unsigned declaredHeader = u16(header, 0x02);
    if (declaredHeader >= 0x58 && declaredHeader <= fileSize) header = std::string(source.read(0, declaredHeader));
    std::string_view b = header;

    const unsigned recordSize = u16(b, 0x00);
    const unsigned headerSize = u16(b, 0x02);
    const unsigned fileType = u8(b, 0x04);
    const unsigned maxTableSize = u8(b, 0x05);
    const std::uint32_t numRecords = u32(b, 0x06);
    const unsigned fileBlocks = u16(b, 0x0C);
    const unsigned firstBlock = u16(b, 0x0E);
    const int numFields = s16(b, 0x21);
    const int keyFields = s16(b, 0x23);
    const std::uint32_t encryption1 = u32(b, 0x25);
    const unsigned sortOrder = u8(b, 0x29);
    const unsigned versionId = u8(b, 0x39);
    const std::uint32_t autoInc = u32(b, 0x49);

    // Structural checks: each value is tested before it sizes a loop or places an offset.
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        damaged(table, "no es un archivo de datos (tipo " + std::to_string(fileType) + ")");
    if (versionId < 3 || versionId > 12) damaged(table, "nivel de tabla desconocido");
    if (maxTableSize < 1 || maxTableSize > 32) damaged(table, "tamaño de bloque no válido");
    if (recordSize == 0) damaged(table, "tamaño de registro nulo");
    if (numFields < 1 || numFields > 255) damaged(table, "número de campos no válido");
    if (keyFields < 0 || keyFields > numFields) damaged(table, "número de campos clave no válido");
    if (headerSize < 0x58 || headerSize > fileSize) damaged(table, "tamaño de encabezado no válido");

    // With versionId 5 or above, the descriptors start at 0x78 instead of 0x58, and the header
    // carries a code page, where 0 means 437.
    const bool dataHeader = versionId >= 5;
    std::size_t at = dataHeader ? 0x78 : 0x58;
    int codePage = 437;
    if (dataHeader) {
        if (headerSize < 0x78) damaged(table, "encabezado incompleto");
        codePage = u16(b, 0x6A);
        if (codePage == 0) codePage = 437;
        // Only 0, or 0xFF00FF00 with a zero word at 0x5C, is accepted; anything else is reported
        // as password-protected. Shorter headers need 0.
        if (encryption1 != 0 && encryption1 != 0xFF00FF00u) damaged(table, "tabla protegida con contraseña");
        if (encryption1 == 0xFF00FF00u && u32(b, 0x5C) != 0) damaged(table, "tabla protegida con contraseña");
    } else if (encryption1 != 0) {
        damaged(table, "tabla protegida con contraseña");
    }

    // Field descriptors, the table-name pointer and one pointer per field
    // name, then the table name and the field names.
    const std::size_t tableNameLen = versionId >= 12 ? 261 : 79;
    // Example: versionId 5 with 3 fields gives 0x78 + 6 + 4 + 12 + 79 = 221 as the first byte of
    // the names, which must lie within the header.
    std::size_t namesAt = at + 2 * numFields + 4 + 4 * numFields + tableNameLen;
    if (namesAt > headerSize) damaged(table, "encabezado incompleto");
    unsigned sum = 0;
    for (int i = 0; i < numFields; ++i) {
        FieldDef f;
        unsigned code = u8(b, at + 2 * i);
        f.size = static_cast<int>(u8(b, at + 2 * i + 1));
        if (!typeFromCode(code, f.type)) damaged(table, "tipo de campo desconocido (" + std::to_string(code) + ")");
        if (!sizeFits(f.type, f.size)) damaged(table, "tamaño de campo no válido");
        sum += f.size;
        info.fields.push_back(std::move(f));
    }
    // The field sizes must add up to recordSize exactly, so every field offset below stays inside
    // its record.
    if (sum != recordSize) damaged(table, "el tamaño de registro no coincide con sus campos");

    std::set<std::string> seen;
    std::size_t p = namesAt;
    // Names follow one another, each ended by a zero byte before headerSize. They are converted
    // from the file's code page to UTF-8, and an empty name, or one that repeats another after
    // tolower, is rejected.
    for (FieldDef& f : info.fields) {
        std::size_t end = b.find('\0', p);
        if (end == std::string_view::npos || end >= headerSize) damaged(table, "nombres de campo incompletos");
        if (end == p) damaged(table, "campo sin nombre");
        f.name = codePageToUtf8(b.substr(p, end - p), codePage);
        std::string lower;
        for (char c : f.name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (!seen.insert(lower).second) damaged(table, "campo repetido: " + f.name);
        p = end + 1;
    }

    info.keyCount = keyFields;
    info.codePage = codePage;
    info.sortOrder = static_cast<int>(sortOrder);
    info.fileVersion = static_cast<int>(versionId);
    info.autoIncrement = autoInc;

    // Walk the chain of data blocks; every block must lie in the file and be
    // visited once, and the records found must be what the header says.
    const std::size_t blockSize = std::size_t{maxTableSize} * 1024;
    // Each block has a 6-byte prefix. For example, maxTableSize 2 gives 2048-byte blocks, and with
    // recordSize 50 each block holds (2048 - 6) / 50 = 40 records.
    const std::size_t capacity = (blockSize - 6) / recordSize;
    if (capacity == 0) damaged(table, "registro mayor que un bloque");
    // Counts are checked against what the file holds before anything is
    // sized from them; rows then grow as the blocks give them.
    const std::uint64_t blocksInFile = (fileSize - headerSize) / blockSize;
    // The header's record count must fit both in the block count it declares and in the blocks the
    // file really holds.
    if (numRecords > static_cast<std::uint64_t>(fileBlocks) * capacity ||
        numRecords > blocksInFile * capacity)
        damaged(table, "el encabezado anuncia más registros de los que caben");
    // Blocks are numbered from 1 and 0 ends the chain, hence fileBlocks + 1 entries; each visit is
    // marked so that a loop in the chain is caught.
    std::vector<bool> visited(fileBlocks + 1u, false);
    MemoSource memos(mb, table);
    // An empty table without blocks starts at 0 and skips the walk; any other table starts at
    // firstBlock.
    unsigned block = numRecords == 0 && fileBlocks == 0 ? 0 : firstBlock;
    std::vector<int> offsets;
    // These are each field's byte offsets in the record: sizes 4, 20 and 2 give 0, 4 and 24.
    for (int i = 0, o = 0; i < numFields; ++i) { offsets.push_back(o); o += info.fields[i].size; }

    while (block != 0) {
        if (block > fileBlocks) damaged(table, "cadena de bloques fuera del archivo");
        if (visited[block]) damaged(table, "cadena de bloques circular");
        visited[block] = true;
        // Blocks follow the header, so block 1 starts at headerSize.
        const std::uint64_t at = headerSize + (std::uint64_t{block} - 1) * blockSize;
        if (at + blockSize > fileSize) damaged(table, "archivo truncado");
        const std::string_view data = source.read(at, blockSize);
        // A block begins with the number of the next block (0 for the last) and holds the signed
        // added-data size at byte 4.
        unsigned next = u16(data, 0);
        int addDataSize = s16(data, 4);
        std::size_t count = 0;
        // addDataSize counts the bytes beyond the first record: with recordSize 50, a value of 100
        // means 3 records. Exactly -recordSize means an empty block, and any other value is
        // damage.
        if (addDataSize >= 0) {
            if (addDataSize % recordSize != 0) damaged(table, "bloque de datos no válido");
            count = addDataSize / recordSize + 1;
            if (count > capacity) damaged(table, "bloque de datos no válido");
        } else if (addDataSize != -static_cast<int>(recordSize)) {
            damaged(table, "bloque de datos no válido");
        }
        // Checked per block, so the rows never outnumber the header's count, which was already
        // bounded by the file.
        if (img.rows.size() + count > numRecords)
            damaged(table, "el encabezado anuncia menos registros de los que hay");
        for (std::size_t r = 0; r < count; ++r) {
            const auto* rec = reinterpret_cast<const unsigned char*>(data.data() + 6 + r * recordSize);
            std::vector<Value> row;
            row.reserve(numFields);
            for (int i = 0; i < numFields; ++i) {
                const FieldDef& f = info.fields[i];
                const unsigned char* d = rec + offsets[i];
                // Memo text is converted from the code page, other blob data is kept raw, and an
                // empty result becomes null.
                if (isBlobType(f.type)) {
                    std::string s = memos.read(d, f.size);
                    if (s.empty()) row.emplace_back();
                    else if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo)
                        row.emplace_back(codePageToUtf8(s, codePage));
                    else row.emplace_back(std::move(s));
                    continue;
                }
                if (f.type == FieldType::Alpha || f.type == FieldType::Bytes) {
                    // Alpha is read up to its first zero byte. Bytes fields use their full size
                    // and are null when every byte is zero.
                    int n = f.type == FieldType::Alpha
                                ? static_cast<int>(strnlen(reinterpret_cast<const char*>(d), f.size))
                                : f.size;
                    if (n == 0 || (f.type == FieldType::Bytes && allZero(d, n))) { row.emplace_back(); continue; }
                    std::string_view raw(reinterpret_cast<const char*>(d), n);
                    if (f.type == FieldType::Alpha) row.emplace_back(codePageToUtf8(raw, codePage));
                    else row.emplace_back(std::string(raw));
                    continue;
                }
                // For every other type, all-zero bytes mean an empty field and give null.
                if (allZero(d, f.size)) { row.emplace_back(); continue; }
                switch (f.type) {
                case FieldType::Short: row.emplace_back(std::int64_t{decodeShort(d)}); break;
                case FieldType::Long: case FieldType::AutoInc:
                    row.emplace_back(std::int64_t{decodeLong(d)}); break;
                case FieldType::Date:
                    // The stored day count minus kParadoxDateDelta, so the file's day 693594
                    // becomes day 0.
                    row.emplace_back(static_cast<double>(decodeLong(d) - kParadoxDateDelta)); break;
                case FieldType::Time:
                    // Time and Timestamp values are divided by 86400000.0 to give days; Timestamp
                    // is then shifted by kParadoxDateDelta like a date.
                    row.emplace_back(decodeLong(d) / 86400000.0); break;
                case FieldType::Timestamp:
                    row.emplace_back(decodeDouble(d) / 86400000.0 - kParadoxDateDelta); break;
                // Any of the low 7 bits set means true; the high bit is ignored.
                case FieldType::Logical: row.emplace_back(std::int64_t{(d[0] & 0x7F) ? 1 : 0}); break;
                case FieldType::Bcd: {
                    // Decoded with 0 decimals, then parsed with strtod; a failed decode gives
                    // null.
                    std::string s = decodeBcd(d, 0);
                    if (s.empty()) row.emplace_back();
                    else row.emplace_back(std::strtod(s.c_str(), nullptr));
                    break;
                }
                // Number and Money arrive here and are decoded as doubles.
                default: row.emplace_back(decodeDouble(d)); break;
                }
            }
            img.rows.push_back(std::move(row));
        }
        block = next;
    }
    // The count must match exactly, so a chain that ends early is also damage.
    if (img.rows.size() != numRecords) damaged(table, "el encabezado anuncia más registros de los que hay");
    return img;
}

}  // namespace

// Works on the caller's bytes without copying them, so dbBytes and mbBytes must live until the
// call returns.
ParadoxImage parseParadoxTable(std::string_view b, std::string_view mb, const std::string& table) {
    MemorySource source(b);
    return parseTable(source, mb, table);
}

namespace {

// Reads a whole file. The size comes from tellg, and a short or failed read throws Io naming the
// table.
std::string slurp(const std::filesystem::path& path, const std::string& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DbError(DbErrorCode::Io, "No se puede abrir la tabla \"" + table + "\"", table);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string data(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad() || in.gcount() != static_cast<std::streamsize>(data.size())) throw DbError(DbErrorCode::Io, "No se puede leer la tabla \"" + table + "\"", table);
    return data;
}

}  // namespace

ParadoxImage readParadoxTable(const std::string& path, const std::string& displayName) {
    namespace fs = std::filesystem;
    std::string mb;
    fs::path p(path);
    std::error_code ec;
    // An error while listing the folder goes to ec and simply leaves no .MB. The first regular
    // file with the table's stem and an extension matching ".mb" by sameName is read whole.
    for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
        std::string name = e.path().filename().string();
        if (e.path().stem() == p.stem() && sameName(e.path().extension().string(), ".mb") && e.is_regular_file()) {
            mb = slurp(e.path(), displayName);
            break;
        }
        (void)name;
    }
    // The table is read block by block, never whole.
    FileSource source(path, displayName);
    // Running out of memory while building the rows is reported as an Io DbError naming the table.
    try {
        return parseTable(source, mb, displayName);
    } catch (const std::bad_alloc&) {
        throw DbError(DbErrorCode::Io, "No hay memoria suficiente para leer la tabla \"" + displayName + "\"",
                      displayName);
    }
}

}  // namespace tavro::db
