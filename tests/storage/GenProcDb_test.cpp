// Database helpers of the general procedures and MaxCode, on a small work
// database registered under the work alias.

#include "support/TempFolder.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "storage/GenProcDb.h"
#include "storage/TdmEst.h"

using namespace tavro;
using namespace tavro::db;

namespace {

// Each test opens a new database in a fresh temporary folder under kWorkDatabaseAlias, so helpers
// that take no database argument find this one.
struct WorkDb : ::testing::Test {
    void SetUp() override {
        dir = ::tavro::test::makeTempFolder("tavro-gp");
        db.open(dir);
        db.createTable({"Nut",
                        {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}, {"Unidad", FieldType::Alpha, 12},
                         {"Orden", FieldType::Long}},
                        {{"", {"Codigo"}, true}}});
        db.createTable({"Val",
                        {{"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}},
                        {{"", {"Ins", "Nut"}, true}}});
        db.createTable({"EN", {{"Cat", FieldType::Long}, {"CNI", FieldType::Long}}, {}});
        db.createTable({"NUTCLA", {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 25}}, {{"", {"Codigo"}, true}}});
        // The AutoInc codes follow insertion order, giving Proteína 1, Calcio 2 and Fósforo 3.
        // Their display Orden is 2, 1 and 3, and category 1 in EN holds nutrients 1 and 2.
        db.execute("INSERT INTO Nut (Nombre, Unidad, Orden) VALUES ('Proteína', '%', 2), ('Calcio', '%', 1), ('Fósforo', '%', 3)");
        db.execute("INSERT INTO EN VALUES (1, 1), (1, 2), (2, 3)");
    }
    void TearDown() override {
        // The database is closed, discarding changes, before its folder is deleted.
        db.closeDiscarding();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    Database db{std::string(kWorkDatabaseAlias)};
};

}  // namespace

TEST_F(WorkDb, MaxCodeOfEmptyAndFilledTablesAndOfUnknownNames) {
    // Table and field names match in any letter case, and an empty table gives 0. Unknown names
    // and names carrying extra SQL text both throw DbError.
    EXPECT_EQ(MaxCode("NUTCLA", "CODIGO"), 0);
    EXPECT_EQ(MaxCode("NUT", "ORDEN"), 3);
    EXPECT_EQ(MaxCode("Nut", "Codigo"), 3);
    EXPECT_THROW(MaxCode("Nada", "Codigo"), DbError);
    EXPECT_THROW(MaxCode("Nut", "Codigo) FROM Val --"), DbError) << "names never reach the statement unchecked";
}

TEST_F(WorkDb, GroupNutrientsInDisplayOrderAndValueRowsForAnIngredient) {
    auto q = OpenGroupNutrients(1);
    // Category 1's nutrients come sorted by Orden: Calcio (Orden 1, code 2) first, then Proteína
    // (code 1).
    ASSERT_EQ(q->rowCount(), 2);
    EXPECT_EQ(q->fieldByName("Nombre").asString(), "Calcio");
    q->next();
    EXPECT_EQ(q->fieldByName("Codigo").asInteger(), 1);
    EXPECT_EQ(q->fieldByName("Unidad").asString(), "%");
    EXPECT_EQ(OpenGroupNutrients(9)->rowCount(), 0);

    // Adds one Val row per Nut row, each at value 0. A second call repeats the (Ins, Nut) primary
    // key and fails with KeyViolation.
    AddIngredientValues(7);
    Table val(db, "Val");
    val.open();
    ASSERT_EQ(val.rowCount(), 3);
    EXPECT_EQ(val.value(2, 1).asInteger(), 3);
    EXPECT_EQ(val.value(2, 2).asFloat(), 0.0);
    try {
        AddIngredientValues(7);
        FAIL() << "the rows exist";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DbErrorCode::KeyViolation);
    }
}

TEST_F(WorkDb, SaveDataSetAppliesCachedEditsAndWritesTheTable) {
    Table nut(db, "Nut.DB");
    nut.setCachedUpdates(true);
    nut.open();
    nut.edit();
    nut.fieldByName("Orden").setValue(9);
    // FieldAsSingle returns the field's value, or the given default when the field is cleared.
    EXPECT_FLOAT_EQ(FieldAsSingle(nut.fieldByName("Orden"), -1), 9.0f);
    nut.fieldByName("Orden").clear();
    EXPECT_FLOAT_EQ(FieldAsSingle(nut.fieldByName("Orden"), -1), -1.0f);
    nut.fieldByName("Orden").setValue(9);
    SaveDataSet(nut);  // posts, applies, commits, writes
    EXPECT_FALSE(nut.updatesPending());
    // tableChanged being false shows that SaveDataSet also wrote the table out.
    EXPECT_FALSE(db.tableChanged("Nut"));
    EXPECT_EQ(MaxCode("NUT", "ORDEN"), 9);
    auto first = OpenGroupNutrients(1);
    ReopenQuery(*first);
    EXPECT_EQ(first->fieldByName("Nombre").asString(), "Calcio");
}
