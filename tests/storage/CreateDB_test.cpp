/*
 * Checks creating a work database and upgrading older ones. makeOld rebuilds the folder as a given
 * older schema version: it takes the table definitions from WorkDatabaseTables, drops the fields
 * and indexes later versions added, fills NUTCLA with a chosen number of key nutrients and writes
 * one MMI row and one RIn row. Each test gets its steps from CheckVersion and runs them with
 * UpgradeWorkDatabase, which also raises the definition's version. It then reopens the folder to
 * see that the change was stored. The last test follows a new file from its definition being
 * written and read through to the upgrade.
 */
#include "storage/CreateDB.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "storage/DayNumber.h"
#include "storage/Schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace tavro {
namespace {

// Runs the query and returns the first column of every row as text; no rows give an empty vector.
std::vector<std::string> column(db::Database& d, const std::string& sql)
{
    db::Query q(d, sql);
    q.open();
    std::vector<std::string> out;
    for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldAt(0).asString());
    return out;
}

// Reads the first column of the current row as an integer. It is meant for queries of one row,
// such as COUNT, MIN or MAX.
std::int64_t scalar(db::Database& d, const std::string& sql)
{
    db::Query q(d, sql);
    q.open();
    return q.fieldAt(0).asInteger();
}

// Copies the half-open range [from, to) as strings. For example, names(KeyNutrientNames(), 8, 13)
// gives the names at positions 8 to 12.
std::vector<std::string> names(std::vector<std::string_view> v, std::size_t from, std::size_t to)
{
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

bool hasField(db::Database& d, std::string_view table, std::string_view field)
{
    // fieldIndex answers a negative number for a field the table lacks.
    return d.tableInfo(table).fieldIndex(field) >= 0;
}

bool hasIndex(db::Database& d, std::string_view table, std::string_view index)
{
    return d.tableInfo(table).index(index) != nullptr;
}

// The definition of a table as an older version had it.
db::TableDef without(std::string_view table, std::vector<std::string> fields,
                     std::vector<std::string> indexes = {})
{
    // Starts from the current definition, which is dereferenced, so the table name must be one
    // WorkDatabaseTable knows.
    db::TableDef def = *WorkDatabaseTable(table);
    std::erase_if(def.fields, [&](const db::FieldDef& f) {
        return std::find(fields.begin(), fields.end(), f.name) != fields.end();
    });
    std::erase_if(def.indexes, [&](const db::IndexDef& ix) {
        return std::find(indexes.begin(), indexes.end(), ix.name) != indexes.end();
    });
    return def;
}

class CreateDBTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string folder() const { return dir.path().toStdString(); }

    // A database of the given version, built table by table in an empty
    // folder: its tables lack what later versions added, its key-nutrient
    // table ends at keyNutrients, and the tables in omit are missing.
    void makeOld(Money version, int keyNutrients, std::vector<std::string> omit = {})
    {
        // The folder is emptied and made again, so tables from a previous loop case do not stay
        // behind.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        db::Database d;
        d.open(folder());
        for (const auto& def : WorkDatabaseTables()) {
            if (std::find(omit.begin(), omit.end(), def.name) != omit.end()) continue;
            // Every older version lacks MMI's Perc and MS and the Resul column of RIn and RNu.
            // SchemaVersion01 alone also lacks LR's Ultima and Valor and the CatNom index on LR
            // and MM.
            const bool older = version != CurrentSchemaVersion;
            const bool oldest = version == SchemaVersion01;
            if (older && def.name == "MMI") d.createTable(without("MMI", {"Perc", "MS"}));
            else if (older && (def.name == "RIn" || def.name == "RNu")) d.createTable(without(def.name, {"Resul"}));
            else if (oldest && def.name == "LR") d.createTable(without("LR", {"Ultima", "Valor"}, {"CatNom"}));
            else if (oldest && def.name == "MM") d.createTable(without("MM", {}, {"CatNom"}));
            else d.createTable(def);
        }
        for (int i = 0; i < keyNutrients; ++i) {
            db::Params p;
            // Names repeat every 13 rows, so a count above 13, such as 15, still finds a name for
            // each row; every row gets IdNut 1.
            p["N"].setString(std::string(KeyNutrientNames()[static_cast<std::size_t>(i % 13)]));
            d.execute("INSERT INTO NUTCLA (Nombre, IdNut) VALUES (:N, 1)", p);
        }
        // Rows written before the upgrade let the tests check that they survive it. The RIn row is
        // skipped when that table is omitted, because the insert needs the table.
        d.execute("INSERT INTO MMI (CMM, CIns, Valor) VALUES (1, 2, 3.5)");
        if (std::find(omit.begin(), omit.end(), "RIn") == omit.end())
            d.execute("INSERT INTO RIn (LR, CNI, Min, Max) VALUES (1, 2, 0, 100)");
        d.close();
    }
};

// A new database has 21 tables, each matching its definition field by field: names through
// sameName, types always, and sizes only for Alpha fields. Each non-primary index is present, and
// keyCount equals the number of fields in the primary index, or 0 without one. The start rows are
// TN codes 0 to 6, six ingredient types, thirteen key nutrients coded 1 to 13, and one LOTES row
// dated today with no price. Every other table is empty.
TEST_F(CreateDBTest, NewDatabaseStartRows)
{
    CreateDatabase(folder());
    db::Database d;
    d.open(folder());
    EXPECT_EQ(d.tableNames().size(), 21u);
    for (const auto& def : WorkDatabaseTables()) {
        const db::TableInfo& info = d.tableInfo(def.name);
        ASSERT_EQ(info.fields.size(), def.fields.size()) << def.name;
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            EXPECT_TRUE(db::sameName(info.fields[i].name, def.fields[i].name)) << def.name;
            EXPECT_EQ(info.fields[i].type, def.fields[i].type) << def.name << "." << def.fields[i].name;
            if (def.fields[i].type == db::FieldType::Alpha) {
                EXPECT_EQ(info.fields[i].size, def.fields[i].size) << def.name << "." << def.fields[i].name;
            }
        }
        int keys = 0;
        for (const auto& ix : def.indexes) {
            if (ix.primary) keys = static_cast<int>(ix.fields.size());
            else EXPECT_NE(info.index(ix.name), nullptr) << def.name << " " << ix.name;
        }
        EXPECT_EQ(info.keyCount, keys) << def.name;
    }

    EXPECT_EQ(column(d, "SELECT Codigo FROM TN ORDER BY Codigo"),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(column(d, "SELECT Tipo FROM TN WHERE Codigo = 4"), std::vector<std::string>{"Proteína"});
    EXPECT_EQ(column(d, "SELECT Codigo FROM TI ORDER BY Codigo"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(column(d, "SELECT Nombre FROM TI ORDER BY Codigo"), names(IngredientTypeNames(), 0, 6));
    EXPECT_EQ(column(d, "SELECT Nombre FROM NUTCLA ORDER BY Codigo"), names(KeyNutrientNames(), 0, 13));
    EXPECT_EQ(scalar(d, "SELECT MIN(Codigo) FROM NUTCLA"), 1);
    EXPECT_EQ(scalar(d, "SELECT MAX(Codigo) FROM NUTCLA"), 13);
    EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM NUTCLA WHERE IdNut = 1"), 13);
    EXPECT_EQ(column(d, "SELECT Nombre FROM LOTES"), std::vector<std::string>{"Genérico"});
    EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM LOTES WHERE Precio IS NULL"), 1);
    EXPECT_EQ(scalar(d, "SELECT Fecha FROM LOTES"), todayDayNumber());
    for (const char* empty : {"Val", "Ins", "Nut", "LR", "Cat", "RRN", "RIn", "RNu", "Rel", "EN",
                              "MM", "MMI", "EI", "RCI", "ER", "DETDIE", "DIETAS"})
        EXPECT_EQ(scalar(d, std::string("SELECT COUNT(*) FROM ") + empty), 0) << empty;
    EXPECT_EQ(MaxKeyNutrientCode(d), 13);
}

// EN and EI take the same (Cat, CNI) pair twice without error, and both rows are still there after
// reopening.
TEST_F(CreateDBTest, GroupListsTakeTheSamePairTwice)
{
    CreateDatabase(folder());
    db::Database d;
    d.open(folder());
    for (const char* table : {"EN", "EI"}) {
        for (int i = 0; i < 2; ++i)
            d.execute(std::string("INSERT INTO ") + table + " (Cat, CNI) VALUES (1, 5)");
        EXPECT_EQ(scalar(d, std::string("SELECT COUNT(*) FROM ") + table), 2) << table;
    }
    d.close();
    db::Database again;
    again.open(folder());
    EXPECT_EQ(scalar(again, "SELECT COUNT(*) FROM EN"), 2);
}

TEST_F(CreateDBTest, UpgradePathsByVersion)
{
    // Every version from SchemaVersion01 to the current one ends with all later fields and indexes
    // present and Perc typed as Money. The MMI and RIn rows are kept, with their new columns null.
    for (Money version : {SchemaVersion01, SchemaVersion02, SchemaVersion03, CurrentSchemaVersion}) {
        SCOPED_TRACE(version.raw());
        makeOld(version, 13);
        DBDefinition def;
        def.Ver = version;
        {
            db::Database d;
            d.open(folder());
            UpgradeWorkDatabase(d, CheckVersion(def), def);
            EXPECT_EQ(def.Ver, CurrentSchemaVersion);
            d.close();
        }
        db::Database d;
        d.open(folder());
        EXPECT_TRUE(hasField(d, "MMI", "Perc"));
        EXPECT_TRUE(hasField(d, "MMI", "MS"));
        EXPECT_TRUE(hasField(d, "RIn", "Resul"));
        EXPECT_TRUE(hasField(d, "RNu", "Resul"));
        EXPECT_TRUE(hasField(d, "LR", "Ultima"));
        EXPECT_TRUE(hasField(d, "LR", "Valor"));
        EXPECT_TRUE(hasIndex(d, "LR", "CatNom"));
        EXPECT_TRUE(hasIndex(d, "MM", "CatNom"));
        EXPECT_EQ(d.tableInfo("MMI").fields[static_cast<std::size_t>(d.tableInfo("MMI").fieldIndex("Perc"))].type,
                  db::FieldType::Money);
        // Rows written before the upgrade survive it, the new columns empty.
        EXPECT_EQ(column(d, "SELECT Valor FROM MMI WHERE CMM = 1 AND CIns = 2"),
                  std::vector<std::string>{"3.5"});
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM MMI WHERE Perc IS NULL"), 1);
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM RIn WHERE Resul IS NULL AND Max = 100"), 1);
        EXPECT_EQ(MaxKeyNutrientCode(d), 13);
    }
}

// Steps follow the version in the definition, not the tables: the tables are built as
// SchemaVersion01 but the definition says SchemaVersion02. So Resul is added while LR gets neither
// Ultima nor CatNom.
TEST_F(CreateDBTest, StepsDueOnlyByVersion)
{
    // 1110.02 runs step 1 alone: LR keeps lacking what step 3 adds.
    makeOld(SchemaVersion01, 13);
    DBDefinition def;
    def.Ver = SchemaVersion02;
    db::Database d;
    d.open(folder());
    UpgradeWorkDatabase(d, CheckVersion(def), def);
    EXPECT_TRUE(hasField(d, "RIn", "Resul"));
    EXPECT_FALSE(hasField(d, "LR", "Ultima"));
    EXPECT_FALSE(hasIndex(d, "LR", "CatNom"));
}

// The steps check before they change anything. Run on a new database they mark no table as
// changed, and running all three again leaves LR with its defined field count while the version
// still becomes current.
TEST_F(CreateDBTest, StepsOnACurrentDatabaseChangeNothing)
{
    CreateDatabase(folder());
    db::Database d;
    d.open(folder());
    UpgradeResultColumns(d);
    UpgradeLrIndex(d);
    UpgradeLrColumns(d);
    for (const auto& def : WorkDatabaseTables()) EXPECT_FALSE(d.tableChanged(def.name)) << def.name;
    DBDefinition current;
    current.Ver = SchemaVersion01;
    UpgradeWorkDatabase(d, {true, true, true}, current);
    EXPECT_EQ(current.Ver, CurrentSchemaVersion);
    EXPECT_EQ(d.tableInfo("LR").fields.size(), WorkDatabaseTable("LR")->fields.size());
}

// Even with no steps due, the upgrade tops up NUTCLA. Up to 8 rows, names 8 to 12 are added, so 5
// rows grow to 10. At 11 rows only names 11 and 12 are added, and from 13 rows on nothing is
// added.
TEST_F(CreateDBTest, KeyNutrientTopUp)
{
    struct Case { int largest; std::vector<std::string> added; };
    const std::vector<Case> cases = {
        {0, names(KeyNutrientNames(), 8, 13)},
        {5, names(KeyNutrientNames(), 8, 13)},
        {8, names(KeyNutrientNames(), 8, 13)},
        {11, names(KeyNutrientNames(), 11, 13)},
        {12, names(KeyNutrientNames(), 12, 13)},
        {13, {}},
        {15, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        makeOld(CurrentSchemaVersion, c.largest);
        db::Database d;
        d.open(folder());
        EXPECT_EQ(MaxKeyNutrientCode(d), c.largest);
        DBDefinition def;
        def.Ver = CurrentSchemaVersion;
        UpgradeWorkDatabase(d, {}, def);
        const auto all = column(d, "SELECT Nombre FROM NUTCLA ORDER BY Codigo");
        ASSERT_EQ(all.size(), static_cast<std::size_t>(c.largest) + c.added.size());
        // Rows beyond the first largest are the added ones; all rows keep IdNut 1 and are still
        // there after reopening.
        EXPECT_EQ(std::vector<std::string>(all.begin() + c.largest, all.end()), c.added);
        EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM NUTCLA WHERE IdNut <> 1"), 0);
        d.close();
        db::Database again;
        again.open(folder());
        EXPECT_EQ(scalar(again, "SELECT COUNT(*) FROM NUTCLA"), static_cast<std::int64_t>(all.size()));
    }
}

// With RNu missing, the upgrade throws a SchemaUpgradeError naming RNu and leaves the version at
// SchemaVersion03. CheckVersion therefore gives the same steps again. Once RNu exists in its old
// form, the second run adds Resul, MMI also has Perc, and the version becomes current.
TEST_F(CreateDBTest, FailedStepKeepsTheVersionAndIsTriedAgain)
{
    makeOld(SchemaVersion03, 13, {"RNu"});
    DBDefinition def;
    def.Ver = SchemaVersion03;
    {
        db::Database d;
        d.open(folder());
        try {
            UpgradeWorkDatabase(d, CheckVersion(def), def);
            ADD_FAILURE() << "upgrade reported success";
        } catch (const SchemaUpgradeError& e) {
            EXPECT_NE(std::string(e.what()).find("RNu"), std::string::npos) << e.what();
        }
        EXPECT_EQ(def.Ver, SchemaVersion03);
        d.createTable(without("RNu", {"Resul"}));
        UpgradeWorkDatabase(d, CheckVersion(def), def);
        EXPECT_EQ(def.Ver, CurrentSchemaVersion);
        EXPECT_TRUE(hasField(d, "RNu", "Resul"));
        EXPECT_TRUE(hasField(d, "MMI", "Perc"));
    }
}

// Without NUTCLA the upgrade throws a DbError with the version unchanged and MMI still lacking
// Perc.
TEST_F(CreateDBTest, MissingKeyNutrientTableFailsBeforeAnyStep)
{
    makeOld(SchemaVersion02, 0, {"NUTCLA"});
    db::Database d;
    d.open(folder());
    DBDefinition def;
    def.Ver = SchemaVersion02;
    EXPECT_THROW(UpgradeWorkDatabase(d, CheckVersion(def), def), db::DbError);
    EXPECT_EQ(def.Ver, SchemaVersion02);
    EXPECT_FALSE(hasField(d, "MMI", "Perc"));
}

// Opened read-only, the database is not upgraded and nothing is thrown. The version stays
// SchemaVersion01, NUTCLA keeps its 8 rows and LR still lacks Ultima.
TEST_F(CreateDBTest, ReadOnlyDatabaseIsLeftAlone)
{
    makeOld(SchemaVersion01, 8);
    db::Database d;
    d.open(folder(), true);
    DBDefinition def;
    def.Ver = SchemaVersion01;
    UpgradeWorkDatabase(d, CheckVersion(def), def);
    EXPECT_EQ(def.Ver, SchemaVersion01);
    EXPECT_EQ(MaxKeyNutrientCode(d), 8);
    EXPECT_FALSE(hasField(d, "LR", "Ultima"));
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// The road of a work file's creation and open: tables and definition made,
// then read, checked, opened and upgraded; an older database opened before
// it leaves no step due for it.
TEST(WorkDatabaseRoad, CreateReadCheckOpenUpgrade)
{
    // A definition is written for a new database and read back with a different decimal separator;
    // the version read is current, so no step is due. The upgrade then changes no table, and
    // Nombre is the file name part of the given path.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const DefinitionLocale locale{',', "dd/MM/yyyy"};
    CreateDatabase(folder);
    WriteNewDefinition(folder, "/datos/Tambo.qvv", "Ana", locale);

    DBDefinition old;
    old.Ver = SchemaVersion01;
    // A definition at SchemaVersion01 is due all three steps.
    EXPECT_EQ(CheckVersion(old), (UpgradeSteps{true, true, true}));

    DBDefinition def = ReadDefinition(folder, DefinitionLocale{'.', "dd/MM/yyyy"});
    const UpgradeSteps steps = CheckVersion(def);
    EXPECT_EQ(steps, UpgradeSteps{});
    db::Database d;
    d.open(folder);
    UpgradeWorkDatabase(d, steps, def);
    EXPECT_EQ(def.Ver, CurrentSchemaVersion);
    EXPECT_EQ(def.Nombre, "Tambo.qvv");
    EXPECT_EQ(MaxKeyNutrientCode(d), 13);
    for (const auto& t : WorkDatabaseTables()) EXPECT_FALSE(d.tableChanged(t.name)) << t.name;
}

}  // namespace
}  // namespace tavro
