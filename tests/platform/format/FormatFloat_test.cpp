// Display formats of the grids, for floating-point values and amounts.

#include <gtest/gtest.h>

#include "platform/format/FormatFloat.h"

using namespace tavro;

// The cases run under fixed settings, with a point for decimals and a comma for thousands;
// sections split by semicolons give positive, negative and zero text, and an empty negative
// section falls back to the first with a minus sign.
TEST(FormatFloat, DisplayFormatsOfTheGrids) {
    struct Case { const char* format; long double value; const char* expected; };
    const std::vector<Case> cases = {
        {"#.0000", 12.5, "12.5000"},
        {"#.0000", 0.5, ".5000"},
        {"#.0000", 0, ".0000"},
        {"#.0000", -0.25, "-.2500"},
        {".0000", 3.14159, "3.1416"},
        {"0.0000", 0.5, "0.5000"},
        {"0.0000", -0.00004, "0.0000"},  // rounds to zero: no sign
        {"0.####", 2.5, "2.5"},
        {"0.####", 3, "3"},
        {"0.####", 1.23456, "1.2346"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 12, "12.00"},
        {"0.00;(0.00);cero", -2.5, "(2.50)"},
        {"0.00;(0.00);cero", 0, "cero"},
        {"0.00;;cero", -2.5, "-2.50"},
        {"0 \"Kg\"", 12.4, "12 Kg"},
        {"0.00", 2.675, "2.67"},  // the double nearest 2.675 lies below it
        {"00", 7, "07"},
        {"", 0.1, "0.1"},
        {"", 1234.5, "1234.5"},
    };
    FormatSettings s = FormatSettings::fixed();
    for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value, s), c.expected) << c.format << " " << (double)c.value;
    // Swapping the separators changes only the output characters, so 1234.5 becomes 1.234,50.
    FormatSettings es = FormatSettings::fixed(",", ".");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5L, es), "1.234,50");
}

// Money uses its own overload: raw 26750 is exactly 2.675, so the half rounds away from zero to
// 2.68, whereas the double 2.675 above gives 2.67.
TEST(FormatFloat, AmountsAreExactDecimals) {
    struct Case { const char* format; std::int64_t raw; const char* expected; };
    const std::vector<Case> cases = {
        {"0.0000", 1234567, "123.4567"},
        {"0.00", 26750, "2.68"},  // halves away from zero
        {"0.00", -26750, "-2.68"},
        {"#.0000", 0, ".0000"},
        {"0.####", 25000, "2.5"},
    };
    FormatSettings s = FormatSettings::fixed();
    for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, Money::fromRaw(c.raw), s), c.expected) << c.format;
}
