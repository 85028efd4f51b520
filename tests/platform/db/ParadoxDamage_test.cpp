// Damaged or foreign files give a clear error naming the table and are never
// changed; random mutations of a valid table never crash the reader.

#include <gtest/gtest.h>

#include <random>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/ParadoxReader.h"

using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// A valid keyed table of 300 rows (several data blocks) with text and numbers.
std::string validTable(const TempFolder& dir) {
    pxFixture(dir.file("Val.DB"), {{"Ins", pxfLong, 4}, {"Nombre", pxfAlpha, 12}, {"Valor", pxfNumber, 8}}, 1, 1252,
              300, [](pxdoc_t* doc, char* rec, int row) {
                  PX_put_data_long(doc, rec, 4, row + 1);
                  PX_put_data_alpha(doc, rec + 4, 12, const_cast<char*>(row % 2 ? "Ma\xEDz" : "Soya"));
                  PX_put_data_double(doc, rec + 16, 8, row * 0.25);
              });
    return readBytes(dir.file("Val.DB"));
}

void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

TEST(ParadoxDamage, DamagedFilesFailTheOpenNamingTheTableAndStayUnchanged) {
    struct Case {
        const char* what;
        void (*damage)(std::string&);
    };
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
        {"header only", [](std::string& b) { b.resize(0x40); }},
        {"record count too high", [](std::string& b) { b[0x06] = static_cast<char>(0x2D); b[0x07] = 1; }},
        {"record count too low", [](std::string& b) { b[0x06] = 5; b[0x07] = 0; }},
        {"record size against fields", [](std::string& b) { put16(b, 0x00, 20); }},
        {"field size", [](std::string& b) { b[0x78 + 1] = 7; }},
        {"unknown field type", [](std::string& b) { b[0x78] = 0x30; }},
        {"not a table (index type)", [](std::string& b) { b[0x04] = 1; }},
        {"circular block chain", [](std::string& b) {
             std::size_t header = static_cast<unsigned char>(b[2]) | (static_cast<unsigned char>(b[3]) << 8);
             put16(b, header, 1);  // block 1 points to itself
         }},
        {"block number past the file", [](std::string& b) { put16(b, 0x0E, 999); }},
        {"text instead of a table", [](std::string& b) { b = std::string(5000, 'x'); }},
        // The header alone, asking for 2^32 - 1 rows in 65,535 blocks of 32 KiB
        // that the file does not hold: nothing may be sized from those counts.
        {"header asking for billions of rows", [](std::string& b) {
             const std::size_t header = static_cast<unsigned char>(b[2]) | (static_cast<unsigned char>(b[3]) << 8);
             b.resize(header);
             for (int i = 0; i < 4; ++i) b[0x06 + i] = static_cast<char>(0xFF);
             put16(b, 0x0C, 0xFFFF);
             b[0x05] = 32;
         }},
        {"block count past the file", [](std::string& b) {
             put16(b, 0x0C, 0xFFFF);
             for (int i = 0; i < 4; ++i) b[0x06 + i] = static_cast<char>(i == 3 ? 0x7F : 0xFF);
         }},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        std::string bytes = validTable(dir);
        c.damage(bytes);
        writeBytes(dir.file("Val.DB"), bytes);
        Database db;
        try {
            db.open(dir.path());
            ADD_FAILURE() << c.what << ": opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DbErrorCode::DamagedTable) << c.what;
            EXPECT_NE(std::string(e.what()).find("\"Val.DB\""), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(db.connected());
        EXPECT_EQ(readBytes(dir.file("Val.DB")), bytes) << c.what;
    }
}

// A header of one 1-byte field asking for as many rows as 65,535 blocks of
// 32 KiB can hold: sizing rows from those counts alone would ask for 51 GB.
// The counts are checked against the file first; the user reads the
// system's own words.
TEST(ParadoxDamage, CountsAreCheckedAgainstTheFileBeforeAnythingIsSized) {
    TempFolder dir;
    pxFixture(dir.file("Mini.DB"), {{"A", pxfAlpha, 1}}, 0, 1252, 10, [](pxdoc_t* doc, char* rec, int) {
        PX_put_data_alpha(doc, rec, 1, const_cast<char*>("x"));
    });
    std::string b = readBytes(dir.file("Mini.DB"));
    const std::size_t header = static_cast<unsigned char>(b[2]) | (static_cast<unsigned char>(b[3]) << 8);
    b.resize(header);
    const std::uint32_t rows = 65535u * ((32768u - 6u) / 1u);
    for (int i = 0; i < 4; ++i) b[0x06 + i] = static_cast<char>(rows >> (8 * i));
    put16(b, 0x0C, 0xFFFF);
    b[0x05] = 32;
    writeBytes(dir.file("Mini.DB"), b);
    Database db;
    try {
        db.open(dir.path());
        ADD_FAILURE() << "opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::DamagedTable);
        EXPECT_NE(std::string(e.what()).find("\"Mini.DB\""), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "foreign error: " << e.what();
    }
}

// A short run of random mutations; the same loop runs for as long as wanted
// with TAVRO_FUZZ_ITERATIONS (and under the sanitizers in the fuzz build).
TEST(ParadoxDamage, RandomMutationsNeverCrashTheReader) {
    TempFolder dir;
    const std::string valid = validTable(dir);
    long iterations = 1500;
    if (const char* env = std::getenv("TAVRO_FUZZ_ITERATIONS")) iterations = std::atol(env);
    std::mt19937 rng(20240315);
    long failures = 0;
    for (long i = 0; i < iterations; ++i) {
        std::string b = valid;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = rng() % (rng() % 3 == 0 ? b.size() : std::min<std::size_t>(b.size(), 0x180));
            switch (rng() % 4) {
            case 0: b[at] = static_cast<char>(rng()); break;
            case 1: b[at] ^= static_cast<char>(1u << (rng() % 8)); break;
            case 2: b.resize(at); break;
            default: b[at] = static_cast<char>(rng() % 2 ? 0xFF : 0x00); break;
            }
            if (b.empty()) break;
        }
        try {
            ParadoxImage img = parseParadoxTable(b, {}, "Val.DB");
            EXPECT_LE(img.rows.size(), 300u * 40);
        } catch (const DbError& e) {
            ++failures;
            EXPECT_TRUE(e.code() == DbErrorCode::DamagedTable || e.code() == DbErrorCode::Io) << e.what();
        }
    }
    EXPECT_GT(failures, 0);
}

namespace {

// A keyed table of 300 rows whose row `sameKey` repeats the key of the row
// before it and whose row `sameName` repeats the name of the row before it
// (-1: none), with a unique index on the name.
void keyedTableWithUniqueName(const TempFolder& dir, int sameKey, int sameName) {
    static int key, name;
    key = sameKey;
    name = sameName;
    pxFixture(dir.file("Val.DB"), {{"Ins", pxfLong, 4}, {"Nombre", pxfAlpha, 12}, {"Valor", pxfNumber, 8}}, 1, 1252,
              300, [](pxdoc_t* doc, char* rec, int row) {
                  PX_put_data_long(doc, rec, 4, row == key ? row : row + 1);
                  std::string n = "N" + std::to_string(row == name ? row - 1 : row);
                  PX_put_data_alpha(doc, rec + 4, 12, n.data());
                  PX_put_data_double(doc, rec + 16, 8, row * 0.5);
              });
    writeBytes(dir.file("Val.TVI"), "Nombre\tNombre\tU\r\n");
}

std::string openError(const TempFolder& dir) {
    Database db;
    try {
        db.open(dir.path());
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::DamagedTable) << e.what();
        EXPECT_FALSE(db.connected());
        return e.what();
    }
    ADD_FAILURE() << "opened";
    return {};
}

}  // namespace

TEST(ParadoxDamage, RowsBreakingTheKeyOrAUniqueIndexFailTheOpenAtTheFirstSuchRow) {
    struct Case {
        int sameKey, sameName;
        const char* reported;
    };
    // Said in the user's words, naming the table and its fields.
    const Case cases[] = {
        {250, -1, "los mismos valores de Ins en la tabla Val"},
        {-1, 250, "los mismos valores de Nombre en la tabla Val"},
        {250, 20, "los mismos valores de Nombre en la tabla Val"},  // the name breaks first
        {20, 250, "los mismos valores de Ins en la tabla Val"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        keyedTableWithUniqueName(dir, c.sameKey, c.sameName);
        const std::string bytes = readBytes(dir.file("Val.DB"));
        const std::string error = openError(dir);
        EXPECT_NE(error.find("\"Val.DB\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.reported), std::string::npos) << c.sameKey << " " << c.sameName << ": " << error;
        EXPECT_EQ(error.find("constraint"), std::string::npos) << error;
        EXPECT_EQ(readBytes(dir.file("Val.DB")), bytes);
    }
}

TEST(ParadoxDamage, ASoundTableOpensWithItsUniqueIndexInForce) {
    TempFolder dir;
    keyedTableWithUniqueName(dir, -1, -1);
    Database db;
    db.open(dir.path());
    EXPECT_EQ(db.execute("UPDATE Val SET Valor = 1 WHERE Nombre = 'N299'"), 1);
    try {
        db.execute("INSERT INTO Val (Ins, Nombre) VALUES (1000, 'N7')");
        ADD_FAILURE() << "a repeated name was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::KeyViolation) << e.what();
    }
    db.startTransaction();
    db.execute("DELETE FROM Val WHERE Ins <= 100");
    db.rollback();
    EXPECT_EQ(db.execute("UPDATE Val SET Valor = 2"), 300);
}
