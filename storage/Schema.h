#pragma once
// The tables of a work database: fields, primary keys and secondary indexes,
// in the order in which a new database creates them, and the rows that a new
// database starts with.

#include "platform/db/FieldDef.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavro {

// All 21 tables in creation order: Val, Ins, Nut, LR, Cat, RRN, RIn, RNu, Rel,
// EN, MM, MMI, EI, TN, TI, RCI, ER, DETDIE, DIETAS, LOTES, NUTCLA.  A primary
// key is the index flagged primary, always on the leading fields.
const std::vector<db::TableDef>& WorkDatabaseTables();
// The table of that name (any letter case, with or without ".DB"), or null.
const db::TableDef* WorkDatabaseTable(std::string_view name);

struct NutrientTypeRow {
    std::int32_t code;
    std::string_view name;
};
// TN: codes 0 to 6.
const std::vector<NutrientTypeRow>& NutrientTypeRows();
// TI: names of codes 1 to 6, assigned by the table; 1 is forage.
const std::vector<std::string_view>& IngredientTypeNames();
// NUTCLA: names of codes 1 to 13, assigned by the table, each with IdNut 1.
const std::vector<std::string_view>& KeyNutrientNames();
inline constexpr std::int32_t KeyNutrientCount = 13;
inline constexpr std::int32_t KeyNutrientIdNut = 1;
// LOTES: the lot that every new database starts with.
inline constexpr std::string_view GenericLotName = "Genérico";

}  // namespace tavro
