// The cows' electrolyte balance: presets from the key nutrients, the check of
// the elements and the calculation.

#include "windows/rules/ElectrolyteBalance.h"

#include "engine/WorkDatabaseFixture.h"
#include "storage/Tdmqvv.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

enum : int { nSodium = 7, nPotassium = 8, nChlorine = 9, nSulphur = 10 };

// Fixture that adds sodium, potassium, chlorine and sulphur with values for silage (1) and hay
// (2). It assigns them to key codes 10, 9, 11 and 13.
class BalanceOnDatabase : public WorkDatabase {
protected:
    void SetUp() override
    {
        WorkDatabase::SetUp();
        sql("INSERT INTO Nut (Codigo, Nombre, Unidad, Tipo, Orden) VALUES (7, 'Sodio', '%', 0, 7), "
            "(8, 'Potasio', '%', 0, 8), (9, 'Cloro', '%', 0, 9), (10, 'Azufre', '%', 0, 10)");
        // Silage: 10 + 10 - 10 - 10; hay: sodium alone, 20.
        sql("INSERT INTO Val (Ins, Nut, Valor) VALUES (1, 7, 0.23), (1, 8, 0.391), (1, 9, 0.355), (1, 10, 0.16), "
            "(2, 7, 0.46)");
        // Every key assignment is cleared first, so only the four set below exist, and code 12,
        // the balance target, stays 0.
        sql("UPDATE NutCla SET IdNut = 0");
        sql("UPDATE NutCla SET IdNut = 7 WHERE Codigo = 10");
        sql("UPDATE NutCla SET IdNut = 8 WHERE Codigo = 9");
        sql("UPDATE NutCla SET IdNut = 9 WHERE Codigo = 11");
        sql("UPDATE NutCla SET IdNut = 10 WHERE Codigo = 13");
        // Reset so each test sees only the changes it makes itself.
        DataChanged = false;
    }
    Money value(int ins, int nut)
    {
        return first("SELECT Valor FROM Val WHERE Ins = " + std::to_string(ins) + " AND Nut = " + std::to_string(nut))
            .asMoney();
    }
    tavro::test::ScriptedPrompts prompts_;
};

// With no target assigned (BE 0), the run creates a new nutrient named "BE Vacas" in mEq/100g.
// Silage gets 10 + 10 - 10 - 10 = 0 and hay gets its sodium alone, 20.
TEST_F(BalanceOnDatabase, CreatesBEVacasFromTheKeyNutrients)
{
    const BalanceChoice preset = PresetBalanceChoice(*tdm_);
    EXPECT_EQ(preset.Sodio, nSodium);
    EXPECT_EQ(preset.Potasio, nPotassium);
    EXPECT_EQ(preset.Cloro, nChlorine);
    EXPECT_EQ(preset.Azufre, nSulphur);
    EXPECT_EQ(preset.BE, 0);
    // The single Ok answers the closing message.
    prompts_.results.push_back(DialogResult::Ok);
    const auto target = ProceedBalance(*tdm_, preset);
    ASSERT_TRUE(target);
    EXPECT_EQ(tdm_->NameOf(ckNutrient, *target), "BE Vacas");
    EXPECT_EQ(tdm_->UnitOf(*target), "mEq/100g.");
    EXPECT_EQ(value(1, *target), Money());
    EXPECT_EQ(value(2, *target), Money::fromUnits(20));
    EXPECT_TRUE(DataChanged);
    EXPECT_EQ(prompts_.messages(), std::vector<std::string>{"Proceso terminado. Se mostrarán los valores hallados..."});
}

// Once key code 12 holds nutrient 6, the result goes there even with NuevoNutriente set, and hay's
// 20 is written to that row.
TEST_F(BalanceOnDatabase, AnAssignedTargetIsOverwrittenEvenWithNewChecked)
{
    sql("UPDATE NutCla SET IdNut = 6 WHERE Codigo = 12");
    BalanceChoice choice = PresetBalanceChoice(*tdm_);
    choice.NuevoNutriente = true;
    prompts_.results.push_back(DialogResult::Ok);
    EXPECT_EQ(ProceedBalance(*tdm_, choice), nPhosphorus);
    EXPECT_EQ(value(2, nPhosphorus), Money::fromUnits(20));
}

// With no target and no new nutrient, the run asks first. No leaves the nutrient count unchanged;
// Yes then Ok adds exactly one nutrient.
TEST_F(BalanceOnDatabase, AnEmptyTargetFromTheListAsksFirst)
{
    BalanceChoice choice = PresetBalanceChoice(*tdm_);
    choice.BE.reset();
    choice.NuevoNutriente = false;
    const std::int64_t nutrients = first("SELECT COUNT(*) FROM Nut").asInteger();
    prompts_.results.push_back(DialogResult::No);
    EXPECT_FALSE(ProceedBalance(*tdm_, choice));
    EXPECT_EQ(first("SELECT COUNT(*) FROM Nut").asInteger(), nutrients);
    prompts_.results = {DialogResult::Yes, DialogResult::Ok};
    EXPECT_TRUE(ProceedBalance(*tdm_, choice));
    EXPECT_EQ(first("SELECT COUNT(*) FROM Nut").asInteger(), nutrients + 1);
}

// An element stops the run when its code is 0, has no nutrient row (99), or is empty. The message
// lists sulphur, sodium, potassium and chlorine in that order, one per line. No nutrient is added
// and DataChanged stays false.
TEST_F(BalanceOnDatabase, AMissingElementStopsItWithTheListInOrder)
{
    struct Case { const char* what; std::function<void(BalanceChoice&)> change; std::string message; };
    const Case cases[] = {
        {"sodium unassigned", [](BalanceChoice& c) { c.Sodio = 0; }, "Nutriente SODIO no encontrado"},
        {"chlorine without a row", [](BalanceChoice& c) { c.Cloro = 99; }, "Nutriente CLORO no encontrado"},
        {"potassium empty", [](BalanceChoice& c) { c.Potasio.reset(); }, "Nutriente POTASIO no encontrado"},
        {"all", [](BalanceChoice& c) { c.Azufre.reset(); c.Sodio = 0; c.Potasio = 0; c.Cloro = 0; },
         "Nutriente AZUFRE no encontrado\nNutriente SODIO no encontrado\nNutriente POTASIO no encontrado\n"
         "Nutriente CLORO no encontrado"},
    };
    const std::int64_t nutrients = first("SELECT COUNT(*) FROM Nut").asInteger();
    for (const Case& c : cases) {
        BalanceChoice choice = PresetBalanceChoice(*tdm_);
        c.change(choice);
        prompts_.asked.clear();
        // Each case queues one Ok for its single error message.
        prompts_.results.push_back(DialogResult::Ok);
        EXPECT_FALSE(ProceedBalance(*tdm_, choice)) << c.what;
        EXPECT_EQ(prompts_.messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(first("SELECT COUNT(*) FROM Nut").asInteger(), nutrients) << c.what;
        EXPECT_FALSE(DataChanged) << c.what;
    }
}

}  // namespace
