#pragma once
// The inner loops of the simplex that walk whole tableau rows, kept apart so that
// they can be compiled for vector units.  Every entry is computed on its own, with
// a separate multiply and add or subtract, so each machine-specific version gives
// the same values as plain scalar code.  The rows passed must not overlap.

#include <cmath>

namespace tavro {

// Relative size below which an updated entry counts as cancelled.
inline constexpr double CancelTol = 1e-12;

// One entry: old - factor × pivotEntry, exactly 0 where that cancels to round-off
// of the old value.
inline double eliminatedEntry(double old, double factor, double pivotEntry)
{
    const double v = old - factor * pivotEntry;
    return std::fabs(v) <= CancelTol * std::fabs(old) ? 0.0 : v;
}

// row := row - factor × pivotRow over `width` entries, entry by entry as
// eliminatedEntry.
void eliminateRow(double* row, const double* pivotRow, double factor, int width);

// The same, only at the positions listed (those where pivotRow is not zero): the
// other entries would keep their values anyway.
template <class Positions>
inline void eliminateRowAt(double* row, const double* pivotRow, double factor, const Positions& positions)
{
    for (const auto j : positions)
        row[j] = eliminatedEntry(row[j], factor, pivotRow[j]);
}

// One row takes one pivot: factor times the pivot row, over `width` entries when
// `dense`, else only at `positions`; with `exchange` the leaving column's entries
// are computed in the entering one's place (`entering`), else that place becomes 0.
template <class Positions>
inline void takePivot(double* row, const double* pivotRow, double factor, int entering, int width, bool exchange,
                      bool dense, const Positions& positions)
{
    if (exchange)
        row[entering] = 0.0;   // the leaving column's entry before the pivot
    if (dense)
        eliminateRow(row, pivotRow, factor, width);
    else
        eliminateRowAt(row, pivotRow, factor, positions);
    if (!exchange)
        row[entering] = 0.0;
}

// values[i] := eliminatedEntry(values[i], factors[i], pivotEntry) for i < count
// where factors[i] is not 0 (one entry of many rows, each with its own factor).
void eliminateEntries(double* values, const double* factors, double pivotEntry, int count);

// sums := sums + factor × row over `width` entries (a zero entry adds nothing).
void accumulateRow(double* sums, const double* row, double factor, int width);

// Folds the sizes of row[0..n) into least (the least that is not zero) and most
// (the largest): the same as taking them one by one, in any order.
void foldEntrySizes(const double* row, int n, double& least, double& most);

// quotients := row / divisor over `width` entries, all at once on vector units
// (each quotient rounds as a lone division would); the caller reads only those it
// needs.
void divideRow(double* quotients, const double* row, double divisor, int width);

}  // namespace tavro

namespace tavro {

// Of the entries j < n for which !(d[j] * scale[j] >= limit), the first of those
// with the smallest d[j]; -1 when there is none.  The same choice as a plain loop
// that takes the first such entry and then replaces it only on a strictly smaller
// value (a NaN among them is taken care of as that loop would).
int firstSmallestBelow(const double* d, const double* scale, double limit, int n);

}  // namespace tavro


