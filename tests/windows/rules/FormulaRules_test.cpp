/*
 * Exercises the formula window's pure rules without a database: feed weight conversions between
 * percent and kilograms, the checks that throw RestrictionError with their messages, and what the
 * nutrient editor stores. It also covers conversion between fresh and dry basis, how engine
 * suggestions become rows and bound changes, and the factors used to scale bounds. The fixture
 * pins fixed format settings so formatted numbers compare as exact text.
 */
#include "windows/rules/FormulaRules.h"

#include "platform/format/FormatSettings.h"
#include "windows/rules/CatalogRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

class FormulaRules : public ::testing::Test {
protected:
    // The previous settings are kept and restored in TearDown, so the fixed format never leaks
    // into other tests.
    void SetUp() override { saved_ = setDefaultFormatSettings(FormatSettings::fixed()); }
    void TearDown() override { setDefaultFormatSettings(saved_); }
    FormatSettings saved_;
};

Money m(double x) { return Money::fromDouble(x); }

// Returns the message of a RestrictionError thrown by f, or an empty string when f returns
// normally. Any other exception passes through.
std::string refusalOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RestrictionError& e) {
        return e.what();
    }
    return {};
}

// By weight (defCon 1, 500 kg) 10 % is 500 * 10 / 100 = 50 kg, the limit is 500 and the unit is
// Kg. In percent (defCon 0), or by weight with 0 kg, amounts pass unchanged against a limit of
// 100.
TEST_F(FormulaRules, FeedWeightConversions)
{
    struct Case {
        int defCon;
        double cons, percent, kg, limit;
        const char* unit;
    } cases[] = {
        {1, 500, 10, 50, 500, "Kg."},
        {1, 25, 100, 25, 25, "Kg."},
        {0, 500, 10, 10, 100, "%"},
        {1, 0, 10, 10, 100, "%"},   // no weight: nothing per kilogram, the amounts stay in percent
    };
    for (const Case& c : cases) {
        const FeedWeight w{c.defCon, c.cons};
        EXPECT_DOUBLE_EQ(w.toKg(c.percent), c.kg) << c.defCon << " " << c.cons;
        EXPECT_DOUBLE_EQ(w.toPercent(c.kg), c.percent) << c.defCon << " " << c.cons;
        EXPECT_DOUBLE_EQ(w.limit(), c.limit);
        EXPECT_STREQ(w.unit(), c.unit);
    }
    // 50 kg of 500 typed in the editor is stored as 10 %, four decimals kept.
    const IngredientBounds b = StoredIngredientBounds(m(50), m(500), {1, 500});
    EXPECT_EQ(b.min, m(10));
    EXPECT_EQ(b.max, m(100));
    EXPECT_EQ(StoredIngredientBounds(m(1), m(3), {1, 3}).min, m(33.3333));
}

// Each check either returns or throws. refusalOf turns the throw into its message, and "" means
// accepted.
TEST_F(FormulaRules, ChecksAndTheirMessages)
{
    struct Case {
        const char* what;
        std::function<void()> check;
        const char* message;   // "" when accepted
    } cases[] = {
        {"ingredient min negative", [] { CheckIngredientMin(-0.5, {0, 0}); }, kMsgNegative},
        {"ingredient min above 100", [] { CheckIngredientMin(100.5, {0, 0}); },
         "Error: No se permiten valores mayores a 100.0000"},
        {"above 100 by weight names the weight", [] { CheckIngredientMin(120, {1, 500}); },
         "Error: No se permiten valores mayores a 500.0000"},
        {"ingredient min 100", [] { CheckIngredientMin(100, {0, 0}); }, ""},
        {"nutrient min negative", [] { CheckNutrientRow(-1.0, 2.0); }, kMsgNegative},
        {"nutrient max negative", [] { CheckNutrientRow(1.0, -2.0); }, kMsgNegative},
        {"nutrient min above max", [] { CheckNutrientRow(5.0, 3.0); }, kMsgMinAboveMax},
        {"nutrient min above max by less than a unit", [] { CheckNutrientRow(3.00005, 3.0); }, ""},
        {"nutrient min above max by one unit", [] { CheckNutrientRow(3.0001, 3.0); }, kMsgMinAboveMax},
        {"nutrient both empty", [] { CheckNutrientRow(std::nullopt, std::nullopt); }, kMsgBothEmpty},
        {"nutrient max 0 counts as empty", [] { CheckNutrientRow(std::nullopt, 0.0); }, kMsgBothEmpty},
        {"nutrient min only", [] { CheckNutrientRow(2.0, std::nullopt); }, ""},
        {"nutrient min with max 0", [] { CheckNutrientRow(2.0, 0.0); }, ""},
        // A formula's properties: a name, and by feed weight a weight.
        {"formula without a name", [] { CheckFormulaProperties("", 0, 20); }, kEmptyNameText},
        {"formula named by blanks", [] { CheckFormulaProperties(" \t\u00a0 ", 0, 20); }, kEmptyNameText},
        {"by a feed weight of 0 kg", [] { CheckFormulaProperties("Vacas", 1, 0); }, kMsgNoFeedWeight},
        {"by a negative feed weight", [] { CheckFormulaProperties("Vacas", 1, -5); }, kMsgNoFeedWeight},
        {"in percent, the weight unused", [] { CheckFormulaProperties("Vacas", 0, 0); }, ""},
        {"by a feed weight of 25 kg", [] { CheckFormulaProperties("Vacas", 1, 25); }, ""},
    };
    // The message constants are also pinned to their exact Spanish text, since other code compares
    // against them.
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.check), c.message) << c.what;
    EXPECT_EQ(std::string(kMsgMinAboveMax), "Error: Valor mínimo mayor que valor máximo");
    EXPECT_EQ(std::string(kMsgNegative), "Error: No se permiten valores negativos");
    EXPECT_EQ(std::string(kMsgBothEmpty), "Error: No se admiten ambos valores nulos");
}

// The refusal and the stored bounds are computed independently. A refused pair is still stored as
// typed, a Max of 0 becomes no upper bound, an empty Min becomes 0, and values keep four decimals
// (1.23456 becomes 1.2346).
TEST_F(FormulaRules, NutrientEditorStoresAndRefuses)
{
    struct Case {
        std::optional<double> min, max;
        const char* refusal;
        double storedMin;
        std::optional<double> storedMax;
    } cases[] = {
        {2.0, 0.0, "", 2.0, std::nullopt},                 // a Max of 0: no upper bound
        {5.0, 3.0, kMsgMinAboveMax, 5.0, 3.0},             // refused; the values stay as typed
        {-3.0, -1.0, kMsgNegative, -3.0, -1.0},            // what the post would refuse, refused here
        {-2.0, 1.0, kMsgNegative, -2.0, 1.0},
        {std::nullopt, 4.0, "", 0.0, 4.0},                 // an emptied Min stores 0
        {1.23456, 2.00004, "", 1.2346, 2.0},               // four decimals
        {2.0, std::nullopt, "", 2.0, std::nullopt},
    };
    for (const Case& c : cases) {
        NutrientEdits e{c.min, c.max};
        EXPECT_EQ(NutrientEditorRefusal(e), c.refusal);
        const NutrientBounds b = StoredNutrientBounds(e);
        EXPECT_DOUBLE_EQ(b.min, c.storedMin);
        EXPECT_EQ(b.max, c.storedMax);
    }
    EXPECT_EQ(IngredientEditorRefusal(5, 3), kMsgMinAboveMax);
    // Equal minimum and maximum are accepted; only a strictly larger minimum is refused.
    EXPECT_EQ(IngredientEditorRefusal(3, 3), "");
}

// Each case checks both directions: with dry matter 88, 10 fresh shows as 10 * 0.88 = 8.8 dry, and
// 8.8 stores back as 8.8 / 0.88 = 10.
TEST_F(FormulaRules, BasisConversionIsTheExactInverse)
{
    // Dry matter 88 %: 10 kg fresh are 8.8 kg dry.
    struct Case {
        bool dryDatabase;
        double stored;
        bool chosenDry;
        double shown;
    } cases[] = {
        {false, 10, true, 8.8},     // fresh database, shown dry
        {false, 10, false, 10},     // shown on the database's basis
        {true, 8.8, false, 10},     // dry database, shown fresh
        {true, 8.8, true, 8.8},
    };
    for (const Case& c : cases) {
        const BasisConversion conv(c.dryDatabase, m(88));
        EXPECT_EQ(conv.shown(m(c.stored), c.chosenDry), m(c.shown));
        EXPECT_EQ(conv.stored(m(c.shown), c.chosenDry), m(c.stored));
    }
    // A value shown in the other basis and accepted untouched stores what it was,
    // even where the rounded text would convert back to something else.
    const BasisConversion conv(false, m(33));
    // BasisValue keeps the stored 7 and the 2.31 it showed (7 * 0.33). Storing the shown value
    // untouched gives back 7 itself, while a typed 3.3 is converted to 3.3 / 0.33 = 10.
    BasisValue v(m(7));
    const Money shown = v.show(conv, true);           // 2.31
    EXPECT_EQ(v.store(conv, true, shown), m(7));
    EXPECT_EQ(v.store(conv, true, m(3.3)), m(10));    // typed: converted
    // With no dry matter there is nothing to divide by, so the conversion reports itself
    // unavailable.
    EXPECT_FALSE(BasisConversion(false, Money()).available());
}

// Clase 2 is an ingredient row, 3 a nutrient row and 1 the 100 % row. Limite 6, 7 and 8 read
// Mínimo, Máximo and Igualdad. The current value shown is Sugerido + Cambio, right-aligned with
// four decimals (7.5 + 2.5 = 10.0000). Mínimo sets the minimum, Máximo the maximum and Igualdad
// both, while the 100 % row yields no change even with a Mínimo limit.
TEST_F(FormulaRules, SuggestionRowsAndChanges)
{
    struct Case {
        int clase, limite;
        double cambio, sugerido;
        SuggestionRow row;
        bool setMin, setMax;
    } cases[] = {
        {2, 6, 2.5, 7.5, {"Rest Insumo", "Mínimo", "Maíz molido", "%", "   10.0000", "    7.5000"}, true, false},
        {3, 7, -1, 4, {"Rest Nutriente", "Máximo", "Calcio", "%", "    3.0000", "    4.0000"}, false, true},
        {3, 8, 0.5, 12.25, {"Rest Nutriente", "Igualdad", "Calcio", "%", "   12.7500", "   12.2500"}, true, true},
        {1, 6, 0, 100, {"Rest 100%", "Mínimo", "", "%", "  100.0000", "  100.0000"}, false, false},
    };
    for (const Case& c : cases) {
        TItemList<TRecom> list;
        TRecom& s = list.Add();
        s.Clase = std::uint8_t(c.clase);
        s.Limite = std::uint8_t(c.limite);
        s.Codigo = 3;
        s.Cambio = m(c.cambio);
        s.Sugerido = m(c.sugerido);
        const std::string name = c.clase == 2 ? "Maíz molido" : "Calcio";
        const SuggestionRow r = DescribeSuggestion(s, name, "%");
        EXPECT_EQ(r.tipo, c.row.tipo);
        EXPECT_EQ(r.minMax, c.row.minMax);
        EXPECT_EQ(r.nombre, c.row.nombre);
        EXPECT_EQ(r.unidad, c.row.unidad);
        EXPECT_EQ(r.actual, c.row.actual);
        EXPECT_EQ(r.sugerido, c.row.sugerido);
        const auto change = SuggestionChange(s);
        ASSERT_EQ(change.has_value(), c.setMin || c.setMax) << c.clase;
        if (change) {
            EXPECT_EQ(change->ingredient, c.clase == 2);
            EXPECT_EQ(change->code, 3);
            EXPECT_EQ(change->setMin, c.setMin);
            EXPECT_EQ(change->setMax, c.setMax);
            EXPECT_DOUBLE_EQ(change->value, c.sugerido);
        }
    }
}

TEST_F(FormulaRules, FactorsOfTheScaling)
{
    struct Case {
        std::optional<double> before, after;
        std::optional<float> factor;
    } cases[] = {
        {2, 3, 1.5f}, {4, 2, 0.5f}, {std::nullopt, 3, std::nullopt}, {2, std::nullopt, std::nullopt},
        {0, 3, std::nullopt}, {2, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto opt = [](std::optional<double> x) { return x ? std::optional<Money>(m(*x)) : std::nullopt; };
        // The factor is after / before (3 / 2 = 1.5, 2 / 4 = 0.5). There is none when either bound
        // is missing or zero.
        EXPECT_EQ(BoundFactor(opt(c.before), opt(c.after)), c.factor);
    }
    EXPECT_EQ(ScaleBound(m(4), 1.5f), m(6));
    EXPECT_EQ(ScaleBound(m(1), 1.5f), m(1.5));
    // Scaled results keep four decimals: 0.3333 / 3 gives 0.1111.
    EXPECT_EQ(ScaleBound(m(0.3333), 1.0f / 3.0f), m(0.1111));
}

}  // namespace
}  // namespace tavro
