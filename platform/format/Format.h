#pragma once
// Format: the formatted texts of the system's reports and messages, by format
// strings of this form:
//
//   %[index:][-][width][.precision]type
//
//   s  text; precision cuts it to that many characters
//   d  integer; precision is the least number of digits (zero-padded)
//   x  integer in upper-case hexadecimal; precision as for d
//   f  fixed: -1234.56 (precision: decimals, 2 when absent)
//   n  number: -1,234.56, with the thousands separator
//   m  money: the currency string and layout of the settings (precision:
//      decimals, the settings' money decimals when absent)
//   %% a percent sign
//
// Width pads with blanks on the left, or on the right with "-".  Widths and
// cuts count characters, not UTF-8 bytes.  An index ("%1:8.4f") takes that
// argument and the following conversions continue after it.  "*" as width,
// precision or index takes the value from the next (integer) argument.
// Floating-point and fixed-point arguments are rounded as FloatText.h says,
// at 18 significant digits.  f, n and m also take integers; d and x take only
// integers and s only text.  A conversion that does not fit its argument, a
// missing argument or a broken specifier throws FormatError.

#include "platform/format/FormatSettings.h"
#include "platform/format/Money.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tavro {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of Format.  Text arguments are viewed, not copied: an argument
// list lives only for the call it is made for.
class FormatArg {
public:
    FormatArg(std::string_view text) : value_(text) {}
    FormatArg(const std::string& text) : value_(std::string_view(text)) {}
    FormatArg(const char* text) : value_(std::string_view(text)) {}
    FormatArg(Money amount) : value_(amount) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T integer) : value_(static_cast<std::int64_t>(integer)) {}
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FormatArg(T real) : value_(static_cast<long double>(real)) {}

    using Value = std::variant<std::string_view, std::int64_t, long double, Money>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(const FormatSettings& settings, std::string_view format,
                   std::initializer_list<FormatArg> args);
std::string Format(const FormatSettings& settings, std::string_view format, std::span<const FormatArg> args);

// FloatToStrF in fixed notation: `value` with `digits` decimals after rounding
// to `precision` significant digits, no thousands separators.
std::string FormatFixed(long double value, int precision, int digits,
                        const FormatSettings& settings = defaultFormatSettings());
std::string FormatFixed(Money value, int precision, int digits,
                        const FormatSettings& settings = defaultFormatSettings());

}  // namespace tavro
