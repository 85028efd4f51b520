#pragma once
// The inner loop of a pivot, kept apart so that it can be compiled for vector
// units: row := row - factor × pivot row over `width` entries, an entry that
// cancels to round-off of its old value becoming exactly 0.

namespace tavro {

// Relative size below which an updated entry counts as cancelled.
inline constexpr double CancelTol = 1e-12;

// `row` and `pivotRow` must not overlap.  Every entry is computed on its own, with a
// separate multiply and subtract, so each machine-specific version gives the same
// values as plain scalar code.
void eliminateRow(double* row, const double* pivotRow, double factor, int width);

}  // namespace tavro
