#pragma once
// The rules of the nutrient, ingredient and value windows, without widgets:
// the amount the value dialog stores for what was typed, a new nutrient's
// defaults, what a confirmed new nutrient or ingredient brings with it, and
// the exchange of display orders behind "Subir" and "Bajar".

#include "platform/db/Dataset.h"
#include "platform/db/MemTable.h"
#include "storage/Tdm.h"
#include "platform/format/Money.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro {

// Program-wide flags between the catalogue windows (never saved): a new,
// copied or deleted ingredient or nutrient makes the value window that lists
// them reread its list when it is next activated; LinkedView is on while the
// ingredient and value windows stand side by side.
inline bool IngredientsChanged = false;
inline bool NutrientsChanged = false;
inline bool LinkedView = false;

// A value the value dialog refuses; the dialog shows it and stays open.
class ValueEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* kNegativeValueText = "Error: El Valor no puede ser negativo";
// A value too large to be kept with its four decimals.
std::string OutOfRangeValueText();

// A name of nothing but blanks names nothing: a nutrient, an ingredient or a
// formula is refused one, with this text, and the row stays as it was.
constexpr const char* kEmptyNameText = "Error: El nombre no puede quedar vacío";
bool BlankName(const std::string& name);
// The refusal text for a name (empty when it names something), as the dialogs'
// OK checks want it.
std::string NameRefusal(const std::string& name);

// On which basis the database keeps its values and on which one the user typed.
struct ValueBasis {
    bool storedDry = false;   // DBDef.EnBaseFresca
    bool typedDry = false;    // "En base seca" chosen
    Money dryMatter;          // the ingredient's dry matter (0: none)
};

// The amount stored for a typed value: four decimals, taken to the stored
// basis through the dry matter.  A negative value is refused, and so is a
// value other than 0 typed on the other basis while the ingredient's dry
// matter is 0 (it cannot be converted: it would be stored as 0).
Money StoredValueOf(double typed, const ValueBasis& basis);
// The text that refusal gives.
std::string NoDryMatterText(bool typedDry);

// "Precios" lists the values of the definition's price nutrient.  When none
// is set (0, or a code that no nutrient has) this text says so and where to
// set it; empty when there is one.
std::string MissingPriceNutrientText(Tdm& tdm, std::int32_t priceNutrient);

// A price as typed (four decimals, whatever basis is shown); negative refused.
Money TypedPrice(double typed);

// The fields of a new nutrient row (the dataset in insert): its display
// order follows nextOrder, the largest one when the row was started.
void SetNewNutrientDefaults(db::Dataset& nutrients, std::int32_t nextOrder);
// A new ingredient row: Nombre "Nuevo insumo", Redondeo 0.
void SetNewIngredientDefaults(db::Dataset& ingredients);

// What a confirmed new nutrient (the last code of Nut) brings: a value 0 in
// every ingredient and a place in every group.  Answers its code.
std::int32_t JoinNewNutrient();
// The same for a new ingredient: a value 0 for every nutrient, every group.
std::int32_t JoinNewIngredient();

// Exchanges the display order (Orden) of the current row with the row
// before it (up) or after it; at the first or last row nothing changes.
// Both rows are edited and posted through the dataset, whose handlers run.
// Answers the code of the row that moved (the current one).
std::int32_t ExchangeDisplayOrder(db::Dataset& nutrients, bool up);

// The list of a picker ("Insertar nutrientes", "Insertar insumos"): the
// candidates in the memory table mtIns (Codigo, Nombre 25, Sel), the cursor
// moved by a typed beginning of a name, and the ticked codes.
class PickerList {
public:
    PickerList();
    // One row per candidate of a name, in their order, none ticked; the
    // cursor on the first.
    void load(const std::vector<PickerItem>& candidates);
    bool empty() const { return mtIns.rowCount() == 0; }
    // Moves to the first row whose name begins with the text (letter case
    // counts); without one the cursor stays.  True when it moved.
    bool search(const std::string& text);
    // Flips the tick of the row.
    void toggle(int row);
    // The ticked codes from top to bottom.
    std::vector<std::int32_t> chosen() const;

    db::MemTable mtIns;
};

}  // namespace tavro
