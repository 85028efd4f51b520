#pragma once
// One field value as the database layer hands it around: empty (null), a
// whole number, a floating-point number or a text (UTF-8; blobs are byte
// strings).  Dates and timestamps are floating-point day counts from
// 1899-12-30 with the time of day as the fraction, as the stored files and
// the program's date arithmetic both use them.
//
// The reading accessors follow the program's rules for empty values:
// numbers, dates and flags read 0 (false) and texts read "" when empty.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/format/Money.h"

namespace tavro::db {

class Value {
public:
    enum class Kind { Null, Integer, Real, Text };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(std::int64_t{v}) {}
    Value(std::int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(std::int64_t{v ? 1 : 0}) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    // Stored with its four decimals exactly.
    Value(Money m) : v_(m.toDouble()) {}
    static Value dateTime(double days) { return Value(days); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Empty reads 0; a real rounds half-to-even; a text must be a number
    // (else DbError Conversion).
    std::int64_t asInteger() const;
    double asFloat() const;
    // Empty reads ""; numbers are written in their shortest exact form.
    std::string asString() const;
    // Half-to-even rounding to four decimals; empty reads 0.
    Money asMoney() const;
    bool asBoolean() const;
    double asDateTime() const { return asFloat(); }

    // The raw alternatives, for code that has tested kind().
    std::int64_t integer() const { return std::get<std::int64_t>(v_); }
    double real() const { return std::get<double>(v_); }
    const std::string& text() const { return std::get<std::string>(v_); }

    // Same kind and same contents (1 and 1.0 differ; null equals null).
    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

// Orders values as the engine does: null first, then numbers by value, then
// texts by bytes.
int compareValues(const Value& a, const Value& b);

}  // namespace tavro::db
