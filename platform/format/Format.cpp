/*
 * Expands format strings of the form described in Format.h into text. Format builds a Formatter
 * over the settings, the format and the argument array. run walks the format once, copying literal
 * text and passing each specifier through parse, convert and pad in that order. The Formatter's
 * only state is the cursor into the arguments and the bounds of the current specifier, which parse
 * sets and the error messages quote. Numbers go through floatText, so their rounding and
 * separators are those of FloatText.h.
 */
#include "platform/format/Format.h"

#include "platform/format/FloatText.h"
#include "platform/format/Utf8.h"

#include <cstddef>
#include <limits>

namespace tavro {

namespace {

// Significant digits at which floating-point and integer arguments are taken before their decimals
// are cut.
constexpr int FloatPrecision = 18;
constexpr int MaxWidth = 4096;   // our formats are fixed texts; this only bounds mistakes

// One parsed specifier: width and precision stay -1 when absent, and type is the lower-cased
// conversion letter.
struct Spec {
    bool left = false;
    int width = -1;
    int precision = -1;
    char type = 0;
};

class Formatter {
public:
    Formatter(const FormatSettings& settings, std::string_view format, std::span<const FormatArg> args)
        : settings_(settings), format_(format), args_(args.data()), count_(args.size())
    {
    }

    std::string run()
    {
        std::string out;
        std::size_t i = 0;
        while (i < format_.size()) {
            const std::size_t percent = format_.find('%', i);
            if (percent == std::string_view::npos) {
                out.append(format_.substr(i));
                break;
            }
            out.append(format_.substr(i, percent - i));
            i = percent + 1;
            // A doubled percent writes one and consumes no argument.
            if (i < format_.size() && format_[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Kept so that an error can quote the whole specifier from its '%'.
            specStart_ = percent;
            const Spec spec = parse(i);
            // convert takes its argument only after parse has taken any '*' arguments, so '%*d'
            // reads the width first and the value second.
            out += pad(convert(spec), spec);
        }
        return out;
    }

private:
    // Quotes the format from the '%' up to `end`; being noreturn lets convert end with it and no
    // return.
    [[noreturn]] void invalid(std::size_t end) const
    {
        throw FormatError("Formato '" + std::string(format_.substr(specStart_, end - specStart_)) +
                          "' no válido o incompatible con el argumento");
    }

    const FormatArg& nextArg(std::size_t end)
    {
        // Running past the arguments, including after an index beyond them, throws instead of
        // reading outside the array.
        if (next_ >= count_)
            throw FormatError("Falta el argumento del formato '" +
                              std::string(format_.substr(specStart_, end - specStart_)) + "'");
        return args_[next_++];
    }

    // A number of the specifier, or "*" for the next argument; -1 when absent.
    int number(std::size_t& i)
    {
        if (i < format_.size() && format_[i] == '*') {
            ++i;
            const auto* v = std::get_if<std::int64_t>(&nextArg(i).value());
            if (!v)
                invalid(i);
            // A negative '*' value counts as absent, and a large one is capped at MaxWidth.
            return *v < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(*v, MaxWidth));
        }
        if (i >= format_.size() || format_[i] < '0' || format_[i] > '9')
            return -1;
        long long n = 0;
        while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
            // Capping at each step keeps n from overflowing however many digits follow:
            // '%99999999999d' gets width 4096.
            n = std::min<long long>(n * 10 + (format_[i] - '0'), MaxWidth);
            ++i;
        }
        return static_cast<int>(n);
    }

    Spec parse(std::size_t& i)
    {
        Spec spec;
        // An index is a number (or "*") followed by ":".
        std::size_t j = i;
        while (j < format_.size() && format_[j] >= '0' && format_[j] <= '9')
            ++j;
        if (j < format_.size() && format_[j] == '*')
            ++j;
        // Only looks ahead, so '%12d' stays a width and only '%12:d' is an index.
        if (j > i && j < format_.size() && format_[j] == ':') {
            const int index = number(i);
            ++i;   // the ':'
            // The index is zero-based and moves the cursor: '%1:d %d' reads the second argument,
            // then the third.
            next_ = static_cast<std::size_t>(index < 0 ? 0 : index);
        }
        if (i < format_.size() && format_[i] == '-') {
            spec.left = true;
            ++i;
        }
        spec.width = number(i);
        if (i < format_.size() && format_[i] == '.') {
            ++i;
            spec.precision = number(i);
            // A point with no number, as in '%.f', means precision 0.
            if (spec.precision < 0)
                spec.precision = 0;
        }
        if (i >= format_.size())
            invalid(i);
        spec.type = format_[i++];
        if (spec.type >= 'A' && spec.type <= 'Z')
            spec.type = static_cast<char>(spec.type - 'A' + 'a');
        specEnd_ = i;
        return spec;
    }

    std::string convert(const Spec& spec)
    {
        const FormatArg::Value& v = nextArg(specEnd_).value();
        switch (spec.type) {
        case 's':
            if (const auto* text = std::get_if<std::string_view>(&v))
                return spec.precision >= 0 ? utf8Left(*text, static_cast<std::size_t>(spec.precision))
                                           : std::string(*text);
            break;
        case 'd':
        case 'x':
            if (const auto* n = std::get_if<std::int64_t>(&v))
                return integerText(*n, spec);
            break;
        case 'f':
        case 'n':
        case 'm': {
            const FloatStyle style = spec.type == 'f'   ? FloatStyle::Fixed
                                     : spec.type == 'n' ? FloatStyle::Number
                                                        : FloatStyle::Currency;
            // f and n default to 2 decimals, and m to the settings' money decimals.
            const int digits = spec.precision >= 0 ? spec.precision
                               : spec.type == 'm'  ? settings_.currencyDecimals
                                                   : 2;
            // An amount is an exact decimal and is rounded once; floating-point and integer values
            // are first taken at 18 significant digits.
            if (const auto* m = std::get_if<Money>(&v))
                return floatText(*m, style, digits, settings_);
            if (const auto* x = std::get_if<long double>(&v))
                return floatText(*x, style, FloatPrecision, digits, settings_);
            if (const auto* n = std::get_if<std::int64_t>(&v))
                return floatText(static_cast<long double>(*n), style, FloatPrecision, digits, settings_);
            break;
        }
        default:
            break;
        }
        invalid(specEnd_);
    }

    static std::string integerText(std::int64_t n, const Spec& spec)
    {
        std::string digits;
        bool negative = false;
        if (spec.type == 'x') {
            // Negative values as their two's complement, in 32 bits when they fit.
            std::uint64_t u = static_cast<std::uint64_t>(n);
            // Only values in int32 range are masked: -1 gives FFFFFFFF, while a smaller value
            // keeps all 64 bits.
            if (n < 0 && n >= std::numeric_limits<std::int32_t>::min())
                u &= 0xFFFFFFFFu;
            static const char hex[] = "0123456789ABCDEF";
            do {
                digits.insert(digits.begin(), hex[u & 0xF]);
                u >>= 4;
            } while (u != 0);
        } else {
            negative = n < 0;
            // Negating through uint64 keeps the most negative int64 from overflowing.
            digits = std::to_string(negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
        }
        // Zeros go between the sign and the digits: -5 with '%.3d' gives -005.
        if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
            digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    static std::string pad(std::string text, const Spec& spec)
    {
        if (spec.width <= 0)
            return text;
        // Counts characters, so a multi-byte character takes one place of the width.
        const std::size_t length = utf8Length(text);
        const auto width = static_cast<std::size_t>(spec.width);
        if (length >= width)
            return text;
        const std::string blanks(width - length, ' ');
        return spec.left ? text + blanks : blanks + text;
    }

    const FormatSettings& settings_;
    std::string_view format_;
    const FormatArg* args_;
    std::size_t count_;
    // Index into args_ of the next argument to convert; an index specifier moves it.
    std::size_t next_ = 0;
    std::size_t specStart_ = 0;
    std::size_t specEnd_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args)
{
    return Format(defaultFormatSettings(), format, args);
}

std::string Format(const FormatSettings& settings, std::string_view format, std::initializer_list<FormatArg> args)
{
    return Formatter(settings, format, std::span<const FormatArg>(args.begin(), args.size())).run();
}

std::string Format(const FormatSettings& settings, std::string_view format, std::span<const FormatArg> args)
{
    return Formatter(settings, format, args).run();
}

std::string FormatFixed(long double value, int precision, int digits, const FormatSettings& settings)
{
    return floatText(value, FloatStyle::Fixed, precision, digits, settings);
}

std::string FormatFixed(Money value, int precision, int digits, const FormatSettings& settings)
{
    // As a float: the precision cuts an amount's digits as it cuts any value's.
    return floatText(value.toExtended(), FloatStyle::Fixed, precision, digits, settings);
}

}  // namespace tavro
