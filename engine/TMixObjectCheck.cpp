// Keeping the solve honest.  Pivots on a tableau accumulate round-off, most of all
// where premixes (values in the millions) and trace minerals (hundredths) share a
// formula; left alone, that drift makes wrong vertices look optimal or feasible.
// So the rows as built are kept (with the right-hand sides that relaxations move),
// the tableau is rebuilt from them and the current basis at intervals and whenever
// a phase ends, and every answer is checked on them before it is reported.
//
// A restriction is met when the mix misses its bound by at most half a unit of the
// fourth decimal in the restriction's own unit (percent for ingredients, the
// nutrient's unit for nutrients): what rounds to the bound is the bound.

#include "engine/TMixObject.h"
#include "engine/MixRounding.h"
#include "engine/RowTeam.h"
#include "engine/TableauKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tavro {

namespace {
constexpr double MetLimit = 0.00005;
constexpr double StrictPivotFloor = 1e-14;
constexpr double DualTieTol = 1e-9;   // reduced costs closer than this, relative, tie
constexpr double AgreementTol = 1e-12;   // a tableau this close to its built rows stands
}  // namespace

double TMixObject::MetLevel(std::int32_t) const
{
    return MetLimit;
}

void TMixObject::KeepBuiltRows()
{
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    const std::int32_t rows = builtRowCount_;
    const int rhs = Tableau.Position(static_cast<int>(width));
    // A rebuild writes the same coefficients every time: only the right-hand sides
    // (which relaxations move before the first pivot) are taken again.
    if (originRowsKept_ && BuiltRowsKept(width)) {
        for (std::int32_t i = 1; i <= rows; ++i)
            originRhs_[i - 1] = Tableau.Row(i)[rhs];
        originPending_ = false;
        unperturbedRhs_.clear();
        return;
    }
    originWidth_ = width;
    originRhs_.resize(static_cast<std::size_t>(rows));
    originRowScale_.assign(rows, 1.0);
    originUnitRow_.assign(width, -1);
    originRowStart_.assign(1, 0);
    // Room for every row's ingredient columns, slack and artificial, taken as the
    // rows fill it: no copy as it grows, and no page touched that stays empty.
    const std::size_t most =
        static_cast<std::size_t>(rows) * std::min(width, static_cast<std::size_t>(IngredientColumnCount) + 2) + width;
    originNonZeros_.clear();
    if (originValues_.capacity() < most) {
        GiveBackBuffer(std::move(originValues_));
        originValues_ = TakeSpareBuffer(most);
    }
    originValues_.clear();
    originNonZeros_.reserve(most);
    originValues_.reserve(most);
    std::size_t found = 0;
    std::vector<std::int32_t> count(width, 0);
    // Beyond the ingredient columns a built row has entries only in its own slack or
    // surplus and its own artificial column (AddSumRow, AddBoundRow): the other
    // rows' columns, most of its width, are not read.
    const std::size_t ingredients = std::min(static_cast<std::size_t>(IngredientColumnCount), width - 1);
    std::vector<std::int32_t> ownStart(static_cast<std::size_t>(rows) + 2, 0), own;
    auto rowOf = [this](std::size_t c) { return ColumnInfo(3, static_cast<std::int32_t>(c) + 1); };
    for (std::size_t c = ingredients; c + 1 < width; ++c)
        if (const std::int32_t r = rowOf(c); r >= 1 && r <= rows)
            ++ownStart[static_cast<std::size_t>(r) + 1];
    for (std::size_t r = 1; r < ownStart.size(); ++r)
        ownStart[r] += ownStart[r - 1];
    own.resize(static_cast<std::size_t>(ownStart.back()));
    {
        std::vector<std::int32_t> next(ownStart.begin(), ownStart.end() - 1);
        for (std::size_t c = ingredients; c + 1 < width; ++c)
            if (const std::int32_t r = rowOf(c); r >= 1 && r <= rows)
                own[static_cast<std::size_t>(next[static_cast<std::size_t>(r)]++)] = static_cast<std::int32_t>(c);
    }
    const bool inOrder = Tableau.InColumnOrder();
    for (std::int32_t r = 0; r < rows; ++r) {
        const double* stored = Tableau.Row(r + 1);
        auto entry = [&](std::size_t j) {
            return inOrder ? stored[j] : stored[Tableau.Position(static_cast<int>(j) + 1)];
        };
        originRhs_[r] = stored[rhs];
        const std::size_t first = found;
        if (originNonZeros_.size() < found + width) {   // room for a full row
            originNonZeros_.resize(found + width);
            originValues_.resize(found + width);
        }
        auto take = [&](std::size_t j, double v) {
            originNonZeros_[found] = static_cast<std::int32_t>(j);
            originValues_[found] = v;
            found += v != 0.0;
        };
        std::size_t j = 0;
        if (inOrder) {
            // Eight entries at a time: an ingredient's bound row is zero but for
            // one, and a run of zeros (of either sign) is passed over whole.
            for (; j + 8 <= ingredients; j += 8) {
                std::uint64_t bits = 0;
                for (std::size_t t = 0; t < 8; ++t) {
                    std::uint64_t u;
                    std::memcpy(&u, stored + j + t, sizeof u);
                    bits |= u << 1;
                }
                if (bits != 0)
                    for (std::size_t t = j; t < j + 8; ++t)
                        take(t, stored[t]);
            }
        }
        for (; j < ingredients; ++j)
            take(j, entry(j));
        const std::size_t ownFirst = found;
        for (std::int32_t k = ownStart[r + 1]; k < ownStart[r + 2]; ++k) {
            const auto c = static_cast<std::size_t>(own[static_cast<std::size_t>(k)]);
            take(c, entry(c));
        }
        // By row: its size, the largest entry, in four running maxima (a maximum
        // is the same in any order); by column, the rows it is in.
        double most[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t k = first;
        for (; k + 4 <= found; k += 4)
            for (std::size_t t = 0; t < 4; ++t)
                most[t] = std::max(most[t], std::fabs(originValues_[k + t]));
        for (; k < found; ++k)
            most[0] = std::max(most[0], std::fabs(originValues_[k]));
        const double size = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
        for (k = ownFirst; k < found; ++k) {
            ++count[static_cast<std::size_t>(originNonZeros_[k])];
            originUnitRow_[static_cast<std::size_t>(originNonZeros_[k])] = r;
        }
        originRowScale_[r] = size > 0.0 ? size : 1.0;
        originRowStart_.push_back(static_cast<std::int32_t>(found));
    }
    originNonZeros_.resize(found);
    originValues_.resize(found);
    for (std::size_t c = 0; c < width; ++c)
        if (count[c] != 1)
            originUnitRow_[c] = -1;
    originPending_ = false;
    originRowsKept_ = true;
    agreements_[0].kept = agreements_[1].kept = false;
    activityMix_.clear();
    unperturbedRhs_.clear();   // the rows as they are now are the ones built
}

void TMixObject::ShiftBuiltRhs(std::int32_t artificial, double delta)
{
    // An artificial has coefficient 1 in its own built row only: moving its level
    // to 0 is moving that row's right-hand side by the level.
    if (auxiliary_ || originPending_ || originRhs_.empty())
        return;
    const std::int32_t row = ColumnInfo(3, artificial);
    if (row >= 1 && row <= builtRowCount_ && static_cast<std::size_t>(row) <= originRhs_.size())
        originRhs_[row - 1] += delta;
}

bool TMixObject::Refactor()
{
    if (auxiliary_ || builtRowCount_ == 0)
        return false;
    if (originPending_)
        KeepBuiltRows();
    // Its row loops share the rows among threads: none may take a pivot there.
    Tableau.Settle();
    const std::int32_t rows = builtRowCount_;
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    std::vector<std::int32_t> basic;
    basic.reserve(rows);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        basic.push_back(Basis[i]);
    basic.insert(basic.end(), droppedArtificials_.begin(), droppedArtificials_.end());
    if (static_cast<std::int32_t>(basic.size()) != rows || !BuiltRowsKept(width))
        return false;
    // Columns that are unit columns of the built rows (slacks and artificials)
    // first: they cost nothing and leave the ingredient columns to partial pivoting.
    std::stable_partition(basic.begin(), basic.end(),
                          [this](std::int32_t c) { return c > IngredientColumnCount; });
    // Which columns partial pivoting eliminates: a unit column of the built rows is
    // still one while only unit columns have been eliminated, so its one row is the
    // only candidate and no other row changes.
    std::vector<char> unitPath(basic.size(), 0);
    {
        bool onlyUnits = true;   // every column so far was a unit column of the built rows
        for (std::size_t k = 0; k < basic.size(); ++k) {
            const std::int32_t c = basic[k];
            const bool unit = onlyUnits && c > IngredientColumnCount && c >= 1 &&
                              static_cast<std::size_t>(c) < width && originUnitRow_[c - 1] >= 0;
            unitPath[k] = unit;
            onlyUnits = unit;
        }
    }
    // The work copy keeps its columns in an order of its own: the tableau's active
    // run (its non-basic columns and the right-hand side), then the columns that
    // are eliminated, the last one first, then the rest.  An elimination walks the
    // active run and the columns still to be eliminated: every other column is a
    // unit vector by then, 0 in the pivot row, and keeps its values.
    if (!Tableau.ArrangedFor(ColumnCount, RhsColumn))
        Tableau.Arrange(Basis.Data(), RowCount, ColumnCount, RhsColumn);
    const int active = Tableau.ActiveWidth();
    // The order: the active run where it is, then the eliminated columns that are
    // not in it, the last one first, then the rest as they are kept now.
    std::vector<std::int32_t> after(basic.size(), 0);   // eliminated columns still to come
    std::vector<int> order;
    order.reserve(width);
    std::vector<char> placed(width + 1, 0);
    for (int p = 0; p < active; ++p) {
        order.push_back(Tableau.ColumnAt(p));
        placed[order.back()] = 1;
    }
    for (std::size_t k = basic.size(); k-- > 0;) {
        const std::int32_t c = basic[k];
        after[k] = static_cast<std::int32_t>(order.size()) - active;
        if (unitPath[k] || c < 1 || static_cast<std::size_t>(c) >= width || placed[c])
            continue;
        order.push_back(c);
        placed[c] = 1;
    }
    for (std::size_t p = static_cast<std::size_t>(active); p < width; ++p) {
        const int c = Tableau.ColumnAt(static_cast<int>(p));
        if (!placed[c])
            order.push_back(c);
    }
    std::vector<int> place(width);   // by built column: where the work copy keeps it
    for (std::size_t p = 0; p < width; ++p) {
        const int c = order[p];
        // The built rows hold the right-hand side in their last column; the tableau
        // in RhsColumn once the artificial columns are gone.
        const std::size_t l = c == RhsColumn ? width - 1
                              : static_cast<std::size_t>(c) == width ? static_cast<std::size_t>(RhsColumn - 1)
                                                                     : static_cast<std::size_t>(c - 1);
        place[l] = static_cast<int>(p);
    }
    std::vector<double>& w = refactorWork_;
    if (w.capacity() < width * static_cast<std::size_t>(rows)) {
        GiveBackBuffer(std::move(w));
        w = TakeSpareBuffer(width * static_cast<std::size_t>(rows));
    }
    // Large rebuilds share their row loops among the pivots' threads (RowTeam.h),
    // each row computed as it would be alone.
    const bool share = RowTeam::Worth(static_cast<long long>(rows) * static_cast<long long>(width));
    w.resize(width * static_cast<std::size_t>(rows));
    auto fill = [&](std::int32_t first, std::int32_t last) {
        for (std::int32_t r = first - 1; r < last; ++r) {
            double* target = w.data() + r * width;
            std::fill_n(target, width, 0.0);
            for (std::int32_t k = originRowStart_[r]; k < originRowStart_[r + 1]; ++k)
                target[place[originNonZeros_[k]]] = originValues_[k];
            target[place[width - 1]] = originRhs_[r];   // the right-hand side, which relaxations move
        }
    };
    if (share)
        RowTeam::Share(1, rows, fill);
    else
        fill(1, rows);
    std::vector<std::int32_t> rowOf(width + 1, -1);
    std::vector<char> used(rows, 0);
    std::vector<std::size_t> nonZeros;
    for (std::size_t k = 0; k < basic.size(); ++k) {
        const std::int32_t c = basic[k];
        if (c < 1 || static_cast<std::size_t>(c) >= width || rowOf[c] >= 0)
            return false;
        const std::size_t pc = static_cast<std::size_t>(place[c - 1]);
        const std::int32_t unitRow = unitPath[k] ? originUnitRow_[c - 1] : -1;
        std::int32_t best = -1;
        double size = 0.0;
        if (unitRow >= 0) {
            const double a = std::fabs(w[unitRow * width + pc]) / originRowScale_[unitRow];
            if (!used[unitRow] && a > 0.0) {
                size = a;
                best = unitRow;
            }
        } else {
            for (std::int32_t r = 0; r < rows; ++r) {
                const double x = w[r * width + pc];
                if (used[r] || x == 0.0)
                    continue;
                const double a = std::fabs(x) / originRowScale_[r];
                if (a > size) {
                    size = a;
                    best = r;
                }
            }
        }
        if (best < 0 || size < 1e-13)
            return false;   // the basis is singular: keep the tableau as it is
        double* pivotRow = w.data() + best * width;
        const double p = pivotRow[pc];
        if (unitRow >= 0) {
            // Dividing by 1 changes nothing; otherwise the whole row, which no
            // elimination has walked yet.
            if (p != 1.0) {
                // Still the built row: its entries are where the built row has them.
                for (std::int32_t n = originRowStart_[best]; n < originRowStart_[best + 1]; ++n)
                    pivotRow[place[originNonZeros_[n]]] /= p;
                if (pivotRow[place[width - 1]] != 0.0)
                    pivotRow[place[width - 1]] /= p;
                pivotRow[pc] = 1.0;
            }
            used[best] = 1;
            rowOf[c] = best;
            continue;
        }
        const std::size_t run = static_cast<std::size_t>(active + after[k]);
        nonZeros.clear();
        for (std::size_t j = 0; j < run; ++j)
            if (pivotRow[j] != 0.0) {
                pivotRow[j] /= p;
                nonZeros.push_back(j);
            }
        pivotRow[pc] = 1.0;
        // As in Pivot: a dense row over the whole run, on vector units (an entry
        // whose pivot-row entry is 0 keeps its value either way).
        const bool dense = nonZeros.size() * 3 > run;
        auto eliminate = [&](std::int32_t first, std::int32_t last) {
            for (std::int32_t r = first - 1; r < last; ++r) {
                if (r == best)
                    continue;
                double* row = w.data() + r * width;
                const double f = row[pc];
                if (f != 0.0)
                    takePivot(row, pivotRow, f, static_cast<int>(pc), static_cast<int>(run), false, dense, nonZeros);
            }
        };
        if (share && RowTeam::Worth(static_cast<long long>(rows) * static_cast<long long>(run)))
            RowTeam::Share(1, rows, eliminate);
        else
            eliminate(1, rows);
        used[best] = 1;
        rowOf[c] = best;
    }
    // Every entry a later step reads is in the work copy, in the same order: the
    // tableau takes its rows whole.
    Tableau.Relabel(order);
    auto copy = [&](std::int32_t first, std::int32_t last) {
        for (std::int32_t i = first; i <= last; ++i)
            std::memcpy(Tableau.Row(i), w.data() + rowOf[Basis[i]] * width, width * sizeof(double));
    };
    if (share)
        RowTeam::Share(1, RowCount, copy);   // each row where its pivots' thread has it
    else
        copy(1, RowCount);
    pivotsSinceRefactor_ = 0;
    refactorWanted_ = false;
    byRowValid_ = false;
    RecomputeReducedCosts();
    return true;
}

bool TMixObject::DroppedBuiltRows(std::size_t width, std::vector<char>& dropped) const
{
    dropped.assign(static_cast<std::size_t>(builtRowCount_), 0);
    for (const std::int32_t a : droppedArtificials_) {
        if (a < 1 || static_cast<std::size_t>(a) >= width || originUnitRow_[a - 1] < 0)
            return false;
        dropped[originUnitRow_[a - 1]] = 1;
    }
    return true;
}

bool TMixObject::RefineBasicValues()
{
    // The basic values of the current basis, from the built rows that are kept:
    // Gaussian elimination with partial pivoting in long double, then a step of
    // refinement on the residual.
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    const std::int32_t n = RowCount;
    if (n < 1 || builtRowCount_ < n || !BuiltRowsKept(width) || originUnitRow_.size() != width)
        return false;
    std::vector<char> dropped;
    if (!DroppedBuiltRows(width, dropped))
        return false;
    std::vector<std::int32_t> rows;
    for (std::int32_t r = 0; r < builtRowCount_; ++r)
        if (!dropped[r])
            rows.push_back(r);
    if (static_cast<std::int32_t>(rows.size()) != n)
        return false;
    std::vector<std::int32_t> unknown(width, -1);   // by built column: its place among the basic ones
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t c = Basis[i];
        if (c < 1 || c > ColumnCount || IsArtificial(c) || unknown[c - 1] >= 0)
            return false;
        unknown[c - 1] = i - 1;
    }
    const auto size = static_cast<std::size_t>(n);
    std::vector<long double> m(size * size, 0.0L), b(size);
    for (std::size_t q = 0; q < size; ++q) {
        const std::int32_t r = rows[q];
        b[q] = originRhs_[r];
        for (std::int32_t k = originRowStart_[r]; k < originRowStart_[r + 1]; ++k)
            if (const std::int32_t u = unknown[originNonZeros_[k]]; u >= 0)
                m[q * size + static_cast<std::size_t>(u)] = originValues_[k];
    }
    const std::vector<long double> built = m;
    std::vector<std::size_t> order(size);   // the row of the factors that each step took
    for (std::size_t p = 0; p < size; ++p) {
        std::size_t best = p;
        for (std::size_t q = p + 1; q < size; ++q)
            if (std::fabs(m[q * size + p]) > std::fabs(m[best * size + p]))
                best = q;
        if (m[best * size + p] == 0.0L)
            return false;
        if (best != p)
            for (std::size_t j = 0; j < size; ++j)
                std::swap(m[p * size + j], m[best * size + j]);
        order[p] = best;
        for (std::size_t q = p + 1; q < size; ++q) {
            const long double f = m[q * size + p] / m[p * size + p];
            m[q * size + p] = f;
            if (f != 0.0L)
                for (std::size_t j = p + 1; j < size; ++j)
                    m[q * size + j] -= f * m[p * size + j];
        }
    }
    auto solve = [&](std::vector<long double> v) {
        // The rows as the factors took them, then the factors, as a full row swap
        // moved each multiplier with its row.
        for (std::size_t p = 0; p < size; ++p)
            std::swap(v[p], v[order[p]]);
        for (std::size_t p = 0; p < size; ++p)
            for (std::size_t q = p + 1; q < size; ++q)
                v[q] -= m[q * size + p] * v[p];
        for (std::size_t p = size; p-- > 0;) {
            for (std::size_t j = p + 1; j < size; ++j)
                v[p] -= m[p * size + j] * v[j];
            v[p] /= m[p * size + p];
        }
        return v;
    };
    std::vector<long double> x = solve(b);
    std::vector<long double> residual(size);
    for (std::size_t q = 0; q < size; ++q) {
        long double sum = b[q];
        for (std::size_t j = 0; j < size; ++j)
            sum -= built[q * size + j] * x[j];
        residual[q] = sum;
    }
    const std::vector<long double> step = solve(residual);
    const int rhs = Tableau.Position(RhsColumn);
    for (std::int32_t i = 1; i <= n; ++i) {
        const long double v = x[static_cast<std::size_t>(i) - 1] + step[static_cast<std::size_t>(i) - 1];
        if (!std::isfinite(static_cast<double>(v)))
            return false;
        Tableau.Row(i)[rhs] = static_cast<double>(v);
    }
    byRowValid_ = false;
    return true;
}

bool TMixObject::TableauAgrees()
{
    // A rebuild costs as much as a dozen pivots; after a few pivots on rows of a
    // like size it gives back the tableau it replaces, to the last bits.  Two
    // checks tell when that is so, each far stricter than drift that any check of
    // the solve could see:
    //  - every built row, with the basic values put in, gives its right-hand side;
    //  - every column agrees in a weighted sum of the rows (one weight of either
    //    sign per row, over the row's size, so that no row hides behind another).
    if (auxiliary_ || originPending_ || builtRowCount_ == 0 || !unperturbedRhs_.empty())
        return false;
    const std::int32_t rows = builtRowCount_;
    const std::size_t width = static_cast<std::size_t>(Tableau.Columns());
    if (!BuiltRowsKept(width) || originUnitRow_.size() != width)
        return false;
    // Where each basic column is, by built column (as Refactor reads them).
    std::vector<std::int32_t> basicRow(width, 0);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t c = Basis[i];
        if (c < 1 || static_cast<std::size_t>(c) >= width)
            return false;
        basicRow[c - 1] = i;
    }
    // A dropped row holds nothing the tableau says: its artificial takes up the rest.
    std::vector<char> dropped;
    if (!DroppedBuiltRows(width, dropped))
        return false;
    const int rhs = Tableau.Position(RhsColumn);
    std::vector<double> basicValue(width, 0.0);   // by built column, 0 where not basic
    for (std::int32_t i = 1; i <= RowCount; ++i)
        basicValue[Basis[i] - 1] = Tableau.Row(i)[rhs];
    for (std::int32_t r = 0; r < rows; ++r) {
        if (dropped[r])
            continue;
        double activity = 0.0, size = std::fabs(originRhs_[r]);
        for (std::int32_t k = originRowStart_[r]; k < originRowStart_[r + 1]; ++k) {
            const double t = originValues_[k] * basicValue[originNonZeros_[k]];
            activity += t;
            size += std::fabs(t);
        }
        if (std::fabs(activity - originRhs_[r]) > AgreementTol * size)
            return false;
    }
    // The weights and each column's weighted sum of the built rows stay as they
    // are while the same rows are dropped: the entries are the same in every build.
    auto holds = [&dropped](const Agreement& a) { return a.kept && a.dropped == dropped; };
    int slot = holds(agreements_[lastAgreement_]) ? lastAgreement_ : 1 - lastAgreement_;
    if (Agreement& a = agreements_[slot]; !holds(a)) {
        // The set used before the last one gives way.
        a.rowWeight.assign(static_cast<std::size_t>(rows), 0.0);
        a.columnSum.assign(width, 0.0);
        std::uint32_t seed = 2463534242u;
        for (std::int32_t r = 0; r < rows; ++r) {
            if (dropped[r])
                continue;
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const double w = ((seed & 1u) ? 1.0 : -1.0) / originRowScale_[r];
            a.rowWeight[r] = w;
            for (std::int32_t k = originRowStart_[r]; k < originRowStart_[r + 1]; ++k)
                a.columnSum[originNonZeros_[k]] += w * originValues_[k];
        }
        a.dropped = dropped;
        a.kept = true;
    }
    lastAgreement_ = slot;
    const std::vector<double>& weighed = agreements_[slot].columnSum;   // by built column
    const std::vector<double>& rowWeight = agreements_[slot].rowWeight;
    double weighedRhs = 0.0;
    for (std::int32_t r = 0; r < rows; ++r)
        if (!dropped[r])
            weighedRhs += rowWeight[r] * originRhs_[r];
    // The tableau's rows weighed as their basic columns are in the built rows, over
    // the columns that are not basic and the right-hand side: where the tableau
    // is arranged, its active run holds them all.
    const int run = Tableau.ArrangedFor(ColumnCount, RhsColumn) ? Tableau.ActiveWidth() : static_cast<int>(width);
    std::vector<double> sums(width, 0.0);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (const double v = weighed[Basis[i] - 1]; v != 0.0)
            accumulateRow(sums.data(), Tableau.Row(i), v, run);
    for (int p = 0; p < run; ++p) {
        const std::int32_t c = Tableau.ColumnAt(p);
        if (c != RhsColumn && (c > ColumnCount || basicRow[c - 1] != 0))
            continue;
        const double want = c == RhsColumn ? weighedRhs : weighed[static_cast<std::size_t>(c - 1)];
        const double off = std::fabs(sums[p] - want);
        if (off <= AgreementTol * std::fabs(want))
            continue;   // within the tolerance whatever the terms' sizes
        // The sizes of the column's terms, added as the sums were.
        double size = 0.0;
        for (std::int32_t i = 1; i <= RowCount; ++i)
            if (const double v = weighed[Basis[i] - 1]; v != 0.0)
                size += std::fabs(Tableau.Row(i)[p] * v);
        if (off > AgreementTol * (size + std::fabs(want)))
            return false;
    }
    return true;
}

bool TMixObject::LookAgain()
{
    // The careful and strict solves are for formulas at the limits of double
    // arithmetic: they always rebuild.
    if (!careful_ && !strict_ && TableauAgrees()) {
        byRowValid_ = false;
        RecomputeReducedCosts();
        return true;
    }
    return Refactor();
}

bool TMixObject::TableauHolds()
{
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Tableau(RhsColumn, i) < -FeasibilityTolerance(i))
            return false;
    return true;
}

bool TMixObject::RestoreFeasibility()
{
    // Dual pivots: the most negative basic value leaves, the column that keeps the
    // reduced costs best enters.  Only drift leads here; the primal rules take over
    // again once every basic value is >= 0.
    //
    // Of the columns whose ratio is within round-off of the least (reduced costs
    // that differ by less than the optimality tolerance), the one with the largest
    // entry enters.  With premixes in a formula, dozens of columns tie at ratio 0;
    // taking the first of them took entries of 1e-5 for pivots, which threw basic
    // values into the millions, broke more rows than it mended and left a formula
    // that can be met looking as if it could not.
    struct Candidate {
        std::int32_t column;
        double entry, ratio;
    };
    std::vector<Candidate> candidates;
    for (std::int32_t round = 0; round < 2 * RowCount + 10; ++round) {
        std::int32_t leaving = 0;
        double worst = 0.0;
        for (std::int32_t i = 1; i <= RowCount; ++i) {
            const double rhs = Tableau(RhsColumn, i);
            if (rhs >= -FeasibilityTolerance(i))
                continue;
            const double v = rhs / columnScale_[Basis[i]];
            if (v < worst) {
                worst = v;
                leaving = i;
            }
        }
        if (leaving == 0)
            return round > 0;
        candidates.clear();
        const double* row = Tableau.Row(leaving);
        double bound = std::numeric_limits<double>::max();
        for (std::int32_t j = 1; j <= ColumnCount; ++j) {
            // In the strict solve the row is broken, not round-off: any entry above
            // the careful solve's pivot floor may mend it.
            const double a = row[Tableau.Position(j)];
            if (a >= -(strict_ ? StrictPivotFloor : PivotTolerance(j, leaving)))
                continue;
            const double d = std::max(0.0, ReducedCosts[j]);
            candidates.push_back({j, a, d / -a});
            bound = std::min(bound, (d + DualTieTol * costScale_) / -a);
        }
        std::int32_t entering = 0;
        double size = 0.0;
        for (const Candidate& c : candidates) {
            // Sizes compare in the columns' own units, as the pivot tolerance does.
            const double s = -c.entry * columnScale_[c.column];
            if (c.ratio <= bound && (entering == 0 || s > size)) {
                size = s;
                entering = c.column;
            }
        }
        if (entering == 0)
            return round > 0;
        Pivot(entering, leaving);
    }
    return true;
}

std::vector<double> TMixObject::MixAmounts()
{
    // As the solution will show them: a basic amount below zero (round-off within
    // the tolerance) is shown as 0, and at a premix's millions per kilogram that
    // 1e-9 % is a content change above the met level.
    std::vector<double> x = SolvedAmounts();
    for (double& a : x)
        a = std::max(a, 0.0);
    return x;
}

std::vector<double> TMixObject::SolvedAmounts()
{
    std::vector<double> x(static_cast<std::size_t>(IngredientColumnCount) + 1, 0.0);
    for (std::int32_t i = 1; i <= RowCount; ++i)
        if (Basis[i] <= IngredientColumnCount)
            x[Basis[i]] = Tableau(RhsColumn, i);
    return x;
}

double TMixObject::RowActivity(std::int32_t builtRow, const std::vector<double>& x) const
{
    // Only the entries that are not zero, in column order: a zero term would leave
    // the sum as it is.
    double sum = 0.0;
    if (builtRow < 1 || static_cast<std::size_t>(builtRow) >= originRowStart_.size())
        return sum;
    for (std::int32_t k = originRowStart_[builtRow - 1]; k < originRowStart_[builtRow]; ++k) {
        const std::int32_t j = originNonZeros_[k];
        if (j >= IngredientColumnCount)
            break;
        sum += originValues_[k] * x[j + 1];
    }
    return sum;
}

const std::vector<double>& TMixObject::RowActivities(const std::vector<double>& x) const
{
    if (activityMix_ != x || activityOfMix_.size() != static_cast<std::size_t>(std::max(builtRowCount_, 0)) + 1) {
        activityOfMix_.assign(static_cast<std::size_t>(std::max(builtRowCount_, 0)) + 1, 0.0);
        for (std::int32_t r = 1; r <= builtRowCount_; ++r)
            activityOfMix_[r] = RowActivity(r, x);
        activityMix_ = x;
    }
    return activityOfMix_;
}

std::vector<std::int32_t> TMixObject::BrokenRows(const std::vector<double>& x, Break how) const
{
    std::vector<std::int32_t> broken;
    const std::vector<double>& activities = RowActivities(x);
    for (std::int32_t r = 2; r <= builtRowCount_; ++r) {
        const BuiltRow& b = builtRows_[r];
        const double activity = activities[r];
        auto beyond = [&](double limit) {
            return (b.bound != 7 && activity < b.rhs - limit) || (b.bound != 6 && activity > b.rhs + limit);
        };
        const bool met = how != Break::RoundOff && beyond(MetLimit);
        const bool roundOff = how != Break::MetLevel && beyond(1e-9 * std::max(1.0, std::fabs(b.rhs)));
        if (met || roundOff)
            broken.push_back(r);
    }
    return broken;
}

bool TMixObject::MixMeetsAll()
{
    if (!AlternativeMixHolds())
        return false;
    const std::vector<double> x = MixAmounts();
    double total = 0.0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        if (x[j] < -1e-9)
            return false;
        total += x[j];
    }
    // The 100 % row is met as the others are: four-decimal amounts then add up to
    // exactly 100.0000 (StoreSolution checks that they do).
    return std::fabs(total - 100.0) <= MetLimit && BrokenRows(x).empty();
}

void TMixObject::SuggestFromMix()
{
    Sugerencias.Clear();
    for (int k = 0; k < Nutrientes.Count(); ++k)
        Nutrientes[k].Marcado = false;
    // Every restriction the mix breaks by more than round-off is named, so that the
    // suggested bounds hold the mix exactly; and so is every one it breaks by more
    // than the met level, which round-off can exceed where a nutrient's bound is in
    // the millions (the mix is shown as breaking it).
    const std::vector<double> x = MixAmounts();
    for (const std::int32_t r : BrokenRows(x, Break::Either)) {
        const BuiltRow& b = builtRows_[r];
        TNutriente& item = b.kind == 2 ? static_cast<TNutriente&>(Insumos[b.index]) : Nutrientes[b.index];
        const double activity = RowActivities(x)[r];
        TRecom& s = Sugerencias.Add();
        s.Fila = r;
        s.Clase = static_cast<std::uint8_t>(b.kind);
        s.Codigo = item.Codigo;
        // A broken equality is named by the side the mix breaks: moving that side
        // alone to what the mix reaches gives a range the mix meets exactly, which a
        // rounded equality would not.
        s.Limite = static_cast<std::uint8_t>(b.bound != 8 ? b.bound : activity < b.rhs ? 6 : 7);
        s.Indice = b.index;
        const Money bound = roundedOr(b.rhs, Money());
        if (b.kind == 2) {
            s.Sugerido = s.Limite == 6 ? amountDown(activity) : amountUp(activity);
            s.Cambio = bound - s.Sugerido;
        } else {
            // Completed from the content the mix reaches (StoreSolution).
            s.Cambio = Money();
            s.Sugerido = bound;
        }
        item.Marcado = true;
    }
}

void TMixObject::DropMetSuggestions()
{
    const std::vector<double> x = MixAmounts();
    const std::vector<std::int32_t> broken = BrokenRows(x);
    for (int k = Sugerencias.Count() - 1; k >= 0; --k) {
        TRecom& s = Sugerencias[k];
        if (std::find(broken.begin(), broken.end(), s.Fila) == broken.end()) {
            Sugerencias.Delete(k);
        } else if (s.Clase == 2 && s.Limite != 7) {
            // Rounded the way that relaxes: at most what phase 1 reached, and
            // never below 0 (a minimum missed by all of it is no minimum).
            const double level = suggestedLevel_[s.Fila];
            const Money min = Insumos[s.Indice].Min;
            s.Cambio = std::min(amountUp(level, s.Cambio), min);
            s.Sugerido = min - s.Cambio;
        } else if (s.Clase == 3 && s.Limite == 8) {
            // A nutrient's equality is named by the side the mix breaks (as in
            // SuggestFromMix): its content then becomes that side's bound.
            s.Limite = RowActivities(x)[s.Fila] < builtRows_[s.Fila].rhs ? 6 : 7;
        }
    }
    for (int k = 0; k < Nutrientes.Count(); ++k)
        Nutrientes[k].Marcado = false;
    for (int k = 0; k < Sugerencias.Count(); ++k)
        if (Sugerencias[k].Clase == 3)
            Nutrientes[Sugerencias[k].Indice].Marcado = true;
}

bool TMixObject::SuggestionsNameEveryBreak()
{
    const std::vector<double> x = MixAmounts();
    std::vector<std::int32_t> broken = BrokenRows(x);
    // An ingredient bound missed by less than the met level still shows: the amount
    // is given at four decimals, 19.99996 as 19.9999 against a minimum of 20.
    for (const std::int32_t r : BrokenRows(x, Break::RoundOff))
        if (builtRows_[r].kind == 2 && std::find(broken.begin(), broken.end(), r) == broken.end())
            broken.push_back(r);
    for (const std::int32_t r : broken) {
        bool named = false;
        for (int k = 0; k < Sugerencias.Count() && !named; ++k)
            named = Sugerencias[k].Fila == r;
        if (!named)
            return false;
    }
    return true;
}

bool TMixObject::MixMeetsBounds(const std::vector<double>& x, const SuggestedBounds& bounds) const
{
    // Far inside what a phase 1 takes for met: a mix that passes is a mix of the
    // formula with those bounds.
    double total = 0.0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        if (x[j] < -1e-12)
            return false;
        total += x[j];
    }
    if (std::fabs(total - 100.0) > 1e-9)
        return false;
    const std::vector<double>& activities = RowActivities(x);
    for (std::int32_t r = 2; r <= builtRowCount_; ++r)
        if (MissesBound(r, activities[r], bounds))
            return false;
    return true;
}

bool TMixObject::MovesOneSide(const SuggestedBound& b) const
{
    return builtRows_[b.row].bound == 8 && (b.side == 6 || b.side == 7);
}

TMixObject::RowLimits TMixObject::LimitsOf(std::int32_t r, const SuggestedBounds& bounds) const
{
    RowLimits limits{builtRows_[r].rhs, builtRows_[r].rhs};
    for (const SuggestedBound& s : bounds) {
        if (s.row != r)
            continue;
        // A minimum or maximum takes the bound whatever the side; an equality moved
        // on one side keeps the other.
        const double bound = std::max(0.0, s.bound);
        const bool oneSide = MovesOneSide(s);
        if (!oneSide || s.side == 6)
            limits.least = bound;
        if (!oneSide || s.side == 7)
            limits.greatest = bound;
    }
    return limits;
}

bool TMixObject::MissesBound(std::int32_t r, double activity, const SuggestedBounds& bounds, double* target) const
{
    const std::int32_t kind = builtRows_[r].bound;
    const RowLimits limits = LimitsOf(r, bounds);
    const double tol = std::min(1e-9 * originRowScale_[r - 1], 1e-6);
    const bool below = kind != 7 && activity < limits.least - tol;
    const bool above = kind != 6 && activity > limits.greatest + tol;
    if (target != nullptr)
        *target = below ? limits.least : limits.greatest;
    return below || above;
}

bool TMixObject::MixStepsToBounds(const SuggestedBounds& bounds)
{
    // A nutrient's equality held at the content the mix reaches, rounded to four
    // decimals, is missed by that rounding alone.  Along an edge of the tableau
    // (one column that is not basic entering by theta, the basic values following)
    // the missed row's activity moves by rho * theta, and a short step reaches it
    // while every other row the tableau holds stays met.
    if (RowCount < 1 || ColumnCount != IngredientColumnCount + SlackColumnCount ||
        static_cast<std::size_t>(builtRowCount_) + 1 != originRowStart_.size())
        return false;
    std::vector<char> basic(static_cast<std::size_t>(ColumnCount) + 1, 0);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        if (Basis[i] < 1 || Basis[i] > ColumnCount)
            return false;   // an artificial still basic: no mix to step from
        basic[Basis[i]] = 1;
    }
    const std::vector<double> x = SolvedAmounts();
    std::int32_t missed = 0;
    double delta = 0.0;
    const std::vector<double>& activities = RowActivities(x);
    for (std::int32_t r = 2; r <= builtRowCount_; ++r) {
        const double act = activities[r];
        if (double target = 0.0; MissesBound(r, act, bounds, &target)) {
            if (missed != 0)
                return false;   // one row only: a step serves one
            missed = r;
            delta = target - act;
        }
    }
    if (missed == 0)
        return false;
    // The missed row by ingredient column, and rho for every column.
    std::vector<double> a(static_cast<std::size_t>(IngredientColumnCount) + 1, 0.0);
    for (std::int32_t k = originRowStart_[missed - 1]; k < originRowStart_[missed]; ++k)
        if (originNonZeros_[k] < IngredientColumnCount)
            a[static_cast<std::size_t>(originNonZeros_[k]) + 1] = originValues_[k];
    std::vector<double> rho(static_cast<std::size_t>(ColumnCount) + 1, 0.0);
    double size = 0.0;
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        rho[j] = a[j];
        size = std::max(size, std::fabs(a[j]));
    }
    const std::vector<int> position = Tableau.Positions(RhsColumn);
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        if (b > IngredientColumnCount || a[b] == 0.0)
            continue;
        const double* row = Tableau.Row(i);
        for (std::int32_t j = 1; j <= ColumnCount; ++j)
            rho[j] -= a[b] * row[position[j]];
    }
    // The steepest edges first, that move the row the most for the least step.
    std::vector<std::int32_t> candidates;
    for (std::int32_t j = 1; j <= ColumnCount; ++j)
        if (!basic[j] && rho[j] * delta > 0.0 && std::fabs(rho[j]) > 1e-6 * size)
            candidates.push_back(j);
    std::sort(candidates.begin(), candidates.end(),
              [&rho](std::int32_t p, std::int32_t q) { return std::fabs(rho[p]) > std::fabs(rho[q]); });
    if (candidates.size() > 8)
        candidates.resize(8);
    std::vector<double> moved(x.size());
    for (const std::int32_t j : candidates) {
        const double theta = delta / rho[j];
        bool holds = true;
        std::fill(moved.begin(), moved.end(), 0.0);
        for (std::int32_t i = 1; i <= RowCount && holds; ++i) {
            const double* row = Tableau.Row(i);
            const double now = row[position[RhsColumn]], after = now - theta * row[position[j]];
            holds = after >= std::min(0.0, now);   // nothing basic goes below 0
            if (Basis[i] <= IngredientColumnCount)
                moved[Basis[i]] = std::max(after, 0.0);
        }
        if (!holds)
            continue;
        if (j <= IngredientColumnCount)
            moved[j] = theta;
        if (MixMeetsBounds(moved, bounds))
            return true;
    }
    return false;
}

bool TMixObject::SuggestionsLeadToMet()
{
    // The suggested bounds: an ingredient's as suggested, a nutrient's the content
    // the mix reaches, rounded the way that relaxes (as StoreSolution completes it).
    const std::vector<double> x = MixAmounts();
    SuggestedBounds bounds;
    for (int k = 0; k < Sugerencias.Count(); ++k) {
        const TRecom& s = Sugerencias[k];
        if (s.Fila < 2 || s.Fila > builtRowCount_)
            return false;
        double bound = s.Sugerido.toDouble();
        if (s.Clase == 3) {
            const double content = RowActivities(x)[s.Fila];
            bound = (s.Limite == 6 ? amountDown(content) : s.Limite == 7 ? amountUp(content)
                                                                         : roundedOr(content, Money()))
                        .toDouble();
        }
        bounds.push_back({s.Fila, bound, s.Limite});
    }
    if (MixMeetsBounds(x, bounds) || (!relaxedMix_.empty() && MixMeetsBounds(relaxedMix_, bounds)) ||
        MixStepsToBounds(bounds))
        return true;

    // Solve phase 1 of the formula with those bounds, then put everything back.
    struct Saved {
        TableauMatrix tableau;
        Array1<double> costs, reduced, savedReduced;
        Array1<std::int32_t> basis, rowSlack;
        Array2<std::int32_t> rowInfo;
        std::int32_t rows, columns, rhs;
        std::vector<double> scale, originRhs, originScale;
        std::vector<std::int32_t> originStart, originNonZeros, dropped;
        std::vector<double> originValues;
        std::vector<char> marked;
        bool phaseOne;
    } saved{Tableau, Costs, ReducedCosts, SavedReducedCosts, Basis, RowSlack, RowInfo,
            RowCount, ColumnCount, RhsColumn, columnScale_, originRhs_, originRowScale_,
            originRowStart_, originNonZeros_, droppedArtificials_, originValues_, {}, phaseOne_};
    for (int k = 0; k < Nutrientes.Count(); ++k)
        saved.marked.push_back(Nutrientes[k].Marcado);

    // A built equality moved on one side only is first held at the bound (a formula
    // met so is met with the range).  Where that is not met, the range: the row at
    // its greatest activity, its artificial (of no cost) the slack below it, and
    // the least checked on the mix phase 1 ends with.
    auto solvePhaseOne = [&](bool ranges) {
        RebuildTableau();
        for (const SuggestedBound& b : bounds) {
            const bool range = ranges && MovesOneSide(b);
            Tableau(RhsColumn, b.row) = range ? LimitsOf(b.row, bounds).greatest : std::max(0.0, b.bound);
            if (range)
                Costs[Basis[b.row]] = 0.0;
        }
        ComputeColumnScales();
        phaseOne_ = true;
        Iterate();
    };
    solvePhaseOne(false);
    // Met exactly, not within the rounding: the suggested bounds have four decimals.
    bool met = ArtificialsMet(10.0);
    const auto oneSided = [this](const SuggestedBound& b) { return MovesOneSide(b); };
    if (!met && std::any_of(bounds.begin(), bounds.end(), oneSided)) {
        solvePhaseOne(true);
        met = ArtificialsMet(10.0);
        const std::vector<double> mix = MixAmounts();
        for (const SuggestedBound& b : bounds)
            if (met && MovesOneSide(b))
                met = !MissesBound(b.row, RowActivity(b.row, mix), bounds);
    }

    Tableau = std::move(saved.tableau);
    Costs = std::move(saved.costs);
    ReducedCosts = std::move(saved.reduced);
    SavedReducedCosts = std::move(saved.savedReduced);
    Basis = std::move(saved.basis);
    RowSlack = std::move(saved.rowSlack);
    RowInfo = std::move(saved.rowInfo);
    RowCount = saved.rows;
    ColumnCount = saved.columns;
    RhsColumn = saved.rhs;
    columnScale_ = std::move(saved.scale);
    originRhs_ = std::move(saved.originRhs);
    originRowScale_ = std::move(saved.originScale);
    originRowStart_ = std::move(saved.originStart);
    originNonZeros_ = std::move(saved.originNonZeros);
    originValues_ = std::move(saved.originValues);
    droppedArtificials_ = std::move(saved.dropped);
    originPending_ = false;
    phaseOne_ = saved.phaseOne;
    for (int k = 0; k < Nutrientes.Count() && k < static_cast<int>(saved.marked.size()); ++k)
        Nutrientes[k].Marcado = saved.marked[k];
    return met;
}

bool TMixObject::ProvesUnmet()
{
    // At the end of phase 1 its multipliers y weigh the built rows (y = cost minus
    // reduced cost of each row's artificial, or minus the reduced cost of its
    // slack).  Whatever round-off did to them, they prove the formula unmet when
    // no mix that Solve could take for met (amounts above -1e-9 adding up to 100 %
    // within the met level, every row within the met level) has y times its row
    // activities as large as y times the right-hand sides allow: then no solve,
    // careful or not, finds such a mix.
    if (builtRowCount_ < 1 || RowCount != builtRowCount_ || !BuiltRowsKept(static_cast<std::size_t>(Tableau.Columns())))
        return false;
    std::vector<double> y(static_cast<std::size_t>(builtRowCount_) + 1, 0.0);
    std::vector<char> fromArtificial(y.size(), 0);
    for (std::int32_t c = IngredientColumnCount + 1; c <= ColumnCount; ++c) {
        const std::int32_t r = ColumnInfo(3, c);
        if (r < 1 || r > builtRowCount_)
            return false;
        if (IsArtificial(c)) {
            y[r] = Costs[c] - ReducedCosts[c];
            fromArtificial[r] = 1;
        } else if (ColumnInfo(4, c) == 7 && !fromArtificial[r]) {
            y[r] = -ReducedCosts[c];
        }
    }
    // The sign each kind of row allows: a minimum's multiplier is not negative, a
    // maximum's not positive.
    double least = 0.0, spread = 0.0;   // y.b less the met level's room; its size
    std::vector<double> g(static_cast<std::size_t>(IngredientColumnCount) + 1, 0.0);
    std::vector<double> gSize(g.size(), 0.0);
    for (std::int32_t r = 1; r <= builtRowCount_; ++r) {
        const BuiltRow& b = builtRows_[r];
        double w = y[r];
        if (b.bound == 6)
            w = std::max(w, 0.0);
        else if (b.bound == 7)
            w = std::min(w, 0.0);
        if (w == 0.0)
            continue;
        least += w * b.rhs - std::fabs(w) * MetLimit;
        spread += std::fabs(w * b.rhs);
        for (std::int32_t k = originRowStart_[r - 1]; k < originRowStart_[r]; ++k) {
            const std::int32_t j = originNonZeros_[k];
            if (j >= IngredientColumnCount)
                break;
            g[j + 1] += w * originValues_[k];
            gSize[j + 1] += std::fabs(w * originValues_[k]);
        }
    }
    const double most = 100.0 + MetLimit + 1e-9 * IngredientColumnCount;
    double reach = 0.0;   // the largest y times the activities of such a mix
    for (std::int32_t j = 1; j <= IngredientColumnCount; ++j) {
        reach += g[j] > 0.0 ? g[j] * most : -g[j] * 1e-9;
        spread += gSize[j] * most;
    }
    return least - reach > 1e-9 * spread;
}

bool TMixObject::SpecifiedAlternativeSound()
{
    if (!AlternativeMixHolds())
        return false;
    DropMetSuggestions();
    return SuggestionsNameEveryBreak() && SuggestionsLeadToMet();
}

double TMixObject::MixCost()
{
    double cost = 0.0;
    for (std::int32_t i = 1; i <= RowCount; ++i) {
        const std::int32_t b = Basis[i];
        const double rhs = Tableau(RhsColumn, i);
        if (b <= IngredientColumnCount && rhs > 0.0)
            cost += ColumnPrice[b] * rhs;
    }
    return cost;
}

}  // namespace tavro
