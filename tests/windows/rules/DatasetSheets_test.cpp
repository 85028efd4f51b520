/*
 * Checks how a database value becomes a sheet cell. Numbers are rounded to the decimals their
 * format shows, money and whole numbers keep their own cell kinds, text passes through, and a null
 * becomes an empty cell.
 */
#include "windows/rules/DatasetSheets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

namespace tavro {
namespace {

// "0.##" rounds 2.34567 to 2.35 and an empty format trims 804.0555000000001 to 804.0555. A format
// with quoted literal text yields the raw value.
TEST(GridCells, ANumberIsTheNumberItsFormatShows)
{
    const struct {
        db::Value value;
        db::FieldType type;
        const char* format;
        sheet::Cell cell;
    } cases[] = {
        {db::Value(804.0555000000001), db::FieldType::Number, "#.0000", 804.0555},
        {db::Value(804.0555000000001), db::FieldType::Number, "", 804.0555},
        {db::Value(2.34567), db::FieldType::Number, "0.##", 2.35},
        {db::Value(1234567.891), db::FieldType::Number, "#,##0.00", 1234567.89},
        {db::Value(-0.5), db::FieldType::Number, "#.0000", -0.5},
        {db::Value(std::int64_t(3)), db::FieldType::Number, "0.0000", 3.0},
        {db::Value(55.12345), db::FieldType::Money, "", Money::fromRaw(551234)},
        {db::Value(55.12345), db::FieldType::Money, "0.00", 55.12},
        {db::Value(std::int64_t(7)), db::FieldType::Long, "", std::int64_t(7)},
        {db::Value(std::string("texto")), db::FieldType::Alpha, "", std::string("texto")},
        {db::Value(2.5), db::FieldType::Number, "0.0 \"kg\"", 2.5},   // literal text: the value itself
        {db::Value(), db::FieldType::Number, "#.0000", std::monostate{}},
    };
    for (const auto& c : cases) EXPECT_EQ(shownCell(c.value, c.type, c.format), c.cell) << c.format;
}

}  // namespace
}  // namespace tavro
