// The manual mix: shares, scaling to a total, dry mode, the report and the
// diet it becomes.

#include "windows/rules/ManualMix.h"

#include "engine/WorkDatabaseFixture.h"
#include "support/ScriptedPrompts.h"
#include "storage/Tdmqvv.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Under the fixed format settings, a number with spaces around it is read, and anything else gives
// no value, including a comma decimal, a lone minus and trailing letters. Values are kept to four
// decimals: 0.00015 reads as 0.0002 and 0.00005 as 0.
TEST(ParseAmount, ReadsNumbersInTheSystemsFormatOnly)
{
    // The previous settings are kept and put back at the end, so later tests get their own
    // settings again.
    const FormatSettings saved = setDefaultFormatSettings(FormatSettings::fixed());
    struct Case { const char* text; std::optional<double> expected; };
    const Case cases[] = {
        {"1000", 1000}, {" 12.5 ", 12.5}, {"-3", -3}, {"0", 0}, {"0.00015", 0.0002}, {"0.00005", 0},
        {"abc", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"1,5", std::nullopt},
        {"12a", std::nullopt}, {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto v = ParseAmount(c.text);
        // A value must come back exactly where the case expects one, before the value itself is
        // compared.
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.text;
        if (v) {
            EXPECT_EQ(*v, Money::fromDouble(*c.expected)) << c.text;
        }
    }
    setDefaultFormatSettings(saved);
}

class MixOnDatabase : public WorkDatabase {
protected:
    // Each test starts with mix 1 of group 1 on fresh basis (EnMS 0) and no items. DataChanged is
    // cleared so that the insert does not count as a change.
    void SetUp() override
    {
        WorkDatabase::SetUp();
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS) VALUES (1, 'Mezcla 1', 1, 0)");
        DataChanged = false;
    }
    // amount reads an item's stored Valor and share its stored Perc, both in mix 1.
    double amount(int ins) { return first("SELECT Valor FROM MMI WHERE CMM = 1 AND CIns = " + std::to_string(ins)).asFloat(); }
    Money share(int ins) { return first("SELECT Perc FROM MMI WHERE CMM = 1 AND CIns = " + std::to_string(ins)).asMoney(); }
    // Silage 30 and corn 70 on fresh basis.
    ManualMix thirtySeventy()
    {
        ManualMix mix(*tdm_, 1, 1);
        mix.AddItems({iSilage, iCorn});
        // Red -4 keeps four decimals, so 30 and 70 are stored as given.
        mix.SetItem(iSilage, 30, -4);
        mix.SetItem(iCorn, 70, -4);
        return mix;
    }
    tavro::test::ScriptedPrompts prompts_;
};

// Amounts of 30 and 70 out of a total of 100 give shares of 30 and 70 percent. The shares are
// written to the rows, and the writes set DataChanged.
TEST_F(MixOnDatabase, SharesFollowTheAmounts)
{
    ManualMix mix = thirtySeventy();
    EXPECT_EQ(mix.Caption(), "Mezcla manual del grupo Vacas en producción");
    EXPECT_TRUE(DataChanged);
    EXPECT_EQ(share(iSilage), Money::fromUnits(30));
    EXPECT_EQ(share(iCorn), Money::fromUnits(70));
    EXPECT_FLOAT_EQ(mix.TotalFresh(), 100);
    // Protein: 20 x 0.3 + 12 x 0.7.
    for (const MixNutrient& n : mix.Nutrients())
        if (n.Codigo == nProtein) {
            EXPECT_EQ(n.Valor, Money::fromDouble(14.4));
        }
    // The cost is each amount times its price: 60 + 105 = 165.
    EXPECT_EQ(mix.TotalCost(), Money::fromDouble(30 * 2.0 + 70 * 1.5));
}

// On a read-only database the mix is recalculated for the screen only: the
// shares show, and the rows stay as stored.
TEST_F(MixOnDatabase, AReadOnlyDatabaseShowsTheSharesWithoutWritingThem)
{
    // Both rows are stored with Perc 0 before the database turns read-only.
    sql("INSERT INTO MMI (CMM, CIns, Valor, Red, DefRed, Perc, MS) VALUES (1, 1, 30, -4, 1, 0, 0), "
        "(1, 3, 70, -4, 1, 0, 0)");
    // The folder opened again, read-only, as the read-only setting opens it.
    CloseValueTable();
    tdm_.reset();
    database_->close();
    database_->open(folder_, true);
    tdm_ = std::make_unique<Tdm>(*database_);
    dm = tdm_.get();
    ManualMix mix(*tdm_, 1, 1);
    // Recalculate must not throw on the read-only database. The shares 30 and 70 appear on the
    // items in memory, while the stored Perc stays 0.
    EXPECT_NO_THROW(mix.Recalculate());
    ASSERT_EQ(mix.Items().size(), 2u);
    EXPECT_EQ(mix.Items()[0].Perc, Money::fromUnits(30));
    EXPECT_EQ(mix.Items()[1].Perc, Money::fromUnits(70));
    EXPECT_EQ(share(iSilage), Money());
    EXPECT_EQ(share(iCorn), Money());
    EXPECT_FALSE(DataChanged);
}

TEST_F(MixOnDatabase, AnItemIsRoundedByItsKind)
{
    ManualMix mix(*tdm_, 1, 1);
    mix.AddItems({iHay});
    struct Case { double valor; int red; double stored; };
    // Red is the power of ten to round to, with halves going to even: at 1, 125 goes to 120 and
    // 135 to 140; at -1, 1.25 goes to 1.2; at 0, 7.5 goes to 8.
    const Case cases[] = {{125, 1, 120}, {135, 1, 140}, {1.23456, -4, 1.2346}, {1.25, -1, 1.2}, {7.5, 0, 8}};
    for (const Case& c : cases) {
        mix.SetItem(iHay, c.valor, c.red);
        EXPECT_DOUBLE_EQ(amount(iHay), c.stored) << c.valor << " @ " << c.red;
    }
}

// A mix made of a solution holds its percentages, whatever the ingredients'
// rounding digits (made for kilograms of a batch): recalculating, switching the
// basis and back leave the amounts as they were; scaling to a batch rounds them.
TEST_F(MixOnDatabase, AmountsAreRoundedWhereTheyAreSetOnly)
{
    // Silage (code 1) rounds to hundreds and corn (code 3) to tens; hay is added with 3, which
    // rounds to thousands.
    sql("UPDATE Ins SET Redondeo = '2' WHERE Codigo = 1");
    sql("UPDATE Ins SET Redondeo = '1' WHERE Codigo = 3");
    tdm_->AddMixItem(1, iSilage, Money::fromUnits(80), 2, true, Money(), Money());
    tdm_->AddMixItem(1, iCorn, Money::fromDouble(17.5), 1, true, Money(), Money());
    tdm_->AddMixItem(1, iHay, Money::fromDouble(2.5), 3, true, Money(), Money());
    DBDef.UsarMS = true;
    ManualMix mix(*tdm_, 1, 1);
    // Recalculating, then switching to dry basis and back, must not round 80, 17.5 or 2.5 by those
    // digits.
    mix.Recalculate();
    mix.SetProperties("Mezcla 1", 1);
    mix.SetProperties("Mezcla 1", 0);
    DBDef.UsarMS = false;
    EXPECT_DOUBLE_EQ(amount(iSilage), 80);
    EXPECT_DOUBLE_EQ(amount(iCorn), 17.5);
    EXPECT_DOUBLE_EQ(amount(iHay), 2.5);
    EXPECT_FLOAT_EQ(mix.TotalFresh(), 100);
    EXPECT_EQ(share(iSilage), Money::fromUnits(80));
    // Scaling to 1000 multiplies each amount by 10 and only then rounds it by its digits.
    EXPECT_TRUE(mix.ScaleTo("1000"));
    EXPECT_DOUBLE_EQ(amount(iSilage), 800);
    EXPECT_DOUBLE_EQ(amount(iCorn), 180);   // 175 to tens, halves to even
    EXPECT_DOUBLE_EQ(amount(iHay), 0);      // 25 to thousands
}

TEST_F(MixOnDatabase, LlevarAScalesAndRoundsOrChangesNothing)
{
    // Both 0 and the current total of 100 return false with no message and no write. Text that is
    // not a number, or a negative number, shows one error message.
    struct Case { const char* text; bool scaled; double silage; double corn; const char* message; };
    const Case cases[] = {
        {"1000", true, 300, 700, nullptr},
        {"0", false, 30, 70, nullptr},
        {"100", false, 30, 70, nullptr},         // the current total
        {"abc", false, 30, 70, "Error: \"abc\" no es una suma válida"},
        {"-10", false, 30, 70, "Error: \"-10\" no es una suma válida"},
    };
    for (const Case& c : cases) {
        // Cleared so that thirtySeventy adds its items to an empty mix on every pass.
        sql("DELETE FROM MMI");
        ManualMix mix = thirtySeventy();
        DataChanged = false;
        prompts_.asked.clear();
        // Ok is queued only for the cases that expect a message.
        if (c.message) prompts_.results.push_back(DialogResult::Ok);
        EXPECT_EQ(mix.ScaleTo(c.text), c.scaled) << c.text;
        EXPECT_DOUBLE_EQ(amount(iSilage), c.silage) << c.text;
        EXPECT_DOUBLE_EQ(amount(iCorn), c.corn) << c.text;
        EXPECT_EQ(DataChanged, c.scaled) << c.text;
        EXPECT_EQ(prompts_.messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.text;
        if (c.scaled) {
            // Scaling keeps the shares, so silage stays at 30 percent of the new total of 1000.
            EXPECT_EQ(share(iSilage), Money::fromUnits(30));
        }
    }
}

TEST_F(MixOnDatabase, LlevarAAsksForTheTotalAndRoundsEachItem)
{
    // Corn rounds to tens here, so 66.7 set with red 1 is stored as 70, and the total becomes 33.3
    // + 70 = 103.3.
    sql("UPDATE Ins SET Redondeo = '1' WHERE Codigo = 3");
    ManualMix mix(*tdm_, 1, 1);
    mix.AddItems({iSilage, iCorn});
    mix.SetItem(iSilage, 33.3, -1);
    mix.SetItem(iCorn, 66.7, 1);   // stored 70
    prompts_.texts.push_back("1000");
    EXPECT_TRUE(mix.ScaleTo());
    // ScaleTo without text asks once, with this caption and prompt, and reads the queued 1000.
    ASSERT_EQ(prompts_.asked.size(), 1u);
    EXPECT_EQ(prompts_.asked[0].caption, "Ajustar suma");
    EXPECT_EQ(prompts_.asked[0].text, "Ajustar suma de la mezcla a");
    // Factor 1000 / 103.3 = 9.6805: 322.36... to one decimal, 677.6 to tens.
    EXPECT_DOUBLE_EQ(amount(iSilage), 322.4);
    EXPECT_DOUBLE_EQ(amount(iCorn), 680);
}

// The corn update fails after the silage update went through. ScaleTo returns false, DataChanged
// stays clear and one error is shown. Both stored amounts are back at 30 and 70, and the items in
// memory again sum to 100.
TEST_F(MixOnDatabase, AFailedScaleIsRolledBackAndShown)
{
    ManualMix mix = thirtySeventy();
    DataChanged = false;
    prompts_.results.push_back(DialogResult::Ok);
    // The second item's write fails after the first one's went through.
    sql("CREATE TEMP TRIGGER fails BEFORE UPDATE ON MMI WHEN NEW.CIns = 3 "
        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    const bool scaled = mix.ScaleTo("1000");
    sql("DROP TRIGGER fails");
    EXPECT_FALSE(scaled);
    EXPECT_FALSE(DataChanged);
    ASSERT_EQ(prompts_.messages().size(), 1u);
    EXPECT_EQ(prompts_.messages()[0].rfind("Error: ", 0), 0u) << prompts_.messages()[0];
    EXPECT_DOUBLE_EQ(amount(iSilage), 30);
    EXPECT_DOUBLE_EQ(amount(iCorn), 70);
    EXPECT_DOUBLE_EQ(mix.Items()[0].Valor + mix.Items()[1].Valor, 100);
}

// Corn has 88 percent dry matter, so 100 kg fed is 88 kg dry. Silage's 24 kg fed is 12 kg dry,
// which makes 100 kg dry and shares of 88 and 12. On fresh basis, corn's share is 100 / 124 =
// 80.65 percent.
TEST_F(MixOnDatabase, DryModeTakesTheSharesFromTheDryAmounts)
{
    DBDef.UsarMS = true;
    ManualMix mix(*tdm_, 1, 1);
    mix.AddItems({iCorn, iSilage});
    mix.SetProperties("Mezcla 1", 1);
    ASSERT_TRUE(mix.DryMode());
    mix.SetItem(iCorn, 100, -4);
    EXPECT_EQ(mix.Items()[1].MS, Money::fromUnits(88));   // Maíz molido after Ensilaje by name
    mix.SetItem(iSilage, 24, -4);                            // 12 of dry matter
    EXPECT_FLOAT_EQ(mix.TotalDry(), 100);
    EXPECT_EQ(share(iCorn), Money::fromUnits(88));
    EXPECT_EQ(share(iSilage), Money::fromUnits(12));
    // Back to fresh basis: shares from the amounts as fed.
    mix.SetProperties("Mezcla 1", 0);
    EXPECT_EQ(share(iCorn), Money::fromDouble(100.0 / 124 * 100));
}

TEST_F(MixOnDatabase, TheDryReportWeighsTheDryContentByTheDryTotal)
{
    DBDef.UsarMS = true;
    sql("UPDATE MM SET EnMS = 1");
    ManualMix mix(*tdm_, 1, 1);
    mix.AddItems({iCorn});
    mix.SetItem(iCorn, 100, -4);
    // The date and time are passed in, so the header is fixed text.
    const std::vector<std::string> lines = mix.ReportLines("16/12/2026 10:00:00");
    EXPECT_EQ(lines[1], "Fórmula en BASE SECA");
    // Protein 12 % of 88 kg of dry matter: 10.56 kg, not 12 kg.
    const auto protein = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("Proteína cruda", 0) == 0; });
    ASSERT_NE(protein, lines.end());
    EXPECT_EQ(*protein, "Proteína cruda             %              12.0000      10.5600 Kg");
}

TEST_F(MixOnDatabase, TheFreshReport)
{
    ManualMix mix = thirtySeventy();
    mix.ScaleTo("1000");
    const std::vector<std::string> lines = mix.ReportLines("16/12/2026 10:00:00");
    // After scaling to 1000 kg, protein at 14.4 % is 144 kg and calcium at 0.096 % is 0.96 kg,
    // shown as 960 g. Energy and dry matter get no weight column. The costs are 300 x 2 = 600 and
    // 700 x 1.5 = 1050.
    const std::vector<std::string> expected = {
        "Base de datos: Establo La Esperanza\r\n        Grupo: Vacas en producción\r\nMezcla manual: Mezcla 1\r\n"
        " Fecha y hora: 16/12/2026 10:00:00\r\n",
        "Fórmula en BASE FRESCA",
        "",
        "RESULTADO DE LA MEZCLA",
        "======================",
        "",
        "",
        "INSUMOS",
        "=======",
        "",
        "Nombre                        Cantidad   Porcentaje         Precio          Costo",
        "=========================   ==========   ==========   ============   ============",
        "Ensilaje de maíz              300.0000     30.0000%          $2.00        $600.00",
        "Maíz molido                   700.0000     70.0000%          $1.50      $1,050.00",
        "=========================   ==========   ==========   ============   ============",
        "TOTAL                        1000.0000    100.0000%                     $1,650.00",
        "",
        "",
        "CONTENIDO NUTRICIONAL",
        "=====================",
        "",
        "Nombre                      Unidad            Valor   Al Peso ",
        "=========================   ==========   ==========   ============",
        "Proteína cruda             %              14.4000     144.0000 Kg",
        "Energía neta               Mcal/Kg         1.8500",
        "Calcio                     %               0.0960     960.0000 g.",
        "Materia seca               %              76.6000",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MixOnDatabase, SendingToALotWritesTheAmountsAndSaysSo)
{
    ManualMix mix = thirtySeventy();
    mix.ScaleTo("1000");
    prompts_.results.push_back(DialogResult::Ok);
    // The callback gets the mix name and fills in the target; returning true goes ahead with the
    // send.
    const auto diet = mix.SendToLot([](LotTarget& t, std::string& name) {
        EXPECT_EQ(name, "Mezcla 1");
        t.NewLot = true;
        t.NewLotName = "Lote de mezclas";
        return true;
    });
    ASSERT_TRUE(diet);
    EXPECT_EQ(prompts_.messages(), std::vector<std::string>{"Se ha creado el lote \"Mezcla 1\""});
    // The diet's weight is the mix total, 1000, and its rows hold the scaled 300 and 700.
    EXPECT_DOUBLE_EQ(first("SELECT Cant FROM DIETAS WHERE Codigo = " + std::to_string(*diet)).asFloat(), 1000);
    EXPECT_DOUBLE_EQ(first("SELECT Valor FROM DETDIE WHERE Ins = 1 AND Die = " + std::to_string(*diet)).asFloat(), 300);
    EXPECT_DOUBLE_EQ(first("SELECT Valor FROM DETDIE WHERE Ins = 3 AND Die = " + std::to_string(*diet)).asFloat(), 700);
    // A callback that returns false stores no diet.
    EXPECT_FALSE(mix.SendToLot([](LotTarget&, std::string&) { return false; }));
}

TEST_F(MixOnDatabase, SavedAsAnIngredientOfThisGroupWithTheGroupsNutrients)
{
    ManualMix mix = thirtySeventy();
    // The new ingredient gets one Val row for each of group 1's four nutrients, with protein at
    // the mix's 14.4, and one EI row that lists it in the group.
    const std::int32_t code = mix.SaveAsIngredient("Mezcla 1", "0");
    EXPECT_EQ(first("SELECT COUNT(*) FROM Val WHERE Ins = " + std::to_string(code)).asInteger(), 4);
    EXPECT_EQ(first("SELECT Valor FROM Val WHERE Nut = 3 AND Ins = " + std::to_string(code)).asMoney(),
              Money::fromDouble(14.4));
    EXPECT_EQ(first("SELECT COUNT(*) FROM EI WHERE CNI = " + std::to_string(code)).asInteger(), 1);
}

}  // namespace
