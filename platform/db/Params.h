#pragma once
// Named parameters of a statement (":Ins" in the text, "Ins" here), each
// with the type that the program sets it as.  A parameter that is cleared, or
// never set, binds as an empty value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Value.h"

namespace tavro::db {

enum class ParamType { Unknown, Integer, Short, String, Money, Float, Boolean, DateTime };

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    ParamType type() const { return type_; }
    const Value& value() const { return value_; }

    void setInteger(std::int64_t v) { set(ParamType::Integer, Value(v)); }
    // Refuses values outside the 16-bit range (DbError Conversion).
    void setShort(std::int64_t v);
    void setString(std::string v) { set(ParamType::String, Value(std::move(v))); }
    void setMoney(Money v) { set(ParamType::Money, Value(v)); }
    // A float written to the database keeps what it is given; callers that
    // want four decimals pass a Money.
    void setFloat(double v) { set(ParamType::Float, Value(v)); }
    void setBoolean(bool v) { set(ParamType::Boolean, Value(v)); }
    void setDateTime(double days) { set(ParamType::DateTime, Value::dateTime(days)); }
    void setValue(const Value& v) { set(ParamType::Unknown, v); }
    // The parameter then writes an empty value; its type stays.
    void clear() { value_ = Value(); }

private:
    void set(ParamType t, Value v) { type_ = t; value_ = std::move(v); }

    std::string name_;
    ParamType type_ = ParamType::Unknown;
    Value value_;
};

class Params {
public:
    // The parameter of that name (case-insensitive), created when missing.
    Param& operator[](std::string_view name);
    // The parameter of that name; DbError NotFound when missing.
    Param& at(std::string_view name);
    const Param* find(std::string_view name) const;
    const std::vector<Param>& all() const { return params_; }
    bool empty() const { return params_.empty(); }

private:
    std::vector<Param> params_;
};

}  // namespace tavro::db
