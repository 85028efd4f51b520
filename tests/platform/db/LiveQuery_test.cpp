// Queries over joins edited through their update statements, at once and
// through cached updates, and the text lines that hold a query's order.

#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

using namespace tavro;
using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// These are the statements the live query runs for its inserts, updates and deletes. The :OLD_
// parameters carry the key the row had when read. So an update that changes Ins or Nut still finds
// its stored row, and a delete of an edited row removes the stored original.
const UpdateSql kValUpdates{
    "INSERT INTO VAL (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)",
    "UPDATE VAL SET Ins = :Ins, Nut = :Nut, Valor = :Valor WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut",
    "DELETE FROM VAL WHERE Ins = :OLD_Ins AND Nut = :OLD_Nut"};

// The values of one ingredient by nutrient, as the value window reads them.
const char* kValuesSql =
    "Select N.Nombre, N.Unidad, Ins, Nut, Valor\n"
    "From NUT N, VAL \n"
    "WHERE Nut = N.Codigo AND  (Ins = :Codigo)\n"
    "Order By \n"
    "N.Codigo";

// Valor of Val (ins, nut) in the table, or -1 when there is no such row.
double stored(Database& db, int ins, int nut) {
    // Reads Val directly, not through the query under test, so it shows only what was actually
    // written.
    Query q(db, "SELECT Valor FROM Val WHERE Ins = :I AND Nut = :N");
    q.param("I").setInteger(ins);
    q.param("N").setInteger(nut);
    q.open();
    return q.isEmpty() ? -1 : q.value(0, 0).asFloat();
}

// The Val rows of an ingredient in the table, by nutrient.
std::vector<std::tuple<int, int, double>> valRows(Database& db, int ins) {
    // Ordered by Nut so the result compares with the expected lists in a fixed order.
    Query check(db, "SELECT Ins, Nut, Valor FROM Val WHERE Ins = :I ORDER BY Nut");
    check.param("I").setInteger(ins);
    check.open();
    std::vector<std::tuple<int, int, double>> rows;
    for (int r = 0; r < check.rowCount(); ++r)
        rows.emplace_back(check.value(r, 0).asInteger(), check.value(r, 1).asInteger(), check.value(r, 2).asFloat());
    return rows;
}

// The values query of ingredient 2, live through the update statements.
void openValuesOf2(Query& q, bool cached) {
    q.setCachedUpdates(cached);
    // Without this update object the query is read-only, as
    // ReadOnlyWithoutUpdateObjectOrOnAReadOnlyDatabase checks.
    q.setUpdateObject(&kValUpdates);
    q.param("Codigo").setInteger(2);
    q.open();
}

}  // namespace

TEST(LiveQuery, ChangesReachTheTableByKeyAtOnceOrWhenApplied) {
    struct Case {
        const char* name;
        bool cached;
        std::function<void(Query&)> change;
        std::vector<std::tuple<int, int, double>> expected;  // Val rows of ingredient 2 after the change
    };
    auto setValor = [](Query& q, double v) {
        q.edit();
        q.fieldByName("Valor").setValue(v);
        q.post();
    };
    const std::vector<Case> cases = {
        {"modify", false, [&](Query& q) { q.moveTo(1); setValor(q, 7.5); }, {{2, 1, 21}, {2, 2, 7.5}, {2, 3, 23}}},
        {"modify the key: the old key finds the row", false,
         [&](Query& q) {
             q.last();
             q.edit();
             q.fieldByName("Nut").setValue(9);
             q.post();
         },
         {{2, 1, 21}, {2, 2, 22}, {2, 9, 23}}},
        {"delete", false, [](Query& q) { q.first(); q.remove(); }, {{2, 2, 22}, {2, 3, 23}}},
        {"insert", false, [](Query& q) { q.appendRecord({"Nuevo", "%", 2, 4, 1.25}); },
         {{2, 1, 21}, {2, 2, 22}, {2, 3, 23}, {2, 4, 1.25}}},
        {"cached: two edits of one row and a delete, applied in order", true,
         [&](Query& q) {
             q.first();
             setValor(q, 1);
             q.edit();
             q.fieldByName("Nut").setValue(8);
             q.post();
             q.last();
             q.remove();
             q.appendRecord({"Nuevo", "%", 2, 5, 2.0});
             q.applyUpdates();
             q.commitUpdates();
         },
         {{2, 2, 22}, {2, 5, 2}, {2, 8, 1}}},
        {"cached and cancelled", true,
         [&](Query& q) {
             q.first();
             setValor(q, 1);
             // Nothing reaches Val, so the expected rows are the original three.
             q.cancelUpdates();
         },
         {{2, 1, 21}, {2, 2, 22}, {2, 3, 23}}},
    };
    // Each case starts from its own fresh catalogue, so earlier writes to Val cannot show up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueDatabase work;
        Database& db = work.db;
        Query q(db, kValuesSql);
        openValuesOf2(q, c.cached);
        // Without canModify every change below would throw, so the case stops here.
        ASSERT_TRUE(q.canModify());
        c.change(q);
        EXPECT_EQ(valRows(db, 2), c.expected);
        // Ingredient 1, Nut 1 holds 10 * 1 + 1. It must keep that value, showing that the key
        // conditions touch only ingredient 2.
        EXPECT_DOUBLE_EQ(stored(db, 1, 1), 11) << "other ingredients untouched";
    }
}

// Both a query with no update object and one with it on a database opened read-only must report
// canModify false and refuse editing with DbError.
TEST(LiveQuery, ReadOnlyWithoutUpdateObjectOrOnAReadOnlyDatabase) {
    TempFolder dir;
    makeCatalogue(dir.path());
    {
        Database db;
        db.open(dir.path());
        Query q(db, kValuesSql);
        q.open();
        EXPECT_FALSE(q.canModify());
        EXPECT_THROW(q.edit(), DbError);
    }
    Database ro;
    ro.open(dir.path(), true);
    Query q(ro, kValuesSql);
    q.setUpdateObject(&kValUpdates);
    q.open();
    EXPECT_FALSE(q.canModify());
    EXPECT_THROW(q.append(), DbError);
}

TEST(LiveQuery, AChangeThatReachesNoRowFailsAndTheHandlerMayCountItApplied) {
    CatalogueDatabase work;
    Database& db = work.db;
    Query q(db, kValuesSql);
    openValuesOf2(q, true);
    q.first();
    q.edit();
    q.fieldByName("Valor").setValue(5.0);
    q.post();
    q.next();
    q.edit();
    q.fieldByName("Valor").setValue(6.0);
    q.post();
    // Removing (2, 1) directly means the cached update of that row finds nothing by its old key.
    db.execute("DELETE FROM Val WHERE Ins = 2 AND Nut = 1");  // behind the query's back

    try {
        q.applyUpdates();
        FAIL() << "the change of a row that is gone must fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::NotFound);
    }
    EXPECT_TRUE(q.updatesPending());
    // The change to (2, 2) was cached after the failing one, yet Val still holds 22. A failed
    // apply writes none of the pending changes.
    EXPECT_DOUBLE_EQ(stored(db, 2, 2), 22) << "a failed apply sends nothing";

    std::vector<std::string> refused;
    // Returning true counts the failed change as applied. The next apply then completes, passing
    // the handler the NotFound text once, and (2, 2) becomes 6.
    q.events().updateError = [&](Dataset&, const DbError& e) {
        refused.push_back(e.what());
        return true;
    };
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(refused, std::vector<std::string>{"El registro ya no existe"});
    EXPECT_FALSE(q.updatesPending());
    EXPECT_DOUBLE_EQ(stored(db, 2, 2), 6);
}

// Ingredient 3, Nut 1 starts at 31. After flush, Val reports no unwritten change. A new Database
// on the folder reads 0.5 even though this one closes with closeDiscarding.
TEST(LiveQuery, LiveChangesAreWrittenBackToTheFilesOnFlush) {
    TempFolder dir;
    makeCatalogue(dir.path());
    {
        Database db;
        db.open(dir.path());
        Query q(db, kValuesSql);
        q.setUpdateObject(&kValUpdates);
        q.param("Codigo").setInteger(3);
        q.open();
        q.first();
        q.edit();
        q.fieldByName("Valor").setValue(0.5);
        q.post();
        q.flush();
        EXPECT_FALSE(db.tableChanged("Val"));
        db.closeDiscarding();
    }
    Database again;
    again.open(dir.path());
    EXPECT_DOUBLE_EQ(stored(again, 3, 1), 0.5);
}

TEST(LiveQuery, TextLinesAddressTheOrder) {
    CatalogueDatabase work;
    Database& db = work.db;
    Query q(db, kValuesSql);
    q.param("Codigo").setInteger(1);
    q.open();
    // sqlLines splits the text at its newlines into five lines, with index 4 the ORDER BY
    // expression. Ordering by Valor DESC puts Nut 3 first, 10 * 1 + 3 = 13, in column 4.
    EXPECT_EQ(q.sqlLines().size(), 5u);
    EXPECT_EQ(q.sqlLines()[4], "N.Codigo");
    q.setSqlLine(4, "Valor DESC");
    EXPECT_FALSE(q.active()) << "changing the text closes";
    EXPECT_EQ(q.param("Codigo").value().asInteger(), 1) << "parameters keep their values";
    q.open();
    EXPECT_DOUBLE_EQ(q.value(0, 4).asFloat(), 13);
    std::vector<std::string> lines = q.sqlLines();
    EXPECT_EQ(lines[0], "Select N.Nombre, N.Unidad, Ins, Nut, Valor");
    EXPECT_EQ(lines[3], "Order By ");
    // Index 5 is past the last line.
    EXPECT_THROW(q.setSqlLine(5, "x"), DbError);
}

TEST(LiveQuery, ARefusedChangeStaysPendingAndTheNextPostOrDeleteOfTheRowReplacesIt) {
    struct Case {
        const char* name;
        std::function<void(Query&)> followUp;  // on the first row, whose change was refused
        std::vector<std::tuple<int, int, double>> expected;
    };
    const std::vector<Case> cases = {
        {"corrected by another edit",
         [](Query& q) {
             q.edit();
             q.fieldByName("Nut").setValue(7);
             q.post();
         },
         {{2, 2, 22}, {2, 3, 23}, {2, 7, 21}}},
        {"deleted", [](Query& q) { q.remove(); }, {{2, 2, 22}, {2, 3, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueDatabase work;
        Database& db = work.db;
        Query q(db, kValuesSql);
        openValuesOf2(q, true);
        q.first();
        q.edit();
        // Ins 2 with Nut 2 is the key of the second row, so applying this change fails and it
        // stays pending.
        q.fieldByName("Nut").setValue(2);  // the key of the second row
        q.post();
        EXPECT_THROW(q.applyUpdates(), DbError);
        EXPECT_TRUE(q.updatesPending());
        // Two shown rows now have Nut 2, and locate may land on either. The edited row is the one
        // with Valor 21.
        ASSERT_TRUE(q.locate("Nut", {Value(2)}));
        if (q.fieldByName("Valor").asFloat() != 21) q.next();
        ASSERT_DOUBLE_EQ(q.fieldByName("Valor").asFloat(), 21);
        // The follow-up replaces the pending change. Editing Nut to 7 leaves one update from the
        // old key Nut 1, giving (2, 7, 21). Deleting leaves one delete of the stored (2, 1).
        c.followUp(q);
        q.applyUpdates();
        q.commitUpdates();
        EXPECT_FALSE(q.updatesPending());
        EXPECT_EQ(valRows(db, 2), c.expected);
    }
}
