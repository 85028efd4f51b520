// Searching rows by the beginning of a text, by any part of it, and whole,
// with and without regard to letter case.

#include <gtest/gtest.h>

#include "platform/db/MemTable.h"

using namespace tavro;
using namespace tavro::db;

// The six rows have Codigo 0 to 5, with Unidad "%" on even rows and "Kg" on odd ones. Each case
// starts at row 4, and a miss must leave the cursor there.
TEST(Locate, ByBeginningPartOrWholeText) {
    MemTable mt({{"Codigo", FieldType::Long}, {"Nombre", FieldType::Alpha, 25}, {"Unidad", FieldType::Alpha, 12}});
    mt.open();
    const char* names[] = {"Alfalfa henificada", "Maíz amarillo", "maíz blanco", "Ácido graso", "Sal", "Salvado de trigo"};
    for (int i = 0; i < 6; ++i) mt.appendRecord({i, names[i], i % 2 ? "Kg" : "%"});
    struct Case {
        const char* fields;
        std::vector<Value> key;
        bool ci;
        LocateMatch match;
        int from;
        int expected;  // -1: not found, the cursor stays
    };
    // Case-sensitive "ma" skips row 1 for row 2, while case-insensitive "maíz" stops at row 1.
    // With two fields both must match: row 1 has Kg, so ("Maíz", "%") gives row 2. An empty prefix
    // matches row 0. A key longer than the text, or text against a numeric field, is a miss rather
    // than an error.
    const std::vector<Case> cases = {
        {"Nombre", {"Ma"}, false, LocateMatch::Prefix, 0, 1},
        {"Nombre", {"ma"}, false, LocateMatch::Prefix, 0, 2},
        {"Nombre", {"MAÍZ B"}, true, LocateMatch::Prefix, 0, 2},
        {"Nombre", {"maíz"}, true, LocateMatch::Prefix, 0, 1},
        {"Nombre", {"ácido"}, true, LocateMatch::Prefix, 0, 3},
        {"Nombre", {"ácido"}, false, LocateMatch::Prefix, 0, -1},
        {"Nombre", {"Sal"}, false, LocateMatch::Prefix, 0, 4},
        {"Nombre", {"Sal"}, false, LocateMatch::Whole, 0, 4},
        {"Nombre", {"Salv"}, false, LocateMatch::Whole, 0, -1},
        {"Nombre", {"Sal"}, false, LocateMatch::Prefix, 5, 5},
        {"Nombre", {""}, false, LocateMatch::Prefix, 0, 0},
        {"Nombre", {"Maíz amarillo y más"}, false, LocateMatch::Prefix, 0, -1},
        {"Nombre", {"TRIGO"}, true, LocateMatch::AnyPart, 0, 5},
        {"Nombre", {"TRIGO"}, false, LocateMatch::AnyPart, 0, -1},
        {"Nombre;Unidad", {"Maíz", "%"}, true, LocateMatch::Prefix, 0, 2},
        {"Codigo", {3}, false, LocateMatch::Prefix, 0, 3},
        {"Codigo", {"tres"}, false, LocateMatch::Prefix, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + c.key[0].asString());
        mt.moveTo(4);
        LocateOptions o;
        o.caseInsensitive = c.ci;
        o.match = c.match;
        o.fromRow = c.from;
        bool found = mt.locate(c.fields, c.key, o);
        EXPECT_EQ(found, c.expected >= 0);
        EXPECT_EQ(mt.recNo(), c.expected >= 0 ? c.expected : 4);
    }
}
