/*
 * Finds the single conversion of a printf-like format and writes a report value with it. Empty
 * values give "", %s takes texts and numbers in their unformatted text, and other conversions pass
 * numbers to tavro::Format, as integers for d and x and as doubles otherwise. valueKey supplies
 * the text that values are matched on.
 */
#include "platform/report/ValueFormat.h"

#include "platform/format/FormatFloat.h"
#include "platform/format/Format.h"
#include "platform/format/Money.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tavro::report {

namespace {

// The conversion letter of the format's only conversion; 0 when there is
// not exactly one.
char conversionOf(const std::string& format)
{
    char found = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // "%%" is a literal percent and is skipped, so "Total %d%%" yields 'd'.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Only digits, '-' and '.' may stand between '%' and the letter: "%8.3n" yields 'n', while
        // "%+d" yields 0.
        while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '-' ||
                                     format[j] == '.'))
            ++j;
        // A '%' at the very end, or a second conversion, leaves the format without a single
        // conversion.
        if (j >= format.size() || found) return 0;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[j])));
        if (std::string_view("dxfnms").find(c) == std::string_view::npos) return 0;
        found = c;
        i = j;
    }
    return found;
}

}  // namespace

bool validValueFormat(const std::string& format)
{
    return conversionOf(format) != 0;
}

bool numericValueFormat(const std::string& format)
{
    const char c = conversionOf(format);
    return c != 0 && c != 's';
}

std::string valueKey(const ReportValue& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        // Whole doubles below 9e15 in magnitude fit a double exactly and are keyed like integers,
        // so 3.0 matches 3; other doubles use 17 significant digits.
        if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e15)
            return std::to_string(static_cast<std::int64_t>(*d));
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        return buf;
    }
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
}

std::string formatValue(const ReportValue& value, const std::string& format)
{
    if (std::holds_alternative<std::monostate>(value)) return {};
    if (format.empty()) {
        // With no format, a double goes through the "0.####" pattern and every other value through
        // its key.
        if (const auto* d = std::get_if<double>(&value)) return FormatFloat("0.####", *d);
        return valueKey(value);
    }
    const char c = conversionOf(format);
    if (c == 's') {
        // For %s, a number is first written as it would be with no format.
        const std::string t = std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                          : formatValue(value, {});
        return Format(format, {t});
    }
    double number = 0;
    if (const auto* i = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&value)) number = *d;
    else {
        // A text where a number was meant: shown as it is rather than failing the report.
        return std::get<std::string>(value);
    }
    // d and x need an integer, so the double is first rounded through roundHalfEven.
    if (c == 'd' || c == 'x') return Format(format, {static_cast<std::int64_t>(roundHalfEven(number))});
    return Format(format, {number});
}

}  // namespace tavro::report
