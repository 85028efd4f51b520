// The lots window's rules: a diet's weight, the scaling of diets to their
// weights and the lot report.

#include "windows/rules/LotTotals.h"

#include "engine/WorkDatabaseFixture.h"
#include "support/ScriptedPrompts.h"
#include "storage/Tdmqvv.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavro;
using namespace tavro::testing;

namespace {

TEST(DietWeight, RoundsTheTotalToTheStepFromFortyFivePercentOn)
{
    struct Case { int animals; double consumption; int days; int step; double expected; };
    const Case cases[] = {
        {40, 22.5, 7, 100, 6300},
        {37, 21.3, 5, 50, 3950},    // 3940.5: remainder 40, fraction 0.8
        {37, 21.3, 5, 100, 3900},   // fraction 0.4
        {1, 1045, 1, 100, 1100},    // a remainder of 45 rounds up
        {1, 1044.9, 1, 100, 1000},  // the decimals are dropped first
        {3, 10, 1, 1, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DietWeight(c.animals, c.consumption, c.days, c.step), Money::fromDouble(c.expected))
            << c.animals << " x " << c.consumption << " x " << c.days << " / " << c.step;
    // A step of zero or below is refused with LotInputError.
    EXPECT_THROW(DietWeight(40, 22.5, 7, 0), LotInputError);
    EXPECT_THROW(DietWeight(40, 22.5, 7, -5), LotInputError);
}

class LotsOnDatabase : public WorkDatabase {
protected:
    // Stores a diet for the lot, then overwrites Cant by SQL, so a test can give the diet any
    // weight: zero, a negative one or NULL.
    std::int32_t diet(std::int32_t lot, const char* name, std::optional<double> cant,
                      const std::vector<DietItem>& items)
    {
        LotTarget target;
        target.Lot = lot;
        const std::int32_t code = tdm_->StoreDiet(target, name, 45366, Money(), items);
        if (cant) sql("UPDATE DIETAS SET Cant = " + std::to_string(*cant) + " WHERE Codigo = " + std::to_string(code));
        else sql("UPDATE DIETAS SET Cant = NULL WHERE Codigo = " + std::to_string(code));
        return code;
    }
    // Reads the stored amount of one ingredient in one diet, as the lot calculation left it.
    Money row(std::int32_t diet, int ins)
    {
        return first("SELECT Valor FROM DETDIE WHERE Die = " + std::to_string(diet) + " AND Ins = " +
                     std::to_string(ins)).asMoney();
    }
    static DietItem item(int ins, double kg) { return {ins, Money::fromDouble(kg)}; }
};

// A zero step shows one error message and returns false without writing, so the weight stays 123
// and DataChanged stays clear. A step of 100 then writes 40 x 22.5 x 7 = 6300 and sets
// DataChanged.
TEST_F(LotsOnDatabase, ARefusedStepLeavesTheWeightAndSaysWhy)
{
    tavro::test::ScriptedPrompts prompts;
    // One Ok is queued for the single error message that the refused step shows.
    prompts.results = {DialogResult::Ok};
    const std::int32_t d = diet(1, "Dieta", 123, {item(iCorn, 1)});
    // Cleared after the diet is stored, so only CalculateDietWeight's own write can set it.
    DataChanged = false;
    EXPECT_FALSE(CalculateDietWeight(*tdm_, d, 40, 22.5, 7, 0));
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"Error: El redondeo de la preparación debe ser mayor que 0"});
    EXPECT_DOUBLE_EQ(first("SELECT Cant FROM DIETAS WHERE Codigo = " + std::to_string(d)).asFloat(), 123);
    EXPECT_FALSE(DataChanged);
    EXPECT_TRUE(CalculateDietWeight(*tdm_, d, 40, 22.5, 7, 100));
    EXPECT_DOUBLE_EQ(first("SELECT Cant FROM DIETAS WHERE Codigo = " + std::to_string(d)).asFloat(), 6300);
    EXPECT_TRUE(DataChanged);
}

// Inicio weighs 1000 against rows that sum to 100, so each row is multiplied by 10. Engorde's rows
// already sum to 1900.5, its weight, so they stay as they are. The diets with zero, NULL and
// negative weight keep their rows and are listed in LeftAlone in the order they were stored.
TEST_F(LotsOnDatabase, TotalsScaleTheDietsWithAWeightAndReportInGramsKilosAndTonnes)
{
    DBDef.Precio = nPrice;
    sql("UPDATE Ins SET Redondeo = '1' WHERE Codigo = 3");
    sql("INSERT INTO LOTES (Codigo, Nombre) VALUES (9, 'Lote Sur')");
    const std::int32_t a = diet(9, "Inicio", 1000, {item(iSilage, 60), item(iCorn, 40)});   // scaled x 10
    const std::int32_t b = diet(9, "Engorde", 1900.5, {item(iSilage, 1900), item(iHay, 0.5)});   // already its weight
    struct Weightless { const char* name; std::optional<double> cant; };
    const Weightless weightless[] = {{"Sin peso", 0}, {"Vacía", std::nullopt}, {"Negativa", -5}};
    std::vector<std::int32_t> left;
    // Each weightless diet holds 10 kg of corn, which the checks below expect unchanged.
    for (const Weightless& w : weightless) left.push_back(diet(9, w.name, w.cant, {item(iCorn, 10)}));
    DataChanged = false;

    const LotReport report = CalculateLot(*tdm_, 9);
    EXPECT_TRUE(DataChanged);
    EXPECT_EQ(row(a, iSilage), Money::fromUnits(600));
    EXPECT_EQ(row(a, iCorn), Money::fromUnits(400));
    EXPECT_EQ(row(b, iSilage), Money::fromUnits(1900));
    EXPECT_EQ(row(b, iHay), Money::fromDouble(0.5));
    for (std::int32_t d : left) EXPECT_EQ(row(d, iCorn), Money::fromUnits(10)) << "a diet without weight keeps its rows";
    EXPECT_EQ(report.LeftAlone, (std::vector<std::string>{"Sin peso", "Vacía", "Negativa"}));

    // The 600 kg of silage shows as 0.600 TM and the 0.5 kg of hay as 500 g. Costs are 2.5 TM at
    // 2000.00 = 5000.00 and 430 kg at 1.50 = 645.00, plus 1.50 for hay, giving 5646.50. The TOTAL
    // row is in tonnes: Engorde's 1.9005 shows as 1.901 and the 2.9305 overall as 2.931.
    const std::vector<std::string> expected = {
        "Base de datos: Establo La Esperanza - []",
        "         Lote: Lote Sur",
        "     Dieta  1: Inicio",
        "     Dieta  2: Engorde",
        "     Dieta  3: Sin peso",
        "     Dieta  4: Vacía",
        "     Dieta  5: Negativa",
        "La dieta \"Sin peso\" no tiene peso: sus cantidades no se ajustaron.",
        "La dieta \"Vacía\" no tiene peso: sus cantidades no se ajustaron.",
        "La dieta \"Negativa\" no tiene peso: sus cantidades no se ajustaron.",
        "",
        "Insumos                   Unid  Dieta  1  Dieta  2  Dieta  3  Dieta  4  Dieta  5  Cantidad   Precio     Costo",
        "========================= ====  ========  ========  ========  ========  ========  ========  ========  =========",
        "Ensilaje de maíz           TM      0.600     1.900     0.000     0.000     0.000     2.500   2000.00    5000.00",
        "Maíz molido                Kg    400.000     0.000    10.000    10.000    10.000   430.000      1.50     645.00",
        "Heno de alfalfa            g.      0.000   500.000     0.000     0.000     0.000   500.000      0.00       1.50",
        "========================= ====  ========  ========  ========  ========  ========  ========  ========  =========",
        "TOTAL                      TM      1.000     1.901     0.010     0.010     0.010     2.931              5646.50",
    };
    EXPECT_EQ(report.Lines, expected);
    // Three ingredient rows and the TOTAL row.
    ASSERT_EQ(report.Export.size(), 4u);
    EXPECT_EQ(report.Export[2].Unidad, "g.");
    // The export keeps hay's price per gram, 1.50 / 500 = 0.003, which the report line shows as
    // 0.00.
    EXPECT_EQ(report.Export[2].Precio, Money::fromDouble(0.003));
    EXPECT_EQ(report.Export[3].Insumo, "TOTAL");
    EXPECT_EQ(report.Export[3].Costo, Money::fromDouble(5646.5));

    // A second calculation finds every diet at its weight.
    DataChanged = false;
    // Every weighted diet now matches its weight and the weightless ones are left alone, so
    // nothing is written.
    CalculateLot(*tdm_, 9);
    EXPECT_FALSE(DataChanged);
}

// Deleting an ingredient keeps the diet rows that name it (the cascade does
// not reach DETDIE): the totals leave them out, and the report says which
// and how many kilograms, so the preparation sheet loses nothing unsaid.
TEST_F(LotsOnDatabase, RowsOfADeletedIngredientAreNamedInTheReport)
{
    sql("INSERT INTO LOTES (Codigo, Nombre) VALUES (9, 'Lote Sur')");
    const std::int32_t d = diet(9, "Inicio", 3950, {item(iSilage, 2520), item(iCorn, 1430)});
    // The ingredient goes through DeleteIngredient and then its Ins row is removed by SQL, while
    // its DETDIE row in the diet stays.
    tdm_->DeleteIngredient(iSilage);
    sql("DELETE FROM Ins WHERE Codigo = " + std::to_string(iSilage));
    ASSERT_EQ(row(d, iSilage), Money::fromUnits(2520)) << "the diet row stays";

    const LotReport report = CalculateLot(*tdm_, 9);
    // The orphan row is reported once, with the diet's name, the ingredient code and its 2520 kg.
    ASSERT_EQ(report.Missing.size(), 1u);
    EXPECT_EQ(report.Missing[0].Dieta, "Inicio");
    EXPECT_EQ(report.Missing[0].Ins, iSilage);
    EXPECT_EQ(report.Missing[0].Valor, Money::fromUnits(2520));
    const std::string named = "La dieta \"Inicio\" tiene 2520.000 Kg de un insumo que ya no existe (código " +
                              std::to_string(iSilage) + "): no se cuentan en los totales.";
    EXPECT_NE(std::find(report.Lines.begin(), report.Lines.end(), named), report.Lines.end())
        << "the report does not name the row of the deleted ingredient";
    // The report still ends with its TOTAL row.
    EXPECT_EQ(report.Lines.back().substr(0, 6), "TOTAL ");
}

}  // namespace
