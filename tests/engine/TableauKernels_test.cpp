// The vectorised choice of the entering column against the plain loop it stands for.

#include "engine/TableauKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace tavro;

namespace {
// The rule as the simplex states it: the first qualifying entry, replaced only by a
// strictly smaller one.
int plainChoice(const std::vector<double>& d, const std::vector<double>& scale, double limit)
{
    // found at -1 is both the result when nothing qualifies and the flag that lets the first
    // qualifying entry in whatever its value, a NaN included.
    int found = -1;
    double best = 0.0;
    for (std::size_t j = 0; j < d.size(); ++j) {
        // A NaN product compares false here, so a NaN entry is never skipped as not qualifying.
        if (d[j] * scale[j] >= limit)
            continue;
        // Strict < keeps the lowest index among equal minima, and a NaN never compares smaller:
        // once taken first it is kept, and a later one never replaces a found entry.
        if (found < 0 || d[j] < best) {
            best = d[j];
            found = static_cast<int>(j);
        }
    }
    return found;
}

// Wraps the kernel so each case runs through it and through plainChoice on the same vectors.
int choice(const std::vector<double>& d, const std::vector<double>& scale, double limit)
{
    return firstSmallestBelow(d.data(), scale.data(), limit, static_cast<int>(d.size()));
}
}  // namespace

TEST(FirstSmallestBelow, Cases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> d, scale;
        int expected;
    };
    const std::vector<double> ones(19, 1.0);
    const Case cases[] = {
        {"none qualifies", {0, 1, 2, 0, 0, 0, 0, 0, 0, 3}, ones, -1},
        {"nothing at all", {}, {}, -1},
        {"equal minima: the lowest index", {0, -2, 0, 0, 0, 0, 0, 0, 0, -2, 0, -2}, ones, 1},
        {"the minimum in the tail past the blocks", {-1, 0, 0, 0, 0, 0, 0, 0, 0, -3}, ones, 9},
        {"the scale decides what qualifies", {-1e-10, -2e-10, -1e-11}, {1e3, 1.0, 1e6}, 0},
        {"a NaN first: taken and kept", {nan, -5, -7, 0, 0, 0, 0, 0, 0}, ones, 0},
        {"a NaN after the minimum", {-5, -7, nan, 0, 0, 0, 0, 0, 0, 0}, ones, 1},
        {"minus infinity wins", {-1, -inf, -2, 0, 0, 0, 0, 0, 0, 0}, ones, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cutting scale to the length of d lets the one 19-entry vector of ones serve every case;
        // the empty case takes none of it.
        std::vector<double> scale(c.scale.begin(), c.scale.begin() + static_cast<long>(c.d.size()));
        // In the scale case, 0 qualifies (-1e-10 x 1e3 = -1e-7) and so does 2 (-1e-5), but 1 does
        // not (-2e-10); of 0 and 2, -1e-10 is the smaller value, so 0 is chosen.
        EXPECT_EQ(choice(c.d, scale, -1e-9), c.expected);
        EXPECT_EQ(choice(c.d, scale, -1e-9), plainChoice(c.d, scale, -1e-9));
    }
}

TEST(FirstSmallestBelow, AgreesWithThePlainLoopOnRandomRows)
{
    // Few distinct values, so that ties are common; lengths around the block size.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-4, 3), length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        const int n = length(random);
        std::vector<double> d(n), scale(n);
        for (int j = 0; j < n; ++j) {
            d[j] = value(random) * 0.5;
            // With scale 1e-3 and limit -1e-3, an entry qualifies only below -1, so -1.5 and -2 do
            // and -0.5 and -1 do not.
            scale[j] = value(random) > 0 ? 1e-3 : 1.0;
        }
        ASSERT_EQ(choice(d, scale, -1e-3), plainChoice(d, scale, -1e-3)) << "round " << round;
    }
}
