#pragma once
// The rules the formulation window and its dialogs apply, without widgets:
// the conversion between percent and kilograms of a formula by feed weight,
// the checks of restriction rows and their messages, the bounds the editors
// store, the display of a value in the other basis (fresh or dry), the texts
// of a suggestion and what applying it changes, and the factors of
// "Factorización".  Tests reach them directly.

#include "platform/format/Money.h"
#include "storage/ItemClasses.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavro {

// The texts of the checks, as the error box shows them.
inline constexpr const char* kMsgNegative = "Error: No se permiten valores negativos";
inline constexpr const char* kMsgAboveLimit = "Error: No se permiten valores mayores a %8.4f";
inline constexpr const char* kMsgMinAboveMax = "Error: Valor mínimo mayor que valor máximo";
inline constexpr const char* kMsgBothEmpty = "Error: No se admiten ambos valores nulos";
inline constexpr const char* kMsgNoFeedWeight = "Error: El peso del alimento debe ser mayor que cero";

// A check of the window refused a value; what() is the user's text.
class RestrictionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A formula's feed-weight flag (DefCon) and weight (Cons): amounts of
// ingredients are shown in kilograms of that weight when the flag is not 0.
// Without a weight (0) nothing can be shown per kilogram: amounts stay in
// percent, so an edit never turns every bound into 0.
struct FeedWeight {
    std::int32_t defCon = 0;
    double cons = 0;

    bool byWeight() const { return defCon != 0 && cons > 0; }
    double toKg(double percent) const { return byWeight() ? cons * percent / 100.0 : percent; }
    double toPercent(double kg) const { return byWeight() ? kg / cons * 100.0 : kg; }
    // What the ingredient editor offers as its upper limit: 100 % or the weight.
    double limit() const { return toKg(100.0); }
    // "Kg." or "%".
    const char* unit() const { return byWeight() ? "Kg." : "%"; }
};

// The properties of a formula about to be posted or solved: a name that names
// something (kEmptyNameText) and, by feed weight, a weight above 0 (a ration
// of 0 kg would pass for a solution at no cost).
void CheckFormulaProperties(const std::string& name, std::int32_t defCon, double cons);
void CheckFeedWeight(std::int32_t defCon, double cons);

// An ingredient minimum (percent) being set: refuses a negative value and one
// above 100 %; the message names the limit in the display unit.
void CheckIngredientMin(double minPercent, const FeedWeight& weight);

// A nutrient row about to be posted (empty: no bound).  A Max of 0 counts as
// empty; Min may exceed Max by less than one unit of the fourth decimal.
void CheckNutrientRow(std::optional<double> min, std::optional<double> max);

// The ingredient editor's bounds in the display unit (kilograms or percent),
// as the window stores them: in percent, rounded to four decimals.
struct IngredientBounds {
    Money min;
    Money max;
};
IngredientBounds StoredIngredientBounds(Money minShown, Money maxShown, const FeedWeight& weight);

// The ingredient editor refuses to close with OK when Min > Max (empty text:
// it closes).
std::string IngredientEditorRefusal(double min, double max);

// The nutrient editor's two edits (empty: the edit is emptied) and what it
// stores: Min (an empty one stores 0) and Max (empty or 0: no upper bound),
// rounded to four decimals.
struct NutrientEdits {
    std::optional<double> min;
    std::optional<double> max;
};
// Closing with OK: a Max of 0 is emptied first, then Min > Max refuses, and
// so does what CheckNutrientRow refuses (a negative bound).  Answers the
// refusal's text, or empty when the editor may close.
std::string NutrientEditorRefusal(NutrientEdits& edits);
struct NutrientBounds {
    double min = 0;
    std::optional<double> max;
};
NutrientBounds StoredNutrientBounds(const NutrientEdits& edits);

// Shows an ingredient's amount in the basis the editor offers (fresh or dry)
// and takes the value shown back to the database's basis.  The two are exact
// inverses: a value the user did not change goes back to the database as it
// was, and one the user typed goes through the same conversion as ever.
class BasisConversion {
public:
    // dryDatabase: the database holds dry-basis values (EnBaseFresca);
    // dryMatter: the ingredient's dry matter in percent.
    BasisConversion(bool dryDatabase, Money dryMatter) : dryDatabase_(dryDatabase), dryMatter_(dryMatter) {}
    // The basis choice makes sense only with a dry matter.
    bool available() const { return dryMatter_ != Money(); }
    bool dryDatabase() const { return dryDatabase_; }
    // A database value shown on the chosen basis.
    Money shown(Money stored, bool chosenDry) const;
    // A value on the chosen basis taken to the database's basis.
    Money stored(Money shown, bool chosenDry) const;

private:
    bool dryDatabase_;
    Money dryMatter_;
};

// One value of the ingredient editor with the basis choice: the database's
// value, and what the edit shows on the chosen basis.
class BasisValue {
public:
    explicit BasisValue(Money stored) : stored_(stored), shown_(stored) {}
    // The basis changed: the text to show now.
    Money show(const BasisConversion& conversion, bool chosenDry);
    // The value to store for what the edit holds now.
    Money store(const BasisConversion& conversion, bool chosenDry, Money inEdit) const;

private:
    Money stored_;
    Money shown_;
};

// The row "TfrmSug" shows for a suggestion; names and unit come from the
// catalogue.
struct SuggestionRow {
    std::string tipo, minMax, nombre, unidad, actual, sugerido;
};
SuggestionRow DescribeSuggestion(const TRecom& suggestion, const std::string& name, const std::string& unit);

// What applying a suggestion changes in its restriction row; empty for a
// suggestion of the 100 % row.
struct BoundChange {
    bool ingredient = false;   // else a nutrient restriction
    std::int32_t code = 0;     // CNI of the row
    bool setMin = false;
    bool setMax = false;
    double value = 0;
};
std::optional<BoundChange> SuggestionChange(const TRecom& suggestion);

// The factor of "Factorización" from a bound before and after the edit: only
// when both are present and not 0 (CurrDiv, held as a single float).
std::optional<float> BoundFactor(std::optional<Money> before, std::optional<Money> after);
// A bound scaled by the factor, rounded to four decimals.
Money ScaleBound(Money bound, float factor);

// The restriction of that code in the engine's list is marked broken.
template <class T>
bool RestrictionBroken(const TItemList<T>* list, std::int32_t code);

}  // namespace tavro

#include "storage/GenProc.h"

namespace tavro {
template <class T>
bool RestrictionBroken(const TItemList<T>* list, std::int32_t code)
{
    if (code == 0) return false;
    const int i = IndexOfCode(list, code);
    return i >= 0 && list->Items(i).Marcado;
}
}  // namespace tavro
