#include "engine/TableauKernels.h"

#include <cmath>

namespace tavro {

// One version each for AVX-512 and AVX2 machines and one for any x86-64, chosen when the program
// loads.  None contracts to fused multiply-add (-ffp-contract=off, CMakeLists.txt),
// which would round differently.
__attribute__((target_clones("avx512f", "avx2", "default")))
void eliminateRow(double* __restrict row, const double* __restrict pivotRow, double factor, int width)
{
    for (int j = 0; j < width; ++j) {
        const double old = row[j];
        const double v = old - factor * pivotRow[j];
        row[j] = std::fabs(v) <= CancelTol * std::fabs(old) ? 0.0 : v;
    }
}

__attribute__((target_clones("avx512f", "avx2", "default")))
void accumulateRow(double* __restrict sums, const double* __restrict row, double factor, int width)
{
    for (int j = 0; j < width; ++j)
        sums[j] += row[j] * factor;
}

}  // namespace tavro
