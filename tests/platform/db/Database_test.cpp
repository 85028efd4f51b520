// The work database: transactions, read-only mode, write-back safety,
// cached updates, autoincrement codes, key order, searches, master-detail,
// queries with parameters and the statements that change a table.

#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileOps.h"
#include "platform/db/Query.h"
#include "platform/db/Statement.h"
#include "platform/db/Table.h"

using namespace tavro;
using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// Ins gets an autoincrement key, so a row appended with an empty Codigo receives the next code.
// Besides the unnamed key over Codigo it has an index named Nombre, which later tests switch to by
// name.
TableDef insDef() {
    return {"Ins",
            {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}, {"Redondeo", FieldType::Alpha, 2},
             {"ItId", FieldType::Long}},
            {{"", {"Codigo"}, true}, {"Nombre", {"Nombre"}}}};
}

// Val's key is the pair Ins, Nut, so rows come back sorted by ingredient and then nutrient. For
// example, (1,1) is row 0 and (3,3) is row 8, whatever order they were appended in.
TableDef valDef() {
    return {"Val",
            {{"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}},
            {{"", {"Ins", "Nut"}, true}, {"Nut", {"Nut"}}}};
}

// MMI is created empty. It is the target of the ALTER TABLE and CREATE INDEX statements, of the
// createTable call refused in read-only mode, and of the table replaced by createTable.
TableDef mmiDef() {
    return {"MMI",
            {{"CMM", FieldType::Long}, {"CIns", FieldType::Long}, {"Valor", FieldType::Number}},
            {{"", {"CMM", "CIns"}, true}}};
}

// A folder with Ins (3 rows), Val (ingredient x nutrient 1..3) and MMI.
void makeWork(const std::string& folder) {
    // Every test starts from a fresh folder built here. Closing at the end writes the files, so
    // the snapshots taken afterwards see them.
    Database db;
    db.open(folder);
    db.createTable(insDef());
    db.createTable(valDef());
    db.createTable(mmiDef());
    Table ins(db, "Ins.DB");
    ins.open();
    // An empty Value for Codigo lets the autoincrement hand out 1, 2 and 3 in the order Maíz,
    // Soya, Alfalfa.
    for (const char* n : {"Maíz", "Soya", "Alfalfa"}) ins.appendRecord({Value(), n, "2", 1});
    Table val(db, "VAL");
    val.open();
    // Rows are appended from (3,3) down to (1,1), so reading them back in key order shows the
    // table sorts them. Each value is ingredient*10 + nutrient, e.g. (2,3) holds 23.
    for (int i = 3; i >= 1; --i)
        for (int n = 3; n >= 1; --n) val.appendRecord({i, n, i * 10.0 + n});
    db.close();
}

// Each file name maps to the file's whole contents. Comparing two snapshots shows exactly which
// files a step wrote.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = readBytes(e.path().string());
    return out;
}

// Names of the files that differ between two snapshots (empty when equal).
std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    // Names come out in map order: first those of a that are missing or differ in b, then those
    // found only in b.
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        if (it == b.end() || it->second != bytes) out.push_back(name);
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out.push_back(name);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(Database, KeyOrderAutoincrementAfterReopenAndUntouchedTablesStayIdentical) {
    TempFolder dir;
    makeWork(dir.path());
    auto before = snapshot(dir.path());
    {
        Database db;
        db.open(dir.path());
        Table val(db, "val.db");
        val.open();
        // Three ingredients times three nutrients gives nine rows.
        ASSERT_EQ(val.rowCount(), 9);
        EXPECT_EQ(val.value(0, 0).asInteger(), 1);  // appended backwards, read in key order
        EXPECT_EQ(val.value(0, 1).asInteger(), 1);
        // Row 8 is the last key, (3,3), whose value is 3*10 + 3.
        EXPECT_EQ(val.value(8, 2).asFloat(), 33.0);
        Table ins(db, "INS");
        ins.open();
        ins.last();
        // The last row in key order is code 3, Alfalfa.
        ins.remove();  // code 3 is not handed out again
        db.close();
    }
    auto after = snapshot(dir.path());
    // Only Ins was written. Opening and reading Val must leave its files byte for byte as they
    // were.
    EXPECT_EQ(changed(before, after), (Names{"Ins.DB", "Ins.PX"}));
    {
        Database db;
        db.open(dir.path());
        Table ins(db, "Ins");
        ins.open();
        // Codes 1 and 2 remain and 3 was removed, yet the new row gets 4.
        ins.appendRecord({Value(), "Sorgo"});
        EXPECT_EQ(ins.fieldByName("Codigo").asInteger(), 4);
        // Under the Nombre index the rows are Maíz, Sorgo, Soya, so Sorgo sorts ahead of Soya.
        ins.setIndexName("Nombre");
        EXPECT_EQ(ins.value(0, 1).asString(), "Maíz");  // dictionary order: í sorts as i, before S
        EXPECT_EQ(ins.value(1, 1).asString(), "Sorgo");
        EXPECT_THROW(ins.setIndexName("Nada"), DbError);
    }
}

TEST(Database, RolledBackTransactionLeavesFilesUnchangedAndCommitWritesThem) {
    TempFolder dir;
    makeWork(dir.path());
    auto before = snapshot(dir.path());
    Database db;
    db.open(dir.path());
    db.startTransaction();
    db.execute("DELETE FROM Val");
    Table ins(db, "Ins");
    ins.open();
    ins.appendRecord({Value(), "Trigo"});
    // The appended row and the DELETE stay out of the files until the transaction ends. The
    // snapshot therefore still equals the one taken before.
    ins.flush();  // inside a transaction: waits for the commit
    EXPECT_EQ(changed(snapshot(dir.path()), before), Names{});
    db.rollback();
    // After rollback the open table drops the Trigo row and shows the original three.
    EXPECT_EQ(ins.rowCount(), 3) << "the dataset forgets the row rolled back";
    // Flushing after a rollback has nothing to write.
    db.flush();
    EXPECT_EQ(changed(snapshot(dir.path()), before), Names{});

    db.startTransaction();
    db.execute("DELETE FROM Val WHERE Ins = 1");
    // Transactions do not nest: a second start while one is open throws.
    EXPECT_THROW(db.startTransaction(), DbError);
    db.commit();
    // The committed DELETE touched only Val, so only Val's two files differ.
    EXPECT_EQ(changed(snapshot(dir.path()), before), (Names{"Val.DB", "Val.PX"}));
    db.close();
    EXPECT_THROW(db.startTransaction(), DbError) << "no transaction on a closed database";
}

TEST(Database, ReadOnlyModeWritesNothingEvenOnClose) {
    TempFolder dir;
    makeWork(dir.path());
    auto before = snapshot(dir.path());
    {
        Database db;
        // The second argument opens the folder read-only. Every write path below must throw, and
        // flush and close must leave the files alone.
        db.open(dir.path(), true);
        EXPECT_THROW(db.execute("DELETE FROM Val"), DbError);
        Table ins(db, "Ins");
        ins.open();
        EXPECT_THROW(ins.edit(), DbError);
        EXPECT_THROW(db.createTable(mmiDef()), DbError);
        db.flush();
        db.close();
    }
    EXPECT_EQ(changed(snapshot(dir.path()), before), Names{});
}

TEST(Database, WriteBackFailingAtAnyStepLeavesThePreviousFiles) {
    TempFolder dir;
    makeWork(dir.path());
    auto before = snapshot(dir.path());
    Database db;
    db.open(dir.path());
    db.execute("UPDATE Val SET Valor = Valor + 1");
    bool succeeded = false;
    // Each pass fails the n-th file operation of the write-back, so every step of it fails once
    // before a pass finally gets through. After each failure the files must be the old ones and
    // Val must still count as changed, so the next pass writes it again.
    for (long n = 1; n < 200 && !succeeded; ++n) {
        failFileOperationAt(n);
        try {
            db.flush();
            succeeded = true;
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DbErrorCode::Io);
            EXPECT_EQ(changed(snapshot(dir.path()), before), Names{}) << "failure at operation " << n;
            EXPECT_TRUE(db.tableChanged("Val"));
        }
    }
    failFileOperationAt(0);
    ASSERT_TRUE(succeeded);
    // Only the write-back that succeeded clears Val's changed mark.
    EXPECT_FALSE(db.tableChanged("Val"));
    db.close();
    Database again;
    again.open(dir.path());
    Query q(again, "SELECT SUM(Valor) FROM Val");
    q.open();
    // Each of the nine values rose by 1. The sum is 9 + (36 + 66 + 96) = 207.
    EXPECT_DOUBLE_EQ(q.value(0, 0).asFloat(), 9 * 1.0 + (11 + 12 + 13 + 21 + 22 + 23 + 31 + 32 + 33));
}

TEST(Database, CachedUpdatesAppliedOrCancelled) {
    TempFolder dir;
    makeWork(dir.path());
    Database db;
    db.open(dir.path());
    Table ins(db, "Ins");
    // Cached updates must be switched on before open. From then on appends, edits and removes stay
    // in the table object until applied.
    ins.setCachedUpdates(true);
    ins.open();
    ins.appendRecord({Value(), "Avena"});
    ins.first();
    ins.edit();
    ins.fieldByName("Nombre").setValue("Maíz amarillo");
    ins.post();
    EXPECT_TRUE(ins.updatesPending());
    Query count(db, "SELECT COUNT(*), MAX(Nombre) FROM Ins WHERE Nombre LIKE 'Ma%'");
    count.open();
    // The edit to "Maíz amarillo" is only cached, so a query against the table still finds the old
    // name as the largest match.
    EXPECT_EQ(count.value(0, 1).asString(), "Maíz") << "nothing reaches the table before apply";
    // Cancelling drops both the cached append and the edit.
    ins.cancelUpdates();
    EXPECT_FALSE(ins.updatesPending());
    EXPECT_EQ(ins.rowCount(), 3);
    EXPECT_EQ(ins.value(0, 1).asString(), "Maíz");

    ins.appendRecord({Value(), "Avena"});
    ASSERT_TRUE(ins.locate("Nombre", {"Maíz"}));
    ins.remove();
    db.startTransaction();
    // The cache is applied inside a transaction and cleared with commitUpdates only after the
    // commit. The same order lets the next test roll back and keep the cache.
    ins.applyUpdates();
    db.commit();
    ins.commitUpdates();
    EXPECT_FALSE(ins.updatesPending());
    ASSERT_TRUE(ins.locate("Nombre", {"Avena"}));
    EXPECT_EQ(ins.fieldByName("Codigo").asInteger(), 4) << "the assigned code shows after apply";
    db.close();
    Database again;
    again.open(dir.path());
    Query q(again, "SELECT Nombre FROM Ins ORDER BY Codigo");
    q.open();
    // Maíz (code 1) was removed and Avena appended. In code order the table holds Soya 2, Alfalfa
    // 3 and Avena 4.
    ASSERT_EQ(q.rowCount(), 3);
    EXPECT_EQ(q.value(0, 0).asString(), "Soya");
    EXPECT_EQ(q.value(2, 0).asString(), "Avena");
}

TEST(Database, ApplyFailingInsideATransactionKeepsTheCacheForAnotherTry) {
    TempFolder dir;
    makeWork(dir.path());
    Database db;
    db.open(dir.path());
    Table val(db, "Val");
    val.setCachedUpdates(true);
    val.open();
    val.appendRecord({7, 1, 1.0});
    // (1,1) is already in the file, so applying this cached row must break the key.
    val.appendRecord({1, 1, 5.0});  // the key exists
    db.startTransaction();
    try {
        val.applyUpdates();
        FAIL() << "a key violation must be raised";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::KeyViolation);
        // The rollback also undoes the (7,1) row if it was written before the violation. The check
        // below expects none.
        db.rollback();
    }
    // The failed apply leaves both cached rows in place for another try.
    EXPECT_TRUE(val.updatesPending());
    Query q(db, "SELECT COUNT(*) FROM Val WHERE Ins = 7");
    q.open();
    EXPECT_EQ(q.value(0, 0).asInteger(), 0);
}

TEST(Database, LocateLookupBookmarksAndMasterDetail) {
    TempFolder dir;
    makeWork(dir.path());
    Database db;
    db.open(dir.path());
    Table val(db, "Val");
    val.open();
    // Field names joined by ";" search on several fields at once, with one value each.
    EXPECT_TRUE(val.locate("Ins;Nut", {2, 3}));
    EXPECT_DOUBLE_EQ(val.fieldByName("Valor").asFloat(), 23.0);
    Bookmark b = val.bookmark();
    EXPECT_FALSE(val.locate("Ins;Nut", {2, 9}));
    // A locate that finds nothing leaves the cursor on the last row found.
    EXPECT_DOUBLE_EQ(val.fieldByName("Valor").asFloat(), 23.0) << "a failed locate does not move";
    // Locate also works on Valor, which is not indexed.
    EXPECT_TRUE(val.locate("Valor", {Value(11.0)}));
    val.gotoBookmark(b);
    EXPECT_EQ(val.fieldByName("Nut").asInteger(), 3);
    EXPECT_DOUBLE_EQ(val.lookup("Ins;Nut", {3, 1}, "Valor").asFloat(), 31.0);
    // A lookup that finds no row gives an empty value instead of throwing.
    EXPECT_TRUE(val.lookup("Ins;Nut", {4, 1}, "Valor").isNull());

    Table ins(db, "Ins");
    ins.open();
    Table detail(db, "Val");
    // The detail shows only the Val rows whose Ins equals the master's current Codigo. It follows
    // the master as the master moves.
    detail.setMasterSource(&ins, "Codigo", "Ins");
    detail.open();
    EXPECT_EQ(detail.rowCount(), 3);
    EXPECT_EQ(detail.value(0, 0).asInteger(), 1);
    ins.next();
    EXPECT_EQ(detail.value(0, 0).asInteger(), 2);
    detail.append();
    detail.fieldByName("Nut").setValue(9);
    detail.post();
    // The new row never set Ins; the link fills it from the master's current key, which is 2 after
    // next().
    EXPECT_EQ(detail.fieldByName("Ins").asInteger(), 2) << "a new detail row takes the master's key";
    EXPECT_EQ(detail.rowCount(), 4);

    EXPECT_THROW(val.fieldByName("Nada"), DbError);
    EXPECT_THROW(val.fieldByName("Valor").setValue(1.0), DbError) << "not in edit mode";
}

TEST(Database, QueriesBindTypedParametersAndAClearedOneWritesEmpty) {
    TempFolder dir;
    makeWork(dir.path());
    Database db;
    db.open(dir.path());
    Query add(db, "INSERT INTO Val (Ins, Nut, Valor) VALUES (:Ins, :Nut, :Valor)");
    add.param("Ins").setInteger(5);
    // Parameter names match without regard to case: "nut" binds :Nut.
    add.param("nut").setShort(1);
    // 1.23456 as money keeps four decimals and reads back below as 1.2346.
    add.param("Valor").setMoney(Money::fromDouble(1.23456));
    EXPECT_EQ(add.execSql(), 1);
    add.param("Nut").setInteger(2);
    // A cleared parameter writes NULL. The second row, (5,2), therefore has an empty Valor.
    add.param("Valor").clear();
    add.execSql();
    EXPECT_THROW(add.param("Otro"), DbError);
    // 40000 is outside a short's range and is refused.
    EXPECT_THROW(add.param("Ins").setShort(40000), DbError);

    Query q(db, "SELECT Nut, Valor, Ins || '-' || Nut AS Clave FROM Val WHERE Ins = :Ins ORDER BY Nut");
    q.param("Ins").setInteger(5);
    q.open();
    ASSERT_EQ(q.rowCount(), 2);
    EXPECT_DOUBLE_EQ(q.value(0, 1).asFloat(), 1.2346);
    EXPECT_TRUE(q.value(1, 1).isNull());
    EXPECT_EQ(q.value(1, 2).asString(), "5-2");
    EXPECT_EQ(q.field(1).type, FieldType::Number);
    EXPECT_THROW(q.edit(), DbError) << "query rows are read-only";
    // Names inside quotes are skipped. Each name is reported once, in the order first seen, so :a
    // appears once despite being used twice.
    EXPECT_EQ(parameterNames("SELECT ':x', \":y\" FROM t WHERE a = :a AND b = :B AND c = :a"),
              (std::vector<std::string>{"a", "B"}));
    EXPECT_THROW(Query(db, "SELECT * FROM Nada").open(), DbError);
}

TEST(Database, StructureStatementsReachTheCatalogueAndTheFiles) {
    TempFolder dir;
    makeWork(dir.path());
    {
        Database db;
        db.open(dir.path());
        // One ALTER can add several columns. These two become MMI's fields 3 and 4.
        db.execute("ALTER TABLE MMI ADD Perc MONEY, ADD MS MONEY");
        db.execute("ALTER TABLE Ins ADD COLUMN Ultima TIMESTAMP");
        db.execute("ALTER TABLE Ins ADD Valor FLOAT");
        // Adding a column that already exists throws, as do an index name repeated on the same
        // table and an unknown column type.
        EXPECT_THROW(db.execute("ALTER TABLE Ins ADD Valor FLOAT"), DbError);
        // One index name on two tables: SQLite's names are global, ours are per table.
        db.execute("CREATE INDEX CatNom ON Ins (ItId, Nombre)");
        db.execute("CREATE INDEX CatNom ON MMI (CMM, Valor)");
        EXPECT_THROW(db.execute("CREATE INDEX CatNom ON MMI (CMM)"), DbError);
        EXPECT_THROW(db.execute("ALTER TABLE MMI ADD X WIDGET"), DbError);
        db.close();
    }
    Database db;
    db.open(dir.path());
    // Table and index names are looked up without regard to case ("mmi", "catnom"). The catalogue
    // must hold everything after the database is reopened.
    const TableInfo& mmi = db.tableInfo("mmi");
    ASSERT_EQ(mmi.fields.size(), 5u);
    EXPECT_EQ(mmi.fields[3].type, FieldType::Money);
    EXPECT_EQ(db.tableInfo("Ins").fields[4].type, FieldType::Timestamp);
    EXPECT_EQ(db.tableInfo("Ins").fields[5].type, FieldType::Number);
    ASSERT_NE(mmi.index("CatNom"), nullptr);
    EXPECT_EQ(mmi.index("CatNom")->fields, (std::vector<std::string>{"CMM", "Valor"}));
    ASSERT_NE(db.tableInfo("Ins").index("catnom"), nullptr);

    // Creating over an existing table replaces it.
    db.createTable(mmiDef());
    EXPECT_EQ(db.tableInfo("MMI").fields.size(), 3u);
    Table t(db, "MMI");
    t.open();
    EXPECT_EQ(t.rowCount(), 0);
}

TEST(Database, FolderPathStandsForTheDatabase) {
    TempFolder dir;
    makeWork(dir.path());
    {
        FolderDatabase f(dir.path());
        // finish() ends the use of the folder's connection.
        f->execute("DELETE FROM Val WHERE Ins = 3");
        f.finish();
    }
    Database work{std::string(kWorkDatabaseAlias)};
    work.open(dir.path());
    {
        FolderDatabase f(dir.path() + "/");
        // With the work folder open under the work alias, a FolderDatabase on the same path, even
        // with a trailing slash, hands back that open Database and not a second one.
        EXPECT_EQ(&*f, &work) << "the open work folder uses its open connection";
        f->execute("DELETE FROM Val WHERE Ins = 2");
        f.finish();
    }
    Query q(Database::alias("DBQUOR"), "SELECT COUNT(*) FROM Val");
    q.open();
    // Nine rows less three for Ins 3 and three for Ins 2 leaves three.
    EXPECT_EQ(q.value(0, 0).asInteger(), 3);
    EXPECT_THROW(Database::alias("otra"), DbError);
    // A second Database under the alias already taken is refused.
    EXPECT_THROW(Database{std::string(kWorkDatabaseAlias)}, DbError);
}

// A statement text run again is not prepared again: the kept statement
// answers with the values bound this time, also when the same text is in
// use twice at once, and after the database is closed and opened again.
TEST(Database, StatementsRunAgainAnswerWithTheirNewValues) {
    TempFolder dir;
    makeWork(dir.path());
    const std::string select = "SELECT Valor FROM Val WHERE Ins = :I AND Nut = :N";
    const auto valueOf = [&](Database& db, int i, int n) {
        Query q(db, select);
        q.param("I").setInteger(i);
        q.param("N").setInteger(n);
        q.open();
        // -1 stands for "no row", as the (4,1) case expects.
        return q.rowCount() == 1 ? q.value(0, 0).asFloat() : -1.0;
    };
    for (int round = 0; round < 2; ++round) {
        Database db;
        db.open(dir.path());
        struct Case {
            int ins, nut;
            double value;
        } cases[] = {{1, 1, 11}, {3, 2, 32}, {2, 3, 23}, {4, 1, -1}, {1, 1, 11}};
        for (const Case& c : cases) EXPECT_EQ(valueOf(db, c.ins, c.nut), c.value) << c.ins << " " << c.nut;
        // The same text twice at once: each statement keeps its own values.
        Statement outer(db.handle(), select);
        Params p;
        p["I"].setInteger(2);
        p["N"].setInteger(2);
        outer.bindAll(p);
        ASSERT_TRUE(outer.step());
        EXPECT_EQ(valueOf(db, 3, 3), 33.0);
        // The inner query ran the same text with other values. The outer statement, still
        // mid-step, keeps its own row (2,2).
        EXPECT_EQ(outer.column(0).asFloat(), 22.0);
        // A write through a kept statement, then the read sees it.
        Params w;
        w["V"].setFloat(99);
        for (int k = 0; k < 2; ++k) {
            w["I"].setInteger(k + 1);
            db.execute("UPDATE Val SET Valor = :V WHERE Ins = :I AND Nut = 1", w);
        }
        EXPECT_EQ(valueOf(db, 2, 1), 99.0);
        // Closing without saving discards the 99s. That is why the second round again expects 11
        // for (1,1).
        db.closeDiscarding();
    }
}
