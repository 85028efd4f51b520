/*
 * Converts a Value between kinds and orders two values for sorting. Text that does not read as the
 * kind asked for throws DbError Conversion.
 */
#include "platform/db/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/db/DbError.h"

namespace tavro::db {

namespace {

// Only spaces and tabs are trimmed.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

[[noreturn]] void notA(const std::string& text, const char* what) {
    throw DbError(DbErrorCode::Conversion, "'" + text + "' no es un valor " + what + " válido");
}

double parseReal(const std::string& text) {
    std::string_view s = trimmed(text);
    double d = 0;
    // from_chars must consume the whole trimmed text and reads '.' as the decimal point in any
    // locale; "1.5x", "" and "+3" are refused.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) notA(text, "numérico");
    return d;
}

}  // namespace

std::int64_t Value::asInteger() const {
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return integer();
    case Kind::Real: {
        long double r = roundHalfEven(real());
        // The test is negated so NaN, which fails both comparisons, is refused too; the bounds sit
        // just inside the int64 range.
        if (!(r >= -9.2e18L && r <= 9.2e18L)) notA(asString(), "entero");
        return static_cast<std::int64_t>(r);
    }
    case Kind::Text: {
        std::string_view s = trimmed(text());
        std::int64_t v = 0;
        // " 12 " reads 12, but "12.0" is refused because the text must be a whole number.
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || p != s.data() + s.size()) notA(text(), "entero");
        return v;
    }
    }
    return 0;
}

double Value::asFloat() const {
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return static_cast<double>(integer());
    case Kind::Real: return real();
    case Kind::Text: return parseReal(text());
    }
    return 0;
}

std::string Value::asString() const {
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(integer());
    case Kind::Real: {
        char buf[64];
        // to_chars with no format gives the shortest text that reads back as the same double, so
        // 0.1 becomes "0.1".
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, real());
        return ec == std::errc() ? std::string(buf, p) : std::string();
    }
    case Kind::Text: return text();
    }
    return {};
}

Money Value::asMoney() const {
    if (kind() == Kind::Integer) return Money::fromUnits(integer());
    try {
        return Money::fromDouble(asFloat());
    } catch (const MoneyRangeError&) {
        notA(asString(), "de importe");
    }
}

bool Value::asBoolean() const {
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Integer: return integer() != 0;
    case Kind::Real: return real() != 0;
    case Kind::Text: {
        std::string_view s = trimmed(text());
        if (s == "1" || s == "T" || s == "t" || s == "True" || s == "TRUE" || s == "true") return true;
        if (s == "0" || s == "F" || s == "f" || s == "False" || s == "FALSE" || s == "false") return false;
        notA(text(), "lógico");
    }
    }
    return false;
}

int compareValues(const Value& a, const Value& b) {
    using K = Value::Kind;
    // Null ranks 0, both numeric kinds 1 and text 2, so any number sorts before any text.
    auto rank = [](K k) { return k == K::Null ? 0 : k == K::Text ? 2 : 1; };
    int ra = rank(a.kind()), rb = rank(b.kind());
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 2) {
        int c = a.text().compare(b.text());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Two integers compare exactly; a mixed pair goes through double, so 1 against 1.5 gives -1
    // and 1 against 1.0 gives 0.
    if (a.kind() == K::Integer && b.kind() == K::Integer)
        return a.integer() < b.integer() ? -1 : a.integer() > b.integer() ? 1 : 0;
    double x = a.asFloat(), y = b.asFloat();
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace tavro::db
