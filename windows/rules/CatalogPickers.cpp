/*
 * Forwards each catalogue call to the member installed in one shared CatalogPickers, a
 * function-local static made on first use. When a member is empty, the call answers with an empty
 * list or false, as if nothing was chosen.
 */
#include "windows/rules/CatalogPickers.h"

namespace tavro {

CatalogPickers& catalogPickers()
{
    static CatalogPickers p;
    return p;
}

std::vector<std::int32_t> PickIngredients(std::int32_t group, std::int32_t formula, bool forFormula)
{
    const auto& f = catalogPickers().PickIngredients;
    return f ? f(group, formula, forFormula) : std::vector<std::int32_t>{};
}

std::vector<std::int32_t> PickNutrientsForFormula(std::int32_t group, std::int32_t formula)
{
    const auto& f = catalogPickers().PickNutrientsForFormula;
    return f ? f(group, formula) : std::vector<std::int32_t>{};
}

bool AddIngredientPrice(std::int32_t ingredient, std::int32_t priceNutrient)
{
    const auto& f = catalogPickers().AddIngredientPrice;
    // The price counts as accepted only when a dialog is installed and returns true.
    return f && f(ingredient, priceNutrient);
}

bool EditIngredientPrice(std::int32_t ingredient, std::int32_t priceNutrient, Money current)
{
    const auto& f = catalogPickers().EditIngredientPrice;
    return f && f(ingredient, priceNutrient, current);
}

}  // namespace tavro
