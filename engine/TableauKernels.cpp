/*
 * Row kernels of the simplex tableau: taking a pivot out of one row, one entry out of many rows,
 * adding a scaled row, dividing a row, folding entry sizes, and finding the first smallest entry
 * that qualifies. Each is built as AVX-512, AVX2 and baseline clones. They keep the same per-entry
 * arithmetic in each clone, so every clone returns the same numbers. firstSmallestBelow takes the
 * minimum eight lanes at a time, then scans for its first position, and hands a qualifying NaN to
 * the plain loop.
 */
#include "engine/TableauKernels.h"

#include <cmath>

namespace tavro {

// One version each for AVX-512 and AVX2 machines and one for any x86-64, chosen when the program
// loads.  None contracts to fused multiply-add (-ffp-contract=off, CMakeLists.txt),
// which would round differently.
__attribute__((target_clones("avx512f", "avx2", "default")))
void eliminateRow(double* __restrict row, const double* __restrict pivotRow, double factor, int width)
{
    for (int j = 0; j < width; ++j)
        row[j] = eliminatedEntry(row[j], factor, pivotRow[j]);
}

__attribute__((target_clones("avx512f", "avx2", "default")))
void eliminateEntries(double* __restrict values, const double* __restrict factors, double pivotEntry, int count)
{
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        const double e = eliminatedEntry(v, factors[i], pivotEntry);
        // A zero factor keeps the entry as it was, so an infinite or NaN pivotEntry cannot turn it
        // into NaN through 0 × pivotEntry.
        values[i] = factors[i] != 0.0 ? e : v;
    }
}

__attribute__((target_clones("avx512f", "avx2", "default")))
void accumulateRow(double* __restrict sums, const double* __restrict row, double factor, int width)
{
    for (int j = 0; j < width; ++j)
        sums[j] += row[j] * factor;
}

__attribute__((target_clones("avx512f", "avx2", "default")))
void foldEntrySizes(const double* __restrict row, int n, double& least, double& most)
{
    // Eight running lanes seeded from the caller's values, so the fold carries on across rows;
    // minimum and maximum are exact, so the lane order cannot change the result.
    double lo[8], hi[8];
    for (int t = 0; t < 8; ++t) {
        lo[t] = least;
        hi[t] = most;
    }
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int t = 0; t < 8; ++t) {
            const double a = std::fabs(row[j + t]);
            // A zero becomes HUGE_VAL so it never lowers least: the row {0, 3e-2, 5e6} leaves
            // least at 3e-2 and most at 5e6.
            const double l = a == 0.0 ? HUGE_VAL : a;
            lo[t] = l < lo[t] ? l : lo[t];
            hi[t] = hi[t] < a ? a : hi[t];
        }
    // The fewer than eight entries left over all go into lane 0.
    for (; j < n; ++j) {
        const double a = std::fabs(row[j]);
        const double l = a == 0.0 ? HUGE_VAL : a;
        lo[0] = l < lo[0] ? l : lo[0];
        hi[0] = hi[0] < a ? a : hi[0];
    }
    for (int t = 0; t < 8; ++t) {
        least = lo[t] < least ? lo[t] : least;
        most = most < hi[t] ? hi[t] : most;
    }
}

__attribute__((target_clones("avx512f", "avx2", "default")))
void divideRow(double* __restrict quotients, const double* __restrict row, double divisor, int width)
{
    for (int j = 0; j < width; ++j)
        quotients[j] = row[j] / divisor;
}

}  // namespace tavro

namespace tavro {

namespace {
int firstSmallestBelowPlain(const double* d, const double* scale, double limit, int n)
{
    int found = -1;
    double best = 0.0;
    for (int j = 0; j < n; ++j) {
        if (d[j] * scale[j] >= limit)
            continue;
        // NaN never satisfies d[j] < best, so a qualifying NaN taken first stays the choice.
        if (found < 0 || d[j] < best) {
            best = d[j];
            found = j;
        }
    }
    return found;
}
}  // namespace

__attribute__((target_clones("avx512f", "avx2", "default")))
int firstSmallestBelow(const double* d, const double* scale, double limit, int n)
{
    // The smallest value among those that qualify, eight at a time; then the first
    // entry that has it.  Minimum and comparisons are exact, so this is the plain
    // loop's choice; a NaN that qualifies leaves the choice to the plain loop.
    using Lanes = double __attribute__((vector_size(64)));
    using Masks = long long __attribute__((vector_size(64)));
    constexpr int Width = 8;
    const double inf = __builtin_inf();
    Lanes least = {inf, inf, inf, inf, inf, inf, inf, inf};
    Masks nan = {};
    Masks any = {};
    int j = 0;
    for (; j + Width <= n; j += Width) {
        Lanes v, s;
        __builtin_memcpy(&v, d + j, sizeof v);
        __builtin_memcpy(&s, scale + j, sizeof s);
        // Negating >= rather than testing < lets an entry whose product is NaN qualify, as in the
        // plain loop.
        const Masks qualifies = ~(v * s >= limit);
        any |= qualifies;
        nan |= qualifies & (v != v);
        least = (qualifies & (v < least)) ? v : least;
    }
    double m = inf;
    bool found = false;
    for (int k = 0; k < Width; ++k) {
        // The lane minimum would pass over a NaN that the plain loop could choose.
        if (nan[k])
            return firstSmallestBelowPlain(d, scale, limit, n);
        found = found || any[k] != 0;
        m = least[k] < m ? least[k] : m;
    }
    for (; j < n; ++j) {
        if (d[j] * scale[j] >= limit)
            continue;
        if (d[j] != d[j])
            return firstSmallestBelowPlain(d, scale, limit, n);
        found = true;
        m = d[j] < m ? d[j] : m;
    }
    if (!found)
        return -1;
    // Second pass for the first position holding the minimum: with d = {2, 1, 1}, all qualifying,
    // m is 1 and index 1 is returned.
    for (int k = 0; k < n; ++k)
        if (d[k] == m && !(d[k] * scale[k] >= limit))
            return k;
    return -1;
}

}  // namespace tavro


