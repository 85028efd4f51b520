#pragma once
// The 80-bit extended floating-point values of the archive headers: 64-bit
// mantissa with explicit integer bit, 15-bit exponent, sign; little-endian.
// Encoded and decoded bit by bit, so the result does not depend on the
// compiler's long double.

#include <cstdint>

namespace tavro {

// Exact: every double is representable as an extended value.
void EncodeExtended(double value, std::uint8_t out[10]);
// Rounded to the nearest double; values beyond the double range become infinities.
double DecodeExtended(const std::uint8_t in[10]);

}  // namespace tavro
