// The alternative mix of a formula whose 100 % row the relaxation and the
// reduction could not meet: the mix that adds up to 100 %, keeps the ingredient
// bounds wherever it can, and breaks the nutrient restrictions that cannot hold by
// as little as possible; among such mixes the cheapest.
//
// A least-violation problem is solved first with the engine's own simplex on a
// tableau of its own: every restriction but the 100 % row gets a shortfall and an
// excess column, weighted by the size of its row (ingredient bounds far heavier
// than nutrients).  The violations found become relaxations of the engine's
// tableau, which is then solved as a met formula.

#include "engine/RowTeam.h"
#include "engine/TMixObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace tavro {

namespace {
constexpr double IngredientWeight = 100.0;
std::atomic<bool> leaveOutTwins{true};

enum class Part { Ingredient, Slack, Short, Excess, SumArtificial };
struct AuxColumn {
    Part part;
    std::int32_t row;
};
}  // namespace

void TMixObject::SetLeaveOutTwins(bool leaveOut)
{
    leaveOutTwins.store(leaveOut, std::memory_order_relaxed);
}

void TMixObject::SolveLeastViolation()
{
    RebuildTableau();
    ComputeColumnScales();
    for (int k = 0; k < Insumos.Count(); ++k)
        Insumos[k].Marcado = false;
    Sugerencias.Clear();

    const std::int32_t rows = RowCount;
    std::vector<double> rowScale(static_cast<std::size_t>(rows) + 1, 1.0);
    for (std::int32_t i = 1; i <= rows; ++i)
        if (RowInfo(1, i) == 3)
            rowScale[i] = columnScale_[Basis[i]];

    // A row's slack and its shortfall or excess of the same sign are one column
    // twice, the slack at no cost: their entries stay the same bits through every
    // pivot, the twin's reduced cost never below the slack's, and the slack comes
    // first, so the twin would never enter.  It is left out.  A maximum's
    // shortfall stays where it is the row's first basic column.
    //
    // Every row then has a pair of columns that are one another's negation: its
    // shortfall and excess, or the one of them left with its slack.  Iterate walks
    // one of each pair (negationTwin_).
    std::vector<AuxColumn> columns{{Part::Ingredient, 0}};   // entry 0 unused
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j)
        columns.push_back({Part::Ingredient, j});
    std::int32_t twins = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> negations;
    for (std::int32_t i = 2; i <= rows; ++i) {
        const double slack = RowSlack[i] > 0 ? Tableau(RowSlack[i], i) : 0.0;
        std::int32_t slackColumn = 0, shortColumn = 0, excessColumn = 0;
        const auto add = [&columns](Part part, std::int32_t row) {
            columns.push_back({part, row});
            return static_cast<std::int32_t>(columns.size()) - 1;
        };
        if (RowSlack[i] > 0)
            slackColumn = add(Part::Slack, i);
        if (slack == 1.0 && Basis[i] == RowSlack[i])
            ++twins;
        else
            shortColumn = add(Part::Short, i);
        if (slack == -1.0)
            ++twins;
        else
            excessColumn = add(Part::Excess, i);
        if (shortColumn != 0 && excessColumn != 0)
            negations.push_back({shortColumn, excessColumn});
        else if (slackColumn != 0)
            negations.push_back({slackColumn, shortColumn + excessColumn});
    }
    columns.push_back({Part::SumArtificial, 1});   // last, so that it can be dropped
    const std::int32_t count = static_cast<std::int32_t>(columns.size()) - 1;

    TableauMatrix tableau;
    tableau.Allocate(count + 1, rows);
    Array1<double> costs, reduced, saved;
    costs.Allocate(count + 1);
    reduced.Allocate(count + 1);
    saved.Allocate(count + 1);
    Array1<std::int32_t> basis;
    basis.Allocate(rows);
    std::vector<double> scale(static_cast<std::size_t>(count) + 2, 1.0);
    for (std::int32_t c = 1; c <= count; ++c) {
        const AuxColumn& col = columns[c];
        switch (col.part) {
        case Part::Ingredient:
            for (std::int32_t i = 1; i <= rows; ++i)
                tableau(c, i) = Tableau(col.row, i);
            break;
        case Part::Slack:
            tableau(c, col.row) = Tableau(RowSlack[col.row], col.row);
            if (Basis[col.row] == RowSlack[col.row])
                basis[col.row] = c;   // a maximum row starts from its slack
            scale[c] = rowScale[col.row];
            break;
        case Part::Short:
            tableau(c, col.row) = 1.0;
            if (basis[col.row] == 0)
                basis[col.row] = c;
            scale[c] = rowScale[col.row];
            break;
        case Part::Excess:
            tableau(c, col.row) = -1.0;
            scale[c] = rowScale[col.row];
            break;
        case Part::SumArtificial:
            tableau(c, 1) = 1.0;
            basis[1] = c;
            costs[c] = 1.0;
            break;
        }
    }
    for (std::int32_t i = 1; i <= rows; ++i)
        tableau(count + 1, i) = Tableau(RhsColumn, i);

    std::vector<double> change(static_cast<std::size_t>(rows) + 1, 0.0);
    {
        // The engine's simplex works on its own fields: lend them to the problem.
        struct Lend {
            TMixObject& m;
            TableauMatrix& t;
            Array1<double>& c;
            Array1<double>& r;
            Array1<double>& s;
            Array1<std::int32_t>& b;
            std::vector<double>& scale;
            std::int32_t rows, columns;
            std::int32_t savedRows, savedColumns, savedRhs;
            Lend(TMixObject& m, TableauMatrix& t, Array1<double>& c, Array1<double>& r,
                 Array1<double>& s, Array1<std::int32_t>& b, std::vector<double>& scale,
                 std::int32_t rows, std::int32_t columns)
                : m(m), t(t), c(c), r(r), s(s), b(b), scale(scale), rows(rows), columns(columns),
                  savedRows(m.RowCount), savedColumns(m.ColumnCount), savedRhs(m.RhsColumn)
            {
                swapAll();
                m.RowCount = rows;
                m.ColumnCount = columns;
                m.RhsColumn = columns + 1;
            }
            ~Lend()
            {
                m.negationTwin_.clear();
                m.leftOut_.clear();
                m.leftOutCount_ = 0;
                swapAll();
                m.RowCount = savedRows;
                m.ColumnCount = savedColumns;
                m.RhsColumn = savedRhs;
            }
            void swapAll()
            {
                std::swap(m.Tableau, t);
                std::swap(m.Costs, c);
                std::swap(m.ReducedCosts, r);
                std::swap(m.SavedReducedCosts, s);
                std::swap(m.Basis, b);
                std::swap(m.columnScale_, scale);
            }
        } lend(*this, tableau, costs, reduced, saved, basis, scale, rows, count);
        const bool phaseOne = std::exchange(phaseOne_, false);
        const bool auxiliary = std::exchange(auxiliary_, true);
        // The round limit counts the twins left out, as if they were there.
        const std::int32_t unlisted = std::exchange(unlistedColumns_, twins);
        // Where the walk is shared among threads, every twin that enters would
        // call them together to settle the pivots put off: all are walked there.
        if (leaveOutTwins.load(std::memory_order_relaxed) &&
            !RowTeam::Worth(static_cast<long long>(rows) * (count - rows + 1))) {
            negationTwin_.assign(static_cast<std::size_t>(count) + 2, 0);
            for (const auto& [a, b] : negations) {
                negationTwin_[a] = b;
                negationTwin_[b] = a;
            }
        }

        // First the 100 % row, which can always be met...
        Iterate();
        for (std::int32_t i = 1; i <= RowCount; ++i) {
            if (Basis[i] != count)
                continue;
            MakeAllLive();
            Tableau(RhsColumn, i) = 0.0;
            std::int32_t best = 0;
            double size = 0.0;
            for (std::int32_t j = 1; j < count; ++j)
                if (std::fabs(Tableau(j, i)) > size) {
                    size = std::fabs(Tableau(j, i));
                    best = j;
                }
            if (best != 0)
                Pivot(best, i);
        }
        // ...then, without its artificial, the least violation of the others.
        for (std::int32_t i = 1; i <= RowCount; ++i)
            Tableau(count, i) = Tableau(count + 1, i);
        ColumnCount = count - 1;
        RhsColumn = count;
        for (std::int32_t c = 1; c < count; ++c) {
            const AuxColumn& col = columns[c];
            Costs[c] = 0.0;
            if (col.part == Part::Short || col.part == Part::Excess)
                Costs[c] = RowInfo(1, col.row) == 3 ? 1.0 / rowScale[col.row] : IngredientWeight;
        }
        Iterate();
        for (std::int32_t i = 1; i <= RowCount; ++i) {
            const AuxColumn& col = columns[Basis[i]];
            const double level = Tableau(RhsColumn, i);
            if (col.part == Part::Short)
                change[col.row] -= level;
            else if (col.part == Part::Excess)
                change[col.row] += level;
        }
        phaseOne_ = phaseOne;
        auxiliary_ = auxiliary;
        unlistedColumns_ = unlisted;
    }

    for (std::int32_t i = 2; i <= rows; ++i) {
        const double delta = change[i];
        if (std::fabs(delta) <= 1e-12 * rowScale[i])
            continue;
        double& rhs = Tableau(RhsColumn, i);
        rhs = std::max(0.0, rhs + delta);
    }
    // The restrictions the mix then breaks are named once it is solved (Solve).
    Iterate();
    RetireMetArtificials();
    DropArtificialRows();
}

}  // namespace tavro
