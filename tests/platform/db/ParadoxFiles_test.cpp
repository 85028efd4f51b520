// Tables written by the layer read back field for field through pxlib, and
// tables written by others (pxlib, other code pages, no primary index, names
// in other letter cases) read into the layer.

#include <gtest/gtest.h>

#include <cstring>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

using namespace tavro;
using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// Builds a table with one field of each type the layer writes, a 15-character text field among
// them; the unnamed index on Codigo becomes the single primary key field that pxlib reports below,
// and Nombre gets a secondary index.
TableDef everyType() {
    TableDef d;
    d.name = "Todo";
    d.fields = {{"Codigo", FieldType::AutoInc, 0, false}, {"Nombre", FieldType::Alpha, 15, false},
                {"Corto", FieldType::Short}, {"Largo", FieldType::Long}, {"Numero", FieldType::Number},
                {"Importe", FieldType::Money}, {"Hecho", FieldType::Logical}, {"Dia", FieldType::Date},
                {"Momento", FieldType::Timestamp}};
    d.indexes = {{"", {"Codigo"}, true}, {"Nombre", {"Nombre"}}};
    return d;
}

// 2024-03-15 and 2024-03-15 13:45:30 as day counts from 1899-12-30.
constexpr double kDay = 45366.0;
constexpr double kMoment = 45366.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;

}  // namespace

TEST(ParadoxFiles, EveryFieldTypeRoundTripsThroughTheFilesAndPxlib) {
    TempFolder dir;
    {
        Database db;
        db.open(dir.path());
        db.createTable(everyType());
        Table t(db, "todo.db");
        t.open();
        // Importe gets 12.34565, which is a half at the fifth decimal; the read-back expects raw
        // 123456, the even neighbour of 123456.5.
        t.appendRecord({Value(), "Alfalfa ñandú", 7, 100000, 1.5, Money::fromDouble(12.34565), true, kDay, kMoment});
        t.appendRecord({Value(), "", -3, -2, -0.25, Money::fromRaw(-5), false, Value(), Value()});
        // An empty value list leaves every field empty except the auto-increment, which becomes 3,
        // as the next check shows.
        t.appendRecord({});
        EXPECT_EQ(t.fieldByName("Codigo").asInteger(), 3);
        // The first connection is closed and goes out of scope before the folder is opened again,
        // so the reads below see only what reached the files.
        db.close();
    }
    ASSERT_TRUE(std::filesystem::exists(dir.file("Todo.DB")));
    ASSERT_TRUE(std::filesystem::exists(dir.file("Todo.PX")));
    ASSERT_TRUE(std::filesystem::exists(dir.file("Todo.TVI")));

    {
        Database db;
        db.open(dir.path());
        Table t(db, "TODO");
        t.open();
        ASSERT_EQ(t.rowCount(), 3);
        EXPECT_EQ(t.value(0, 1).asString(), "Alfalfa ñandú");
        EXPECT_EQ(t.value(0, 2).asInteger(), 7);
        EXPECT_EQ(t.value(0, 3).asInteger(), 100000);
        EXPECT_DOUBLE_EQ(t.value(0, 4).asFloat(), 1.5);
        EXPECT_EQ(t.value(0, 5).asMoney(), Money::fromRaw(123456));  // half to even
        EXPECT_TRUE(t.value(0, 6).asBoolean());
        EXPECT_DOUBLE_EQ(t.value(0, 7).asDateTime(), kDay);
        EXPECT_NEAR(t.value(0, 8).asDateTime(), kMoment, 1e-8);
        // The empty text has no stored form apart from an empty field, whereas the false in Hecho
        // reads back as a non-null false.
        EXPECT_TRUE(t.value(1, 1).isNull()) << "the empty text is an empty field";
        EXPECT_EQ(t.value(1, 2).asInteger(), -3);
        EXPECT_EQ(t.value(1, 5).asMoney(), Money::fromRaw(-5));
        EXPECT_FALSE(t.value(1, 6).isNull());
        EXPECT_FALSE(t.value(1, 6).asBoolean());
        // Column 0 is skipped because Codigo holds 3 in the third row; every other column of the
        // all-empty append must read as null.
        for (int c = 1; c < t.fieldCount(); ++c) EXPECT_TRUE(t.value(2, c).isNull()) << c;
        ASSERT_NE(db.tableInfo("todo").index("Nombre"), nullptr);
    }

    // The same file through pxlib's own reader, with its primary index.
    pxdoc_t* doc = PX_new();
    // From here on, pxlib reads the data file without the layer, and its header must show code
    // page 1252 and one primary key field.
    ASSERT_EQ(PX_open_file(doc, dir.file("Todo.DB").c_str()), 0);
    EXPECT_EQ(doc->px_head->px_doscodepage, 1252);
    EXPECT_EQ(doc->px_head->px_primarykeyfields, 1);
    pxdoc_t* index = PX_new();
    ASSERT_EQ(PX_open_file(index, dir.file("Todo.PX").c_str()), 0);
    ASSERT_EQ(PX_read_primary_index(index), 0);
    ASSERT_EQ(PX_add_primary_index(doc, index), 0);
    ASSERT_EQ(PX_get_num_records(doc), 3);
    std::vector<char> rec(PX_get_recordsize(doc));
    ASSERT_NE(PX_get_record(doc, 0, rec.data()), nullptr);
    long code = 0;
    ASSERT_EQ(PX_get_data_long(doc, rec.data(), 4, &code), 1);
    EXPECT_EQ(code, 1);
    char* name = nullptr;
    ASSERT_EQ(PX_get_data_alpha(doc, rec.data() + 4, 15, &name), 1);
    EXPECT_STREQ(name, "Alfalfa \xF1\x61nd\xFA");  // code page 1252
    doc->free(doc, name);
    double amount = 0;
    // Record offsets follow the field sizes in order: Codigo 4, Nombre 15, Corto 2, Largo 4 and
    // Numero 8, so Importe starts at 33, and pxlib reads it as a double holding the stored
    // four-decimal amount.
    ASSERT_EQ(PX_get_data_double(doc, rec.data() + 4 + 15 + 2 + 4 + 8, 8, &amount), 1);
    EXPECT_DOUBLE_EQ(amount, 12.3456);
    long date = 0;
    // Adding Importe's 8 bytes and Hecho's 1 reaches Dia at offset 42, stored as a long day number
    // that PX_date2string turns into text.
    ASSERT_EQ(PX_get_data_long(doc, rec.data() + 4 + 15 + 2 + 4 + 8 + 8 + 1, 4, &date), 1);
    char* text = PX_date2string(doc, date, "Y-m-d");
    EXPECT_STREQ(text, "2024-03-15");
    doc->free(doc, text);
    PX_delete(doc);  // frees the index it was given
}

namespace {

// Written row 0 gets key 10 and the special name, and row 1 gets key 9 and Soya, so any reader
// that sorts by key puts the special name second.
void fillCp850(pxdoc_t* doc, char* rec, int row) {
    PX_put_data_long(doc, rec, 4, 10 - row);            // not in key order on purpose
    PX_put_data_alpha(doc, rec + 4, 10, const_cast<char*>(row == 0 ? "Ma\xA5z" : "Soya"));  // Maíz... 0xA5 = Ñ in 850
    PX_put_data_double(doc, rec + 14, 8, row * 0.5);
}

}  // namespace

TEST(ParadoxFiles, ReadsForeignTablesInOtherCodePagesCasesAndWithoutIndex) {
    struct Case {
        int codePage;
        int keys;
        const char* file;
        const char* queried;
        const char* firstName;
    };
    // Each case pairs a code page and key count with a file name and a queried name in different
    // letter cases; byte 0xA5 is expected as Ñ under 850 and 437, and as ¥ under 1252.
    const Case cases[] = {
        {850, 1, "ins.db", "INS.DB", "MaÑz"},
        {437, 0, "INS.DB", "Ins", "MaÑz"},
        {1252, 1, "Ins.Db", "ins", "Ma¥z"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        pxFixture(dir.file(c.file), {{"Codigo", pxfLong, 4}, {"Nombre", pxfAlpha, 10}, {"Valor", pxfNumber, 8}}, c.keys,
                  c.codePage, 2, fillCp850);
        Database db;
        db.open(dir.path());
        Table t(db, c.queried);
        t.open();
        ASSERT_EQ(t.rowCount(), 2) << c.file;
        // With a key the rows come sorted, so key 9 (Soya) is row 0 and key 10 with the special
        // name is row 1; with no key the file order stands and it is row 0.
        int row = c.keys ? 1 : 0;  // keyed tables come in key order
        EXPECT_EQ(t.value(row, 1).asString(), c.firstName) << c.codePage;
        Query q(db, "SELECT COUNT(*) FROM INS");
        q.open();
        EXPECT_EQ(q.value(0, 0).asInteger(), 2);
        // The table info keeps the file name exactly as found on disk, whatever case the query
        // used.
        EXPECT_EQ(db.tableInfo(c.queried).fileName, c.file);
    }
}

// The table is found as lower-case val.db with two key fields, next to a subdirectory and two
// leftover files with old-engine index extensions, then updated and closed.
TEST(ParadoxFiles, WritesBackUnderTheFileNameFound) {
    TempFolder dir;
    pxFixture(dir.file("val.db"), {{"Ins", pxfLong, 4}, {"Nut", pxfLong, 4}, {"Valor", pxfNumber, 8}}, 2, 1252, 1,
              [](pxdoc_t* doc, char* rec, int) {
                  PX_put_data_long(doc, rec, 4, 1);
                  PX_put_data_long(doc, rec + 4, 4, 1);
                  PX_put_data_double(doc, rec + 8, 8, 2.0);
              });
    std::filesystem::create_directory(dir.file("sub"));
    writeBytes(dir.file("val.X03"), "stale");
    writeBytes(dir.file("VAL.YG0"), "stale");
    {
        Database db;
        db.open(dir.path());
        db.execute("UPDATE Val SET Valor = 3 WHERE Ins = 1");
        db.close();
    }
    std::vector<std::string> names;
    // directory_iterator has no set order, so the names are sorted; byte order puts sub first and
    // upper-case PX and TVI before lower-case db, and the new files take the stem val as found
    // while the leftover files are gone.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The old engine's single-field index on Valor (.X03) lives on in the index list.
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "val.PX", "val.TVI", "val.db"}));
    Database db;
    db.open(dir.path());
    EXPECT_NE(db.tableInfo("Val").index("Valor"), nullptr);
}
