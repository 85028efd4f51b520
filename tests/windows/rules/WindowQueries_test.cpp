// The statements of the catalogue and list windows on a work database: each
// query opens, its order line follows "ORDER BY", and its update statements
// write a row back through the very fields the query reads.

#include "windows/rules/WindowQueries.h"

#include "engine/WorkDatabaseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::testing;

namespace {

class WindowQueries : public WorkDatabase {
protected:
    // A formula, a mix and a lot beside the seeded catalogue, so every list has a row.
    void seedLists()
    {
        addFormula(1, {{iSilage, 0, 100}}, {{nProtein, 10, {}}});
        sql("INSERT INTO MM (Codigo, Nombre, Cat, EnMS, MS) VALUES (1, 'Mezcla', 1, 0, 2)");
        sql("INSERT INTO LOTES (Nombre) VALUES ('Lote de prueba')");
    }
    // Every parameter of the text bound to 1 (the seeded codes).
    static void bindAll(db::Query& q)
    {
        std::vector<std::string> names;
        for (const db::Param& p : q.params().all()) names.push_back(p.name());
        for (const std::string& n : names) q.param(n).setInteger(1);
    }
    static std::string line(const char* text, int n)
    {
        std::istringstream in(text);
        std::string l;
        for (int i = 0; i <= n && std::getline(in, l); ++i) {}
        l.erase(l.find_last_not_of(' ') + 1);
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return l;
    }
};

TEST_F(WindowQueries, EachWindowsQueryOpensSortsByItsOrderLineAndWritesItsRowsBack)
{
    const struct {
        const char* window;
        const WindowQuery& query;
    } cases[] = {
        {"TfrmNut", windowquery::Nutrients},          {"TfrmIns", windowquery::Ingredients},
        {"TfrmCat", windowquery::Groups},             {"TfrmMM", windowquery::Mixes},
        {"TfrmLR", windowquery::Formulas},            {"TfrmVals", windowquery::ValuesOfIngredient},
        {"TfrmValN", windowquery::ValuesOfNutrient},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        startOver();
        seedLists();
        if (c.query.sortLine > 0) {
            EXPECT_EQ(line(c.query.select, c.query.sortLine - 1), "ORDER BY");
        }
        db::Query q(*database_, c.query.select);
        bindAll(q);
        q.open();
        ASSERT_FALSE(q.isEmpty());
        const int rows = q.rowCount();
        std::vector<db::Value> row;
        for (int f = 0; f < q.fieldCount(); ++f) row.push_back(q.value(0, f));
        q.close();

        // The row written as it is, taken out and put back: each statement
        // finds its row by the fields the query read.
        const db::UpdateSql& u = c.query.update;
        EXPECT_EQ(u.apply(*database_, db::UpdateSql::Kind::Modify, q.fields(), row, row), 1);
        EXPECT_EQ(u.apply(*database_, db::UpdateSql::Kind::Delete, q.fields(), row, row), 1);
        EXPECT_EQ(u.apply(*database_, db::UpdateSql::Kind::Insert, q.fields(), row, row), 1);
        q.open();
        EXPECT_EQ(q.rowCount(), rows);
        q.close();
    }
}

TEST_F(WindowQueries, EachLookupOpensOnTheSeededRows)
{
    seedLists();
    for (const char* text : {windowquery::kPriceItems, windowquery::kDryMatterItems, windowquery::kNutrientsByName,
                             windowquery::kElements, windowquery::kIngredientRestrictionCounts,
                             windowquery::kNutrientRestrictionCounts, windowquery::kFormulasToCopy,
                             windowquery::kRestrictionCountsToCopy, windowquery::kLots}) {
        SCOPED_TRACE(text);
        db::Query q(*database_, text);
        bindAll(q);
        q.open();
        EXPECT_FALSE(q.isEmpty());
    }
    // The copy picker counts the nutrient restrictions by its table line.
    db::Query counts(*database_, windowquery::kRestrictionCountsToCopy);
    counts.setSqlLine(1, windowquery::kNutrientRestrictionTableLine);
    counts.open();
    ASSERT_EQ(counts.rowCount(), 1);
    EXPECT_EQ(counts.value(0, counts.fieldIndex("NR")).asInteger(), 1);
}

}  // namespace
