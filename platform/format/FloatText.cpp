#include "platform/format/FloatText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tavro {

namespace {

constexpr int MaxDigits = 18;

// A non-negative decimal: `digits` with the decimal point after the first
// `point` of them; `sticky` tells that nonzero digits follow the ones held.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::size_t point = 0;
    bool sticky = false;
};

// Adds one unit at the last digit held.
void incrementLast(Decimal& d)
{
    for (std::size_t i = d.digits.size(); i-- > 0;) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    d.digits.insert(d.digits.begin(), '1');
    ++d.point;
}

// Rounds to `significant` digits from the first nonzero one, halves to even.
void roundSignificant(Decimal& d, int significant)
{
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return;
    const std::size_t cut = first + static_cast<std::size_t>(significant);
    if (cut >= d.digits.size())
        return;   // the generator stops once it holds one digit more, so no sticky here
    const char next = d.digits[cut];
    const bool restNonZero = d.sticky || d.digits.find_first_not_of('0', cut + 1) != std::string::npos;
    bool up = next > '5' || (next == '5' && restNonZero);
    if (next == '5' && !restNonZero)
        up = ((d.digits[cut - 1] - '0') & 1) != 0;
    d.digits.resize(cut);
    d.sticky = false;
    if (up)
        incrementLast(d);
    if (d.digits.size() < d.point)   // never cut inside the integer part
        d.digits.append(d.point - d.digits.size(), '0');
}

// Rounds to `decimals` decimals, halves away from zero, and pads with zeros.
void roundDecimals(Decimal& d, int decimals)
{
    const std::size_t cut = d.point + static_cast<std::size_t>(decimals);
    if (cut < d.digits.size()) {
        const bool up = d.digits[cut] >= '5';
        d.digits.resize(cut);
        if (up)
            incrementLast(d);
    } else {
        d.digits.append(cut - d.digits.size(), '0');
    }
}

// Exact decimal digits of a finite value 0 <= a < 10^18, enough of them for
// rounding to `significant` digits: integer digits, then fraction digits until
// one more than `significant` significant digits are held or the fraction ends.
Decimal exactDigits(long double a, int significant)
{
    Decimal d;
    const long double whole = std::floor(a);
    const auto integer = static_cast<std::uint64_t>(whole);
    if (integer != 0)
        d.digits = std::to_string(integer);
    d.point = d.digits.size();

    long double fraction = a - whole;   // exact
    if (fraction == 0)
        return d;
    // fraction = f * 2^exponent with f in [0.5, 1); f * 2^128 is an integer for
    // any mantissa of up to 128 bits.  Hold the fraction as N / 2^256.
    int exponent = 0;
    const long double f = std::frexp(fraction, &exponent);
    const long double scaledHigh = std::ldexp(f, 64);
    const auto high = static_cast<std::uint64_t>(scaledHigh);
    const auto low = static_cast<std::uint64_t>(std::ldexp(scaledHigh - static_cast<long double>(high), 64));
    std::array<std::uint32_t, 8> n{};   // little-endian 32-bit words
    const int shift = 128 + exponent;   // exponent >= -67 for the values we get
    const std::uint32_t parts[4] = {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                                    static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
    for (int i = 0; i < 4; ++i) {
        const int bit = shift + 32 * i;
        const int word = bit / 32;
        const int offset = bit % 32;
        const std::uint64_t v = static_cast<std::uint64_t>(parts[i]) << offset;
        if (word < 8)
            n[word] |= static_cast<std::uint32_t>(v);
        if (word + 1 < 8)
            n[word + 1] |= static_cast<std::uint32_t>(v >> 32);
    }
    auto isZero = [&n] { return std::all_of(n.begin(), n.end(), [](std::uint32_t w) { return w == 0; }); };

    std::size_t held = d.digits.size();   // significant digits held so far
    const auto wanted = static_cast<std::size_t>(significant) + 1;
    while (!isZero() && held < wanted) {
        std::uint64_t carry = 0;
        for (auto& w : n) {
            const std::uint64_t t = static_cast<std::uint64_t>(w) * 10 + carry;
            w = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        const char digit = static_cast<char>('0' + carry);
        d.digits.push_back(digit);
        if (held > 0 || digit != '0')
            ++held;
    }
    d.sticky = !isZero();
    return d;
}

std::string groupThousands(const std::string& integer, const std::string& separator)
{
    if (separator.empty() || integer.size() <= 3)
        return integer;
    std::string out;
    const std::size_t head = integer.size() % 3;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i != 0 && i >= head && (i - head) % 3 == 0)
            out += separator;
        out += integer[i];
    }
    return out;
}

// Puts the currency string around an unsigned amount text.
std::string currencyLayout(const std::string& amount, bool negative, const FormatSettings& s)
{
    const std::string& c = s.currencyString;
    if (!negative) {
        switch (s.currencyFormat) {
        case 1: return amount + c;
        case 2: return c + " " + amount;
        case 3: return amount + " " + c;
        default: return c + amount;
        }
    }
    switch (s.negCurrFormat) {
    case 0: return "(" + c + amount + ")";
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "-" + c + amount;
    }
}

std::string styled(const Decimal& d, FloatStyle style, int decimals, const FormatSettings& s)
{
    std::string integer = d.digits.substr(0, d.point);
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    const bool negative = d.negative && !zero;

    if (style != FloatStyle::Fixed)
        integer = groupThousands(integer, s.thousandSeparator);
    std::string text = integer;
    if (decimals > 0)
        text += s.decimalSeparator + d.digits.substr(d.point, static_cast<std::size_t>(decimals));
    if (style == FloatStyle::Currency)
        return currencyLayout(text, negative, s);
    return negative ? "-" + text : text;
}

// The general form of a value too large for fixed notation: "1.5E20".
std::string generalText(long double a, bool negative, int precision, const FormatSettings& s)
{
    int exponent = static_cast<int>(std::floor(std::log10(a)));
    long double mantissa = a / std::pow(10.0L, static_cast<long double>(exponent));
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    Decimal d = exactDigits(mantissa, precision);
    roundSignificant(d, precision);
    if (d.point > 1) {   // rounding reached 10
        d.point = 1;
        ++exponent;
    }
    std::string frac = d.digits.substr(1);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string text = d.digits.substr(0, 1);
    if (!frac.empty())
        text += s.decimalSeparator + frac;
    text += "E" + std::to_string(exponent);
    return negative ? "-" + text : text;
}

}  // namespace

std::string floatText(long double value, FloatStyle style, int precision, int digits,
                      const FormatSettings& settings)
{
    precision = std::clamp(precision, 1, MaxDigits);
    digits = std::clamp(digits, 0, MaxDigits);
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const bool negative = std::signbit(value);
    const long double a = std::fabs(value);
    if (a >= std::pow(10.0L, static_cast<long double>(precision)))
        return generalText(a, negative, precision, settings);

    Decimal d;
    // Below 10^-(digits + 2) nothing survives either rounding step.
    if (a >= std::pow(10.0L, static_cast<long double>(-(digits + 2)))) {
        d = exactDigits(a, precision);
        roundSignificant(d, precision);
    }
    d.negative = negative;
    roundDecimals(d, digits);
    return styled(d, style, digits, settings);
}

std::string floatText(Money value, FloatStyle style, int digits, const FormatSettings& settings)
{
    digits = std::clamp(digits, 0, MaxDigits);
    const std::int64_t raw = value.raw();
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    Decimal d;
    d.negative = raw < 0;
    const std::uint64_t integer = magnitude / Money::Scale;
    if (integer != 0)
        d.digits = std::to_string(integer);
    d.point = d.digits.size();
    const std::string fraction = std::to_string(magnitude % Money::Scale + Money::Scale).substr(1);
    d.digits += fraction;
    roundDecimals(d, digits);
    return styled(d, style, digits, settings);
}

}  // namespace tavro
