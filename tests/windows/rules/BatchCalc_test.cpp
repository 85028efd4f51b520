// The batch of a solved formula: its kilograms, rounding, report lines and
// the diet it becomes in the feed-lot tables, read back through pxlib.

#include "windows/rules/BatchCalc.h"

#include "engine/WorkDatabaseFixture.h"
#include "platform/db/Pxlib.h"
#include "platform/format/Format.h"
#include "support/ScriptedPrompts.h"
#include "storage/DayNumber.h"
#include "storage/Tdmqvv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Each case pairs a value and a decimal digit with the expected result. For example, 649 at digit
// 2 goes to the nearest hundred, 600, while 650 goes up to 700 and -650 down to -700, so halves
// move away from zero. Digit -9 is expected to give the same 1.2346 as digit -4, and 4999 at digit
// 4 falls to 0.
TEST(RoundToDigit, RoundsToAMultipleOfTenToTheDigitWithHalvesAwayFromZero)
{
    struct Case { double v; int digit; double expected; };
    const Case cases[] = {
        {649, 2, 600}, {650, 2, 700}, {-650, 2, -700}, {-649, 2, -600}, {600, 1, 600}, {605, 1, 610},
        {400, 0, 400}, {400.5, 0, 401}, {0.15, -1, 0.2}, {0.1499, -1, 0.1}, {1.23456, -4, 1.2346},
        {1.23456, -9, 1.2346}, {4999, 4, 0}, {5000, 4, 10000}, {0, 3, 0},
    };
    // The 1e-12 tolerance absorbs binary error in results such as 0.2 or 1.2346. The streamed
    // value and digit identify the failing case.
    for (const Case& c : cases) EXPECT_NEAR(RoundToDigit(c.v, c.digit), c.expected, 1e-12) << c.v << " @ " << c.digit;
}

// Lets cases be written as plain literals, turning the three amounts into Money. The third
// argument acts as the rounding digit, as the rounding test below shows.
BatchSource source(int code, const char* name, int red, double valor, double precio, double ms)
{
    return {code, name, red, Money::fromDouble(valor), Money::fromDouble(precio), Money::fromDouble(ms)};
}

TEST(BatchCalc, SixtyFortyAtAThousandKilos)
{
    BatchCalc batch(false);
    // A gets 60 % at price 0.25 with rounding digit 1, and B gets 40 % at 0.1 with digit 0. 600
    // and 400 are already whole at both digits, so rounding leaves them unchanged.
    batch.Add(source(1, "A", 1, 60, 0.25, 50));
    batch.Add(source(2, "B", 0, 40, 0.1, 88));
    batch.Prepare(1000, false);
    ASSERT_EQ(batch.Lines().size(), 2u);
    EXPECT_DOUBLE_EQ(batch.Lines()[0].ValorRed, 600);
    EXPECT_DOUBLE_EQ(batch.Lines()[1].ValorRed, 400);
    // 600 × 0.25 + 400 × 0.1 = 150 + 40 = 190.
    EXPECT_EQ(batch.TotalCost(), Money::fromUnits(190));
    // The first argument is the quantity text printed in the heading sentence. The second is the
    // unit label placed under the price column.
    const std::vector<std::string> lines = batch.ReportLines("1000", "$/Kg");
    const std::vector<std::string> expected = {
        "PREPARACIÓN DE UN BATCH O LOTE",
        std::string(30, '='),
        "",
        "La mezcla se realiza para 1000 Kg. en BASE FRESCA",
        "",
        "Insumos                        Solucion    Solucion    Precio    Costo Total",
        "                                  Kg.         %         $/Kg",
        "=========================  ==============  ========  ==========  ==========",
        "A                                600.0000   60.0000      0.2500    150.0000",
        "B                                400.0000   40.0000      0.1000     40.0000",
        "=========================  ==============  ========  ==========  ==========",
        "TOTAL                           1000.0000  100.0000                190.0000",
    };
    // The whole report is compared line by line, so any change to column widths, padding or the
    // four-decimal format breaks this test.
    EXPECT_EQ(lines, expected);
    // As fed, the diet's quantity is the kilos total, 600 + 400.
    EXPECT_EQ(batch.DietQuantity(), Money::fromUnits(1000));
}

TEST(BatchCalc, RoundingDigitsShapeTheKilosAndTheShares)
{
    struct Case { double a; int redA; double kgA; double kgB; double shareA; };
    // The shares are recomputed from the rounded kilos, so they drift from the input percentages.
    // For 64.9 %, A's 649 kg rounds to 600, B keeps 351, and A's share becomes 600 / 951 = 63.0915
    // %.
    const Case cases[] = {
        {64.9, 2, 600, 351, 63.0915},   // 649 kg to 600
        {65.0, 2, 700, 350, 66.6667},   // 650 kg to 700
        {60.0, -4, 600, 400, 60.0},
    };
    for (const Case& c : cases) {
        BatchCalc batch(false);
        batch.Add(source(1, "A", c.redA, c.a, 1, 100));
        // B always has digit 0, so it keeps the exact remainder of the 1000 kg.
        batch.Add(source(2, "B", 0, 100 - c.a, 1, 100));
        batch.Prepare(1000, false);
        EXPECT_DOUBLE_EQ(batch.Lines()[0].ValorRed, c.kgA) << c.a;
        EXPECT_DOUBLE_EQ(batch.Lines()[1].ValorRed, c.kgB) << c.a;
        // With digit -4 the kilos are not moved, so the share stays at exactly 60.
        EXPECT_DOUBLE_EQ(batch.Lines()[0].BFP, c.shareA) << c.a;
    }
}

TEST(BatchCalc, DryBasisGivesKilosAsFedAndDryAndTheDietHoldsTheRowsTotal)
{
    // 50 % of dry matter from A (DM 50) and 50 % from B (DM 100).
    struct Case { bool expressedDry; double kgA; double kgB; double dryA; };
    const Case cases[] = {
        // As fed: 1000 kg spread as 100 + 50 per 100 of dry matter, at
        // 6.6667 kg per unit.
        {false, 666.67, 333.335, 333.335},
        // On dry matter: 1000 kg of dry matter, 500 from each.
        {true, 1000, 500, 500},
    };
    for (const Case& c : cases) {
        BatchCalc batch(true);
        // Digit -4 keeps four decimals, so the 6.6667 factor in the case comment passes through to
        // the kilos unrounded.
        batch.Add(source(1, "A", -4, 50, 1, 50));
        batch.Add(source(2, "B", -4, 50, 2, 100));
        batch.Prepare(1000, c.expressedDry);
        EXPECT_NEAR(batch.Lines()[0].ValorRed, c.kgA, 1e-9) << c.expressedDry;
        EXPECT_NEAR(batch.Lines()[1].ValorRed, c.kgB, 1e-9) << c.expressedDry;
        // Dry kilos are the as-fed kilos times the dry matter share: 666.67 × 50 % = 333.335 as
        // fed, and 1000 × 50 % = 500 on dry matter.
        EXPECT_EQ(batch.Lines()[0].BS, Money::fromDouble(c.dryA)) << c.expressedDry;
        // The diet's quantity is what its rows add up to, not the sum of the dry shares.
        EXPECT_EQ(batch.DietQuantity(), Money::fromDouble(c.kgA + c.kgB)) << c.expressedDry;
        // As fed, the rows add to 1000.005 while the dry shares add to 666.67. On dry matter, the
        // rows add to 1500 against 1000.
        EXPECT_NE(batch.DietQuantity(), batch.DrySum());
        const auto lines = batch.ReportLines("1000", "$");
        // The basis named in the heading comes from the flag passed to Prepare, not from the
        // constructor's flag.
        EXPECT_EQ(lines[3], std::string("La mezcla se realiza para 1000 Kg. en BASE ") +
                                (c.expressedDry ? "SECA" : "FRESCA"));
        // With the constructor flag true, the header carries extra kilo columns compared with the
        // plain as-fed layout above.
        EXPECT_EQ(lines[5], "Insumos                       Solución        Solución     Solucion    Precio    Costo Total");
        // Only the TOTAL label and its padding up to column 27 are pinned. The 14 characters after
        // it are copied from the line itself, so the figures are not checked here.
        EXPECT_EQ(lines.back().substr(0, 41), "TOTAL                      " + std::string(lines.back().substr(27, 14)));
    }
}

TEST(BatchCalc, AnEmptyBatchIsAllZero)
{
    BatchCalc batch(true);
    // Prepare with no sources must still leave both totals at the default Money.
    batch.Prepare(1000, true);
    EXPECT_EQ(batch.TotalKg(), Money());
    EXPECT_EQ(batch.TotalCost(), Money());
}

// --- on a work database -----------------------------------------------------

std::string fileOf(const std::string& folder, std::string stem)
{
    // Upper-cased file names are compared with stem plus ".DB", so the stem must be given in
    // capitals, while the file's own case does not matter. The first match wins.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string n = e.path().filename().string();
        std::string upper = n;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (upper == stem + ".DB") return e.path().string();
    }
    // With no match the path is empty, and readPx then records a failed open.
    return {};
}

// Holds the field name, its pxlib type code and its length in bytes within a record.
struct PxField { std::string name; int type; int size; };

// The fields and records of a table as pxlib reads its file.
struct PxTable {
    std::vector<PxField> fields;
    std::vector<std::vector<std::string>> rows;   // longs, numbers and alphas as text
};

// Opens the table with pxlib, copies the field descriptors, then decodes every record into text by
// walking the fields in order. A value pxlib reports as absent becomes an empty string. The
// document is released before returning.
PxTable readPx(const std::string& path)
{
    PxTable t;
    pxdoc_t* doc = PX_new();
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_EQ(PX_open_file(doc, path.c_str()), 0) << path;
    const int n = PX_get_num_fields(doc);
    for (int i = 0; i < n; ++i) {
        pxfield_t* f = PX_get_field(doc, i);
        t.fields.push_back({f->px_fname, f->px_ftype, f->px_flen});
    }
    // One buffer of a record's size is reused for every record.
    std::vector<char> rec(PX_get_recordsize(doc));
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        PX_get_record(doc, r, rec.data());
        std::vector<std::string> row;
        // Fields lie back to back, so each starts at the sum of the earlier sizes. In DETDIE, Die
        // is at 0, Ins at 4 and Valor at 8.
        int offset = 0;
        for (const PxField& f : t.fields) {
            char* at = rec.data() + offset;
            if (f.type == pxfAlpha) {
                char* s = nullptr;
                // pxlib allocates the string through the document's allocator, so it is released
                // through doc->free once copied.
                row.push_back(PX_get_data_alpha(doc, at, f.size, &s) > 0 ? std::string(s) : std::string());
                if (s) doc->free(doc, s);
            } else if (f.type == pxfNumber) {
                double d = 0;
                // Four decimals make the numbers compare as text, e.g. 1000 reads "1000.0000".
                row.push_back(PX_get_data_double(doc, at, f.size, &d) > 0 ? Format("%.4f", {d}) : "");
            } else {
                long v = 0;
                // All remaining types used here (autoincrement, long and date) are decoded as long
                // integers.
                row.push_back(PX_get_data_long(doc, at, f.size, &v) > 0 ? std::to_string(v) : "");
            }
            offset += f.size;
        }
        t.rows.push_back(row);
    }
    PX_delete(doc);
    return t;
}

void expectFields(const PxTable& table, const std::vector<PxField>& expected)
{
    // ASSERT stops on a count mismatch, so the loop below never indexes past the table's fields.
    ASSERT_EQ(table.fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.fields[i].name, expected[i].name);
        EXPECT_EQ(table.fields[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(table.fields[i].size, expected[i].size) << expected[i].name;
    }
}

// The base fixture supplies sql, first, addFormula, solve, the report sink, the tdm_ store, the
// folder and the content table used below.
class BatchOnDatabase : public WorkDatabase {};

TEST_F(BatchOnDatabase, ASolvedSixtyFortyFormulaReportsItsBatch)
{
    // The values written here for nutrient 1 of inputs 1 and 3 are the ones that appear in the
    // report's price column.
    sql("UPDATE Val SET Valor = 0.25 WHERE Ins = 1 AND Nut = 1");
    sql("UPDATE Val SET Valor = 0.1 WHERE Ins = 3 AND Nut = 1");
    sql("UPDATE Ins SET Redondeo = '1' WHERE Codigo = 1");
    sql("UPDATE Ins SET Redondeo = '0' WHERE Codigo = 3");
    // Equal minimum and maximum pin the solution to exactly 60 % silage and 40 % corn.
    addFormula(7, {{iSilage, 60, 60}, {iCorn, 40, 40}}, {});
    TMixObject3& engine = solve(7);
    ASSERT_TRUE(engine.Feasible);
    BatchCalc batch = BatchCalc::FromSolution(engine, BatchFilter::All);
    batch.Prepare(1000, false);
    // Clearing first leaves only the batch report in the sink.
    sink_.clear();
    ReportBatch(engine, batch, "1000", true);
    const std::string text = sink_.text();
    EXPECT_NE(text.find("Ensilaje de maíz                 600.0000   60.0000      0.2500    150.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("Maíz molido                      400.0000   40.0000      0.1000     40.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("TOTAL                           1000.0000  100.0000                190.0000"), std::string::npos) << text;

    // Only forage: the weight goes to the silage alone.
    BatchCalc forage = BatchCalc::FromSolution(engine, BatchFilter::ForageOnly);
    forage.Prepare(1000, false);
    ASSERT_EQ(forage.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(forage.Lines()[0].ValorRed, 1000);
    // Counting lines needs no Prepare; the filter alone leaves just the corn.
    EXPECT_EQ(BatchCalc::FromSolution(engine, BatchFilter::NoForage).Lines().size(), 1u);

    // Sent as a diet named after the formula, dated by its solve.
    const auto diet = SendBatchToLot(*tdm_, batch, engine, [](LotTarget& t, std::string& name) {
        EXPECT_EQ(name, "Fórmula 7");
        t.Lot = 1;
        return true;
    });
    ASSERT_TRUE(diet);
    EXPECT_EQ(first("SELECT Nombre FROM DIETAS WHERE Codigo = " + std::to_string(*diet)).asString(), "Fórmula 7");
    // The stored date is compared with today's day number, since the formula was solved during the
    // test.
    EXPECT_DOUBLE_EQ(first("SELECT Fecha FROM DIETAS WHERE Codigo = " + std::to_string(*diet)).asFloat(),
                     todayDayNumber());
}

// The batch's content is its own: rounded to hundreds, 1050 kg of the 60/40
// solution hold 600 kg of silage and 420 of corn, whose content differs from the
// solution's; the solution's content table and its content report keep the
// solution.
TEST_F(BatchOnDatabase, ABatchLeavesTheSolutionsContent)
{
    sql("UPDATE Ins SET Redondeo = '2' WHERE Codigo = 1");
    sql("UPDATE Ins SET Redondeo = '0' WHERE Codigo = 3");
    // Silage rounds to hundreds and corn to units, with one protein restriction so the content
    // table has rows.
    addFormula(8, {{iSilage, 60, 60}, {iCorn, 40, 40}}, {{nProtein, 1, {}}});
    TMixObject3& engine = solve(8);
    ASSERT_TRUE(engine.Feasible);
    // A copy taken before the batch work, to prove the batch leaves the shared content untouched.
    const NutrientContentTable solution = content_;
    ASSERT_FALSE(solution.empty());
    BatchCalc batch = BatchCalc::FromSolution(engine, BatchFilter::All);
    // 1050 × 60 % = 630 rounds to 600, and 1050 × 40 % = 420 stays, for 1020 kg in all.
    batch.Prepare(1050, false);
    sink_.clear();
    ReportBatch(engine, batch, "1050", true);
    // Protein: 20 x 600 / 1020 + 12 x 420 / 1020 in the batch, 20 x 0.6 + 12 x 0.4 in the solution.
    EXPECT_NE(sink_.text().find("16.7059"), std::string::npos) << sink_.text();
    ASSERT_EQ(content_.size(), solution.size());
    for (std::size_t r = 0; r < solution.size(); ++r) {
        EXPECT_EQ(content_[r].Codigo, solution[r].Codigo);
        EXPECT_EQ(content_[r].Valor, solution[r].Valor) << content_[r].Nombre;
    }
    sink_.clear();
    // The solution's own report still prints 16.8000 and none of the batch's 16.7059.
    engine.ReportNutrientContent(false);
    EXPECT_NE(sink_.text().find("16.8000"), std::string::npos) << sink_.text();
    EXPECT_EQ(sink_.text().find("16.7059"), std::string::npos) << sink_.text();
}

TEST_F(BatchOnDatabase, SendingToANewAndToAnExistingLotWritesTheFeedLotTables)
{
    tavro::test::ScriptedPrompts prompts;
    // With no lots, the callback is expected to see NewLot already set.
    sql("DELETE FROM LOTES");
    BatchCalc batch(false);
    batch.Add(source(iSilage, "Ensilaje de maíz", 1, 60, 0.25, 50));
    batch.Add(source(iCorn, "Maíz molido", 0, 40, 0.1, 88));
    batch.Prepare(1000, false);
    // Resetting the flag shows that the send itself sets it.
    DataChanged = false;

    bool sawNoLots = false;
    // This overload takes the name and a day value directly instead of a solved engine.
    auto first = SendBatchToLot(*tdm_, batch, "Fórmula de verano con un nombre muy largo", 45366.5,
                                [&](LotTarget& t, std::string& name) {
                                    sawNoLots = t.NewLot;   // no lot yet: a new one
                                    // The name is cut to 30 characters, the size of the Nombre
                                    // field in DIETAS.
                                    EXPECT_EQ(name, "Fórmula de verano con un nombr");
                                    t.NewLot = true;
                                    t.NewLotName = "Lote Norte";
                                    return true;
                                });
    ASSERT_TRUE(first);
    EXPECT_TRUE(sawNoLots);
    EXPECT_TRUE(DataChanged);
    const std::int32_t lot = tdm_->Lots().at(0).Codigo;
    // Now that a lot exists, NewLot starts false and the target is the lot just made.
    auto second = SendBatchToLot(*tdm_, batch, "Segunda", 45367, [&](LotTarget& t, std::string&) {
        EXPECT_FALSE(t.NewLot);
        t.Lot = lot;
        return true;
    });
    ASSERT_TRUE(second);
    // A callback that returns false cancels: nothing is returned, and DIETAS still holds only two
    // rows below.
    EXPECT_FALSE(SendBatchToLot(*tdm_, batch, "Tercera", 45367, [](LotTarget&, std::string&) { return false; }));

    // Read back from the files as the feed-lot program reads them.
    const PxTable lotes = readPx(fileOf(folder_, "LOTES"));
    const std::vector<PxField> loteFields = {{"Codigo", pxfAutoInc, 4}, {"Nombre", pxfAlpha, 30},
                                             {"Precio", pxfLong, 4}, {"Fecha", pxfDate, 4}};
    expectFields(lotes, loteFields);
    ASSERT_EQ(lotes.rows.size(), 1u);
    EXPECT_EQ(lotes.rows[0][1], "Lote Norte");
    // A newly created lot is written with Precio 0.
    EXPECT_EQ(lotes.rows[0][2], "0");

    const PxTable dietas = readPx(fileOf(folder_, "DIETAS"));
    const std::vector<PxField> dietFields = {{"Codigo", pxfAutoInc, 4}, {"Nombre", pxfAlpha, 30},
                                             {"Fecha", pxfDate, 4}, {"Cant", pxfNumber, 8},
                                             {"LoteId", pxfLong, 4}};
    expectFields(dietas, dietFields);
    ASSERT_EQ(dietas.rows.size(), 2u);
    EXPECT_EQ(dietas.rows[0][1], "F\xF3rmula de verano con un nombr");   // code page 1252
    // Cant holds the batch total as fed, 600 + 400.
    EXPECT_EQ(dietas.rows[0][3], "1000.0000");
    EXPECT_EQ(dietas.rows[0][4], std::to_string(lot));
    EXPECT_EQ(dietas.rows[1][1], "Segunda");
    EXPECT_EQ(dietas.rows[1][4], std::to_string(lot));

    const PxTable detdie = readPx(fileOf(folder_, "DETDIE"));
    const std::vector<PxField> detFields = {{"Die", pxfLong, 4}, {"Ins", pxfLong, 4}, {"Valor", pxfNumber, 8}};
    expectFields(detdie, detFields);
    // Two batch lines for each of the two diets, in batch line order.
    ASSERT_EQ(detdie.rows.size(), 4u);
    EXPECT_EQ(detdie.rows[0], (std::vector<std::string>{std::to_string(*first), "1", "600.0000"}));
    EXPECT_EQ(detdie.rows[1], (std::vector<std::string>{std::to_string(*first), "3", "400.0000"}));
    EXPECT_EQ(detdie.rows[2][0], std::to_string(*second));
}

}  // namespace
