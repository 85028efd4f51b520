// The two-phase simplex on the tableau, the suggestions of an unmet formula and the
// reduction of an unmet 100 % row.
//
// Tolerances: nutrient values span many orders of magnitude in one formula, so
// every comparison with zero is made on values measured in the natural size of the
// variables involved (columnScale_): a tableau entry T(j, i) is compared as
// T(j, i) * scale(j) / scale(basis of i), a right-hand side as RHS(i) / scale(basis
// of i), a reduced cost as d(j) * scale(j).

#include "engine/TMixObject.h"
#include "engine/MixRounding.h"
#include "engine/RowTeam.h"
#include "engine/TableauKernels.h"
#include "storage/GenProc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tavro {

namespace {
constexpr double PivotTol = 1e-9;         // smallest usable pivot, relative
constexpr double PivotFloor = 1e-11;      // and in any case: below it an entry is round-off
constexpr double CarefulPivotFloor = 1e-14;   // the same, in the careful solve (see SolveCarefully)
constexpr double FeasTol = 1e-11;         // round-off below zero of a right-hand side, relative
constexpr double FeasLimit = 1e-6;        // and never more than this, in the row's unit
constexpr double StrictFeasLimit = 1e-9;  // the same, in the strict solve (see SolveStrictly)
constexpr double OptTol = 1e-9;           // reduced cost that still improves, relative
constexpr int DegenerateRunBeforeBland = 20;
// A pivot's walk over the other rows is put off on tableaux of so many entries or
// more (TableauMatrix::PutOff), for at most so many pivots: each row then takes
// them while it is in the cache, and the rows are shared among threads once a
// batch instead of once a pivot.  Below about a megabyte of entries the rows stay
// in the cache from pivot to pivot anyway.
constexpr long long DefaultPutOffFrom = 100000;
constexpr int PutOffMost = 16;
// A negation twin's entry: the sign turned, a zero kept +0 as the walk leaves it.
double Negated(double v)
{
    return v == 0.0 ? 0.0 : -v;
}
// TAVRO_PUT_OFF_FROM=N sets it for a run (1: every pivot of Iterate).
long long putOffFromAtStart()
{
    if (const char* v = std::getenv("TAVRO_PUT_OFF_FROM"))
        if (const long long n = std::atoll(v); n >= 1)
            return n;
    return DefaultPutOffFrom;
}
std::atomic<long long> putOffFrom{putOffFromAtStart()};
bool worthPuttingOff(long long rows, long long width)
{
    return rows * width >= putOffFrom.load(std::memory_order_relaxed);
}
// In the careful solve, phase 1 goes on past an objective that rounds to 0.0000
// while an artificial is above this level (for at most so many more rounds):
// given up as met, it would relax its row by that much.
constexpr double RoundOffLevel = 1e-6;
constexpr long long CarefulExtraRounds = 100;

double round4(double x)
{
    return roundedOr(x, Money()).toDouble();
}

// The walk of a pivot over the rows: every row but the pivot row loses its
// multiple of the pivot row; with rhsPlace >= 0, each row's right-hand side (and
// with nextPlace >= 0 its entry there) is gathered by row number.
struct PivotRows {
    TableauMatrix* tableau;
    const double* pivotRow;
    const std::vector<int>* nonZeros;
    double* rhsByRow;
    double* nextByRow;
    std::int32_t row, e, width, rhsPlace, nextPlace;
    bool dense, exchange;

    static void Run(void* context, std::int32_t first, std::int32_t last)
    {
        static_cast<PivotRows*>(context)->Walk(first, last);
    }

    void Walk(std::int32_t first, std::int32_t last) const
    {
        for (std::int32_t i = first; i <= last; ++i) {
            double* r = tableau->UnsettledRow(i);   // Pivot settled every row before the walk
            const double g = r[e];
            if (i != row && g != 0.0)
                takePivot(r, pivotRow, g, e, width, exchange, dense, *nonZeros);
            if (rhsPlace >= 0) {
                rhsByRow[i] = r[rhsPlace];
                if (nextPlace >= 0)
                    nextByRow[i] = r[nextPlace];
            }
        }
    }
};
}  // namespace

void TMixObject::SetPutOffFrom(long long entries)
{
    putOffFrom.store(entries > 0 ? entries : DefaultPutOffFrom, std::memory_order_relaxed);
}

void TMixObject::ComputeColumnScales()
{
    predictedEntering_ = -1;
    columnScale_.assign(static_cast<std::size_t>(Tableau.Columns()) + 1, 1.0);
    const std::vector<int> position = Tableau.Positions(IngredientColumnCount);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        if (RowInfo(1, i) != 3)
            continue;
        const double* row = Tableau.Row(i);
        double size = 0.0;
        for (std::int32_t j = 1; j <= IngredientColumnCount; ++j)
            size = std::max(size, std::fabs(row[position[j]]));
        if (size == 0.0)
            size = 1.0;
        if (RowSlack[i] > 0)
            columnScale_[RowSlack[i]] = size;
        if (IsArtificial(Basis[i]))
            columnScale_[Basis[i]] = size;
    }
}

double TMixObject::PivotTolerance(std::int32_t column, std::int32_t row) const
{
    return std::max(PivotTol * columnScale_[Basis.Data()[row - 1]] / columnScale_[column],
                    careful_ ? CarefulPivotFloor : PivotFloor);
}

double TMixObject::FeasibilityTolerance(std::int32_t row) const
{
    return std::min(FeasTol * 100.0 * columnScale_[Basis.Data()[row - 1]], strict_ ? StrictFeasLimit : FeasLimit);
}

bool TMixObject::ArtificialsMet(double slack, double floor)
{
    // Phase 1 may stop before its optimum only when nothing but round-off is left.
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (IsArtificial(Basis[i]) && Costs[Basis[i]] != 0.0 &&
            std::fabs(Tableau(RhsColumn, i)) >
                std::min(MetLevel(i), std::max(floor, slack * FeasibilityTolerance(i))))
            return false;
    return true;
}

void TMixObject::RecomputeReducedCosts()
{
    predictedEntering_ = -1;
    // Sums by stored position, over every position: adding the zero entries too
    // changes no sum (none is -0) and lets the loop run on vector units.
    const int width = Tableau.Columns();
    std::vector<double> sums(static_cast<std::size_t>(width), 0.0);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const double cb = Costs[Basis[i]];
        if (cb == 0.0)
            continue;
        accumulateRow(sums.data(), Tableau.Row(i), cb, width);
    }
    costScale_ = 1.0;
    for (std::int32_t j = 1; j <= ColumnCount; ++j) {
        ReducedCosts[j] = Costs[j] - sums[Tableau.Position(j)];
        costScale_ = std::max(costScale_, std::fabs(Costs[j]));
    }
    if (leftOutCount_ == 0)
        return;
    // A column kept out of the walk: its twin's sum with the sign turned, as its
    // own entries would have added up; a basic twin's is its row's cost.
    std::vector<std::int32_t> basicRow(leftOut_.size(), 0);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] >= 1 && static_cast<std::size_t>(Basis[i]) < basicRow.size())
            basicRow[Basis[i]] = i;
    for (std::int32_t j = 1; j <= ColumnCount; ++j) {
        if (!leftOut_[j])
            continue;
        const std::int32_t twin = negationTwin_[j];
        const double sum = basicRow[twin] != 0 ? Costs[Basis[basicRow[twin]]] : sums[Tableau.Position(twin)];
        ReducedCosts[j] = Costs[j] - Negated(sum);
    }
}

std::int32_t TMixObject::ChooseEntering() const
{
    const double* reduced = ReducedCosts.Data();
    const double* scale = columnScale_.data();
    const double limit = -OptTol * costScale_;
    if (bland_) {   // anti-cycling: the lowest improving column
        for (std::int32_t j = 1; j <= ColumnCount; ++j)
            if (!(reduced[j - 1] * scale[j] >= limit))
                return j;
        return 0;
    }
    // The most negative, the lowest column among equals.
    return firstSmallestBelow(reduced, scale + 1, limit, ColumnCount) + 1;
}

std::int32_t TMixObject::SelectEntering()
{
    // Reduced costs are kept current by Pivot and recomputed at the start of Iterate.
    // Runs every round: the ranges are checked once, the loops use plain pointers.
    if (RhsColumn > ReducedCosts.Size() || RhsColumn > Costs.Size() ||
        static_cast<std::size_t>(ColumnCount) >= columnScale_.size() || RowCount > Tableau.Rows() ||
        RhsColumn > Tableau.Columns() || RowCount > Basis.Size())
        throwEngineIndexError();
    // The last pivot already chose, on these reduced costs, by the same rule.
    const std::int32_t entering =
        predictedEntering_ >= 0 && predictedBland_ == bland_ ? predictedEntering_ : ChooseEntering();
    predictedEntering_ = -1;
    double objective = 0.0;
    const std::int32_t* basis = Basis.Data();
    const bool byRow = byRowValid_;
    const std::size_t stride = byRow ? 1 : static_cast<std::size_t>(Tableau.Columns());
    const double* rhsEntry = byRow ? rhsByRow_.data() + 1
                             : RowCount > 0 ? Tableau.Row(1) + Tableau.Position(RhsColumn) : nullptr;
    const double* cost = Costs.Data();
    for (std::int32_t i = 0; i < RowCount; ++i, rhsEntry += stride) {
        // A row whose basic column costs nothing adds nothing: its value is not read.
        const double c = cost[basis[i] - 1];
        if (c == 0.0)
            continue;
        const double rhs = *rhsEntry;
        if (rhs >= 0.0)
            objective += rhs * c;
    }
    ReducedCosts[RhsColumn] = objective;
    return entering;
}

void TMixObject::GatherByRow()
{
    // The right-hand sides, one after the other; Pivot keeps them so.
    rhsByRow_.resize(static_cast<std::size_t>(RowCount) + 1);
    nextColumnByRow_.resize(static_cast<std::size_t>(RowCount) + 1);
    const std::int32_t rhs = Tableau.Position(RhsColumn);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        rhsByRow_[i] = Tableau.Row(i)[rhs];
    nextColumn_ = 0;
    byRowValid_ = true;
}

std::int32_t TMixObject::SelectLeaving(std::int32_t column)
{
    std::int32_t leaving = 0;
    double best = std::numeric_limits<double>::max();
    double bestBand = 0.0;   // how far past `best` the step may go without breaking its row
    const double tie = 1e-11 * columnScale_[column];
    if (RowCount < 1)
        return 0;
    if (RowCount > Basis.Size() || static_cast<std::size_t>(Tableau.Columns()) >= columnScale_.size())
        throwEngineIndexError();
    // The entries of the column and the right-hand sides, as the last pivot left
    // them one after the other, or else in the tableau's rows; where the rows have
    // pivots still to take, their entries as they will be.
    const std::size_t rowStride = static_cast<std::size_t>(Tableau.Columns());
    if (byRowValid_ && nextColumn_ != column && Tableau.PutOffCount() > 0) {
        Tableau.Peek(Tableau.Position(column), nextColumnByRow_.data(), RowCount);
        nextColumn_ = column;
    }
    const bool gathered = byRowValid_ && nextColumn_ == column;
    const std::size_t stride = gathered ? 1 : rowStride;
    const double* entry = gathered ? nextColumnByRow_.data() + 1 : Tableau.Row(1) + Tableau.Position(column);
    const std::size_t rhsStride = byRowValid_ ? 1 : rowStride;
    const double* rhsEntry = byRowValid_ ? rhsByRow_.data() + 1 : Tableau.Row(1) + Tableau.Position(RhsColumn);
    // PivotTolerance and FeasibilityTolerance, computed in place for every row.
    const double* scale = columnScale_.data();
    const double columnSize = scale[column];
    const std::int32_t* basis = Basis.Data();
    const double floor = careful_ ? CarefulPivotFloor : PivotFloor;
    const double feasLimit = strict_ ? StrictFeasLimit : FeasLimit;
    for (std::int32_t i = 1; i <= RowCount; ++i, entry += stride, rhsEntry += rhsStride) {
        const double a = *entry;
        if (a <= 0.0)
            continue;
        const double basicSize = scale[basis[i - 1]];
        // An entry far above the tolerance needs no division to tell.
        const double least = PivotTol * basicSize;
        if (!(a > floor && a * columnSize > 4.0 * least) &&
            a <= std::max(least / columnSize, floor))   // the tolerance is positive
            continue;
        double rhs = *rhsEntry;
        const double feasible = std::min(FeasTol * 100.0 * basicSize, feasLimit);
        if (rhs < -feasible)
            continue;   // a restriction already broken does not limit the step
        if (rhs < 0.0)
            rhs = 0.0;  // round-off below zero is zero
        const double q = rhs / a;
        // Ratios within round-off of each other tie.  In the careful solve, never so
        // far apart that the step of one would break the other's row beyond its
        // tolerance: with an entry in the millions, a hair of a step is a real change.
        const double band = tie * std::max(1.0, best);
        if (leaving == 0 || q < best - (careful_ ? std::min(band, feasible / a) : band)) {
            best = q;
            leaving = i;
            bestBand = feasible / a;
        } else if (bland_ && q <= best + (careful_ ? std::min(band, bestBand) : band) &&
                   Basis[i] < Basis[leaving]) {
            leaving = i;   // among ties the lowest basic column, as Bland's rule needs
        }
    }
    return leaving;
}

void TMixObject::Pivot(std::int32_t column, std::int32_t row)
{
    if (column < 1 || column > ColumnCount || row < 1 || row > RowCount)
        throwEngineIndexError();
    ++pivotCount_;
    if (originPending_ && !auxiliary_)
        KeepBuiltRows();
    if (!Tableau.ArrangedFor(ColumnCount, RhsColumn))
        Tableau.Arrange(Basis.Data(), RowCount, ColumnCount, RhsColumn,
                        leftOutCount_ > 0 ? leftOut_.data() : nullptr);
    // Usually the leaving column takes the entering one's place in the active run,
    // and the entering column the leaving one's outside it.  Both are unit vectors
    // of the pivot row there, so that place needs no change, and the leaving
    // column's new entries are computed in the entering one's place.
    const std::int32_t leaving = Basis[row];
    bool exchange = false;
    if (!Tableau.IsActive(column)) {
        if (leftOutCount_ > 0)
            MakeAllLive();   // the walk must not take their stale entries
        Tableau.ActivateAll();   // not the usual shape: walk every column
    }
    else if (leaving >= 1 && leaving <= ColumnCount && leaving != RhsColumn && !Tableau.IsActive(leaving))
        exchange = true;
    else
        Tableau.Deactivate(column);
    const std::int32_t width = Tableau.ActiveWidth();
    const std::int32_t e = Tableau.Position(column);
    // Inside Iterate, on large tableaux, the walk over the other rows is put off:
    // only the pivot row takes the pivots before it, and each other row's entry in
    // the entering column is what it would be after them.
    const bool putOff = exchange && byRowValid_ && worthPuttingOff(RowCount, width);
    if (putOff) {
        Tableau.SettleRow(row);
        if (nextColumn_ != column) {
            Tableau.Peek(e, nextColumnByRow_.data(), RowCount);
            nextColumn_ = column;
        }
    }
    double* pivotRow = putOff ? Tableau.UnsettledRow(row) : Tableau.Row(row);
    const double p = pivotRow[e];
    if (exchange)
        pivotRow[e] = 1.0;   // the leaving column's entry, 1/p once divided
    auto& nonZeros = pivotRowNonZeros_;
    nonZeros.clear();
    // The divisions of the whole run at once: one by one, each waits on the last.
    pivotQuotients_.resize(static_cast<std::size_t>(width));
    divideRow(pivotQuotients_.data(), pivotRow, p, width);
    for (std::int32_t j = 0; j < width; ++j) {
        if (pivotRow[j] == 0.0)
            continue;
        // SafeDiv's result, without its call for every element: a quotient that
        // overflows or underflows is 0.
        double q = pivotQuotients_[j];
        if (!std::isfinite(q) || std::fabs(q) < std::numeric_limits<double>::min())
            q = SafeDiv(pivotRow[j], p);
        pivotRow[j] = q;
        if (q != 0.0 && (j != e || exchange))
            nonZeros.push_back(j);
    }
    if (!exchange)
        pivotRow[e] = 1.0;
    // A dense pivot row is applied over the whole run, which the compiler can
    // vectorise; a sparse one only where it is not zero.  Either gives the same
    // values: an entry whose pivot-row entry is 0 keeps its value.
    const bool dense = nonZeros.size() * 3 > static_cast<std::size_t>(width);
    Basis[row] = column;
    // The reduced costs need only the pivot row: they are brought up to date, and
    // the next entering column chosen, before the other rows are walked.
    if (exchange)
        Tableau.SwapLabels(column, leaving);
    const double f = ReducedCosts[column];
    if (f != 0.0) {
        double* d = ReducedCosts.Data();
        for (int j : nonZeros) {
            const std::int32_t c = Tableau.ColumnAt(j);
            if (c <= ColumnCount)
                d[c - 1] -= f * pivotRow[j];
        }
        if (leftOutCount_ > 0) {
            // A column kept out of the walk has its twin's pivot-row entry with the
            // sign turned (the entering column's: 1), so its cost changes as the
            // walk would have changed it.
            for (int j : nonZeros) {
                const std::int32_t c = Tableau.ColumnAt(j);
                if (c <= ColumnCount)
                    if (const std::int32_t t = negationTwin_[c]; leftOut_[t])
                        d[t - 1] -= f * -pivotRow[j];
            }
            if (const std::int32_t t = negationTwin_[column]; leftOut_[t])
                d[t - 1] -= f * -1.0;
        }
    }
    ReducedCosts[column] = 0.0;
    // Inside Iterate the walk also gathers each row's right-hand side and its entry
    // in that column while the row is at hand, for the next round to read in one run.
    std::int32_t rhsPlace = -1, nextPlace = -1;
    predictedEntering_ = -1;
    if (byRowValid_) {
        predictedEntering_ = ChooseEntering();
        predictedBland_ = bland_;
        nextColumn_ = predictedEntering_;
        if (nextColumn_ >= 1 && leftOutCount_ > 0 && leftOut_[nextColumn_])
            nextColumn_ = 0;   // made from its twin if it enters: nothing to gather
        rhsPlace = Tableau.Position(RhsColumn);
        if (nextColumn_ >= 1)
            nextPlace = Tableau.Position(nextColumn_);
    }
    if (putOff) {
        // What the walk would have gathered: each row's right-hand side after this
        // pivot, and its entry in the column expected next.
        Tableau.PutOff(row, e, width, exchange, dense, pivotRow, nonZeros, nextColumnByRow_.data(), RowCount);
        Tableau.TakeLast(rhsPlace, rhsByRow_.data(), RowCount);
        rhsByRow_[row] = pivotRow[rhsPlace];
        if (nextPlace >= 0)
            Tableau.Peek(nextPlace, nextColumnByRow_.data(), RowCount);
        if (Tableau.PutOffCount() >= PutOffMost)
            Tableau.Settle();
        return;
    }
    PivotRows rows{&Tableau, pivotRow, &nonZeros, rhsByRow_.data(), nextColumnByRow_.data(),
                   row, e, width, rhsPlace, nextPlace, dense, exchange};
    if (RowTeam::Worth(static_cast<long long>(RowCount) * width))
        RowTeam::Run(&PivotRows::Run, &rows, 1, RowCount);
    else
        rows.Walk(1, RowCount);
}

void TMixObject::SaveReducedCosts()
{
    // Every round saves them: one check of the range, then a plain copy.
    if (RhsColumn > SavedReducedCosts.Size() || RhsColumn > ReducedCosts.Size())
        throwEngineIndexError();
    std::copy_n(ReducedCosts.Data(), RhsColumn, SavedReducedCosts.Data());
}

void TMixObject::Iterate()
{
    if (originPending_ && !auxiliary_)
        KeepBuiltRows();
    if (columnScale_.size() != static_cast<std::size_t>(Tableau.Columns()) + 1)
        ComputeColumnScales();
    RecomputeReducedCosts();
    if (!negationTwin_.empty())
        LeaveOutTwins();
    bland_ = false;
    degenerateRun_ = 0;
    if (!unperturbedRhs_.empty())
        RemovePerturbation();   // left by a solve that stopped on an error
    perturbations_ = 0;
    perturbSeed_ = 12345;
    Money z;
    std::int32_t r = 0;
    bool first = true, pivoted = false, checked = false;
    int checks = 0;
    const long long limit = 50LL * (RowCount + ColumnCount + unlistedColumns_);
    const long long refactorEvery = 2LL * RowCount + 20;
    long long rounds = 0, extraRounds = 0;
    struct EndGathering {
        TMixObject* m;
        ~EndGathering() { m->byRowValid_ = false; }
    } endGathering{this};
    // Where pivots share their walk among threads, the next round reads what each
    // row's thread gathered instead of reaching into every row itself.
    const bool gather = RowTeam::Worth(static_cast<long long>(RowCount) * (ColumnCount - RowCount + 1)) ||
                        worthPuttingOff(RowCount, ColumnCount - RowCount + 1);
    for (;;) {
        if (gather && !byRowValid_)
            GatherByRow();
        const std::int32_t e = SelectEntering();
        const double objective = ReducedCosts[RhsColumn];
        if (phaseOne_ && !auxiliary_) {
            z = roundedOr(objective, z);
            // In phase 1 a small objective ends the loop only when nothing but
            // round-off is left in the artificials.
            if (objective <= 0.0001 && ArtificialsMet(1000.0))
                z = Money();
            else if (careful_ && objective <= 0.0001 && !ArtificialsMet(1000.0, RoundOffLevel) &&
                     ++extraRounds <= CarefulExtraRounds)
                z = Money::fromRaw(1);
        } else {
            z = Money::fromRaw(1);   // a cost may be 0 or below: phase 2 ends at its optimum
        }
        if (first) {
            SaveReducedCosts();
            first = false;
        }
        pivoted = false;
        r = 0;
        if (e >= 1 && z.raw() >= 0) {
            if (leftOutCount_ > 0 && leftOut_[e])
                TakeTwinsPlace(e);
            r = SelectLeaving(e);
            if (r >= 1) {
                const double level = byRowValid_ ? rhsByRow_[r] : Tableau(RhsColumn, r);
                const bool degenerate =
                    level <= (unperturbedRhs_.empty() ? 1.0 : 0.01) * FeasibilityTolerance(r);
                SaveReducedCosts();
                Pivot(e, r);
                pivoted = true;
                checked = false;
                // After a run of pivots that gain nothing, the stalled rows are
                // lifted; where that cannot be done, Bland's rule until one gains.
                degenerateRun_ = degenerate ? degenerateRun_ + 1 : 0;
                if (degenerateRun_ >= DegenerateRunBeforeBland && !bland_) {
                    if (Perturb())
                        degenerateRun_ = 0;
                    else
                        bland_ = true;
                } else if (degenerateRun_ == 0) {
                    bland_ = false;
                }
                if (!auxiliary_ && (++pivotsSinceRefactor_ >= refactorEvery || refactorWanted_))
                    Refactor();
            }
        }
        if (e == 0 || r == 0 || z.raw() <= 0) {
            if (!unperturbedRhs_.empty()) {
                // The lifted right-hand sides go back to those built; what that
                // leaves below zero is put right and the loop goes on.
                // That rebuild is the check made before the loop ends.
                if (RemovePerturbation()) {
                    checked = true;
                    ++checks;
                    if (!reduced_ && !TableauHolds() && RestoreFeasibility())
                        checked = false;   // the dual pivots drift too: looked at again
                }
                continue;
            }
            // Before the loop ends, the tableau is rebuilt from the built rows and
            // looked at again: what drift hid shows up there.
            // Negative values after the reduction are the reduction's, not drift.
            if (!checked && checks < 4 && LookAgain()) {
                checked = true;
                ++checks;
                if (!reduced_ && !TableauHolds()) {
                    if (RestoreFeasibility())
                        checked = false;   // the dual pivots drift too: looked at again
                    continue;
                }
                // Phase 1 ended on its objective with its last round's pivot.  When
                // the rebuilt tableau leaves nothing but round-off in the
                // artificials it is done; else it goes on (with wide ranges, a level
                // of 1e-7 can still change the mix).
                if (z.raw() <= 0) {
                    SelectEntering();
                    if (ReducedCosts[RhsColumn] <= 0.0001 && ArtificialsMet(1.0))
                        break;
                }
                continue;
            }
            break;
        }
        if (++rounds > limit)
            throw MixRangeError("Error: El cálculo de la mezcla no terminó en el número máximo de pasos.");
    }
    // A last round that pivoted already saved the costs it started from.
    if (!pivoted)
        SaveReducedCosts();
}

void TMixObject::SolveAsUnmet()
{
    phaseOne_ = true;
    SolveLeastViolation();
    phaseOne_ = false;
    SecondPhase();
}

void TMixObject::LeaveOutTwins()
{
    // Of each pair with none kept out, the one not basic; of two not basic, the
    // later.
    std::vector<char> basic(negationTwin_.size(), 0);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] >= 1 && static_cast<std::size_t>(Basis[i]) < basic.size())
            basic[Basis[i]] = 1;
    leftOut_.resize(negationTwin_.size(), 0);
    const std::int32_t before = leftOutCount_;
    for (std::int32_t c = 1; c <= ColumnCount && static_cast<std::size_t>(c) < negationTwin_.size(); ++c) {
        const std::int32_t t = negationTwin_[c];
        if (t <= c || t > ColumnCount || leftOut_[c] || leftOut_[t])
            continue;   // each pair once, from its first column
        const std::int32_t out = basic[t] ? c : t;
        if (basic[out])
            continue;
        leftOut_[out] = 1;
        ++leftOutCount_;
    }
    if (leftOutCount_ != before)
        Tableau.Disarrange();
}

void TMixObject::MakeLive(std::int32_t column)
{
    // Its twin's entries with the sign turned; a basic twin is the unit vector of
    // its row.
    const std::int32_t twin = negationTwin_[column];
    std::int32_t basicRow = 0;
    for (std::int32_t i = 1; i <= RowCount && basicRow == 0; ++i)
        if (Basis[i] == twin)
            basicRow = i;
    Tableau.Settle();
    const int to = Tableau.Position(column), from = Tableau.Position(twin);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        double* row = Tableau.UnsettledRow(i);
        row[to] = Negated(basicRow != 0 ? (i == basicRow ? 1.0 : 0.0) : row[from]);
    }
    leftOut_[column] = 0;
    --leftOutCount_;
    if (nextColumn_ == column)
        nextColumn_ = 0;
    if (Tableau.ArrangedFor(ColumnCount, RhsColumn))
        Tableau.Activate(column);
}

void TMixObject::TakeTwinsPlace(std::int32_t column)
{
    // A twin in the walk turns into this column where it is kept: its entries
    // with the sign turned, and the twin is kept out in its stead.  A basic twin
    // stays where it is.
    const std::int32_t twin = negationTwin_[column];
    if (!Tableau.ArrangedFor(ColumnCount, RhsColumn))
        Tableau.Arrange(Basis.Data(), RowCount, ColumnCount, RhsColumn, leftOut_.data());
    if (!Tableau.IsActive(twin)) {
        MakeLive(column);
        return;
    }
    Tableau.Settle();
    const int at = Tableau.Position(twin);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        double& v = Tableau.UnsettledRow(i)[at];
        v = Negated(v);
    }
    Tableau.SwapLabels(column, twin);
    leftOut_[column] = 0;
    leftOut_[twin] = 1;
    if (nextColumn_ == column || nextColumn_ == twin)
        nextColumn_ = 0;
}

void TMixObject::MakeAllLive()
{
    for (std::size_t c = 1; c < leftOut_.size() && leftOutCount_ > 0; ++c)
        if (leftOut_[c])
            MakeLive(static_cast<std::int32_t>(c));
}

bool TMixObject::Perturb()
{
    constexpr int MostPerturbations = 5;
    if (auxiliary_ || originPending_ || builtRowCount_ == 0 || perturbations_ >= MostPerturbations)
        return false;
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    if (!BuiltRowsKept(width))
        return false;
    if (unperturbedRhs_.empty())
        unperturbedRhs_ = originRhs_;
    ++perturbations_;
    byRowValid_ = false;
    // Lifting the basic value of row i by d is adding d times its basic column to
    // the built right-hand sides, which keeps a rebuild of the tableau consistent.
    // The lifts are found first, row by row; then the entries of the columns lifted
    // are gathered in one pass over the built rows, and added in the same order.
    std::vector<std::pair<std::int32_t, double>> lifts;   // built column, d
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const double level = 0.1 * FeasibilityTolerance(i);
        double& rhs = Tableau(RhsColumn, i);
        if (rhs > 0.1 * level || rhs < -FeasibilityTolerance(i))
            continue;   // not stalled, or broken on purpose by the reduction
        perturbSeed_ = perturbSeed_ * 1103515245u + 12345u;
        const double d = level * (1.0 + static_cast<double>(perturbSeed_ >> 8) / 16777216.0) - std::min(rhs, 0.0);
        rhs += d;
        lifts.push_back({Basis[i] - 1, d});
    }
    std::vector<std::int32_t> lifted(width, -1);   // by built column: its lift
    for (std::size_t n = 0; n < lifts.size(); ++n)
        if (lifts[n].first >= 0 && static_cast<std::size_t>(lifts[n].first) < width)
            lifted[lifts[n].first] = static_cast<std::int32_t>(n);
    std::vector<std::vector<std::pair<std::int32_t, double>>> entries(lifts.size());   // built row, entry
    for (std::int32_t r = 0; r < builtRowCount_; ++r)
        for (std::int32_t k = originRowStart_[r]; k < originRowStart_[r + 1]; ++k)
            if (const std::int32_t n = lifted[originNonZeros_[k]]; n >= 0)
                entries[n].push_back({r, originValues_[k]});
    for (std::size_t n = 0; n < lifts.size(); ++n)
        for (const auto& [r, entry] : entries[n])
            originRhs_[r] += lifts[n].second * entry;
    return true;
}

bool TMixObject::RemovePerturbation()
{
    for (std::size_t r = 0; r < originRhs_.size() && r < unperturbedRhs_.size(); ++r)
        originRhs_[r] = unperturbedRhs_[r];
    unperturbedRhs_.clear();
    return Refactor();
}

bool TMixObject::IsFeasible()
{
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (IsArtificial(Basis[i]) && std::fabs(Tableau(RhsColumn, i)) > MetLevel(i))
            return false;
    return true;
}

bool TMixObject::CollectSuggestions()
{
    Sugerencias.Clear();
    bool result = true;
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t c = Basis[i];
        const double level = Tableau(RhsColumn, i);
        if (!IsArtificial(c) || std::fabs(level) <= MetLevel(i))
            continue;   // met (a level of 0.0001 or less is met)
        TRecom& s = Sugerencias.Add();
        s.Fila = ColumnInfo(3, c);
        s.Clase = static_cast<std::uint8_t>(ColumnInfo(1, c));
        s.Codigo = ColumnInfo(2, c);
        s.Limite = static_cast<std::uint8_t>(ColumnInfo(4, c));
        s.Indice = ColumnInfo(5, c);
        s.Cambio = roundedOr(level, Money());
        if (s.Fila >= 1 && static_cast<std::size_t>(s.Fila) < suggestedLevel_.size())
            suggestedLevel_[s.Fila] = level;
        if (s.Clase == 2 || s.Clase == 3) {
            TNutriente& item = s.Clase == 2 ? static_cast<TNutriente&>(Insumos[s.Indice])
                                            : Nutrientes[s.Indice];
            if (s.Clase == 3)
                s.Cambio = Money();
            s.Sugerido = (s.Limite == 6 || s.Limite == 8 ? item.Min : item.Max) - s.Cambio;
            item.Marcado = true;
        } else {
            s.Sugerido = Money();
            if (s.Clase == 1) {
                Sugerencias.Delete(s.Index());
                result = false;
            }
        }
    }
    return result;
}

void TMixObject::RelaxSuggested()
{
    for (int k = 0; k < Sugerencias.Count(); ++k) {
        const TRecom& s = Sugerencias[k];
        Tableau(RhsColumn, s.Fila) -= s.Cambio.toDouble();
        if (s.Clase == 2)
            Insumos[s.Indice].Marcado = true;
        else if (s.Clase == 3)
            Nutrientes[s.Indice].Marcado = true;
    }
}

bool TMixObject::RelaxesNothing() const
{
    for (int k = 0; k < Sugerencias.Count(); ++k)
        if (Sugerencias[k].Cambio.raw() != 0)
            return false;
    return true;
}

void TMixObject::ReduceInfeasibility()
{
    if (columnScale_.size() != static_cast<std::size_t>(Tableau.Columns()) + 1)
        ComputeColumnScales();
    BlockCounts.Allocate(IngredientColumnCount);
    double previous;
    do {
        previous = Tableau(RhsColumn, 1);
        reductionRow_ = 1;
        if (Tableau(RhsColumn, 1) <= 0.0001)
            return;
        ClearBlockCounts();
        CountBlockedRows();
        ChooseReductionPivot();
        if (reductionColumn_ == 0)
            return;
        Pivot(reductionColumn_, reductionRow_);
        reduced_ = true;
        if (reductionRow_ == 1)
            return;
    } while (Tableau(RhsColumn, 1) != previous);
}

void TMixObject::ClearBlockCounts()
{
    BlockCounts.Fill(0.0f);
}

void TMixObject::CountBlockedRows()
{
    const double shortfall = Tableau(RhsColumn, 1);
    for (std::int32_t b = IngredientRowCount + 2; b <= RowCount; ++b) {
        const double q = round4(SafeDiv(Tableau(RhsColumn, b), shortfall));
        if (q <= 0.0)
            continue;
        const double cb = Costs[Basis[b]];
        for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
            const double t = Tableau(j, b);
            if ((t == 0.0 && cb == 1.0) || (t != 0.0 && q < t && cb == 0.0))
                BlockCounts[j] += 1.0f;
        }
    }
}

double TMixObject::BlockScore(std::int32_t column)
{
    const double shortfall = Tableau(RhsColumn, 1);
    Money s;
    for (std::int32_t b = IngredientRowCount + 2; b <= RowCount; ++b) {
        const double cb = Costs[Basis[b]];
        const double t = Tableau(column, b);
        if (t == 0.0 && cb == 1.0) {
            s += Money::fromUnits(1);
            continue;
        }
        const double ratio = round4(SafeDiv(Tableau(RhsColumn, b), t));
        if (ratio >= 0.0 && ratio < shortfall && cb == 0.0)
            s = roundedOr(s.toDouble() + 1.0 - SafeDiv(ratio, shortfall), s);
    }
    return s.toDouble();
}

void TMixObject::ChooseReductionPivot()
{
    float least = std::numeric_limits<float>::max();
    double bestScore = 0.0;
    reductionColumn_ = 0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        // Never a pivot on a round-off residue.
        if (Tableau(j, 1) <= PivotTolerance(j, 1))
            continue;
        if (BlockCounts[j] < least) {
            least = BlockCounts[j];
            reductionColumn_ = j;
            bestScore = BlockScore(j);
        } else if (BlockCounts[j] == least) {
            const double s = BlockScore(j);
            if (s < bestScore) {
                reductionColumn_ = j;
                bestScore = s;
            }
        }
    }
    reductionRow_ = 1;
    if (reductionColumn_ == 0)
        return;
    const double shortfall = Tableau(RhsColumn, 1);
    for (std::int32_t i = 1; i <= IngredientRowCount + 1; ++i) {
        if (Tableau(reductionColumn_, i) == 1.0 && Tableau(RhsColumn, i) < shortfall) {
            reductionRow_ = i;
            return;
        }
    }
}

bool TMixObject::RetireArtificial(std::int32_t row)
{
    // The artificial's level counts as met: make it exactly 0 and let a real column
    // take its place, the largest coefficient of the row for a stable pivot.
    if (std::fabs(Tableau(RhsColumn, row)) > RoundOffLevel)
        relaxedAsMet_ = true;
    ShiftBuiltRhs(Basis[row], -Tableau(RhsColumn, row));
    Tableau(RhsColumn, row) = 0.0;
    std::int32_t best = 0;
    double size = 0.0;
    for (std::int32_t j = 1; j <= IngredientColumnCount + SlackColumnCount; ++j) {
        const double a = std::fabs(Tableau(j, row));
        if (a > PivotTolerance(j, row) && a * columnScale_[j] > size) {
            size = a * columnScale_[j];
            best = j;
        }
    }
    if (best == 0)
        return false;   // a redundant row: every real coefficient is 0
    Pivot(best, row);
    return true;
}

void TMixObject::RetireMetArtificials(bool sparingSuggested)
{
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (IsArtificial(Basis[i]) && std::fabs(Tableau(RhsColumn, i)) <= MetLevel(i) &&
            !(sparingSuggested && IsSuggested(Basis[i])))
            RetireArtificial(i);
}

bool TMixObject::IsSuggested(std::int32_t artificial) const
{
    for (int k = 0; k < Sugerencias.Count(); ++k)
        if (Sugerencias[k].Fila == ColumnInfo(3, artificial))
            return true;
    return false;
}

void TMixObject::DropArtificialRows()
{
    // Decided from the last row up (a retirement pivots, which changes the rows
    // above it), then the kept rows move up in one pass.
    std::vector<char> drop(static_cast<std::size_t>(RowCount) + 1, 0);
    for (std::int32_t i = RowCount; i >= 1; --i) {
        if (!IsArtificial(Basis[i]))
            continue;
        if (ColumnInfo(1, Basis[i]) == 1) {
            // The 100 % row is never given up: its artificial, wherever pivots put
            // it, leaves the basis when met; a short one stays and the alternative
            // mix is solved on it.
            const double level = std::fabs(Tableau(RhsColumn, i));
            if (level > MetLevel(i) || RetireArtificial(i))
                continue;
        }
        Costs[Basis[i]] = 0.0;
        droppedArtificials_.push_back(Basis[i]);
        drop[i] = 1;
    }
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    std::int32_t kept = 0;
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        if (drop[i])
            continue;
        if (++kept == i)
            continue;
        std::memcpy(Tableau.Row(kept), Tableau.Row(i), width * sizeof(double));
        Basis[kept] = Basis[i];
        RowSlack[kept] = RowSlack[i];
        RowInfo(1, kept) = RowInfo(1, i);
        RowInfo(2, kept) = RowInfo(2, i);
    }
    RowCount = kept;
    Tableau.Disarrange();
}

void TMixObject::DropArtificialColumns()
{
    const std::int32_t rhs = IngredientColumnCount + SlackColumnCount + 1;
    for (std::int32_t i = 1; i <= RowCount; ++i)
        Tableau(rhs, i) = Tableau(RhsColumn, i);
    ColumnCount = IngredientColumnCount + SlackColumnCount;
    RhsColumn = ColumnCount + 1;
    Tableau.Disarrange();
}

bool TMixObject::AlternativeMixHolds()
{
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        if (IsArtificial(b))
            return false;   // the 100 % row still short
        if (b <= IngredientColumnCount && Tableau(RhsColumn, i) < -FeasibilityTolerance(i))
            return false;   // a negative amount
    }
    return true;
}

void TMixObject::SecondPhase()
{
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j)
        Costs[j] = ColumnPrice[j];
    for (std::int32_t j = IngredientColumnCount + 1; j <= ColumnCount; ++j)
        Costs[j] = 0.0;
    DropArtificialColumns();
    Iterate();
}

void TMixObject::Solve()
{
    relaxedAsMet_ = false;
    relaxedMix_.clear();
    suggestedLevel_.assign(static_cast<std::size_t>(RowCount) + 1, 0.0);
    builtRowCount_ = RowCount;
    builtColumnCount_ = ColumnCount;
    droppedArtificials_.clear();
    KeepBuiltRows();
    ComputeColumnScales();
    phaseOne_ = true;
    Iterate();
    Feasible = IsFeasible();
    firstPhaseMet_ = Feasible;
    provedUnmet_ = !Feasible && ProvesUnmet();
    // Only a phase 1 that meets the formula can lead to an answer that meets it:
    // a solve whose other answers are given up ends here (SolveAgain).
    if (!Feasible && onlyIfMet_)
        return;
    bool leastViolation = false;
    auto solveLeastViolation = [this, &leastViolation] {
        SolveAsUnmet();
        leastViolation = true;
    };
    if (Feasible) {
        // Artificials at level 0 leave the basis; only redundant rows are dropped.
        RetireMetArtificials();
        DropArtificialRows();
    } else {
        const bool ok = CollectSuggestions();
        if (ok && RelaxesNothing()) {
            // Only nutrients are short (their change is 0): the rebuilt tableau would
            // be the one phase 1 started from and phase 1 would end exactly where it
            // just ended, so keep that tableau and only mark the items.
            RelaxSuggested();
        } else if (ok) {
            RebuildTableau();
            RelaxSuggested();
            Iterate();
        } else {
            RebuildTableau();
            ReduceInfeasibility();
            Iterate();
            CollectSuggestions();
        }
        // A mix of the relaxed formula: where it also meets the suggested bounds,
        // they lead to a formula that can be met without another phase 1.
        relaxedMix_ = MixAmounts();
        // A restriction that was met keeps its row; only those the suggestions
        // name are given up.
        RetireMetArtificials(true);
        DropArtificialRows();
        if (!AlternativeMixHolds()) {
            SolveLeastViolation();
            leastViolation = true;
        }
    }
    phaseOne_ = false;
    SecondPhase();
    if (!Feasible && !AlternativeMixHolds())
        solveLeastViolation();
    if (Feasible && !MixMeetsAll()) {
        // The mix fails the check on the built rows: solve the formula as one that
        // cannot be met, which finds a mix that breaks nothing when there is one.
        Feasible = false;
        leastViolation = true;
        if (MeetsAfterAll()) {
            Feasible = true;
            Sugerencias.Clear();
        }
    }
    if (!Feasible) {
        // The alternative mix must add up to 100 %, every restriction it breaks must
        // be named, and the suggested bounds must give a formula that can be met.
        if (!leastViolation && !SpecifiedAlternativeSound())
            solveLeastViolation();
        if (leastViolation)
            SuggestFromMix();
    }
    SolutionCost = roundedOr(MixCost() / 100.0, Money());
    CostRanging();
    ShadowPrices();
}

}  // namespace tavro
