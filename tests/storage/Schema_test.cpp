/*
 * Checks the static description of the work database and its start rows without opening any
 * database. It covers the creation order of the tables, that every table's fields and indexes
 * agree, lookup of a table by a loosely spelled name, and that each seeded name fits the declared
 * size of the field that receives it.
 */
#include "storage/Schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavro {
namespace {

// Folds letters to lower case one byte at a time. The cast to unsigned char keeps bytes above 127
// inside the range tolower accepts, and it leaves the bytes of accented UTF-8 letters as they are.
// Field and index names go through this fold because they must be unique whatever their case.
std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(Schema, TablesInCreationOrder)
{
    std::vector<std::string> names;
    for (const auto& t : WorkDatabaseTables()) names.push_back(t.name);
    // The list is compared in full, so adding, dropping or reordering a table fails here, not only
    // renaming one.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Val", "Ins", "Nut", "LR", "Cat", "RRN", "RIn", "RNu", "Rel", "EN", "MM",
                         "MMI", "EI", "TN", "TI", "RCI", "ER", "DETDIE", "DIETAS", "LOTES", "NUTCLA"}));
}

TEST(Schema, KeysLeadAndIndexesNameRealFields)
{
    for (const auto& t : WorkDatabaseTables()) {
        std::set<std::string> fields, indexes;
        // insert().second is false for a name already present, so two fields that differ only in
        // case fail the test.
        for (const auto& f : t.fields) EXPECT_TRUE(fields.insert(lower(f.name)).second) << t.name;
        int primaries = 0;
        for (const auto& ix : t.indexes) {
            ASSERT_FALSE(ix.fields.empty()) << t.name;
            for (const auto& f : ix.fields) EXPECT_TRUE(fields.count(lower(f))) << t.name << "." << f;
            if (ix.primary) {
                ++primaries;
                // A primary key must be made of the table's leading fields in the same order. A
                // two-field key must equal fields 0 and 1 exactly. This comparison is
                // case-sensitive, unlike the existence check above it.
                for (std::size_t i = 0; i < ix.fields.size(); ++i)
                    EXPECT_EQ(ix.fields[i], t.fields[i].name) << t.name;
            } else {
                // Primary indexes stay out of this set, so only the names of secondary indexes
                // must be unique within a table.
                EXPECT_TRUE(indexes.insert(lower(ix.name)).second) << t.name << " " << ix.name;
            }
        }
        EXPECT_LE(primaries, 1) << t.name;
        // EN and EI must have no primary key at all, so the same pair can be stored twice in them.
        if (t.name == "EN" || t.name == "EI") EXPECT_EQ(primaries, 0) << t.name;
        else EXPECT_EQ(primaries, 1) << t.name;
    }
}

TEST(Schema, LookupByAnySpelling)
{
    ASSERT_NE(WorkDatabaseTable("mmi.DB"), nullptr);
    EXPECT_EQ(WorkDatabaseTable("mmi.DB")->name, "MMI");
    // The lookup ignores case, and it also accepts a ".DB" suffix, as the "mmi.DB" lookup above
    // shows.
    EXPECT_EQ(WorkDatabaseTable("Rnu")->name, "RNu");
    EXPECT_EQ(WorkDatabaseTable("Nothing"), nullptr);
}

TEST(Schema, StartRows)
{
    // Nutrient type rows are numbered from 0, so row i has code i.
    ASSERT_EQ(NutrientTypeRows().size(), 7u);
    for (std::size_t i = 0; i < NutrientTypeRows().size(); ++i)
        EXPECT_EQ(NutrientTypeRows()[i].code, static_cast<int>(i));
    EXPECT_EQ(IngredientTypeNames().size(), 6u);
    EXPECT_EQ(IngredientTypeNames().front(), "Forraje");
    ASSERT_EQ(KeyNutrientNames().size(), static_cast<std::size_t>(KeyNutrientCount));
    EXPECT_EQ(KeyNutrientNames()[8], "Potasio");
    EXPECT_EQ(KeyNutrientNames()[12], "Azufre");
    // Names must fit their fields.
    const auto fits = [](std::string_view table, std::string_view field, std::string_view text) {
        for (const auto& f : WorkDatabaseTable(table)->fields)
            if (f.name == field) {
                std::size_t chars = 0;
                // Counts characters rather than bytes. UTF-8 continuation bytes (top bits 10) are
                // skipped, so "Ñ" counts once although it takes two bytes.
                for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
                return static_cast<int>(chars) <= f.size;
            }
        // A field that is not found counts as not fitting, so a renamed field fails the check
        // instead of passing it.
        return false;
    };
    for (const auto& r : NutrientTypeRows()) EXPECT_TRUE(fits("TN", "Tipo", r.name)) << r.name;
    for (auto n : IngredientTypeNames()) EXPECT_TRUE(fits("TI", "Nombre", n)) << n;
    for (auto n : KeyNutrientNames()) EXPECT_TRUE(fits("NUTCLA", "Nombre", n)) << n;
    EXPECT_TRUE(fits("LOTES", "Nombre", GenericLotName));
}

}  // namespace
}  // namespace tavro
