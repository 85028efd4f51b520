#pragma once
// The pickers and price dialogs of the catalogue windows that other windows
// call: the ingredients or nutrients to add to a formula and an ingredient's
// price.  The catalogue windows install them at start; until then each call
// answers that nothing was chosen, so the actions that use them do nothing.

#include "platform/format/Money.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavro {

struct CatalogPickers {
    // The codes chosen for the formula (empty: none or cancelled).
    std::function<std::vector<std::int32_t>(std::int32_t group, std::int32_t formula, bool forFormula)>
        PickIngredients;
    std::function<std::vector<std::int32_t>(std::int32_t group, std::int32_t formula)> PickNutrientsForFormula;
    // The price dialogs of an ingredient's value of the price nutrient; true when accepted.
    std::function<bool(std::int32_t ingredient, std::int32_t priceNutrient)> AddIngredientPrice;
    std::function<bool(std::int32_t ingredient, std::int32_t priceNutrient, Money current)> EditIngredientPrice;
};

// The installed pickers (every member may be empty).
CatalogPickers& catalogPickers();

std::vector<std::int32_t> PickIngredients(std::int32_t group, std::int32_t formula, bool forFormula);
std::vector<std::int32_t> PickNutrientsForFormula(std::int32_t group, std::int32_t formula);
bool AddIngredientPrice(std::int32_t ingredient, std::int32_t priceNutrient);
bool EditIngredientPrice(std::int32_t ingredient, std::int32_t priceNutrient, Money current);

}  // namespace tavro
