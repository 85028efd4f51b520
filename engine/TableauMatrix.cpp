// Pivots put off (TableauMatrix.h).  A row takes each pivot as the walk of
// TMixObject::Pivot would have made it, with the same kernels, in the same order:
// only when it does so changes.

#include "engine/TableauMatrix.h"
#include "engine/RowTeam.h"
#include "engine/TableauKernels.h"

#include <algorithm>

namespace tavro {

void TableauMatrix::PutOff(int row, int entering, int width, bool exchange, bool dense, const double* pivotRow,
                           const std::vector<int>& nonZeros, const double* factor, int rows)
{
    if (row < 1 || row > rows_ || rows < 1 || rows > rows_ || width < 1 || width > columns_ || entering < 0 ||
        entering >= width)
        throwEngineIndexError();
    if (!putOff_.empty() && rows != putOffRowCount_)
        SettleAll();
    putOffRowCount_ = rows;
    if (taken_.size() != static_cast<std::size_t>(rows_))
        taken_.assign(static_cast<std::size_t>(rows_), 0);
    PutOffPivot k{row - 1, entering, width, exchange, dense, putOffRows_.size(), putOffNonZeros_.size(),
                  dense ? 0 : nonZeros.size(), putOffFactors_.size()};
    putOffRows_.insert(putOffRows_.end(), pivotRow, pivotRow + width);
    if (!dense)
        putOffNonZeros_.insert(putOffNonZeros_.end(), nonZeros.begin(), nonZeros.end());
    putOffFactors_.insert(putOffFactors_.end(), factor + 1, factor + 1 + rows);
    putOff_.push_back(k);
    // The pivot row holds its entries after this pivot already.
    taken_[static_cast<std::size_t>(row - 1)] = static_cast<int>(putOff_.size());
    ahead_.push_back(row - 1);
}

void TableauMatrix::TakeAll(int row)
{
    const int count = static_cast<int>(putOff_.size());
    int& taken = taken_[static_cast<std::size_t>(row)];
    if (taken >= count || row >= putOffRowCount_)
        return;
    double* r = data_.data() + static_cast<std::size_t>(row) * columns_;
    for (int n = taken; n < count; ++n) {
        const PutOffPivot& k = putOff_[static_cast<std::size_t>(n)];
        const double g = putOffFactors_[k.factorAt + static_cast<std::size_t>(row)];
        if (k.row == row || g == 0.0)
            continue;
        takePivot(r, putOffRows_.data() + k.rowAt, g, k.entering, k.width, k.exchange, k.dense, NonZerosOf(k));
    }
    if (!settlingAll_)
        ahead_.push_back(row);
    taken = count;
}

void TableauMatrix::SettleRow(int row)
{
    if (row < 1 || row > rows_)
        throwEngineIndexError();
    if (!putOff_.empty())
        TakeAll(row - 1);
}

void TableauMatrix::SettleAll()
{
    // The rows are independent: large batches are shared among the pivots'
    // threads, each row taken whole by one of them.
    auto take = [this](std::int32_t first, std::int32_t last) {
        for (std::int32_t i = first - 1; i < last; ++i)
            TakeAll(i);
    };
    long long entries = 0;
    for (const PutOffPivot& k : putOff_)
        entries += k.width;
    entries *= putOffRowCount_;
    settlingAll_ = true;
    if (RowTeam::Worth(entries))
        RowTeam::Share(1, putOffRowCount_, take);
    else
        take(1, putOffRowCount_);
    settlingAll_ = false;
    DropPutOff();
}

void TableauMatrix::TakeAt(std::size_t index, int position, double* values, int rows) const
{
    const PutOffPivot& k = putOff_[index];
    if (position >= k.width)
        return;   // beyond the run: no row changes there
    const double q = putOffRows_[k.rowAt + static_cast<std::size_t>(position)];
    const bool atEntering = position == k.entering;
    // The sparse walk reaches only the positions where the pivot row is not 0
    // (the entering one only with the exchange).
    const bool reached = k.dense || (q != 0.0 && (!atEntering || k.exchange));
    if (!reached && !atEntering)
        return;
    const double* factor = putOffFactors_.data() + k.factorAt;
    const int last = std::min(rows, putOffRowCount_);
    // The rows that have taken this pivot already keep their values.
    double kept[PutOffKeptMost];
    int keptRow[PutOffKeptMost];
    std::size_t keptCount = 0;
    const bool keep = ahead_.size() <= PutOffKeptMost;
    if (keep)
        for (const int r : ahead_)
            if (r < last && taken_[static_cast<std::size_t>(r)] > static_cast<int>(index)) {
                keptRow[keptCount] = r;
                kept[keptCount++] = values[r + 1];
            }
    if (!atEntering && keep) {
        eliminateEntries(values + 1, factor, q, last);
    } else {
        for (int i = 0; i < last; ++i) {
            const double g = factor[i];
            if (g == 0.0 || taken_[static_cast<std::size_t>(i)] > static_cast<int>(index))
                continue;
            double v = atEntering && k.exchange ? 0.0 : values[i + 1];
            if (reached)
                v = eliminatedEntry(v, g, q);
            values[i + 1] = atEntering && !k.exchange ? 0.0 : v;
        }
    }
    for (std::size_t m = 0; keep && m < keptCount; ++m)
        values[keptRow[m] + 1] = kept[m];
}

void TableauMatrix::Peek(int position, double* values, int rows) const
{
    if (position < 0 || position >= columns_ || rows < 0 || rows > rows_)
        throwEngineIndexError();
    const double* entry = data_.data() + position;
    for (int i = 1; i <= rows; ++i, entry += columns_)
        values[i] = *entry;
    for (std::size_t n = 0; n < putOff_.size(); ++n)
        TakeAt(n, position, values, rows);
}

void TableauMatrix::TakeLast(int position, double* values, int rows) const
{
    if (position < 0 || position >= columns_ || rows < 0 || rows > rows_)
        throwEngineIndexError();
    if (!putOff_.empty())
        TakeAt(putOff_.size() - 1, position, values, rows);
}

}  // namespace tavro
