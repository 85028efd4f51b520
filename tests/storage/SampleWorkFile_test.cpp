// The sample work files that the benchmarks, the screenshots and every
// examination run on (bench/workfile_bench make) hold what a farm's do.
#include "WorkFileTestSupport.h"

#include "platform/db/Query.h"

#include <QProcess>

#include <set>

namespace tavro::test {
namespace {

#ifdef TAVRO_WORKFILE_BENCH
class SampleWorkFile : public WorkFileTest {
protected:
    // Returns the first cell of the query, or a null Value when there are no rows.
    db::Value first(const std::string& select)
    {
        db::Query q(dm->db, select);
        q.open();
        return q.isEmpty() ? db::Value() : q.value(0, 0);
    }
    std::int64_t count(const std::string& select) { return first(select).asInteger(); }
};

TEST_F(SampleWorkFile, HoldsAFarmsCatalogue)
{
    const std::string sample = file("Muestra.qvv");
    QProcess make;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    make.setProcessEnvironment(env);
    // A fixed size and seed make the counts below repeatable. For example, 40 ingredients means 40
    // price rows.
    make.start(TAVRO_WORKFILE_BENCH, {"make", QString::fromStdString(sample), "--ingredients", "40", "--nutrients",
                                      "30", "--formulas", "9", "--seed", "3"});
    // The wait is limited to two minutes, and a failing exit prints the tool's output.
    ASSERT_TRUE(make.waitForFinished(120000)) << "workfile_bench did not end";
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardOutput().toStdString();
    dm->OpenWorkFile(sample);
    ASSERT_EQ(dm->Status, 0);

    // The definition names the price and the dry-matter nutrients, of their types.
    ASSERT_NE(DBDef.Precio, 0);
    ASSERT_NE(DBDef.MS, 0);
    // The price nutrient has Tipo 1 and the dry-matter nutrient Tipo 2, and no other nutrient has
    // either type.
    EXPECT_EQ(count("SELECT Tipo FROM Nut WHERE Codigo = " + std::to_string(DBDef.Precio)), 1);
    EXPECT_EQ(count("SELECT Tipo FROM Nut WHERE Codigo = " + std::to_string(DBDef.MS)), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Nut WHERE Tipo IN (1, 2)"), 2);
    // Each key nutrient on a nutrient of its own, of its name.
    db::Query keys(dm->db, "SELECT K.Codigo, K.Nombre, K.IdNut, N.Nombre FROM NutCla K LEFT JOIN Nut N ON "
                           "N.Codigo = K.IdNut ORDER BY K.Codigo");
    keys.open();
    ASSERT_EQ(keys.rowCount(), 13);
    std::set<std::int64_t> assigned;
    for (int r = 0; r < keys.rowCount(); ++r) {
        SCOPED_TRACE(keys.value(r, 1).asString());
        EXPECT_FALSE(keys.value(r, 3).isNull()) << "no nutrient";
        assigned.insert(keys.value(r, 2).asInteger());
    }
    // Thirteen distinct IdNut values mean no two key nutrients share a nutrient.
    EXPECT_EQ(assigned.size(), 13u);
    // The first two key rows are the dry-matter and price nutrients of the definition.
    EXPECT_EQ(keys.value(0, 2).asInteger(), DBDef.MS);
    EXPECT_EQ(keys.value(1, 2).asInteger(), DBDef.Precio);
    EXPECT_EQ(keys.value(8, 3).asString(), "Potasio");
    EXPECT_EQ(keys.value(9, 3).asString(), "Sodio");
    EXPECT_EQ(keys.value(10, 3).asString(), "Cloro");
    EXPECT_EQ(keys.value(11, 3).asString(), "Balance electrolítico");
    EXPECT_EQ(keys.value(12, 3).asString(), "Azufre");
    // Prices and dry matter in their ranges.
    const std::string price = std::to_string(DBDef.Precio), dry = std::to_string(DBDef.MS);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Val WHERE Nut = " + price + " AND (Valor < 0.05 OR Valor > 3)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Val WHERE Nut = " + dry + " AND (Valor < 18 OR Valor > 95)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Val WHERE Nut = " + price), 40);
    // Formulas in percent and by feed weight, of their group's ingredients.
    EXPECT_GT(count("SELECT COUNT(*) FROM LR WHERE DefCon = 0"), 0);
    // Exactly three formulas are defined by feed weight, each with a consumption between 18 and
    // 26.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LR WHERE DefCon = 1 AND Cons BETWEEN 18 AND 26"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LR WHERE Precio <> " + price + " OR MS <> " + dry), 0);
    // Every formula ingredient must be listed in EI for the formula's category.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RIn R, LR F WHERE R.LR = F.Codigo AND NOT EXISTS (SELECT 1 FROM EI E "
                    "WHERE E.Cat = F.Cat AND E.CNI = R.CNI)"),
              0);
    EXPECT_GT(count("SELECT COUNT(*) FROM RNu"), 0);
    dm->CloseWorkFile();
}
#endif

}  // namespace
}  // namespace tavro::test
