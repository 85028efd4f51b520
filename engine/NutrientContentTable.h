#pragma once
// The tables the formulation window hands to the engine: the nutrient
// contents of a solution (one row per nutrient of the formula's group, which
// the engine empties and fills) and the batch of the batch dialog (one row per
// ingredient with its amount in the batch).  Plain rows: the window shows them
// through a model of its own.

#include "platform/format/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct NutrientContentRow {
    std::int32_t Codigo = 0;               // nutrient code
    std::string Nombre;
    std::string Unidad;
    Money Valor;                           // the content in the nutrient's unit
    bool EsRestr = false;                  // the formula restricts the nutrient
    std::string Tipo;                      // text of the nutrient's type
    std::optional<std::int32_t> NutId;     // index in the engine's Nutrientes
    std::optional<Money> Peso;             // the window's; the engine leaves it empty
};

using NutrientContentTable = std::vector<NutrientContentRow>;

struct BatchRow {
    std::int32_t Codigo = 0;   // ingredient code
    Money ValorRed;            // its amount in the batch, in the unit of the batch weight
};

using BatchTable = std::vector<BatchRow>;

}  // namespace tavro
