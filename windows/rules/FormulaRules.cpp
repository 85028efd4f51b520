/*
 * Checks and conversions behind the formulation window. Each check throws RestrictionError with
 * one of the header's message texts, and the editor refusal functions catch it and hand the text
 * back as a string. Bounds pass through round4, so comparisons and stored values agree at four
 * decimals. BasisConversion and BasisValue work as a pair: show records what was displayed, and
 * store compares the edit against that record to return the original amount when nothing changed.
 * The suggestion and factor helpers map the engine's TRecom codes to display texts and to bound
 * changes.
 */
#include "windows/rules/FormulaRules.h"

#include "platform/format/Format.h"
#include "storage/GenProc.h"
#include "windows/rules/CatalogRules.h"

#include <cmath>

namespace tavro {

namespace {
// The tolerance of CheckNutrientRow: Min 5.00005 against Max 5 passes, and Min 5.0001 against Max
// 5 is refused.
constexpr double kFourthDecimal = 0.0001;

// Rounded to four decimals as an amount; what every stored bound passes through.
double round4(double x) { return Money::fromDouble(x).toDouble(); }
}  // namespace

void CheckFormulaProperties(const std::string& name, std::int32_t defCon, double cons)
{
    if (BlankName(name)) throw RestrictionError(kEmptyNameText);
    CheckFeedWeight(defCon, cons);
}

void CheckFeedWeight(std::int32_t defCon, double cons)
{
    // The weight is checked only when defCon is not 0; !(cons > 0) also refuses a NaN weight.
    if (defCon != 0 && !(cons > 0)) throw RestrictionError(kMsgNoFeedWeight);
}

void CheckIngredientMin(double minPercent, const FeedWeight& weight)
{
    if (minPercent < 0) throw RestrictionError(kMsgNegative);
    // The limit is 100 percent in every unit; only the message shows limit(), e.g. 20 when cons is
    // 20.
    if (minPercent > 100.0) throw RestrictionError(Format(kMsgAboveLimit, {weight.limit()}));
}

void CheckNutrientRow(std::optional<double> min, std::optional<double> max)
{
    // The order of the checks decides the message: a negative bound first, then Min above a
    // non-zero Max, then both empty; a Max of 0 counts as no bound in the last two.
    if ((min && *min < 0) || (max && *max < 0)) throw RestrictionError(kMsgNegative);
    if (min && max && *max != 0 && *min - *max >= kFourthDecimal) throw RestrictionError(kMsgMinAboveMax);
    if (!min && (!max || *max == 0)) throw RestrictionError(kMsgBothEmpty);
}

IngredientBounds StoredIngredientBounds(Money minShown, Money maxShown, const FeedWeight& weight)
{
    return {Money::fromDouble(weight.toPercent(minShown.toDouble())),
            Money::fromDouble(weight.toPercent(maxShown.toDouble()))};
}

std::string IngredientEditorRefusal(double min, double max)
{
    // Both are rounded first, so 1.00004 against 1.0 compares as equal and is not refused.
    return round4(min) > round4(max) ? kMsgMinAboveMax : "";
}

std::string NutrientEditorRefusal(NutrientEdits& edits)
{
    // This changes the caller's edits, so the editor sees the emptied Max as well.
    if (edits.max && *edits.max == 0) edits.max.reset();
    if (edits.max && edits.min && round4(*edits.min) > round4(*edits.max)) return kMsgMinAboveMax;
    // What the window would refuse to post, refused while the editor is open
    // and the values can still be corrected.
    const NutrientBounds stored = StoredNutrientBounds(edits);
    try {
        CheckNutrientRow(stored.min, stored.max);
    } catch (const RestrictionError& e) {
        return e.what();
    }
    return {};
}

NutrientBounds StoredNutrientBounds(const NutrientEdits& edits)
{
    NutrientBounds b;
    b.min = edits.min ? round4(*edits.min) : 0.0;
    // A Max that rounds to 0, e.g. 0.00003, is dropped and leaves no upper bound.
    if (edits.max && round4(*edits.max) != 0) b.max = round4(*edits.max);
    return b;
}

Money BasisConversion::shown(Money stored, bool chosenDry) const
{
    // On the database's own basis no conversion is made.
    if (chosenDry == dryDatabase_) return stored;
    // The inverse of stored(): from the database's basis to the chosen one.
    return chosenDry ? CurrPercentOf(stored, dryMatter_) : CurrPercent(stored, dryMatter_);
}

Money BasisConversion::stored(Money shown, bool chosenDry) const
{
    if (chosenDry == dryDatabase_) return shown;
    return chosenDry ? CurrPercent(shown, dryMatter_) : CurrPercentOf(shown, dryMatter_);
}

Money BasisValue::show(const BasisConversion& conversion, bool chosenDry)
{
    // shown_ is kept so that store can tell an untouched edit from a typed one.
    shown_ = conversion.shown(stored_, chosenDry);
    return shown_;
}

Money BasisValue::store(const BasisConversion& conversion, bool chosenDry, Money inEdit) const
{
    // An untouched value keeps its stored amount exactly; converting the
    // rounded text back could move it by a unit of the fourth decimal.
    if (inEdit == shown_) return stored_;
    return conversion.stored(inEdit, chosenDry);
}

SuggestionRow DescribeSuggestion(const TRecom& s, const std::string& name, const std::string& unit)
{
    SuggestionRow r;
    // A Clase other than 1 to 3 or a Limite other than 6 to 8 gives empty text.
    r.tipo = s.Clase == 1 ? "Rest 100%" : s.Clase == 2 ? "Rest Insumo" : s.Clase == 3 ? "Rest Nutriente" : "";
    r.minMax = s.Limite == 6 ? "Mínimo" : s.Limite == 7 ? "Máximo" : s.Limite == 8 ? "Igualdad" : "";
    r.nombre = (s.Clase == 2 || s.Clase == 3) ? name : "";
    r.unidad = s.Clase == 3 ? unit : "%";
    Money actual;
    // If the sum leaves Money's range, the current value shows as the suggested one.
    try {
        actual = s.Cambio + s.Sugerido;
    } catch (const MoneyRangeError&) {
        actual = s.Sugerido;
    }
    r.actual = Format("%10.4f", {actual});
    r.sugerido = Format("%10.4f", {s.Sugerido});
    return r;
}

std::optional<BoundChange> SuggestionChange(const TRecom& s)
{
    // Only ingredient (2) and nutrient (3) rows change; Limite 8 sets both bounds to the same
    // value.
    if (s.Clase != 2 && s.Clase != 3) return std::nullopt;
    BoundChange c;
    c.ingredient = s.Clase == 2;
    c.code = s.Codigo;
    c.setMin = s.Limite == 6 || s.Limite == 8;
    c.setMax = s.Limite == 7 || s.Limite == 8;
    c.value = s.Sugerido.toDouble();
    if (!c.setMin && !c.setMax) return std::nullopt;
    return c;
}

std::optional<float> BoundFactor(std::optional<Money> before, std::optional<Money> after)
{
    // A bound that is absent or 0 on either side gives no factor, which also avoids dividing by 0.
    if (!before || !after || *before == Money() || *after == Money()) return std::nullopt;
    return static_cast<float>(CurrDiv(*after, *before).toDouble());
}

Money ScaleBound(Money bound, float factor)
{
    // Multiplied in long double, then rounded once to four decimals by Money.
    return Money::fromDouble(static_cast<long double>(bound.toDouble()) * static_cast<long double>(factor));
}

}  // namespace tavro
