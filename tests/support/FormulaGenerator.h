#pragma once
// Random formulas from a fixed seed, shaped like real ones at their most awkward:
// bounds met exactly, ties in the ratio test, equal prices, equalities, zero values,
// maxima of 0, nutrient values from trace minerals to vitamin premixes, and
// restrictions that cannot all be met.  Every number has at most four decimals.

#include "tests/support/FormulaFile.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tavro::formulafile {

class FormulaGenerator {
public:
    explicit FormulaGenerator(std::uint64_t seed) : rng_(seed) {}

    Formula generate(int ingredientCount, int nutrientCount)
    {
        Formula f;
        const bool equalPrices = chance(0.3);
        std::vector<std::int64_t> price(ingredientCount);   // raw amounts
        for (int k = 0; k < ingredientCount; ++k)
            price[k] = equalPrices && chance(0.7) ? pick({5000, 10000, 20000})
                                                  : uniform(1, 400) * 100;
        // Ingredient bounds, with maxima adding up to at least 100 %.
        std::vector<std::optional<Money>> mins(ingredientCount), maxs(ingredientCount);
        // Real formulas bound a handful of their ingredients, however many they list.
        const double boundShare = std::min(chance(0.2) ? 0.6 : 0.25, 8.0 / ingredientCount);
        std::int64_t minSum = 0;
        for (int k = 0; k < ingredientCount; ++k) {
            if (chance(boundShare)) {
                const std::int64_t m = pick({1, 2, 5, 10, 20, 25}) * 10000;
                const double conflict = 1.0 / ingredientCount;   // minima above 100 %
                if (minSum + m <= 900000 || chance(conflict)) {
                    mins[k] = Money::fromRaw(m);
                    minSum += m;
                }
            }
            if (chance(boundShare)) {
                std::int64_t m = chance(0.08) ? 0 : pick({5, 10, 20, 30, 40, 50, 60}) * 10000;
                if (mins[k] && chance(0.3))
                    m = mins[k]->raw();   // an equality
                else if (mins[k] && m < mins[k]->raw() && !chance(1.0 / ingredientCount))
                    m = mins[k]->raw() + 100000;
                maxs[k] = Money::fromRaw(m);
            }
        }
        std::int64_t maxSum = 0;
        for (int k = 0; k < ingredientCount; ++k)
            maxSum += maxs[k] ? maxs[k]->raw() : 1000000;
        for (int k = 0; k < ingredientCount && maxSum < 1000000; ++k)
            if (maxs[k]) {
                maxSum += 1000000 - maxs[k]->raw();
                maxs[k].reset();
            }
        for (int k = 0; k < ingredientCount; ++k)
            f.ingredients.push_back({k + 1, Money::fromRaw(price[k]), mins[k], maxs[k]});

        // Nutrients: values on one scale per nutrient, many zeros, repeated values.
        for (int n = 0; n < nutrientCount; ++n) {
            const int code = 1001 + n;
            const int kind = uniform(0, 9);
            std::vector<std::int64_t> v(ingredientCount);   // raw amounts
            for (int k = 0; k < ingredientCount; ++k) {
                std::int64_t raw;
                if (chance(0.25))
                    raw = 0;
                else if (kind == 0)
                    raw = uniform(1, 50) * 100;                 // trace: 0.01 .. 0.5
                else if (kind == 1)
                    raw = uniform(1, 700) * 1000000;            // premix: 100 .. 70000
                else if (kind <= 3)
                    raw = pick({5, 10, 20}) * 10000;            // few distinct values
                else
                    raw = uniform(0, 3000) * 100;               // 0 .. 30
                v[k] = raw;
                if (raw != 0)
                    f.values.push_back({k + 1, code, Money::fromRaw(raw)});
            }
            // Contents of two reference mixes give bounds that are met exactly.
            const std::int64_t lo = *std::min_element(v.begin(), v.end());
            const std::int64_t hi = *std::max_element(v.begin(), v.end());
            const std::int64_t one = v[uniform(0, ingredientCount - 1)];
            const std::int64_t mid = (lo + hi) / 2;
            std::optional<Money> min, max;
            // Restrictions that cannot be met: in about a third of the formulas.
            // Beyond a handful of tight ones, bounds that every mix meets, some of
            // them exactly (the extreme values).
            const bool impossible = chance(0.35 / nutrientCount);
            const bool tight = chance(4.0 / nutrientCount);
            switch (impossible ? uniform(5, 6) : tight ? pick({0, 1, 2, 3, 4, 7}) : pick({8, 9, 10})) {
            case 8: min = Money::fromRaw(lo); break;
            case 9: max = Money::fromRaw(hi); break;
            case 10: min = Money::fromRaw(lo); max = Money::fromRaw(hi); break;
            case 0: min = Money::fromRaw(one); break;
            case 1: max = Money::fromRaw(one); break;
            case 2: min = Money::fromRaw(mid); break;
            case 3: min = max = Money::fromRaw(one); break;               // equality
            case 4: min = Money::fromRaw(lo); max = Money::fromRaw(mid); break;
            case 5: min = Money::fromRaw(hi + 10000); break;             // cannot be met
            case 6: max = Money::fromRaw(std::max<std::int64_t>(lo / 2, 1)); break;
            default: min = Money::fromRaw(mid / 2); max = Money::fromRaw(hi); break;
            }
            if (min && min->raw() == 0)
                min.reset();
            if (max && max->raw() == 0)
                max.reset();
            f.nutrients.push_back({code, min, max});
        }
        return f;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int uniform(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    std::int64_t pick(std::initializer_list<std::int64_t> values)
    {
        return *(values.begin() + uniform(0, static_cast<int>(values.size()) - 1));
    }

    std::mt19937_64 rng_;
};

}  // namespace tavro::formulafile
