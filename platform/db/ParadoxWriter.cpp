/*
 * Builds a whole Paradox table in memory and writes it to disk in one step at the end. The
 * constructor works out each field's offset in the fixed-size record and opens a pxlib document
 * over an in-memory file. put() encodes one row into that record and appends it to a buffer.
 * finish() lays the buffered records out as data blocks, has pxlib rewrite the header, builds the
 * primary index for a keyed table, and only then writes the .DB and optional .PX files. Every
 * error goes through fail() as a DbError, and cleanUp() removes both paths unless finish()
 * completed.
 */
#include "platform/db/ParadoxWriter.h"

#include "platform/db/Pxlib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/FileOps.h"
#include "platform/db/ParadoxReader.h"

namespace tavro::db {

namespace {

// Gives pxlib's type code for a field type; a value outside the listed cases falls back to the
// alpha code.
char typeCode(FieldType t) {
    switch (t) {
    case FieldType::Alpha: return pxfAlpha;
    case FieldType::Short: return pxfShort;
    case FieldType::Long: return pxfLong;
    case FieldType::Number: return pxfNumber;
    case FieldType::Money: return pxfCurrency;
    case FieldType::Logical: return pxfLogical;
    case FieldType::Date: return pxfDate;
    case FieldType::Timestamp: return pxfTimestamp;
    case FieldType::AutoInc: return pxfAutoInc;
    case FieldType::Time: return pxfTime;
    case FieldType::Memo: return pxfMemoBLOb;
    case FieldType::FmtMemo: return pxfFmtMemoBLOb;
    case FieldType::Blob: return pxfBLOb;
    case FieldType::Graphic: return pxfGraphic;
    case FieldType::Ole: return pxfOLE;
    case FieldType::Bcd: return pxfBCD;
    case FieldType::Bytes: return pxfBytes;
    }
    return pxfAlpha;
}

// Gives the bytes a field takes in the record. Alpha and bytes fields use their declared size, and
// the fixed types use their encoding width. Memo, blob, graphic and OLE fields use their declared
// size but never less than 10, because put() keeps a 10-byte trailer after the inline bytes.
int storedSize(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Alpha: case FieldType::Bytes: return f.size;
    case FieldType::Short: return 2;
    case FieldType::Logical: return 1;
    case FieldType::Long: case FieldType::AutoInc: case FieldType::Date: case FieldType::Time: return 4;
    case FieldType::Number: case FieldType::Money: case FieldType::Timestamp: return 8;
    case FieldType::Bcd: return 17;
    default: return f.size < 10 ? 10 : f.size;
    }
}

// pxlib's error callback. start() and finish() pass lastError_ as the user pointer, so each error
// (not a warning) overwrites it and fail(lastError_) reports pxlib's latest message; a null
// message stores an empty string.
void errorHandler(pxdoc_t*, int level, const char* msg, void* user) {
    if (level != PX_Warning && user) *static_cast<std::string*>(user) = msg ? msg : "";
}

// Builds pxlib's field array for the first count definitions, using the document's own allocator.
// Names are converted to code page 1252 and cut at 255 bytes. finish() passes keyCount here so the
// index describes only the leading key fields.
pxfield_t* makeFields(pxdoc_t* doc, const std::vector<FieldDef>& defs, std::size_t count) {
    auto* f = static_cast<pxfield_t*>(doc->malloc(doc, count * sizeof(pxfield_t), "fields"));
    for (std::size_t i = 0; i < count; ++i) {
        f[i].px_fname = PX_strdup(doc, utf8ToCodePage(defs[i].name, 1252, 255).c_str());
        f[i].px_ftype = typeCode(defs[i].type);
        f[i].px_flen = storedSize(defs[i]);
        f[i].px_fdc = 0;
        if (defs[i].type == FieldType::Bcd) { f[i].px_flen = 17; f[i].px_fdc = 0; }
    }
    return f;
}

}  // namespace

// Offsets are running sums of storedSize. For example, Alpha(20), Long and Date give offsets 0, 20
// and 24 and a record of 28 bytes.
ParadoxWriter::ParadoxWriter(const TableInfo& info, std::string dbPath, std::string pxPath)
    : info_(info), dbPath_(std::move(dbPath)), pxPath_(std::move(pxPath)) {
    int size = 0;
    for (const FieldDef& f : info_.fields) {
        offsets_.push_back(size);
        size += storedSize(f);
    }
    // record_ is the scratch record that put() refills for each row; its size fixes recordSize in
    // writeBlocks.
    record_.assign(size, 0);
    try {
        start();
    } catch (...) {
        cleanUp();  // a constructor that throws gets no destructor
        throw;
    }
}

// The order matters: the document must exist before the field array is allocated through it, and
// the header fields can be set only after PX_create_fp has made the header.
void ParadoxWriter::start() {
    doc_ = PX_new3(errorHandler, nullptr, nullptr, nullptr, &lastError_);
    if (!doc_) fail("sin memoria");
    // pxlib rewrites the header and seeks for every record: it builds the
    // file in memory, and the file is written out in one piece at the end.
    dbFile_ = openMemoryFile(dbBytes_);
    pxfield_t* fields = makeFields(doc_, info_.fields, info_.fields.size());
    if (PX_create_fp(doc_, fields, static_cast<int>(info_.fields.size()), dbFile_,
                     info_.keyCount > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
        fail(lastError_);
    // Only a keyed table records a key count; it is the number of leading fields that finish()
    // later indexes.
    if (info_.keyCount > 0 && PX_set_value(doc_, "numprimkeys", static_cast<float>(info_.keyCount)) < 0)
        fail(lastError_);
    doc_->px_head->px_doscodepage = 1252;
    // A sort order of 0 leaves the value that pxlib put in the header.
    if (info_.sortOrder != 0) doc_->px_head->px_sortorder = static_cast<char>(info_.sortOrder);
    doc_->px_head->px_autoinc = static_cast<int>(info_.autoIncrement);
    // Only the last path component is used, taken from fileName or, when that is empty, from name.
    PX_set_tablename(doc_, std::filesystem::path(info_.fileName.empty() ? info_.name : info_.fileName)
                               .filename().string().c_str());
}

ParadoxWriter::~ParadoxWriter() { cleanUp(); }

// Can run more than once, since each pointer is nulled after release. Until done_ is set, both
// paths are removed; error_code keeps a missing file from throwing.
void ParadoxWriter::cleanUp() {
    if (doc_) {
        PX_delete(doc_);
        doc_ = nullptr;
    }
    if (!done_) {
        closeQuietly(dbFile_);
        dbFile_ = nullptr;
        std::error_code ec;
        std::filesystem::remove(dbPath_, ec);
        if (!pxPath_.empty()) std::filesystem::remove(pxPath_, ec);
    }
}

// Never returns: it always throws DbError Io, naming the table's file and the cause.
void ParadoxWriter::fail(const std::string& why) {
    throw DbError(DbErrorCode::Io,
                  "No se puede escribir la tabla \"" + info_.fileName + "\": " + why, info_.name);
}

// The record is zeroed first, so null values and fields beyond the end of a short row stay all
// zero. Row values past the last field are ignored.
void ParadoxWriter::put(const std::vector<Value>& row) {
    std::memset(record_.data(), 0, record_.size());
    for (std::size_t i = 0; i < info_.fields.size() && i < row.size(); ++i) {
        const FieldDef& f = info_.fields[i];
        const Value& v = row[i];
        char* d = record_.data() + offsets_[i];
        if (v.isNull()) continue;
        switch (f.type) {
        case FieldType::Alpha: {
            // Text is converted to code page 1252 and cut to the field size; shorter text leaves
            // the rest zero.
            std::string s = utf8ToCodePage(v.asString(), 1252, static_cast<std::size_t>(f.size));
            std::memcpy(d, s.data(), s.size());
            break;
        }
        case FieldType::Bytes: {
            std::string s = v.asString();
            // Raw bytes are copied as given and cut at the field size.
            std::memcpy(d, s.data(), std::min<std::size_t>(s.size(), f.size));
            break;
        }
        case FieldType::Short: PX_put_data_short(doc_, d, 2, static_cast<short>(v.asInteger())); break;
        case FieldType::Long: case FieldType::AutoInc:
            PX_put_data_long(doc_, d, 4, static_cast<int>(v.asInteger()));
            break;
        case FieldType::Date:
            // Whole days only: the value is floored and then shifted by kParadoxDateDelta, so 1.75
            // is stored as 1 plus that delta.
            PX_put_data_long(doc_, d, 4, static_cast<int>(std::floor(v.asFloat())) + kParadoxDateDelta);
            break;
        case FieldType::Time:
            // The day fraction is converted to rounded milliseconds; for example, 0.5 becomes
            // 43200000.
            PX_put_data_long(doc_, d, 4, static_cast<int>(std::llround(v.asFloat() * 86400000.0)));
            break;
        case FieldType::Timestamp:
            // The shifted day count is converted to whole milliseconds and stored as a double.
            PX_put_data_double(doc_, d, 8,
                               static_cast<double>(std::llround((v.asFloat() + kParadoxDateDelta) * 86400000.0)));
            break;
        case FieldType::Logical: PX_put_data_byte(doc_, d, 1, v.asBoolean() ? 1 : 0); break;
        case FieldType::Number: case FieldType::Money: PX_put_data_double(doc_, d, 8, v.asFloat()); break;
        case FieldType::Bcd: {
            std::string s = v.asString();
            PX_put_data_bcd(doc_, d, 0, s.data());
            break;
        }
        default: {
            // Memo and blob fields are kept inside the record when they fit;
            // a longer one would need the memo file, which is not written here.
            std::string s = f.type == FieldType::Memo || f.type == FieldType::FmtMemo
                                ? utf8ToCodePage(v.asString(), 1252, SIZE_MAX)
                                : v.asString();
            // room is the space for inline bytes. A size-30 memo holds at most 20 bytes, and its
            // length goes little-endian into trailer bytes 4 to 7; the other trailer bytes stay
            // zero. Text that is exactly room bytes long still fits.
            int room = storedSize(f) - 10;
            if (static_cast<int>(s.size()) > room) fail("memo demasiado largo en el campo " + f.name);
            std::memcpy(d, s.data(), s.size());
            std::uint32_t len = static_cast<std::uint32_t>(s.size());
            unsigned char* p = reinterpret_cast<unsigned char*>(d + room);
            p[4] = len & 0xFF; p[5] = (len >> 8) & 0xFF; p[6] = (len >> 16) & 0xFF; p[7] = len >> 24;
            break;
        }
        }
    }
    // Only memory changes here; the file gets the records in writeBlocks.
    records_.insert(records_.end(), record_.begin(), record_.end());
    ++count_;
}

// Every block gets the same number of records, and only the last block may be partial.
void ParadoxWriter::writeBlocks() {
    // pxlib rewrites the whole header for every record it stores; the data
    // blocks are laid out here instead (each: next and previous block
    // number, then the bytes in use after the first record, then the
    // records), and pxlib writes the header once for all of them.
    pxhead_t* h = doc_->px_head;
    const std::size_t recordSize = record_.size();
    const std::size_t blockSize = static_cast<std::size_t>(h->px_maxtablesize) * 1024;
    // With a table size of 4 (4096-byte blocks) and 28-byte records, (4096 - 6) / 28 gives 146
    // records per block, so 1000 records need 7 blocks.
    const std::size_t perBlock = (blockSize - 6) / recordSize;
    const std::size_t blocks = count_ == 0 ? 0 : (count_ + perBlock - 1) / perBlock;
    // Block numbers are stored in two bytes, so no table may have more than 65535 blocks.
    if (blocks > 0xFFFF) fail("la tabla tiene demasiados registros");
    std::vector<char> block(blockSize);
    // The first block starts directly after the header.
    if (std::fseek(dbFile_, h->px_headersize, SEEK_SET) != 0) fail("no se pudo escribir el archivo");
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(block.begin(), block.end(), 0);
        std::size_t first = b * perBlock;
        std::size_t n = std::min(perBlock, count_ - first);
        // Blocks are numbered from 1. Zero-based block b points to b + 2 as next and b as
        // previous, so the first block's previous and the last block's next are both 0.
        unsigned next = b + 1 < blocks ? static_cast<unsigned>(b + 2) : 0;
        unsigned prev = static_cast<unsigned>(b);
        // n is at least 1 in every block. For 146 records of 28 bytes, used is 145 * 28 = 4060.
        unsigned used = static_cast<unsigned>((n - 1) * recordSize);
        block[0] = static_cast<char>(next & 0xFF); block[1] = static_cast<char>(next >> 8);
        block[2] = static_cast<char>(prev & 0xFF); block[3] = static_cast<char>(prev >> 8);
        block[4] = static_cast<char>(used & 0xFF); block[5] = static_cast<char>(used >> 8);
        std::memcpy(block.data() + 6, records_.data() + first * recordSize, n * recordSize);
        if (std::fwrite(block.data(), 1, blockSize, dbFile_) != blockSize) fail("no se pudo escribir el archivo");
    }
    h->px_numrecords = static_cast<int>(count_);
    h->px_fileblocks = static_cast<unsigned>(blocks);
    // An empty table has no blocks, so its first and last block numbers are 0.
    h->px_firstblock = blocks ? 1 : 0;
    h->px_lastblock = static_cast<unsigned>(blocks);
    // Setting the key count is pxlib's way of writing the header again.
    if (PX_set_value(doc_, "numprimkeys", static_cast<float>(info_.keyCount)) < 0) fail(lastError_);
    if (std::fflush(dbFile_) != 0) fail("no se pudo escribir el archivo");
}

// Steps run in order: blocks, index, release of the table document, closing, then writing to disk.
// done_ is set last, so a throw at any step leaves cleanUp to remove the files.
void ParadoxWriter::finish() {
    writeBlocks();
    std::string pxBytes;
    if (info_.keyCount > 0) {
        pxdoc_t* index = PX_new3(errorHandler, nullptr, nullptr, nullptr, &lastError_);
        if (!index) fail("sin memoria");
        std::FILE* pxFile = nullptr;
        try {
            pxFile = openMemoryFile(pxBytes);
            // The index document describes only the first keyCount fields, the table's key.
            pxfield_t* keys = makeFields(index, info_.fields, static_cast<std::size_t>(info_.keyCount));
            if (PX_create_fp(index, keys, info_.keyCount, pxFile, pxfFileTypPrimIndex) < 0) fail(lastError_);
            // The table's stream is flushed so that its block bytes are current before pxlib
            // builds the index from the table document.
            if (std::fflush(dbFile_) != 0) fail("no se pudo escribir el archivo");
            if (PX_write_primary_index(doc_, index) < 0) {
                // pxlib frees its block list on this failure but keeps the
                // pointer; forget it so that it is not freed twice.
                doc_->px_indexdata = nullptr;
                fail(lastError_);
            }
            PX_delete(index);
            index = nullptr;
            if (std::fflush(pxFile) != 0) fail("no se pudo escribir el índice");
            std::fclose(pxFile);
            pxFile = nullptr;
        } catch (...) {
            // pxlib may leave a failed index document tied to the table's
            // document; freeing both would free twice, so the index is left
            // to the process (a few bytes, on a failure path only).
            closeQuietly(pxFile);
            throw;
        }
    }
    // The table document is released before its stream is closed.
    PX_delete(doc_);
    doc_ = nullptr;
    if (std::fflush(dbFile_) != 0) fail("no se pudo escribir el archivo");
    std::fclose(dbFile_);
    dbFile_ = nullptr;
    // Nothing reaches the given paths until both in-memory files are closed; the .PX file is
    // written only when a path was given.
    writeWholeFile(dbPath_, dbBytes_);
    if (!pxPath_.empty()) writeWholeFile(pxPath_, pxBytes);
    // From here on, cleanUp no longer removes the written files.
    done_ = true;
}

}  // namespace tavro::db
