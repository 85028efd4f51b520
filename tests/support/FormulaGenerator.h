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

    // Kinds of formula beyond the generator's ordinary one.
    enum class Kind {
        Restricted,   // every nutrient restricted, most ingredients bounded
        WideRange,    // values from 0.01 to 7,000,000 in one formula, in one row too
        Equalities,   // many equalities, fixed ingredients, duplicate columns
        Prices,       // negative and equal prices
        Unmet,        // restrictions that cannot all be met
        Dense,        // as Restricted, with hardly a zero among the values
    };

    // A formula of the given kind.  Its bounds are taken around the contents of a
    // reference mix in whole percents, so every bound has four decimals and the
    // formula can be met unless the kind or a deliberate conflict says otherwise.
    Formula generate(int ingredientCount, int nutrientCount, Kind kind)
    {
        Formula f;
        const int n = ingredientCount;
        const bool restricted = kind == Kind::Restricted || kind == Kind::Dense;
        std::vector<std::int64_t> price(n);
        const bool equalPrices = kind == Kind::Prices ? chance(0.5) : chance(0.2);
        for (int k = 0; k < n; ++k) {
            price[k] = equalPrices && chance(0.7) ? pick({5000, 10000, 20000}) : uniform(1, 400) * 100;
            if (kind == Kind::Prices && chance(0.4))
                price[k] = chance(0.5) ? -price[k] : 0;
        }
        // Nutrient values, on one scale per nutrient; wide-range formulas mix scales
        // within a row as premixes and trace minerals do.
        std::vector<std::vector<std::int64_t>> v(nutrientCount, std::vector<std::int64_t>(n, 0));
        for (int m = 0; m < nutrientCount; ++m) {
            const int scale = kind == Kind::WideRange ? uniform(0, 3) : uniform(0, 9) == 0 ? uniform(0, 1) : 3;
            for (int k = 0; k < n; ++k) {
                if (chance(kind == Kind::Dense ? 0.05 : restricted ? 0.3 : 0.4))
                    continue;
                int s = scale;
                if (kind == Kind::WideRange && chance(0.3))
                    s = uniform(0, 3);
                switch (s) {
                case 0: v[m][k] = std::int64_t{uniform(1, 50)} * 100; break;          // 0.01 .. 0.5
                case 1: v[m][k] = std::int64_t{uniform(1, 70000)} * 1000000; break;   // 100 .. 7,000,000
                case 2: v[m][k] = pick({5, 10, 20}) * 10000; break;                   // few distinct values
                default: v[m][k] = std::int64_t{uniform(1, 3000)} * 100; break;       // 0.01 .. 30
                }
            }
        }
        // Duplicate columns: an ingredient with the values of another.
        if (kind == Kind::Equalities)
            for (int k = 1; k < n; ++k)
                if (chance(0.25)) {
                    const int twin = uniform(0, k - 1);
                    for (int m = 0; m < nutrientCount; ++m)
                        v[m][k] = v[m][twin];
                    if (chance(0.5))
                        price[k] = price[twin];
                }
        // The reference mix: a few ingredients in whole percents adding up to 100.
        std::vector<std::int64_t> ref(n, 0);   // percent
        const int support = std::min(n, uniform(2, 6));
        std::vector<int> order(n);
        for (int k = 0; k < n; ++k)
            order[k] = k;
        std::shuffle(order.begin(), order.end(), rng_);
        int left = 100;
        for (int s = 0; s < support; ++s) {
            const int share = s + 1 == support ? left : uniform(0, left);
            ref[order[s]] += share;
            left -= share;
        }
        const double boundShare = restricted ? 0.8 : kind == Kind::Equalities ? 0.5 : 0.3;
        for (int k = 0; k < n; ++k) {
            std::optional<Money> min, max;
            const std::int64_t r = ref[k] * 10000;
            if (kind == Kind::Equalities && ref[k] > 0 && chance(0.4)) {
                min = max = Money::fromRaw(r);   // a fixed ingredient
            } else if (chance(boundShare)) {
                if (r > 0 && chance(0.6))
                    min = Money::fromRaw(std::max<std::int64_t>(0, r - uniform(0, 20) * 10000));
                if (chance(0.7))
                    max = Money::fromRaw(std::min<std::int64_t>(1000000, r + uniform(0, 30) * 10000));
                if (kind == Kind::Equalities && chance(0.1))
                    max = Money();   // a maximum of 0 on an ingredient the mix lacks
                if (max && max->raw() < r)
                    max.reset();
            }
            if (min && min->raw() == 0)
                min.reset();
            f.ingredients.push_back({k + 1, Money::fromRaw(price[k]), min, max});
        }
        for (int m = 0; m < nutrientCount; ++m) {
            const int code = 1001 + m;
            std::int64_t content = 0;   // raw, of the reference mix: sum (v / 100) * x
            std::int64_t lo = INT64_MAX, hi = 0;
            for (int k = 0; k < n; ++k) {
                const std::int64_t c = (v[m][k] + 50) / 100;   // v / 100 at four decimals
                content += c * ref[k];
                lo = std::min(lo, v[m][k]);
                hi = std::max(hi, v[m][k]);
                if (v[m][k] != 0)
                    f.values.push_back({k + 1, code, Money::fromRaw(v[m][k])});
            }
            std::optional<Money> min, max;
            const std::int64_t room = std::max<std::int64_t>(1, content / 5);
            auto below = [&] { return std::max<std::int64_t>(0, content - uniform(0, 3) * room / 3); };
            auto above = [&] { return content + uniform(0, 3) * room / 3; };
            const bool restrict = restricted || chance(0.7);
            const bool equality = kind == Kind::Equalities ? chance(0.4) : chance(0.05);
            if (content == 0) {
                if (chance(0.5))
                    max = Money::fromRaw(std::max<std::int64_t>(1, hi / 2));
            } else if (equality) {
                min = max = Money::fromRaw(content);
            } else if (restrict) {
                const int shape = uniform(0, 2);
                if (shape != 1)
                    min = Money::fromRaw(below());
                if (shape != 0)
                    max = Money::fromRaw(above());
            }
            f.nutrients.push_back({code, min, max});
        }
        // Conflicts: a minimum above every ingredient's value, a maximum below every
        // value, or minima of ingredients adding up to more than 100 %.
        const bool conflict = kind == Kind::Unmet || chance(restricted ? 0.3 : 0.1);
        if (conflict) {
            const int conflicts = uniform(1, 3);
            for (int c = 0; c < conflicts; ++c) {
                switch (uniform(0, 3)) {
                case 0: {
                    Nutrient& nu = f.nutrients[uniform(0, nutrientCount - 1)];
                    std::int64_t hi = 0;
                    for (const Value& val : f.values)
                        if (val.nutrient == nu.code)
                            hi = std::max(hi, val.value.raw());
                    nu.min = Money::fromRaw(hi + pick({1, 100, 10000, 1000000}));
                    if (nu.max && *nu.max < *nu.min)
                        nu.max.reset();
                    break;
                }
                case 1: {
                    Nutrient& nu = f.nutrients[uniform(0, nutrientCount - 1)];
                    std::int64_t lo = INT64_MAX;
                    for (int k = 0; k < n; ++k) {
                        std::int64_t val = 0;
                        for (const Value& x : f.values)
                            if (x.nutrient == nu.code && x.ingredient == k + 1)
                                val = x.value.raw();
                        lo = std::min(lo, val);
                    }
                    if (lo > 2) {
                        nu.max = Money::fromRaw(lo / 2);
                        nu.min.reset();
                    }
                    break;
                }
                case 2: {
                    Ingredient& i = f.ingredients[uniform(0, n - 1)];
                    i.min = Money::fromRaw(pick({30, 50, 70, 90}) * 10000);
                    if (i.max && *i.max < *i.min)
                        i.max = i.min;
                    break;
                }
                default: {
                    // A nutrient bound moved off the reference mix by a little.
                    Nutrient& nu = f.nutrients[uniform(0, nutrientCount - 1)];
                    if (nu.min)
                        nu.min = Money::fromRaw(nu.min->raw() + pick({1, 3, 100}) * (nu.min->raw() / 1000 + 1));
                    else if (nu.max && nu.max->raw() > 3)
                        nu.max = Money::fromRaw(nu.max->raw() / 2);
                    if (nu.min && nu.max && *nu.max < *nu.min)
                        nu.max.reset();
                    break;
                }
                }
            }
        }
        // Maxima adding up to at least 100 %, as a formula must have.
        std::int64_t maxSum = 0;
        for (const Ingredient& i : f.ingredients)
            maxSum += i.max ? i.max->raw() : 1000000;
        for (int k = 0; k < n && maxSum < 1000000; ++k)
            if (f.ingredients[k].max && !(f.ingredients[k].min && *f.ingredients[k].min == *f.ingredients[k].max)) {
                maxSum += 1000000 - f.ingredients[k].max->raw();
                f.ingredients[k].max.reset();
            }
        for (int k = 0; k < n && maxSum < 1000000; ++k)
            if (f.ingredients[k].max) {
                maxSum += 1000000 - f.ingredients[k].max->raw();
                f.ingredients[k].max.reset();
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
