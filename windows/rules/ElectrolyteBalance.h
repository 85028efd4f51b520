#pragma once
// The rules of the cows' electrolyte-balance window: the element choices
// preset from the key nutrients, the check that every element is there, and
// the calculation into a new or a chosen nutrient.  No widgets.

#include "storage/Tdm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

// The window's choices; an empty optional is an empty lookup.
struct BalanceChoice {
    std::optional<std::int32_t> Sodio, Potasio, Cloro, Azufre;
    std::optional<std::int32_t> BE;   // the target nutrient
    bool NuevoNutriente = true;       // "Crear un nuevo nutriente para BE"
};

// The lookups as the window opens: sodium 10, potassium 9, chlorine 11,
// sulphur 13 and the target 12 of the key nutrients (0 when unassigned).
BalanceChoice PresetBalanceChoice(Tdm& tdm);

// The lines of the elements that are missing, in the order sulphur, sodium,
// potassium, chlorine: a lookup left empty or at 0, or a code with no
// nutrient row.  Empty when every element is there.
std::vector<std::string> MissingElements(Tdm& tdm, const BalanceChoice& choice);

// "P&roceder": a missing element is shown in one error box and nothing
// runs; an empty target with "Escoger un nutriente de la lista" asks first.
// Computes the balance of every ingredient, sets DataChanged and tells the
// user; returns the target's code, or none when it did not run.
std::optional<std::int32_t> ProceedBalance(Tdm& tdm, const BalanceChoice& choice);

}  // namespace tavro
