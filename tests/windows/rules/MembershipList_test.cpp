// A group's check lists of ingredients and nutrients.

#include "windows/rules/MembershipList.h"

#include "engine/WorkDatabaseFixture.h"
#include "storage/Settings.h"
#include "storage/Tdmqvv.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

class MembersOnDatabase : public WorkDatabase {
protected:
    // Lists the CNI codes of group 1 in the given table, in ascending order.
    std::vector<std::int64_t> members(const char* table)
    {
        db::Query q(*database_, std::string("SELECT CNI FROM ") + table + " WHERE Cat = 1 ORDER BY CNI");
        q.open();
        std::vector<std::int64_t> out;
        for (int r = 0; r < q.rowCount(); ++r) out.push_back(q.value(r, 0).asInteger());
        return out;
    }
    tavro::test::ScriptedPrompts prompts_;
};

// For each table, the list opens with group 1's current members ticked. Ticking only the first row
// by name and saving leaves that one member, and saving with nothing ticked leaves none.
TEST_F(MembersOnDatabase, OpensWithTheMembersTickedAndSavesTheTickedOnes)
{
    struct Case { Membership table; const char* name; const char* caption; std::vector<std::int64_t> before; };
    const Case cases[] = {
        {Membership::EI, "EI", "Modificar lista de insumos del grupo Vacas en producción", {1, 2, 3}},
        {Membership::EN, "EN", "Modificar lista de nutrientes del grupo Vacas en producción", {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        MembershipList list(*tdm_, c.table, 1, "Vacas en producción");
        EXPECT_EQ(list.Caption(), c.caption);
        std::vector<std::int64_t> ticked;
        for (const MemberRow& r : list.Rows())
            if (r.Sel) ticked.push_back(r.Codigo);
        // Rows come in name order, so the ticked codes are sorted before they are compared.
        std::sort(ticked.begin(), ticked.end());
        EXPECT_EQ(ticked, c.before) << c.name;
        DataChanged = false;
        list.MarkAll(false);
        list.Toggle(0);   // the first by name
        ASSERT_TRUE(list.Save());
        EXPECT_TRUE(DataChanged);
        EXPECT_EQ(members(c.name), std::vector<std::int64_t>{list.Rows()[0].Codigo}) << c.name;
        list.MarkAll(false);
        ASSERT_TRUE(list.Save());
        EXPECT_TRUE(members(c.name).empty()) << "nothing ticked leaves an empty list";
    }
}

TEST_F(MembersOnDatabase, AFailingSaveKeepsTheOldMembersAndSaysSo)
{
    // Inserting code 3 fails, so the save aborts partway through its writes.
    sql("CREATE TEMP TRIGGER fails BEFORE INSERT ON EI WHEN NEW.CNI = 3 BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    MembershipList list(*tdm_, Membership::EI, 1, "Vacas en producción");
    // All rows are ticked and then the first is unticked, so saving would have to change the
    // stored list.
    list.MarkAll(true);
    list.Toggle(0);
    prompts_.results.push_back(DialogResult::Ok);
    DataChanged = false;
    // Save returns false and DataChanged stays clear. The old members 1, 2 and 3 are still stored,
    // and one error message is shown.
    EXPECT_FALSE(list.Save());
    EXPECT_FALSE(DataChanged);
    EXPECT_EQ(members("EI"), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(prompts_.messages().size(), 1u);
    EXPECT_EQ(prompts_.messages()[0].rfind("Error: No se pudo guardar la lista del grupo.", 0), 0u);
}

TEST_F(MembersOnDatabase, ReadOnlySaysSoAndChangesNothing)
{
    // The read-only setting is saved here and put back after Save.
    const bool saved = SisOpc.RO;
    SisOpc.RO = true;
    MembershipList list(*tdm_, Membership::EN, 1, "Vacas en producción");
    list.MarkAll(false);
    prompts_.results.push_back(DialogResult::Ok);
    DataChanged = false;
    // With RO set, Save refuses with one message, and the four stored nutrients stay.
    EXPECT_FALSE(list.Save());
    SisOpc.RO = saved;
    EXPECT_FALSE(DataChanged);
    EXPECT_EQ(members("EN"), (std::vector<std::int64_t>{2, 3, 4, 5}));
    EXPECT_EQ(prompts_.messages(), std::vector<std::string>{
        "La base de datos está en modo Sólo Lectura: la lista del grupo no se puede guardar."});
}

}  // namespace
