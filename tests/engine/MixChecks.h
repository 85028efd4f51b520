#pragma once
// Checks shared by the tests that compare the engine with another solver.

#include "engine/TMixObject.h"

#include <cstdint>
#include <string>

namespace tavro::test {

// "" when every amount is >= 0 and they add up to exactly 100.0000 %,
// else what is wrong.
inline std::string amountsProblem(const TMixObject& e)
{
    std::int64_t total = 0;
    for (int k = 0; k < e.Insumos.Count(); ++k) {
        if (e.Insumos[k].Valor.raw() < 0)
            return "negative amount";
        total += e.Insumos[k].Valor.raw();
    }
    if (total != 1000000)
        return "amounts add up to " + std::to_string(total);
    return {};
}

}  // namespace tavro::test
