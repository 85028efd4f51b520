// Memory tables: typed fields, order, bookmarks, master-detail, and nothing
// of them in the database or its folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

using namespace tavro;
using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// Field 4, Peso, is the Money field the rounding cases write.
std::vector<FieldDef> contentFields() {
    return {{"Codigo", FieldType::Long}, {"Nombre", FieldType::Alpha, 25}, {"Valor", FieldType::Number},
            {"EsRestr", FieldType::Logical}, {"Peso", FieldType::Money}};
}

std::vector<std::string> column(const Dataset& ds, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < ds.rowCount(); ++r) out.push_back(ds.value(r, c).asString());
    return out;
}

}  // namespace

// Each case appends a row, sets one field, posts, and reads the field back from the same row.
TEST(MemTable, TypedFieldsKeepTheirValues) {
    MemTable mt(contentFields());
    EXPECT_FALSE(mt.hasDatabase());
    EXPECT_THROW(mt.database(), DbError);
    mt.open();
    struct Case { Value in; int field; Value expected; };
    // Money keeps four decimals, so 0.123456789 becomes raw 1235. Halves go to the even digit:
    // 1.03125 gives 10312, keeping the 2, and 1.09375 gives 10938, where 7 rounds up to 8.
    const std::vector<Case> cases = {
        {Value(Money::fromRaw(123456789)), 4, Value(Money::fromRaw(123456789))},
        {Value(0.123456789), 4, Value(Money::fromRaw(1235))},  // four decimals, half to even
        {Value(1.03125), 4, Value(Money::fromRaw(10312))},
        {Value(1.09375), 4, Value(Money::fromRaw(10938))},
        {Value("Proteína cruda de la ración total"), 1, Value("Proteína cruda de la raci")},  // 25 characters
        {Value(2.5), 0, Value(std::int64_t{2})},
        {Value(1), 3, Value(true)},
        {Value(), 2, Value()},
    };
    for (const Case& c : cases) {
        mt.append();
        mt.fieldAt(c.field).setValue(c.in);
        mt.post();
        EXPECT_EQ(mt.fieldAt(c.field).value(), c.expected) << c.in.asString();
    }
    // The cursor is on the last appended row, whose Peso was never set.
    EXPECT_EQ(mt.fieldByName("Peso").asMoney(), Money()) << "empty reads 0";
    // Without an index, row 0 is the first case appended.
    EXPECT_EQ(mt.value(0, 4).asMoney().raw(), 123456789);
    // Codigo is Long, so the text is refused.
    EXPECT_THROW(mt.appendRecord({Value("x")}), DbError) << "not a number";
    EXPECT_EQ(mt.rowCount(), static_cast<int>(cases.size()));
    // Close and reopen drop every row, since a memory table keeps rows only while open.
    mt.close();
    mt.open();
    EXPECT_TRUE(mt.isEmpty()) << "a memory table holds its rows while open";
}

// The expected order sorts letters without regard to accents or case: Ácido fólico comes before
// Azufre, and fósforo falls between Calcio and Sodio.
TEST(MemTable, OrderBookmarksLocateAndEmpty) {
    MemTable mt(contentFields());
    mt.setIndexFieldNames("Nombre");
    mt.open();
    for (const char* n : {"Sodio", "Ácido fólico", "Calcio", "fósforo", "Azufre"}) mt.appendRecord({1, n});
    EXPECT_EQ(column(mt, 1), (std::vector<std::string>{"Ácido fólico", "Azufre", "Calcio", "fósforo", "Sodio"}));
    ASSERT_TRUE(mt.locate("Nombre", {"Calcio"}));
    Bookmark b = mt.bookmark();
    // Boro sorts to row 2, ahead of the bookmarked Calcio, yet the bookmark still reaches Calcio.
    mt.appendRecord({2, "Boro"});
    EXPECT_EQ(mt.recNo(), 2);
    mt.gotoBookmark(b);
    EXPECT_EQ(mt.fieldByName("Nombre").asString(), "Calcio");
    mt.edit();
    mt.fieldByName("Nombre").setValue("Zinc");
    mt.post();
    EXPECT_EQ(mt.recNo(), 5) << "a changed row moves to its place";
    // With no index the rows show in the order appended, with Calcio now Zinc and Boro last.
    mt.setIndexFieldNames("");
    EXPECT_EQ(column(mt, 1), (std::vector<std::string>{"Sodio", "Ácido fólico", "Zinc", "fósforo", "Azufre", "Boro"}));
    mt.gotoBookmark(b);
    // Removing the bookmarked row invalidates b, so going to it throws.
    mt.remove();
    EXPECT_FALSE(mt.bookmarkValid(b));
    EXPECT_THROW(mt.gotoBookmark(b), DbError);
    // Emptying deletes every row but leaves the table open.
    mt.emptyTable();
    EXPECT_TRUE(mt.isEmpty());
    EXPECT_TRUE(mt.active());
}

// The detail shows only rows whose Codigo equals the master's current Codigo, and a row appended
// with a null Codigo takes the master's. Moving the master away and back shows its rows again,
// with the inserted Boro still before Calcio.
TEST(MemTable, MasterDetailFollowsTheMastersCursor) {
    MemTable master({{"Codigo", FieldType::Long}, {"Nombre", FieldType::Alpha, 20}});
    master.open();
    master.appendRecord({1, "Vacas"});
    master.appendRecord({2, "Vaquillas"});
    MemTable detail(contentFields());
    detail.setMasterSource(&master, "Codigo", "Codigo");
    detail.open();
    master.first();
    detail.appendRecord({Value(), "Calcio"});
    detail.appendRecord({Value(), "Sodio"});
    master.next();
    EXPECT_TRUE(detail.isEmpty());
    detail.appendRecord({Value(), "Fósforo"});
    EXPECT_EQ(detail.fieldByName("Codigo").asInteger(), 2) << "a new detail row takes the master's key";
    master.first();
    EXPECT_EQ(column(detail, 1), (std::vector<std::string>{"Calcio", "Sodio"}));
    detail.first();
    detail.insert();
    detail.fieldByName("Nombre").setValue("Boro");
    detail.post();
    master.next();
    master.first();
    EXPECT_EQ(column(detail, 1), (std::vector<std::string>{"Boro", "Calcio", "Sodio"})) << "an inserted row keeps its place";
}

TEST(MemTable, NothingReachesTheDatabaseOrItsFolder) {
    TempFolder dir;
    makeCatalogue(dir.path());
    Database db;
    db.open(dir.path());
    // Sorted file names, so the before and after lists compare regardless of directory order.
    auto files = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> before = files();
    std::vector<std::string> tables = db.tableNames();
    {
        MemTable mt(contentFields());
        mt.open();
        // The memory row appended inside a rolled-back transaction survives, and flush registers
        // no dataset with db. After close, the folder and the table names are as before.
        db.startTransaction();
        mt.appendRecord({1, "Calcio"});
        db.rollback();
        EXPECT_EQ(mt.rowCount(), 1) << "a memory table is no part of a transaction";
        mt.flush();
        EXPECT_TRUE(db.datasets().empty());
    }
    db.close();
    EXPECT_EQ(files(), before);
    db.open(dir.path());
    EXPECT_EQ(db.tableNames(), tables);
}
