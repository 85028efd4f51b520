// The database properties: the conversion of the stored values between
// bases, the properties marking the data changed, the key nutrients.

#include "windows/rules/DatabaseOptions.h"

#include "engine/WorkDatabaseFixture.h"
#include "storage/Tdmqvv.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Fixture that adds helpers to read and write one stored value, picked by ingredient code and
// nutrient code, plus the scripted dialog answers the tests queue.
class OptionsOnDatabase : public WorkDatabase {
protected:
    Money value(int ins, int nut)
    {
        return first("SELECT Valor FROM Val WHERE Ins = " + std::to_string(ins) + " AND Nut = " + std::to_string(nut))
            .asMoney();
    }
    // std::to_string prints six decimals, so a value like 33.33333 is stored as 33.333330.
    void setValue(int ins, int nut, double v)
    {
        sql("UPDATE Val SET Valor = " + std::to_string(v) + " WHERE Ins = " + std::to_string(ins) +
            " AND Nut = " + std::to_string(nut));
    }
    // Tests queue answers in results, clear asked before each case, and compare messages() with
    // the prompts expected.
    tavro::test::ScriptedPrompts prompts_;
};

TEST_F(OptionsOnDatabase, ConvertingTheWholeDatabaseBetweenBasesAndBack)
{
    struct Case { double dm; double value; int estado; double expected; };
    // Worked factors: dry matter 25 converts to dry by 100 / 25 = 4, so 2 becomes 8. Dry matter 30
    // converts back to fresh by 30 / 100 = 0.3, so 10 becomes 3. Dry matter 3 gives 33.3333 after
    // rounding to four decimals, so 3 becomes 99.9999, not 100.
    const Case cases[] = {
        {25, 2, 1, 8},            // factor 4.0000 to dry basis
        {30, 10, 0, 3},           // factor 0.3000 back to fresh
        {3, 3, 1, 99.9999},       // factor 33.3333, rounded before multiplying
    };
    for (const Case& c : cases) {
        setValue(iSilage, nDryMatter, c.dm);
        setValue(iSilage, nProtein, c.value);
        setValue(iSilage, nCalcium, c.value);
        DBDef.UsarMS = true;
        // Each case starts with the basis flag opposite to the one it expects afterwards, so every
        // store is a real change of state.
        DBDef.EnBaseFresca = c.estado == 0;
        DataChanged = false;
        // One Yes for the conversion question, then one Ok for the completion message.
        prompts_.results = {DialogResult::Yes, DialogResult::Ok};
        prompts_.asked.clear();
        DatabaseOptions o = CurrentDatabaseOptions();
        o.Estado = c.estado;
        EXPECT_TRUE(StoreDatabaseOptions(*tdm_, o)) << c.dm;
        EXPECT_EQ(prompts_.messages(), (std::vector<std::string>{"¿Desea convertir la base de datos?",
                                                                 "Conversión terminada."}));
        EXPECT_EQ(value(iSilage, nProtein), Money::fromDouble(c.expected)) << c.dm;
        EXPECT_EQ(value(iSilage, nCalcium), Money::fromDouble(c.expected)) << c.dm;
        // Only protein and calcium are scaled; price, dry matter and the energy nutrient keep
        // their values.
        EXPECT_EQ(value(iSilage, nPrice), Money::fromUnits(2)) << "the price stays";
        EXPECT_EQ(value(iSilage, nDryMatter), Money::fromDouble(c.dm)) << "the dry matter stays";
        EXPECT_EQ(value(iSilage, nEnergy), Money::fromDouble(1.5)) << "a nutrient of another type stays";
        EXPECT_EQ(DBDef.EnBaseFresca, c.estado == 1);
        EXPECT_TRUE(DataChanged);
    }
}

// In all four cases the store returns false and protein keeps its value of 20. The basis flag
// still follows Estado. DataChanged stays false only when neither the state nor the title differ.
TEST_F(OptionsOnDatabase, NoOnlyDeclaresTheStateAndAnyChangeMarksTheData)
{
    struct Case { const char* what; bool usarMS; int estado; const char* nombre; bool asked; bool changed; };
    const Case cases[] = {
        {"No keeps the values", true, 1, "Establo La Esperanza", true, true},
        {"dry matter not used: no question", false, 1, "Establo La Esperanza", false, true},
        {"a new title alone", false, 0, "Otro título", false, true},
        {"nothing changed", false, 0, "Establo La Esperanza", false, false},
    };
    for (const Case& c : cases) {
        DBDef.UsarMS = c.usarMS;
        DBDef.EnBaseFresca = false;
        DBDef.Nombre = "Establo La Esperanza";
        DataChanged = false;
        prompts_.asked.clear();
        // The No answer is queued only for the case that expects the conversion question.
        if (c.asked) prompts_.results = {DialogResult::No};
        DatabaseOptions o = CurrentDatabaseOptions();
        o.Estado = c.estado;
        o.Nombre = c.nombre;
        EXPECT_FALSE(StoreDatabaseOptions(*tdm_, o)) << c.what;
        EXPECT_EQ(prompts_.asked.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(value(iSilage, nProtein), Money::fromUnits(20)) << c.what;
        EXPECT_EQ(DBDef.EnBaseFresca, c.estado == 1) << c.what;
        EXPECT_EQ(DataChanged, c.changed) << c.what;
    }
}

// The six nutrients, three ingredients and the group come from the fixture; the test adds two
// formulas and one manual mix.
TEST_F(OptionsOnDatabase, TheSummaryCountsWhatTheDatabaseHolds)
{
    addFormula(1, {{iSilage, 0, 100}}, {{nProtein, 10, {}}});
    addFormula(2, {{iHay, 0, 100}}, {});
    sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS, MS) VALUES (1, 'Mezcla', 1, 0, 2)");
    const std::vector<std::string> expected = {
        "La base de datos contiene:", " * 6 nutrientes", " * 3 insumos", " * 1 grupos", " * 2 fórmulas",
        " * 1 mezclas manuales",
    };
    EXPECT_EQ(DatabaseContents(*tdm_), expected);
}

TEST_F(OptionsOnDatabase, KeyNutrientsAreClearedAndTheListRecreated)
{
    // Clearing key code 10 leaves its row with a null nutrient, and that must survive the
    // recreation below.
    tdm_->ClearKeyNutrient(10);
    EXPECT_TRUE(first("SELECT IdNut FROM NutCla WHERE Codigo = 10").isNull());
    // Removing codes 12 and up leaves 11 rows, so a recreation has exactly two codes to restore.
    sql("DELETE FROM NutCla WHERE Codigo >= 12");
    prompts_.results = {DialogResult::No};
    // Answering No adds nothing and returns 0; answering Yes restores codes 12 and 13 and returns
    // 2.
    EXPECT_EQ(RecreateKeyNutrientList(*tdm_), 0);
    EXPECT_EQ(first("SELECT COUNT(*) FROM NutCla").asInteger(), 11);
    prompts_.results = {DialogResult::Yes};
    EXPECT_EQ(RecreateKeyNutrientList(*tdm_), 2);
    EXPECT_EQ(first("SELECT COUNT(*) FROM NutCla").asInteger(), 13);
    EXPECT_EQ(first("SELECT MAX(Codigo) FROM NutCla").asInteger(), 13) << "the codes are the key codes";
    EXPECT_TRUE(first("SELECT IdNut FROM NutCla WHERE Codigo = 10").isNull()) << "assignments stay";
    EXPECT_EQ(prompts_.messages()[0], "¿Desea recrear la lista de nutrientes clave?");
}

}  // namespace
