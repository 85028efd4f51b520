/*
 * Lays numbers out by display formats such as '#,##0.00'. sections splits the format on ';'
 * outside quotes, and formatWith picks the section for a negative or zero value. parse turns that
 * section into a Layout, floatText rounds the magnitude to the Layout's decimals as a plain
 * 'ddd.ddd' text, and layOut fits that text to the Layout. The minus sign is added only when the
 * first section was used and the rounded digits are not all zero.
 */
#include "platform/format/FormatFloat.h"

#include "platform/format/FloatText.h"

#include <cmath>
#include <vector>

namespace tavro {

namespace {

// Quotes stay in each section for parse to strip; an empty format still gives one empty section.
std::vector<std::string> sections(std::string_view format) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
            out.back() += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out.back() += c;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// fracDigits counts all placeholders after the point (the decimals rounded to), and fracZeros the
// place of the last '0' among them (the decimals always shown); digits turns later literal text
// from prefix into suffix.
struct Layout {
    std::string prefix, suffix;
    int intZeros = 0;
    int fracZeros = 0;
    int fracDigits = 0;
    bool thousands = false;
    bool digits = false;
};

Layout parse(const std::string& section) {
    Layout l;
    bool point = false;
    char quote = 0;
    for (char c : section) {
        if (quote) {
            if (c == quote) quote = 0;
            else (l.digits ? l.suffix : l.prefix) += c;
            continue;
        }
        switch (c) {
        case '"': case '\'': quote = c; break;
        case '0': case '#':
            // Literal text between placeholders moves to the prefix, so '0x0' writes 12 as x12.
            if (!l.suffix.empty()) {
                // A digit after literal text: the text stays where it stood.
                l.prefix += l.suffix;
                l.suffix.clear();
            }
            l.digits = true;
            if (point) {
                ++l.fracDigits;
                // '0.0#' gives fracDigits 2 and fracZeros 1, so 1.5 shows as 1.5 and 1.25 as 1.25.
                if (c == '0') l.fracZeros = l.fracDigits;
            } else if (c == '0') {
                ++l.intZeros;
            }
            break;
        case '.':
            if (!point) {
                point = true;
                l.digits = true;
            } else {
                (l.digits ? l.suffix : l.prefix) += c;
            }
            break;
        case ',':
            if (!point) l.thousands = true;
            else (l.digits ? l.suffix : l.prefix) += c;
            break;
        default: (l.digits ? l.suffix : l.prefix) += c;
        }
    }
    return l;
}

std::string group(const std::string& digits, const std::string& separator) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // Separators count from the right: 1234567 gives 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// The digits of the plain decimal text laid out by the section.
std::string layOut(const Layout& l, const std::string& plain, const FormatSettings& settings) {
    std::size_t dot = plain.find('.');
    std::string whole = plain.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : plain.substr(dot + 1);
    while (static_cast<int>(frac.size()) > l.fracZeros && !frac.empty() && frac.back() == '0') frac.pop_back();
    // A lone zero integer part is dropped so that '#.##' writes 0.5 as .5, while '0.##' pads it
    // back to 0.5.
    if (whole == "0") whole.clear();
    while (static_cast<int>(whole.size()) < l.intZeros) whole.insert(whole.begin(), '0');
    if (l.thousands) whole = group(whole, settings.thousandSeparator);
    std::string out = l.prefix + whole;
    if (!frac.empty()) out += settings.decimalSeparator + frac;
    return out + l.suffix;
}

template <class Text>
std::string formatWith(std::string_view format, bool negative, bool zero, Text plainOfMagnitude,
                       const FormatSettings& settings) {
    std::vector<std::string> s = sections(format);
    const std::string* section = &s[0];
    bool sign = negative;
    // zero is tested on the unrounded value, so a value that only rounds to zero keeps the first
    // or second section.
    if (zero && s.size() >= 3 && !s[2].empty()) {
        section = &s[2];
        sign = false;
    } else if (negative && s.size() >= 2 && !s[1].empty()) {
        section = &s[1];
        sign = false;
    }
    Layout l = parse(*section);
    // A section with no placeholders writes only its literal text.
    if (!l.digits) return l.prefix + l.suffix;
    std::string plain = plainOfMagnitude(l.fracDigits);
    std::string text = layOut(l, plain, settings);
    // -0.001 with '0.00' rounds to 0.00 and gets no minus sign.
    bool allZero = plain.find_first_not_of("0.") == std::string::npos;
    return sign && !allZero ? "-" + text : text;
}

const FormatSettings& plainSettings() {
    // A '.' point and no grouping, so layOut can split the plain text at '.' and group it itself.
    static const FormatSettings s = FormatSettings::fixed(".", "");
    return s;
}

}  // namespace

std::string FormatFloat(std::string_view format, long double value, const FormatSettings& settings) {
    if (!std::isfinite(value)) return floatText(value, FloatStyle::Fixed, 15, 0, settings);
    if (format.empty()) {
        // 0.1 gives 0.100000000000000 here, and the trimming below leaves 0.1.
        std::string t = floatText(value, FloatStyle::Fixed, 15, 15, plainSettings());
        if (t.find('.') != std::string::npos) {
            while (t.back() == '0') t.pop_back();
            if (t.back() == '.') t.pop_back();
        }
        std::size_t dot = t.find('.');
        if (dot != std::string::npos) t.replace(dot, 1, settings.decimalSeparator);
        return t;
    }
    long double magnitude = std::fabs(value);
    return formatWith(format, value < 0, value == 0,
                      [&](int digits) { return floatText(magnitude, FloatStyle::Fixed, 18, digits, plainSettings()); },
                      settings);
}

std::string FormatFloat(std::string_view format, Money value, const FormatSettings& settings) {
    if (format.empty()) return FormatFloat(format, value.toExtended(), settings);
    // The sign and the zero test come from the raw fixed-point value, and the magnitude is rounded
    // once.
    Money magnitude = value.raw() < 0 ? -value : value;
    return formatWith(format, value.raw() < 0, value.raw() == 0,
                      [&](int digits) { return floatText(magnitude, FloatStyle::Fixed, digits, plainSettings()); },
                      settings);
}

}  // namespace tavro
