/*
 * Tests Tdm, the module that reads and changes the catalogue of a work database: lookups with
 * defaults, inserts, copies, cascade deletes, restriction and result write-backs, electrolyte
 * balances, key nutrients and the shared-memory import block. TdmTest seeds a small database
 * through the WorkDatabaseTest base, and each test reads the results back with plain SQL through
 * cell, count and rowsOf. Several operations depend on the global DBDef, which tests set before
 * calling them. Failure tests install temporary triggers that abort one insert or delete, then
 * check that whole operations are undone.
 */
#include "storage/Tdm.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "storage/CreateDB.h"
#include "storage/DBDefinition.h"
#include "storage/Schema.h"
#include "support/WorkDatabaseFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {
namespace {

// Money keeps four decimals: 0.5 has raw value 5000, as the first lookup case shows.
Money M(double v) { return Money::fromDouble(v); }

// A small work database: two groups, seven nutrients, three ingredients,
// two formulas of group 1, a mix of group 1 and a diet row.
class TdmTest : public test::WorkDatabaseTest<TdmTest> {
    // The base template calls the protected seed, so it needs friendship.
    friend class test::WorkDatabaseTest<TdmTest>;

protected:
    // Seeds deliberate gaps that the lookup tests rely on. Nutrient 7 has no unit, ItId or type.
    // Alfalfa has no rounding and Sal has no ItId. The Maíz value for nutrient 7 is NULL. Formula
    // 2 has only empty fields. Restriction (2,1) has a maximum of 0 rather than an empty one.
    static void seed(db::Database& d)
    {
        auto sql = [&](const std::string& statement) { d.execute(statement); };
        sql("INSERT INTO Cat (Codigo, Nombre, MS, Precio, Cons, TCO, EnMS, UsaCon, UsaRel) "
            "VALUES (1, 'Vacas', 1, 2, 20.5, 1, 1, 0, 1)");
        sql("INSERT INTO Cat (Codigo, Nombre) VALUES (2, 'Vaquillas')");
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, ItId, Tipo, Orden) VALUES "
            "(1, 'Materia Seca', '%', 0, 2, 1), (2, 'Precio', '$/Kg', 0, 1, 2), "
            "(3, 'Sodio', '%', 0, 6, 3), (4, 'Potasio', '%', 0, 6, 4), (5, 'Cloro', '%', 0, 6, 5), "
            "(6, 'Azufre', '%', 0, 6, 6), (7, 'Sin tipo', NULL, NULL, NULL, 9)");
        sql("INSERT INTO Ins (Codigo, Nombre, Redondeo, ItId) VALUES "
            "(1, 'Maíz', '-2', 3), (2, 'Alfalfa', NULL, 1), (3, 'Sal', '2', NULL)");
        // Maíz: dry matter 88, price 1.5, Na 0.5, K 1.0, Cl 0.3, S 0.2; Alfalfa: K only.
        sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (1, 1, 88), (1, 2, 1.5), (1, 3, 0.5), "
            "(1, 4, 1.0), (1, 5, 0.3), (1, 6, 0.2), (1, 7, NULL), (2, 4, 2.5), (3, 3, 39)");
        sql("INSERT INTO EI (Cat, CNI) VALUES (1, 1), (1, 2), (2, 1)");
        sql("INSERT INTO EN (Cat, CNI) VALUES (1, 1), (1, 3), (2, 3)");
        sql("INSERT INTO LR (Codigo, Nombre, Cat, MS, Precio, Cons, TCO, DefMS, DefPx, DefCon, "
            "Ultima, Valor) VALUES (1, 'Lactancia', 1, 1, 2, 22.5, 1, 1, 1, 1, 45000.5, 3.1416), "
            "(2, 'Secas', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        sql("INSERT INTO RIn (LR, CNI, \"Min\", \"Max\", Resul) VALUES (1, 1, 10, NULL, 12.3456), "
            "(1, 2, NULL, 30, NULL), (2, 1, 5, 0, NULL)");
        sql("INSERT INTO RNu (LR, CNI, \"Min\", \"Max\", Resul) VALUES (1, 1, 50, NULL, 60), "
            "(1, 3, NULL, 0.4, NULL)");
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS, MS) VALUES (1, 'Mezcla', 1, 1, 2)");
        sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) VALUES "
            "(1, 1, 40, 2, 1, 40, 35.2), (1, 2, NULL, NULL, NULL, 60, 50)");
        sql("INSERT INTO DIETAS (Codigo, Nombre, Fecha, Cant, LoteId) VALUES (1, 'Dieta', 45000, 10, 1)");
        sql("INSERT INTO DETDIE (Die, Ins, Valor) VALUES (1, 1, 5)");
    }

    // Returns the first value of the query's result, using the base fixture's first().
    db::Value cell(const std::string& select) { return first(select); }
    std::int64_t count(const std::string& fromWhere)
    {
        return cell("SELECT COUNT(*) FROM " + fromWhere).asInteger();
    }
    // Every row of a table, as text, in a fixed order: to check a failed
    // operation left the table exactly as it was.
    std::string rowsOf(const std::string& table)
    {
        // Sorting by the first two columns gives a stable text, so two snapshots of the same rows
        // compare equal. Empty fields print as "-".
        db::Query q(*database, "SELECT * FROM " + table + " ORDER BY 1, 2");
        q.open();
        std::string out;
        for (int r = 0; r < q.rowCount(); ++r) {
            for (int c = 0; c < q.fieldCount(); ++c)
                out += (q.value(r, c).isNull() ? "-" : q.value(r, c).asString()) + "|";
            out += "\n";
        }
        return out;
    }

    // The names these tests use for the fixture's folder, database and module.
    std::string& folder = folder_;
    std::unique_ptr<db::Database>& database = database_;
    std::unique_ptr<Tdm>& tdm = tdm_;
};

TEST_F(TdmTest, LookupsAnswerTheirDefaultForMissingRowsAndEmptyFields)
{
    struct Case {
        const char* what;
        std::function<std::string()> lookup;
        std::string expected;
    };
    // Numbers and Money are turned into text so that every case can be compared as a string.
    auto num = [](auto v) { return std::to_string(v); };
    auto money = [](Money v) { return std::to_string(v.raw()); };
    // Defaults differ by lookup. A missing or empty rounding gives -4. NutrientTypeOf gives 2 for
    // a nutrient that is missing but 0 for one whose type is empty. NameOf with a kind outside the
    // known ones (4 or -1) gives "". MaxNutrientOrder is 9, taken from nutrient 7.
    const std::vector<Case> cases = {
        {"ValueOf present", [&] { return money(tdm->ValueOf(1, 3)); }, "5000"},
        {"ValueOf missing row", [&] { return money(tdm->ValueOf(2, 3)); }, "0"},
        {"ValueOf empty value", [&] { return money(tdm->ValueOf(1, 7)); }, "0"},
        {"FirstFormulaOf", [&] { return num(tdm->FirstFormulaOf(1)); }, "1"},
        {"FirstFormulaOf none", [&] { return num(tdm->FirstFormulaOf(2)); }, "0"},
        {"NameOf group", [&] { return tdm->NameOf(ckGroup, 2); }, "Vaquillas"},
        {"NameOf ingredient", [&] { return tdm->NameOf(ckIngredient, 1); }, "Maíz"},
        {"NameOf nutrient", [&] { return tdm->NameOf(ckNutrient, 5); }, "Cloro"},
        {"NameOf formula", [&] { return tdm->NameOf(ckFormula, 2); }, "Secas"},
        {"NameOf mix", [&] { return tdm->NameOf(ckMix, 1); }, "Mezcla"},
        {"NameOf unknown nutrient", [&] { return tdm->NameOf(ckNutrient, 99); }, ""},
        {"NameOf kind 4", [&] { return tdm->NameOf(4, 1); }, ""},
        {"NameOf kind -1", [&] { return tdm->NameOf(-1, 1); }, ""},
        {"UnitOf", [&] { return tdm->UnitOf(2); }, "$/Kg"},
        {"UnitOf empty", [&] { return tdm->UnitOf(7); }, ""},
        {"UnitOf missing", [&] { return tdm->UnitOf(99); }, ""},
        {"PriceNutrientOf", [&] { return num(tdm->PriceNutrientOf(1)); }, "2"},
        {"PriceNutrientOf empty", [&] { return num(tdm->PriceNutrientOf(2)); }, "0"},
        {"PriceNutrientOf missing", [&] { return num(tdm->PriceNutrientOf(9)); }, "0"},
        {"EnMSOf", [&] { return num(tdm->EnMSOf(1)); }, "1"},
        {"EnMSOf missing", [&] { return num(tdm->EnMSOf(9)); }, "0"},
        {"RoundingOf", [&] { return num(tdm->RoundingOf(1)); }, "-2"},
        {"RoundingOf empty", [&] { return num(tdm->RoundingOf(2)); }, "-4"},
        {"RoundingOf missing", [&] { return num(tdm->RoundingOf(9)); }, "-4"},
        {"IngredientTypeOf", [&] { return num(tdm->IngredientTypeOf(1)); }, "3"},
        {"IngredientTypeOf empty", [&] { return num(tdm->IngredientTypeOf(3)); }, "0"},
        {"NutrientTypeOf", [&] { return num(tdm->NutrientTypeOf(1)); }, "2"},
        {"NutrientTypeOf missing", [&] { return num(tdm->NutrientTypeOf(99)); }, "2"},
        {"NutrientTypeOf empty", [&] { return num(tdm->NutrientTypeOf(7)); }, "0"},
        {"NutrientTypeName", [&] { return tdm->NutrientTypeName(2); }, "Precio"},
        {"NutrientTypeName empty type", [&] { return tdm->NutrientTypeName(7); }, "Nutriente"},
        {"MaxNutrientOrder", [&] { return num(tdm->MaxNutrientOrder()); }, "9"},
        {"NutrientExists", [&] { return num(tdm->NutrientExists(5)); }, "1"},
        {"NutrientExists missing", [&] { return num(tdm->NutrientExists(99)); }, "0"},
        {"MixExists", [&] { return num(tdm->MixExists(1)); }, "1"},
        {"MixExists missing", [&] { return num(tdm->MixExists(2)); }, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lookup(), c.expected) << c.what;
}

TEST_F(TdmTest, LookupsOnAnEmptyCatalogue)
{
    // With no nutrients, the highest order is 0. With no type rows, a type name is "".
    sql("DELETE FROM Nut");
    EXPECT_EQ(tdm->MaxNutrientOrder(), 0);
    sql("DELETE FROM TN");
    EXPECT_EQ(tdm->NutrientTypeName(1), "");
}

TEST_F(TdmTest, RoundingOfTextThatIsNoNumberFails)
{
    // Text that is not a number does not fall back to -4; it raises a DbError with code
    // Conversion.
    sql("UPDATE Ins SET Redondeo = 'ab' WHERE Codigo = 3");
    try {
        tdm->RoundingOf(3);
        FAIL() << "no conversion failure";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.code(), db::DbErrorCode::Conversion);
    }
}

TEST_F(TdmTest, ToBasisConvertsOnlyAwayFromTheStoredBasis)
{
    // MS names nutrient 1 as the dry matter nutrient.
    DBDef.MS = 1;
    struct Case {
        bool storedDry;
        std::int32_t ingredient;
        bool toDry;
        double value;
        double expected;
    } cases[] = {
        {false, 1, true, 44, 50},      // fresh to dry: 44 x 100 / 88
        {false, 1, false, 44, 44},     // already fresh
        {true, 1, false, 50, 44},      // dry to fresh: 50 x 88 / 100
        {true, 1, true, 50, 50},
        {false, 2, true, 10, 0},       // no dry matter
        {true, 2, false, 10, 0},
        {false, 2, false, 10, 10},     // stored basis: unchanged even without dry matter
    };
    // Each case's storedDry sets DBDef.EnBaseFresca. Converting goes through dry matter: 44 × 100
    // / 88 = 50. Alfalfa has no dry matter value, so converting it gives 0, while asking for the
    // basis it is stored in returns the value unchanged.
    for (const auto& c : cases) {
        DBDef.EnBaseFresca = c.storedDry;
        EXPECT_EQ(tdm->ToBasis(c.ingredient, c.toDry, M(c.value)), M(c.expected))
            << c.storedDry << c.ingredient << c.toDry;
    }
    EXPECT_EQ(tdm->DryMatterOf(1), M(88));
    // Sal has no dry matter row, so its dry matter is an empty Money.
    EXPECT_EQ(tdm->DryMatterOf(3), Money());
}

TEST_F(TdmTest, InsertsWriteEmptiesAsTheCatalogueExpects)
{
    // An empty maximum on a nutrient restriction is stored as NULL.
    tdm->AddNutrientRestriction(2, 5, M(0.1), Money(), Money());
    EXPECT_TRUE(cell("SELECT \"Max\" FROM RNu WHERE LR = 2 AND CNI = 5").isNull());
    EXPECT_EQ(cell("SELECT \"Min\" FROM RNu WHERE LR = 2 AND CNI = 5").asMoney(), M(0.1));
    // An empty maximum on an ingredient restriction is stored as 0.0, and a result of nullopt is
    // stored as NULL.
    tdm->AddIngredientRestriction(2, 3, Money(), Money(), std::nullopt);
    EXPECT_EQ(cell("SELECT \"Max\" FROM RIn WHERE LR = 2 AND CNI = 3"), db::Value(0.0));
    EXPECT_TRUE(cell("SELECT Resul FROM RIn WHERE LR = 2 AND CNI = 3").isNull());

    // A date and a value of 0 are stored as NULL, so an unsolved formula reads back empty.
    const std::int32_t unsolved = tdm->AddFormula("Nueva", 1, 1, 2, 0, 0, 0);
    EXPECT_TRUE(cell("SELECT Ultima FROM LR WHERE Codigo = " + std::to_string(unsolved)).isNull());
    EXPECT_TRUE(cell("SELECT Valor FROM LR WHERE Codigo = " + std::to_string(unsolved)).isNull());
    const std::int32_t solved = tdm->AddFormula("Resuelta", 1, 1, 2, 0, 45001.25, 12.34567f);
    // The float 12.34567 is stored rounded to four decimals, 12.3457.
    EXPECT_EQ(cell("SELECT Valor FROM LR WHERE Codigo = " + std::to_string(solved)).asFloat(), 12.3457);
    EXPECT_EQ(cell("SELECT Ultima FROM LR WHERE Codigo = " + std::to_string(solved)).asFloat(), 45001.25);

    // The name is cut to 25 characters and the rounding text "-42" to "-4".
    const std::int32_t ingredient = tdm->AddIngredient(std::string(30, 'x'), "-42", 2);
    EXPECT_EQ(tdm->NameOf(ckIngredient, ingredient), std::string(25, 'x'));
    EXPECT_EQ(cell("SELECT Redondeo FROM Ins WHERE Codigo = " + std::to_string(ingredient)).asString(), "-4");
    // The cut counts characters, not bytes: "Ñ" plus 24 letters is kept, and the unit is cut to
    // its first 12 characters, "mEq/100g. má".
    const std::int32_t accented = tdm->AddNutrient("Ñ" + std::string(29, 'a'), "mEq/100g. más", 0, 0, 10);
    EXPECT_EQ(tdm->NameOf(ckNutrient, accented), "Ñ" + std::string(24, 'a'));
    EXPECT_EQ(tdm->UnitOf(accented), "mEq/100g. má");

    // The value is rounded to four decimals: 1.23456 becomes 1.2346.
    tdm->AddValue(3, 1, M(1.23456));
    EXPECT_EQ(cell("SELECT Valor FROM Val WHERE Ins = 3 AND Nut = 1"), db::Value(1.2346));
}

TEST_F(TdmTest, InsertsAnswerTheCodeOfTheirOwnRow)
{
    // A row with a higher code than the one the insert gets must not be taken for it.
    sql("INSERT INTO Ins (Codigo, Nombre) VALUES (50, 'Alto')");
    sql("DELETE FROM Ins WHERE Codigo = 50");
    sql("INSERT INTO Nut (Codigo, Nombre) VALUES (60, 'Alto')");
    const std::int32_t ingredient = tdm->AddIngredient("Nuevo", "0", 1);
    EXPECT_EQ(tdm->NameOf(ckIngredient, ingredient), "Nuevo");
    const std::int32_t nutrient = tdm->AddNutrient("Nuevo", "%", 0, 0, 10);
    EXPECT_EQ(tdm->NameOf(ckNutrient, nutrient), "Nuevo");
    EXPECT_NE(nutrient, 60);
}

TEST_F(TdmTest, WriteBacksIgnoreWhatTheyCannotWrite)
{
    // SetValue only updates an existing Val row; it never inserts one.
    tdm->SetValue(2, 3, M(9));   // no Val row: nothing happens
    EXPECT_EQ(count("Val WHERE Ins = 2 AND Nut = 3"), 0);
    tdm->SetValue(1, 3, M(0.75));
    EXPECT_EQ(tdm->ValueOf(1, 3), M(0.75));

    // The table name is matched without regard to case or a ".db" suffix.
    tdm->SaveRestrictionResult("rnu.db", 1, 3, M(0.33));
    tdm->SaveRestrictionResult("RIN", 1, 2, M(25));
    EXPECT_EQ(cell("SELECT Resul FROM RNu WHERE LR = 1 AND CNI = 3").asMoney(), M(0.33));
    EXPECT_EQ(cell("SELECT Resul FROM RIn WHERE LR = 1 AND CNI = 2").asMoney(), M(25));
    const std::string before = rowsOf("LR");
    // A name that is not one of the two restriction tables writes nothing, even when it starts
    // with one of them.
    tdm->SaveRestrictionResult("LR", 1, 1, M(1));   // not a restriction table
    tdm->SaveRestrictionResult("RIn; DROP TABLE LR", 1, 1, M(1));
    EXPECT_EQ(rowsOf("LR"), before);

    tdm->SaveFormulaResult(2, 45100.5, M(4.25));
    EXPECT_EQ(cell("SELECT Ultima FROM LR WHERE Codigo = 2").asFloat(), 45100.5);
    EXPECT_EQ(cell("SELECT Valor FROM LR WHERE Codigo = 2").asMoney(), M(4.25));

    // After reopening read-only, the write-backs neither write nor throw.
    database->close();
    database->setReadOnly(true);
    database->open();
    EXPECT_NO_THROW(tdm->SetValue(1, 3, M(1)));
    EXPECT_NO_THROW(tdm->SaveFormulaResult(2, 1, M(1)));
    EXPECT_NO_THROW(tdm->SaveRestrictionResult("RIn", 1, 2, M(1)));
}

TEST_F(TdmTest, AFailedInsertReportsItsErrorAndChangesNothing)
{
    const std::string before = rowsOf("Val");
    // The Val pair (1,3) already exists, so the insert throws and the table is left exactly as it
    // was.
    EXPECT_THROW(tdm->AddValue(1, 3, M(2)), db::DbError);   // the pair exists
    EXPECT_EQ(rowsOf("Val"), before);
    EXPECT_THROW(tdm->AddIngredientRestriction(1, 1, M(1), M(2), M(0)), db::DbError);
}

TEST_F(TdmTest, ValueAndMembershipSeeding)
{
    const std::int32_t nutrient = tdm->AddNutrient("Nuevo", "%", 0, 0, 10);
    // One zero value is added for each of the 3 ingredients.
    tdm->InitNutrientValues(nutrient);
    EXPECT_EQ(count("Val WHERE Nut = " + std::to_string(nutrient) + " AND Valor = 0"), 3);
    const std::int32_t ingredient = tdm->AddIngredient("Nuevo", "0", 1);
    // One zero value is added for each of the 8 nutrients: the 7 seeded ones plus the new one.
    tdm->InitIngredientValues(ingredient);
    EXPECT_EQ(count("Val WHERE Ins = " + std::to_string(ingredient) + " AND Valor = 0"), 8);

    tdm->AddToAllCategories(nutrient, Membership::EN);
    EXPECT_EQ(count("EN WHERE CNI = " + std::to_string(nutrient)), 2);
    tdm->AddToAllCategories(ingredient, Membership::EI);
    EXPECT_EQ(count("EI WHERE CNI = " + std::to_string(ingredient)), 2);
    tdm->AddCategoryIngredient(2, 2);
    tdm->AddCategoryIngredient(2, 2);   // the table has no key: the pair is there twice
    EXPECT_EQ(count("EI WHERE Cat = 2 AND CNI = 2"), 2);
    // Group 2 has (2,1), the new ingredient and two copies of (2,2), which makes 4 rows.
    // AddAllIngredients adds one row for each of the 4 ingredients without checking existing
    // members, which makes 8.
    tdm->AddAllIngredients(2);
    EXPECT_EQ(count("EI WHERE Cat = 2"), 4 + 4);
    // Group 1 has nutrients 1, 3 and the new one, which makes 3 rows. One row is added for each of
    // the 8 nutrients.
    tdm->AddAllNutrients(1);
    EXPECT_EQ(count("EN WHERE Cat = 1"), 3 + 8);

    // A seeding that meets an existing row is undone whole.
    const std::string before = rowsOf("Val");
    // Nutrient 3 already has values for Maíz and Sal, so the seeding throws and none of its rows
    // stay.
    EXPECT_THROW(tdm->InitNutrientValues(3), db::DbError);
    EXPECT_EQ(rowsOf("Val"), before);
}

TEST_F(TdmTest, OpenTablesSeeWhatAnOperationWrote)
{
    tdm->OpenCatalog();
    tdm->tabEI.open();
    // A table opened before an operation must show the operation's row afterwards.
    const int before = tdm->tabEI.recordCount();
    tdm->AddCategoryIngredient(2, 3);
    EXPECT_EQ(tdm->tabEI.recordCount(), before + 1);
    const int groups = tdm->tabCat.recordCount();
    tdm->CopyCategory(1);
    EXPECT_EQ(tdm->tabCat.recordCount(), groups + 1);
    tdm->CloseCatalog();
    EXPECT_FALSE(tdm->tabCat.active());
    EXPECT_FALSE(tdm->tabMM.active());
}

// A definition is written to the work folder; OpenCatalog must read its Precio, MS and Categoria
// into DBDef, but not its Nombre.
TEST_F(TdmTest, OpenCatalogReadsTheDefaultsAndTheNutrientList)
{
    DBDefinition definition;
    definition.Precio = 2;
    definition.MS = 1;
    definition.Categoria = 1;
    definition.Nombre = "no se lee aquí";
    WriteDefinition(folder, definition);
    DBDef = DBDefinition();
    tdm->OpenCatalog();
    EXPECT_EQ(DBDef.Precio, 2);
    EXPECT_EQ(DBDef.MS, 1);
    EXPECT_EQ(DBDef.Categoria, 1);
    EXPECT_EQ(DBDef.Nombre, "");
    EXPECT_TRUE(tdm->tabCat.active());
    EXPECT_TRUE(tdm->qCat.active());
    EXPECT_TRUE(tdm->tabMM.active());
    // qNutUni lists "name, unit" sorted by name. A nutrient without a unit still gets ", ", as
    // "Sin tipo, " just before Sodio shows.
    ASSERT_EQ(tdm->qNutUni.recordCount(), 7);
    tdm->qNutUni.first();
    EXPECT_EQ(tdm->qNutUni.fieldByName("NomUni").asString(), "Azufre, %");
    tdm->qNutUni.last();
    EXPECT_EQ(tdm->qNutUni.fieldByName("NomUni").asString(), "Sodio, %");
    tdm->qNutUni.prior();
    EXPECT_EQ(tdm->qNutUni.fieldByName("NomUni").asString(), "Sin tipo, ");
}

TEST_F(TdmTest, EveryListTheWindowsBindToOpens)
{
    struct Case {
        const char* what;
        db::Dataset* dataset;
        int rows;
    };
    // Row counts follow the seed: 7 nutrient type rows, 6 ingredient type rows and 9 Val rows.
    const std::vector<Case> cases = {
        {"tabCat", &tdm->tabCat, 2}, {"tabTN", &tdm->tabTN, 7}, {"tabVal", &tdm->tabVal, 9},
        {"tabMM", &tdm->tabMM, 1}, {"tabEI", &tdm->tabEI, 3}, {"tabEN", &tdm->tabEN, 3},
        {"tabDD", &tdm->tabDD, 1}, {"tabDieta", &tdm->tabDieta, 1}, {"qCat", &tdm->qCat, 2},
        {"qIns", &tdm->qIns, 3}, {"qNut", &tdm->qNut, 7}, {"qFor", &tdm->qFor, 2},
        {"qlbIns", &tdm->qlbIns, 3}, {"qlbTI", &tdm->qlbTI, 6}, {"qlbTN", &tdm->qlbTN, 7},
        {"qNutUni", &tdm->qNutUni, 7}, {"qNutxIns", &tdm->qNutxIns, 3},
    };
    for (const auto& c : cases) {
        c.dataset->open();
        EXPECT_EQ(c.dataset->recordCount(), c.rows) << c.what;
        c.dataset->close();
    }
    tdm->qNutxIns.open();
    // NNut for Maíz is 7, so the count includes its NULL value row.
    EXPECT_EQ(tdm->qNutxIns.lookup("Codigo", {db::Value(1)}, "NNut").asInteger(), 7);
    tdm->qlbIns.open();
    // qlbIns is sorted by name, so its first row is Alfalfa.
    EXPECT_EQ(tdm->qlbIns.fieldByName("Nombre").asString(), "Alfalfa");

    struct Lists {
        db::Query* list;
        const char* param;
        int code;
        int rows;
    } lists[] = {
        {&tdm->queCopyIns, "Ins", 1, 7}, {&tdm->queCopyNut, "Nut", 4, 2},
        {&tdm->queCopyForI, "For", 1, 2}, {&tdm->queCopyForN, "For", 1, 2},
        {&tdm->qCopyMM, "MM", 1, 2}, {&tdm->qCopyCatEI, "Cat", 1, 2},
        {&tdm->qCopyCatEN, "Cat", 2, 1}, {&tdm->qCopyCatF, "Cat", 1, 2},
        {&tdm->qCopyCatM, "Cat", 2, 0},
    };
    for (const auto& l : lists) {
        l.list->param(l.param).setInteger(l.code);
        l.list->open();
        EXPECT_EQ(l.list->recordCount(), l.rows) << l.list->sql();
        l.list->close();
    }
}

TEST(TdmImportBlock, TheModuleReusesTheBlockAndReleasesItAtTheEnd)
{
    // The process id keeps the shared-memory name apart from other runs.
    const std::string name = "ShareImport" + std::to_string(getpid());
    const std::string shmName = sharedMemoryName(name);
    {
        db::Database unopened;
        // The module is built on a database that was never opened; the import block does not need
        // one.
        Tdm module(unopened);
        EXPECT_EQ(module.ImportShareName, "ShareImport");
        module.ImportShareName = name;
        ASSERT_TRUE(module.PrepareImportShare(0x1234ABCDu));
        const void* first = module.ImportShare.View();
        module.ImportShare.setU8(importblock::kFlag, 1);
        // An import started again before the first answered: the same block,
        // flag cleared, no second mapping left behind.
        ASSERT_TRUE(module.PrepareImportShare(0x0BADF00Du));
        EXPECT_EQ(module.ImportShare.View(), first);
        EXPECT_EQ(module.ImportShare.u8(importblock::kFlag), 0);
        EXPECT_EQ(module.ImportShare.u32(importblock::kWindowHandle), 0x0BADF00Du);
        const int fd = shm_open(shmName.c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);   // the block exists while the module holds it
        if (fd >= 0) close(fd);
    }
    // Destroying the module unmaps the block and removes its name, so opening it fails with
    // ENOENT. errno is read right after that failing call.
    EXPECT_LT(shm_open(shmName.c_str(), O_RDONLY, 0), 0);   // released and removed
    EXPECT_EQ(errno, ENOENT);
}

TEST(TdmImportBlock, TheImportedNameIsReadWithinItsBytes)
{
    struct Case {
        const char* what;
        std::uint8_t flag;
        std::uint8_t length;
        std::size_t expected;
    };
    // Any non-zero flag counts as an answer (7 does). A flag of 0 gives "" whatever the length. A
    // length is clamped to the 100-byte field.
    const Case cases[] = {
        {"a valid name", 1, 12, 12},
        {"no answer yet", 0, 12, 0},
        {"an empty name", 7, 0, 0},
        {"the whole field", 1, 100, 100},
        {"a length past the field, clamped", 1, 255, 100},
    };
    db::Database unopened;
    Tdm module(unopened);
    module.ImportShareName = "ShareImport" + std::to_string(getpid());
    ASSERT_TRUE(module.PrepareImportShare(1));
    module.ImportShare.setBytes(importblock::kFileName, std::string(100, 'x'));
    // These bytes lie beyond the 100-byte name field, so a clamped read never reaches them.
    module.ImportShare.setBytes(202, "yy");   // past the field: never part of the name
    for (const Case& c : cases) {
        module.ImportShare.setU8(importblock::kFileNameLength, c.length);
        module.ImportShare.setU8(importblock::kFlag, c.flag);
        EXPECT_EQ(module.ImportedFileName(), std::string(c.expected, 'x')) << c.what;
    }
}

TEST_F(TdmTest, NutrientRestrictionsIntoAMemoryTable)
{
    // A scratch table standing for the manual-mix window's memory table.
    database->createTable({"MT",
                           {{"Codigo", db::FieldType::Long},
                            {"RMin", db::FieldType::Money},
                            {"RMax", db::FieldType::Money},
                            {"EsRestr", db::FieldType::Logical}},
                           {{"", {"Codigo"}, true, true}}});
    sql("INSERT INTO MT (Codigo, RMin, RMax, EsRestr) VALUES (1, NULL, 5, 0), (2, 7, 7, 0)");
    sql("INSERT INTO RNu (LR, CNI, \"Min\", \"Max\") VALUES (1, 2, NULL, 0)");
    sql("INSERT INTO RNu (LR, CNI, \"Min\", \"Max\") VALUES (1, 6, 1, 2)");   // not in the table
    db::Table mt(*database, "MT");
    mt.open();
    tdm->LoadNutrientRestrictions(1, mt);
    // Only rows whose code is in MT change, and each one gets EsRestr 1. Nutrient 1 (Min 50, Max
    // NULL) becomes 50|-. Nutrient 2 (Min NULL, Max 0) becomes 0|-: an empty minimum is written as
    // 0 and a maximum of 0 as empty. The old values 5 and 7|7 are replaced.
    EXPECT_EQ(rowsOf("MT"), "1|50|-|1|\n2|0|-|1|\n");
}

TEST_F(TdmTest, CascadeDeletesTakeOnlyWhatBelongsToTheItem)
{
    struct Case {
        const char* what;
        std::function<void()> remove;
        std::vector<std::pair<std::string, std::int64_t>> counts;   // after the delete
    };
    // The deletes remove dependent rows but keep the item's own row: after DeleteIngredient(1) the
    // Ins row and its DETDIE row remain. Deleting a group removes its memberships, its formulas
    // with their restrictions, and its mixes with their items, while the Cat row and the catalogue
    // stay.
    const std::vector<Case> cases = {
        {"ingredient", [&] { tdm->DeleteIngredient(1); },
         {{"Val WHERE Ins = 1", 0}, {"EI WHERE CNI = 1", 0}, {"RIn WHERE CNI = 1", 0},
          {"MMI WHERE CIns = 1", 0}, {"Ins WHERE Codigo = 1", 1}, {"DETDIE WHERE Ins = 1", 1},
          {"Val", 2}, {"EI", 1}, {"RIn", 1}, {"MMI", 1}, {"RNu", 2}}},
        {"nutrient", [&] { tdm->DeleteNutrient(3); },
         {{"Val WHERE Nut = 3", 0}, {"EN WHERE CNI = 3", 0}, {"RNu WHERE CNI = 3", 0},
          {"Nut WHERE Codigo = 3", 1}, {"Val", 7}, {"EN", 1}, {"RNu", 1}, {"RIn", 3}}},
        {"formula restrictions", [&] { tdm->DeleteFormulaRestrictions(1); },
         {{"RIn", 1}, {"RNu", 0}, {"LR", 2}}},
        {"mix items", [&] { tdm->DeleteMixItems(1); }, {{"MMI", 0}, {"MM", 1}}},
        {"group", [&] { tdm->DeleteCategory(1); },
         {{"EI", 1}, {"EN", 1}, {"LR", 0}, {"RIn", 0}, {"RNu", 0}, {"MM", 0}, {"MMI", 0},
          {"Cat", 2}, {"Val", 9}, {"Ins", 3}, {"Nut", 7}, {"DETDIE", 1}}},
        {"group without items", [&] { tdm->DeleteCategory(2); },
         {{"EI", 2}, {"EN", 2}, {"LR", 2}, {"MM", 1}, {"Cat", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly seeded database, so earlier cases do not affect its
        // counts.
        startOver();
        c.remove();
        for (const auto& [where, expected] : c.counts) EXPECT_EQ(count(where), expected) << where;
    }
}

TEST_F(TdmTest, DeletingAGroupKeepsGoingPastAFormulaThatCannotBeDeleted)
{
    sql("CREATE TEMP TRIGGER keepLactancia BEFORE DELETE ON LR WHEN old.Codigo = 1 "
        "BEGIN SELECT RAISE(ABORT, 'bloqueada'); END");
    // The trigger blocks only formula 1. DeleteCategory does not throw; it still deletes formula
    // 2, formula 1's restrictions and the mix.
    tdm->DeleteCategory(1);
    EXPECT_EQ(count("LR"), 1);
    EXPECT_EQ(count("RIn WHERE LR = 1"), 0);
    EXPECT_EQ(count("MM"), 0);
}

TEST_F(TdmTest, CopyIngredientAndNutrientKeepEveryValueEmptyOnesIncluded)
{
    // Every Val row is copied, the NULL one included, so the copy has 7.
    const std::int32_t ingredient = tdm->CopyIngredient(1);
    EXPECT_EQ(rowsOf("Ins WHERE Codigo = " + std::to_string(ingredient)),
              std::to_string(ingredient) + "|Maíz|-2|3|\n");
    EXPECT_EQ(count("Val WHERE Ins = " + std::to_string(ingredient)), 7);
    EXPECT_TRUE(cell("SELECT Valor FROM Val WHERE Nut = 7 AND Ins = " + std::to_string(ingredient)).isNull());
    EXPECT_EQ(tdm->ValueOf(ingredient, 3), M(0.5));

    const std::int32_t empty = tdm->CopyIngredient(3);   // empty type stays empty
    EXPECT_TRUE(cell("SELECT ItId FROM Ins WHERE Codigo = " + std::to_string(empty)).isNull());

    // The copy's order is the highest order plus one: 9 + 1 = 10. Its values come from Maíz and
    // from Maíz's copy made just before.
    const std::int32_t nutrient = tdm->CopyNutrient(7);
    EXPECT_EQ(rowsOf("Nut WHERE Codigo = " + std::to_string(nutrient)),
              std::to_string(nutrient) + "|Sin tipo|-|-|-|10|\n");
    EXPECT_EQ(count("Val WHERE Nut = " + std::to_string(nutrient)), 2);   // Maíz and its copy
    const std::int32_t sodium = tdm->CopyNutrient(3);
    // The next copy gets 11, because the previous copy raised the highest order to 10.
    EXPECT_EQ(cell("SELECT Orden FROM Nut WHERE Codigo = " + std::to_string(sodium)).asInteger(), 11);
    EXPECT_EQ(tdm->ValueOf(3, sodium), M(39));
    EXPECT_EQ(tdm->NutrientTypeOf(sodium), 6);

    // A code that does not exist gives 0.
    EXPECT_EQ(tdm->CopyIngredient(99), 0);
    EXPECT_EQ(tdm->CopyNutrient(99), 0);
}

TEST_F(TdmTest, CopyFormulaKeepsItsRestrictionsAndLeavesTheFeedWeightEmpty)
{
    const std::int32_t copy = tdm->CopyFormula(1);
    const std::string c = std::to_string(copy);
    // The copy keeps the name, group, restrictions and results, but the feed weight field comes
    // back empty.
    EXPECT_EQ(rowsOf("LR WHERE Codigo = " + c), c + "|Lactancia|1|1|2|-|1|-|-|-|45000.5|3.1416|\n");
    EXPECT_EQ(rowsOf("RIn WHERE LR = " + c), c + "|1|10|-|12.3456|\n" + c + "|2|-|30|-|\n");
    EXPECT_EQ(rowsOf("RNu WHERE LR = " + c), c + "|1|50|-|60|\n" + c + "|3|-|0.4|-|\n");

    const std::int32_t unsolved = tdm->CopyFormula(2, 2);
    const std::string u = std::to_string(unsolved);
    EXPECT_EQ(rowsOf("LR WHERE Codigo = " + u), u + "|Secas|2|-|-|-|-|-|-|-|-|-|\n");
    // The second argument puts the copy in group 2. The source's maximum of 0 is copied as 0, not
    // as empty.
    EXPECT_EQ(rowsOf("RIn WHERE LR = " + u), u + "|1|5|0|-|\n");   // a maximum of 0 stays 0
    EXPECT_EQ(tdm->CopyFormula(99), 0);
}

TEST_F(TdmTest, CopyMixGivesItemsWithoutResults)
{
    const std::int32_t copy = tdm->CopyMix(1);
    const std::string c = std::to_string(copy);
    EXPECT_EQ(rowsOf("MM WHERE Codigo = " + c), c + "|Mezcla|1|-|-|\n");
    // Each copied item's last two fields are set to 0 (40 and 35.2 become 0), and the mix's last
    // two fields are empty.
    EXPECT_EQ(rowsOf("MMI WHERE CMM = " + c), c + "|1|40|2|1|0|0|\n" + c + "|2|-|-|-|0|0|\n");
    const std::int32_t other = tdm->CopyMix(1, 2);
    EXPECT_EQ(cell("SELECT Cat FROM MM WHERE Codigo = " + std::to_string(other)).asInteger(), 2);
}

TEST_F(TdmTest, CopyGroupCopiesEverythingUnderTheOldNames)
{
    const std::int32_t copy = tdm->CopyCategory(1);
    const std::string c = std::to_string(copy);
    EXPECT_EQ(rowsOf("Cat WHERE Codigo = " + c), c + "|Vacas|1|2|20.5|1|1|0|1|\n");
    EXPECT_EQ(rowsOf("EI WHERE Cat = " + c), c + "|1|\n" + c + "|2|\n");
    EXPECT_EQ(rowsOf("EN WHERE Cat = " + c), c + "|1|\n" + c + "|3|\n");
    db::Query formulas(*database, "SELECT Codigo, Nombre FROM LR WHERE Cat = " + c + " ORDER BY Nombre");
    formulas.open();
    ASSERT_EQ(formulas.rowCount(), 2);
    EXPECT_EQ(formulas.value(0, 1).asString(), "Lactancia");
    EXPECT_EQ(formulas.value(1, 1).asString(), "Secas");
    EXPECT_EQ(count("RIn WHERE LR = " + formulas.value(0, 0).asString()), 2);
    // The copied mix keeps the source's name and both of its items.
    EXPECT_EQ(cell("SELECT Nombre FROM MM WHERE Cat = " + c).asString(), "Mezcla");
    EXPECT_EQ(count("MMI WHERE CMM IN (SELECT Codigo FROM MM WHERE Cat = " + c + ")"), 2);
    EXPECT_EQ(count("LR WHERE Cat = 1"), 2);   // the source keeps its own
}

TEST_F(TdmTest, ReplacingRestrictionsTakesTheOtherFormulasList)
{
    tdm->ReplaceIngredientRestrictions(1, 2);
    EXPECT_EQ(rowsOf("RIn WHERE LR = 2"), "2|1|10|-|12.3456|\n2|2|-|30|-|\n");
    tdm->ReplaceNutrientRestrictions(1, 2);
    EXPECT_EQ(rowsOf("RNu WHERE LR = 2"), "2|1|50|-|60|\n2|3|-|0.4|-|\n");
    // Replacing a formula's list with its own list changes nothing and deletes nothing.
    tdm->ReplaceNutrientRestrictions(1, 1);   // its own list: nothing changes
    EXPECT_EQ(count("RNu WHERE LR = 1"), 2);
    // Formula 1 already has nutrients 1 and 3, so copying formula 2's list into it throws and the
    // rows stay.
    EXPECT_THROW(tdm->CopyNutrientRestrictions(2, 1), db::DbError);   // the rows exist there
    EXPECT_EQ(count("RNu WHERE LR = 1"), 2);
}

TEST_F(TdmTest, AFailedCopyLeavesTheDatabaseAsItWas)
{
    // The trigger fails every RNu insert. Each of the three operations throws, and all of its
    // writes in the other tables are undone.
    sql("CREATE TEMP TRIGGER failRNu BEFORE INSERT ON RNu BEGIN SELECT RAISE(ABORT, 'sin lugar'); END");
    const std::string lr = rowsOf("LR"), rin = rowsOf("RIn"), cat = rowsOf("Cat"), ei = rowsOf("EI");
    EXPECT_THROW(tdm->CopyFormula(1), db::DbError);
    EXPECT_THROW(tdm->CopyCategory(1), db::DbError);
    EXPECT_THROW(tdm->ReplaceNutrientRestrictions(1, 2), db::DbError);
    EXPECT_EQ(rowsOf("LR"), lr);
    EXPECT_EQ(rowsOf("RIn"), rin);
    EXPECT_EQ(rowsOf("Cat"), cat);
    EXPECT_EQ(rowsOf("EI"), ei);
    EXPECT_EQ(count("RNu"), 2);
    // No transaction is left open after the failures.
    EXPECT_FALSE(database->inTransaction());
}

TEST_F(TdmTest, ElectrolyteBalances)
{
    // The new nutrient gets order 10, one value row per ingredient and a membership in both
    // groups.
    const std::int32_t balance = tdm->AddElectrolyteBalance(3, 4, 5, 0);
    const std::string b = std::to_string(balance);
    EXPECT_EQ(rowsOf("Nut WHERE Codigo = " + b), b + "|Balance Electrolítico|mEq/Kg.|0|0|10|\n");
    EXPECT_EQ(tdm->ValueOf(1, balance), M(388.6387));   // 217.3913 + 255.7544757 - 84.5070423
    // Values scale with the percentage. Alfalfa's K of 2.5 gives 2.5 × 255.7545 = 639.3862, and
    // Sal's Na of 39 gives 78 × 217.3913 = 16956.5217.
    EXPECT_EQ(tdm->ValueOf(2, balance), M(639.3862));   // K 2.5 only
    EXPECT_EQ(tdm->ValueOf(3, balance), M(16956.5217)); // Na 39 only
    EXPECT_EQ(count("Val WHERE Nut = " + b), 3);
    EXPECT_EQ(count("EN WHERE CNI = " + b), 2);

    // Again on the same nutrient, without sodium: recomputed in place.
    EXPECT_EQ(tdm->AddElectrolyteBalance(0, 4, 5, balance), balance);
    EXPECT_EQ(tdm->ValueOf(1, balance), M(171.2474));   // 255.7544757 - 84.5070423
    EXPECT_EQ(tdm->ValueOf(3, balance), Money());
    EXPECT_EQ(count("Val WHERE Nut = " + b), 3);
    EXPECT_EQ(count("EN WHERE CNI = " + b), 2);

    // The cow balance also takes sulfur and gets the next order, 11.
    const std::int32_t cows = tdm->AddCowElectrolyteBalance(3, 4, 5, 6, 0);
    const std::string v = std::to_string(cows);
    EXPECT_EQ(rowsOf("Nut WHERE Codigo = " + v), v + "|BE Vacas|mEq/100g.|0|0|11|\n");
    // Each term is rounded before the terms are added, so the sum is 26.3638 where unrounded terms
    // give 26.3639.
    EXPECT_EQ(tdm->ValueOf(1, cows), M(26.3638));   // each term rounded: 26.3639 unrounded
}

TEST_F(TdmTest, ABalanceWhoseNutrientCannotBeAddedTouchesNoOtherNutrient)
{
    sql("CREATE TEMP TRIGGER failNut BEFORE INSERT ON Nut BEGIN SELECT RAISE(ABORT, 'lleno'); END");
    const std::string val = rowsOf("Val"), en = rowsOf("EN");
    // The new nutrient row cannot be inserted, so no value rows or memberships are written for it.
    EXPECT_THROW(tdm->AddElectrolyteBalance(3, 4, 5, 0), db::DbError);
    EXPECT_EQ(rowsOf("Val"), val);
    EXPECT_EQ(rowsOf("EN"), en);
}

TEST_F(TdmTest, ValueTableReadsTheCurrentValues)
{
    // Before the value table is opened, and after the database closes, LookupValue answers 0.
    EXPECT_EQ(LookupValue(1, 3), Money());   // not open
    OpenValueTable();
    EXPECT_EQ(LookupValue(1, 3), M(0.5));
    // The open table sees a value written by the module afterwards.
    tdm->SetValue(1, 3, M(0.6));
    EXPECT_EQ(LookupValue(1, 3), M(0.6));
    EXPECT_EQ(LookupValue(2, 3), Money());
    EXPECT_EQ(LookupValue(1, 7), Money());
    database->close();
    EXPECT_EQ(LookupValue(1, 3), Money());
    CloseValueTable();
    EXPECT_FALSE(ValueTableOpen());
}


TEST_F(TdmTest, AFailingDietOrMembershipChangeLeavesEveryTableAsItWas)
{
    // The last DETDIE row, and a member of the new list, fail to go in.
    sql("CREATE TEMP TRIGGER noRow BEFORE INSERT ON DETDIE WHEN NEW.Ins = 3 BEGIN SELECT RAISE(ABORT, 'lleno'); END");
    sql("CREATE TEMP TRIGGER noMember BEFORE INSERT ON EI WHEN NEW.CNI = 3 BEGIN SELECT RAISE(ABORT, 'lleno'); END");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<const char*> tables;
    };
    const Case cases[] = {
        {"a diet for a new lot",
         [&] {
             LotTarget t;
             t.NewLot = true;
             t.NewLotName = "Nuevo";
             // A new lot, its diet and the diet's rows go in together or not at all.
             tdm->StoreDiet(t, "Dieta", 45000, M(10), {{1, M(4)}, {3, M(6)}});
         },
         {"LOTES", "DIETAS", "DETDIE"}},
        {"a group's ingredients", [&] { tdm->ReplaceMembers(Membership::EI, 1, {2, 3}); }, {"EI"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> before;
        for (const char* t : c.tables) before.push_back(rowsOf(t));
        EXPECT_THROW(c.change(), db::DbError) << c.what;
        for (std::size_t i = 0; i < c.tables.size(); ++i) EXPECT_EQ(rowsOf(c.tables[i]), before[i]) << c.what;
    }
}

TEST_F(TdmTest, KeyNutrientsAreLookedUpClearedAndRecreatedInOrder)
{
    sql("UPDATE NutCla SET IdNut = 4 WHERE Codigo = 9");
    // KeyNutrientId answers the nutrient assigned to a key nutrient, or 0 when the code is missing
    // or cleared.
    EXPECT_EQ(tdm->KeyNutrientId(9), 4);
    EXPECT_EQ(tdm->KeyNutrientId(99), 0);
    tdm->ClearKeyNutrient(9);
    EXPECT_EQ(tdm->KeyNutrientId(9), 0);
    sql("UPDATE NutCla SET IdNut = 5 WHERE Codigo = 11");
    sql("DELETE FROM NutCla WHERE Codigo IN (2, 10)");
    // Recreating returns the number of rows it added back, 2, which restores all 13 key nutrients.
    EXPECT_EQ(tdm->RecreateKeyNutrients(), 2);
    EXPECT_EQ(count("NutCla"), 13);
    EXPECT_EQ(tdm->KeyNutrientId(11), 5) << "an assignment stays with its key nutrient";
    // A cleared key nutrient stays without a nutrient after recreating.
    EXPECT_TRUE(cell("SELECT IdNut FROM NutCla WHERE Codigo = 9").isNull());
    const auto& names = KeyNutrientNames();
    // Codes start at 1, so code i carries names[i - 1].
    for (int code = 1; code <= KeyNutrientCount; ++code)
        EXPECT_EQ(cell("SELECT Nombre FROM NutCla WHERE Codigo = " + std::to_string(code)).asString(),
                  std::string(names[code - 1]));
}

TEST_F(TdmTest, ValuesConvertBetweenBasesByTheirDryMatter)
{
    DBDef.MS = 1;
    // Maíz (DM 88) holds a type-0 value only in nutrient 7, which is empty;
    // give it one, and one to the price, which stays.
    sql("UPDATE Nut SET Tipo = 0 WHERE Codigo = 7");
    sql("UPDATE Val SET Valor = 44 WHERE Ins = 1 AND Nut = 7");
    std::vector<std::pair<int, int>> progress;
    // Only values of type-0 nutrients are converted, so the call returns 1. Progress is reported
    // once, as (1, 1).
    EXPECT_EQ(tdm->ConvertValuesBasis(true, [&](int done, int total) { progress.push_back({done, total}); }), 1);
    // The factor 100 / 88 = 1.13636 is rounded to 1.1364 before multiplying, so 44 becomes 50.0016
    // rather than 50.
    EXPECT_EQ(cell("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 7").asMoney(), M(44 * 1.1364));
    // The price and the dry matter itself are not type 0, so they keep their values.
    EXPECT_EQ(cell("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 2").asMoney(), M(1.5));
    EXPECT_EQ(cell("SELECT Valor FROM Val WHERE Ins = 1 AND Nut = 1").asMoney(), M(88));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
}

}  // namespace
}  // namespace tavro
