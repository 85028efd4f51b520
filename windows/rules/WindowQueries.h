#pragma once
// What the catalogue and list windows read and write, as statements: the
// query each window shows and, for one edited in place, the statements that
// write its rows back; and the lookups beside them.  The windows name these
// queries' fields in their columns; the tests run every statement on a work
// database, so a misspelt field shows there and not at a user's first edit.

#include "platform/db/UpdateSql.h"

namespace tavro {

struct WindowQuery {
    const char* select;
    // The line of `select` (from 0) holding the order that a click on a
    // column title replaces; it follows a line "ORDER BY".  0: no sorting.
    int sortLine = 0;
    db::UpdateSql update;   // empty for a query that is only read
};

namespace windowquery {

// Every nutrient in display order (TfrmNut).
extern const WindowQuery Nutrients;
// Every ingredient by name (TfrmIns).
extern const WindowQuery Ingredients;
// The animal groups by code (TfrmCat).
extern const WindowQuery Groups;
// The manual mixes of the group :Codigo by name (TfrmMM).
extern const WindowQuery Mixes;
// The formulas of the group :Cat by name (TfrmLR, TfrmLRV).
extern const WindowQuery Formulas;
// The values of the ingredient :Codigo in the nutrients' display order (TfrmVals).
extern const WindowQuery ValuesOfIngredient;
// The values of the nutrient :Codigo by ingredient name (TfrmValN).
extern const WindowQuery ValuesOfNutrient;

// The nutrients of type price (Nombre, Codigo): a group's price item, the
// database's default (TfrmCat, TfrmOpcs); of type dry matter (TfrmOpcs).
extern const char* const kPriceItems;
extern const char* const kDryMatterItems;
// Every nutrient by name (Codigo, Nombre), for the key nutrients (TfrmNutClave).
extern const char* const kNutrientsByName;
// Every nutrient as "Nombre, Unidad" (Codigo, NomUni), the elements of the
// electrolyte balance (TfrmBalVacas).
extern const char* const kElements;
// The count of ingredient and of nutrient restrictions of each formula (LR, N),
// shown in the formula list (TfrmLR).
extern const char* const kIngredientRestrictionCounts;
extern const char* const kNutrientRestrictionCounts;
// The formulas of the group :Cat by name (Codigo, Nombre), and each one's
// count of ingredient restrictions (LR, NR; line 1 names the table, "From
// RNU" for the nutrient restrictions), in the picker of "Copiar restric." (TfrmSelFor).
extern const char* const kFormulasToCopy;
extern const char* const kRestrictionCountsToCopy;
extern const char* const kNutrientRestrictionTableLine;
// The feed lots by name (Codigo, Nombre), where a diet is sent (TfrmListLote).
extern const char* const kLots;

}  // namespace windowquery

}  // namespace tavro
