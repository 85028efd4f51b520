#pragma once
// Decimal text of floating-point values and fixed-point amounts, written here
// rather than with the C library so that separators come from FormatSettings
// and halves round the way the system's reports always rounded them.
//
// Rounding rule.  A floating-point value is first taken at `precision`
// significant digits of its exact binary value (halves to even at that digit),
// and that decimal is then rounded to `digits` decimals with halves away from
// zero.  The first step absorbs the representation error of a value that was
// meant as a short decimal (12.5 stored in binary is exact; 2.675 stored as a
// long double is 2.67499999999999999991..., which 18 digits turn into 2.675 and
// so 2.68), while a double, whose error shows at the 17th digit, keeps it:
// the double nearest 2.675 is 2.67499999999999982..., which gives 2.67 at two
// decimals.  A fixed-point amount is an exact decimal and is rounded once,
// halves away from zero (1.2350 gives 1.24, -1.2350 gives -1.24).
// A result that rounds to zero has no minus sign.
//
// A value with more than `precision` digits before the decimal point is
// written in the general form "1.5E20" instead; NaN and infinities read
// "NAN", "INF" and "-INF".

#include "platform/format/FormatSettings.h"
#include "platform/format/Money.h"

#include <string>

namespace tavro {

enum class FloatStyle {
    Fixed,      // -1234.50
    Number,     // -1,234.50 (thousands separators)
    Currency,   // -$1,234.50 (currency string and layout of the settings)
};

// precision: significant digits, 1 to 18; digits: decimals, 0 to 18 (both
// clamped to that range).
std::string floatText(long double value, FloatStyle style, int precision, int digits,
                      const FormatSettings& settings);
std::string floatText(Money value, FloatStyle style, int digits, const FormatSettings& settings);

}  // namespace tavro
