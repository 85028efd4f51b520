#pragma once
// What the results page of the formulation window makes of a solve, without
// widgets: the workbook of the formula (its ingredient restrictions, its
// nutrient restrictions and the nutrient content of the solution), a new
// ingredient with the solution's content, and a new manual mix with the
// solution's ingredients.

#include "engine/NutrientContentTable.h"
#include "platform/db/Dataset.h"
#include "platform/spreadsheet/Workbook.h"
#include "storage/Tdm.h"
#include "windows/rules/FormulaRules.h"

#include <cstdint>
#include <string>

namespace tavro {

class TMixObject;

// Three sheets, "Ins ", "Nut " and "Cont " + the formula's name (made
// valid, at most 31 characters): the ingredient restrictions (Nombre,
// Unidad, Mínimo, Resultado, Máximo in the weight's unit, Precio from the
// prices), the nutrient restrictions (Nombre, Unidad, Mínimo, Resultado,
// Máximo) and the content (Nombre, Unidad, Valor, and by feed weight Peso:
// what the day's feed holds); the keys and the stored bounds are left out.
sheet::Workbook FormulaWorkbook(const std::string& formulaName, const FeedWeight& weight, const db::Dataset& qRI,
                                const db::Dataset& prices, const db::Dataset& qRN, const NutrientContentTable& content);

// A new ingredient of type 0 (name at most 25 characters, rounding text at
// most 2) in the group, a value of 0 for every nutrient and the solution's
// content, to four decimals, for each nutrient of the content table; one
// transaction.  Sets DataChanged; the new ingredient's code.  A blank name is
// refused (kEmptyNameText) and nothing is written.
std::int32_t SaveSolutionAsIngredient(Tdm& tdm, std::int32_t group, const std::string& name,
                                      const std::string& rounding, const NutrientContentTable& content);

// A new manual mix of the group named after the formula (at most 30
// characters) on the group's basis, with one item per ingredient of the
// solution whose amount is above 0, largest first, with the ingredient's
// rounding; one transaction.  Sets DataChanged; the new mix's code.
std::int32_t CreateMixFromSolution(Tdm& tdm, std::int32_t group, const std::string& formulaName,
                                   const TMixObject& engine);

}  // namespace tavro
