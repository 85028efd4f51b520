// The dataset's own behaviour: cursor moves, the editing cycle, the order of
// its events and notices, and the steps a handler refuses.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

using namespace tavro;
using namespace tavro::db;
using namespace tavro::db::testing;

namespace {

// Writes every event and notice into one line of words.
struct Recorder : DatasetObserver {
    // All events and notices of a run land in this one string, so each case compares its whole
    // sequence with a single EXPECT_EQ.
    std::string log;
    // A space goes only between words. A run that fires nothing leaves log empty, which matches
    // the "" the refused delete and refused edit cases expect.
    void add(const std::string& w) { log += (log.empty() ? "" : " ") + w; }
    void datasetAboutToReset(Dataset&) override { add("reset?"); }
    void datasetReset(Dataset&) override { add("reset"); }
    void rowAboutToBeInserted(Dataset&, int r) override { add("ins?" + std::to_string(r)); }
    void rowInserted(Dataset&, int r) override { add("ins" + std::to_string(r)); }
    void rowAboutToBeRemoved(Dataset&, int r) override { add("rem?" + std::to_string(r)); }
    void rowRemoved(Dataset&, int r) override { add("rem" + std::to_string(r)); }
    void rowChanged(Dataset&, int r) override { add("chg" + std::to_string(r)); }
    void currentRowChanged(Dataset&, int r) override { add("cur" + std::to_string(r)); }

    // Sets every before/after handler to log a short code: BI/AI insert, BE/AE edit, BP/AP post,
    // BC/AC cancel, BD/AD delete. A case that later assigns its own handler replaces the one set
    // here. That is why the refused post logs no BP and the refused delete no BD.
    void hook(Dataset& ds) {
        DatasetEvents& e = ds.events();
        e.beforeInsert = [this](Dataset&) { add("BI"); };
        e.afterInsert = [this](Dataset&) { add("AI"); };
        e.beforeEdit = [this](Dataset&) { add("BE"); };
        e.afterEdit = [this](Dataset&) { add("AE"); };
        e.beforePost = [this](Dataset&) { add("BP"); };
        e.afterPost = [this](Dataset&) { add("AP"); };
        e.beforeCancel = [this](Dataset&) { add("BC"); };
        e.afterCancel = [this](Dataset&) { add("AC"); };
        e.beforeDelete = [this](Dataset&) { add("BD"); };
        e.afterDelete = [this](Dataset&) { add("AD"); };
        e.stateChanged = [this, &ds](Dataset&) {
            // The array is indexed by the integer value of ds.state(), so these names must follow
            // the order of DatasetState's enumerators.
            const char* names[] = {"closed", "browse", "edit", "insert"};
            add(std::string("=") + names[static_cast<int>(ds.state())]);
        };
    }
};

const char* kRefused = "Error: No se permiten valores negativos";

// One scenario runs on a fresh Ins table ordered by Nombre. Afterwards the log, the state, the
// cursor row and the shown names must all equal the values given here.
struct Case {
    const char* name;
    std::function<void(Table&)> run;  // on Ins by name: Alfalfa, Maíz, Soya
    const char* log;                  // events and notices of run, in order
    DatasetState state;
    int recNo;
    std::vector<std::string> names;   // Nombre of every row as shown
};

// Reads column 1, Nombre, of every row in row order. For a Table the cases expect this to include
// a row still being inserted. For the Query below it is the second selected column.
std::vector<std::string> shownNames(const Dataset& ds) {
    std::vector<std::string> out;
    for (int r = 0; r < ds.rowCount(); ++r) out.push_back(ds.value(r, 1).asString());
    return out;
}

void setName(Table& t, const char* n) { t.fieldByName("Nombre").setValue(n); }

}  // namespace

TEST(Dataset, EditCycleEventsNoticesAndRefusals) {
    // makeCatalogue inserts Maíz, Soya, Alfalfa in that order, but the Nombre index shows them
    // sorted, so Alfalfa is row 0.
    const std::vector<std::string> start = {"Alfalfa", "Maíz", "Soya"};
    // Only real moves notify: the third next() on the last row and the repeated first() log
    // nothing. For a moved row, editing Alfalfa at row 0 to Trigo sorts it after Soya, so post
    // logs removal at 0, insertion at 2, and the cursor follows to 2. An appended Avena enters at
    // row 3 and on post moves to row 1, between Alfalfa and Maíz.
    const std::vector<Case> cases = {
        {"cursor moves notify only real moves",
         [](Table& t) { t.next(); t.next(); t.next(); t.prior(); t.first(); t.first(); },
         "cur1 cur2 cur1 cur0", DatasetState::Browse, 0, start},
        {"an edit posted in place",
         [](Table& t) { t.next(); t.edit(); setName(t, "Maíz blanco"); t.post(); },
         "cur1 BE =edit AE chg1 BP chg1 =browse AP", DatasetState::Browse, 1, {"Alfalfa", "Maíz blanco", "Soya"}},
        {"an edit that moves the row is removed and inserted",
         [](Table& t) { t.edit(); setName(t, "Trigo"); t.post(); },
         "BE =edit AE chg0 BP rem?0 rem0 ins?2 ins2 cur2 =browse AP", DatasetState::Browse, 2, {"Maíz", "Soya", "Trigo"}},
        {"a row being inserted is one of the rows",
         [](Table& t) { t.last(); t.insert(); setName(t, "Sorgo"); },
         "cur2 BI ins?2 ins2 cur2 =insert AI chg2", DatasetState::Insert, 2, {"Alfalfa", "Maíz", "Sorgo", "Soya"}},
        {"an insert posted where it was entered",
         [](Table& t) { t.last(); t.insert(); setName(t, "Sorgo"); t.post(); },
         "cur2 BI ins?2 ins2 cur2 =insert AI chg2 BP chg2 =browse AP", DatasetState::Browse, 2,
         {"Alfalfa", "Maíz", "Sorgo", "Soya"}},
        {"an appended row goes to its place in the order",
         [](Table& t) { t.append(); setName(t, "Avena"); t.post(); },
         "BI ins?3 ins3 cur3 =insert AI chg3 BP rem?3 rem3 ins?1 ins1 cur1 =browse AP", DatasetState::Browse, 1,
         {"Alfalfa", "Avena", "Maíz", "Soya"}},
        {"a cancelled insert leaves no row",
         [](Table& t) { t.next(); t.insert(); setName(t, "Avena"); t.cancel(); },
         "cur1 BI ins?1 ins1 cur1 =insert AI chg1 BC rem?1 rem1 cur1 =browse AC", DatasetState::Browse, 1, start},
        {"a cancelled edit shows the row as it was",
         [](Table& t) { t.edit(); setName(t, "Cebada"); t.cancel(); },
         "BE =edit AE chg0 BC chg0 =browse AC", DatasetState::Browse, 0, start},
        {"a delete",
         [](Table& t) { t.next(); t.remove(); },
         "cur1 BD rem?1 rem1 cur1 AD", DatasetState::Browse, 1, {"Alfalfa", "Soya"}},
        {"moving posts a changed row first",
         [](Table& t) { t.edit(); setName(t, "Alfalfa verde"); t.next(); },
         "BE =edit AE chg0 BP chg0 =browse AP cur1", DatasetState::Browse, 1, {"Alfalfa verde", "Maíz", "Soya"}},
        {"a refused post stays in edit with the values entered",
         [](Table& t) {
             // This handler replaces the hooked BP, so the log stops at chg0. The entered Cebada
             // stays shown at row 0 and the state remains Edit.
             t.events().beforePost = [](Dataset&) { throw std::range_error(kRefused); };
             t.edit();
             setName(t, "Cebada");
             EXPECT_THROW(t.post(), std::range_error);
         },
         "BE =edit AE chg0", DatasetState::Edit, 0, {"Cebada", "Maíz", "Soya"}},
        {"a refused insert post stays in insert",
         [](Table& t) {
             // The appended row stays unsorted at row 3, after Soya, because the refused post
             // never moves it to its place in the order.
             t.events().beforePost = [](Dataset&) { throw std::range_error(kRefused); };
             t.append();
             setName(t, "Cebada");
             EXPECT_THROW(t.post(), std::range_error);
         },
         "BI ins?3 ins3 cur3 =insert AI chg3", DatasetState::Insert, 3, {"Alfalfa", "Maíz", "Soya", "Cebada"}},
        {"a refused delete keeps the row",
         [](Table& t) {
             // Throwing from beforeDelete must leave no trace: the log stays empty and every row
             // stays.
             t.events().beforeDelete = [](Dataset&) { throw std::runtime_error("no"); };
             EXPECT_THROW(t.remove(), std::runtime_error);
         },
         "", DatasetState::Browse, 0, start},
        {"a refused edit does not begin",
         [](Table& t) {
             // A throwing beforeEdit keeps the dataset in Browse, with no state change logged.
             t.events().beforeEdit = [](Dataset&) { throw std::runtime_error("no"); };
             EXPECT_THROW(t.edit(), std::runtime_error);
         },
         "", DatasetState::Browse, 0, start},
        {"an autoincrement code is not changed by hand",
         [](Table& t) {
             // Codigo is AutoInc, so setting it throws DbError and logs no chg notice. The edit
             // still posts afterwards, logging BP chg0 and the return to browse.
             t.edit();
             EXPECT_THROW(t.fieldByName("Codigo").setValue(99), DbError);
             t.post();
         },
         "BE =edit AE BP chg0 =browse AP", DatasetState::Browse, 0, start},
    };
    // Each case gets its own catalogue in a new temporary folder, so changes made by one case
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueDatabase work;
        Database& db = work.db;
        Table t(db, "Ins");
        t.setIndexName("Nombre");
        t.open();
        Recorder rec;
        // The observer is attached after open(), so the reset notices from opening never appear in
        // a case's log.
        t.addObserver(&rec);
        rec.hook(t);
        // Exceptions a case expects are caught inside its run by EXPECT_THROW. Any other escaping
        // exception is reported as a failure with its message, and the checks below still run.
        try {
            c.run(t);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(rec.log, c.log);
        EXPECT_EQ(t.state(), c.state);
        EXPECT_EQ(t.recNo(), c.recNo);
        EXPECT_EQ(shownNames(t), c.names);
        // What reached the table: the rows shown once the dataset is browsing.
        if (c.state == DatasetState::Browse) {
            Query q(db, "SELECT Codigo, Nombre FROM Ins ORDER BY Nombre");
            q.open();
            EXPECT_EQ(shownNames(q), c.names);
        }
    }
}

// Together, the steps and the walk at the end expect last() to set eof at once. Reaching the last
// row by next() must leave eof clear until one more next(). Otherwise the walk would count 2 rows,
// not 3.
TEST(Dataset, CursorFlagsAtTheEnds) {
    CatalogueDatabase work;
    Database& db = work.db;
    Table t(db, "Ins");
    EXPECT_FALSE(t.active());
    EXPECT_THROW(t.first(), DbError) << "closed";
    t.open();
    struct Step { std::function<void()> move; int recNo; bool bof, eof; };
    const std::vector<Step> steps = {
        {[] {}, 0, true, false},
        {[&] { t.prior(); }, 0, true, false},
        {[&] { t.next(); }, 1, false, false},
        {[&] { t.last(); }, 2, false, true},
        {[&] { t.next(); }, 2, false, true},
        {[&] { t.moveTo(1); }, 1, false, false},
        {[&] { t.first(); }, 0, true, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].move();
        EXPECT_EQ(t.recNo(), steps[i].recNo);
        EXPECT_EQ(t.bof(), steps[i].bof);
        EXPECT_EQ(t.eof(), steps[i].eof);
    }
    // The three rows are 0 to 2, so row 3 is past the end and must throw.
    EXPECT_THROW(t.moveTo(3), DbError);
    // A walk with next() until eof visits every row once.
    int seen = 0;
    for (t.first(); !t.eof(); t.next()) ++seen;
    EXPECT_EQ(seen, 3);
    t.close();
    Table empty(db, "Ins");
    empty.open();
    while (!empty.isEmpty()) empty.remove();
    // With no rows the cursor reads -1, and both bof and eof hold.
    EXPECT_EQ(empty.recNo(), -1);
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_THROW(empty.edit(), DbError) << "no row to edit";
}

// Here the observer is attached before open(), so open, refresh and close each log one
// reset?/reset pair, three pairs in all.
TEST(Dataset, ReopenAndRefreshAnnounceTheReset) {
    CatalogueDatabase work;
    Database& db = work.db;
    Table t(db, "Ins");
    Recorder rec;
    t.addObserver(&rec);
    t.open();
    t.refresh();
    t.close();
    EXPECT_EQ(rec.log, "reset? reset reset? reset reset? reset");
}
