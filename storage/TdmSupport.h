#pragma once
// Small helpers that the parts of the catalogue module share.

#include "platform/db/Database.h"
#include "platform/db/Value.h"
#include "platform/format/Money.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace tavro::tdm {

struct NamedValue {
    const char* name;
    db::Value value;
};

// The first column of the first row of a SELECT, or an empty value when it
// gives no row.
db::Value FirstValue(db::Database& database, const std::string& sql,
                     std::initializer_list<NamedValue> params = {});

// Valor of the Val row (ingredient, nutrient); 0 when missing or empty.
Money StoredValue(db::Database& database, std::int32_t ingredient, std::int32_t nutrient);

// The first count characters (not bytes) of a UTF-8 text.
std::string CutText(const std::string& text, int count);

// A field's value with empty kept apart.
std::optional<Money> OptionalMoney(const db::Value& v);
std::optional<std::int32_t> OptionalInt(const db::Value& v);
std::optional<bool> OptionalBool(const db::Value& v);

}  // namespace tavro::tdm
