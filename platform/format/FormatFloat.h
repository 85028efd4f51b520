#pragma once
// Display formats of numbers in the grids and fields: "#.0000", "0.####",
// "#,##0.00", with the conventions of the system's display formats.
//
//   0  a digit, always shown
//   #  a digit, shown when it is significant
//   .  the place of the decimal separator (the first one)
//   ,  anywhere before the decimal point: thousands separators
//   "x" 'x' literal text; other characters are literal as well
//
// Up to three sections separated by ";" format positive values, negative
// values (then without a sign of their own) and zero; an empty or missing
// section falls back to the first.  Decimals shown are the digits after the
// point, trailing zeros dropped down to the count of "0"s.  Rounding is that
// of FloatText.h (18 significant digits first); an empty format writes the
// value in its shortest form at 15 significant digits.

#include <string>
#include <string_view>

#include "platform/format/FormatSettings.h"
#include "platform/format/Money.h"

namespace tavro {

std::string FormatFloat(std::string_view format, long double value,
                        const FormatSettings& settings = defaultFormatSettings());
std::string FormatFloat(std::string_view format, Money value,
                        const FormatSettings& settings = defaultFormatSettings());

}  // namespace tavro
