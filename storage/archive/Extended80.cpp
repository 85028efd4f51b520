#include "storage/archive/Extended80.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tavro {

void EncodeExtended(double value, std::uint8_t out[10])
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int exp = int((bits >> 52) & 0x7FF);
    std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);

    std::uint64_t mantissa = 0;
    int e = 0;
    if (exp == 0x7FF) {  // infinity or NaN
        e = 0x7FFF;
        mantissa = (std::uint64_t(1) << 63) | (frac << 11);
    } else if (exp == 0) {
        if (frac != 0) {  // subnormal double: normalise, the extended range holds it
            int shift = 0;
            while (!(frac & (std::uint64_t(1) << 52))) {
                frac <<= 1;
                ++shift;
            }
            e = 1 - 1023 - shift + 16383;
            mantissa = frac << 11;
        }
    } else {
        e = exp - 1023 + 16383;
        mantissa = (std::uint64_t(1) << 63) | (frac << 11);
    }
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(mantissa >> (8 * i));
    const std::uint16_t se = sign | std::uint16_t(e);
    out[8] = std::uint8_t(se);
    out[9] = std::uint8_t(se >> 8);
}

double DecodeExtended(const std::uint8_t in[10])
{
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= std::uint64_t(in[i]) << (8 * i);
    const int se = in[8] | (in[9] << 8);
    const bool negative = se & 0x8000;
    const int e = se & 0x7FFF;

    double v;
    if (e == 0x7FFF) {
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa == 0) {
        v = 0.0;
    } else {
        // value = mantissa * 2^(e - 16383 - 63); a zero exponent is denormal (as exponent 1).
        // The conversion of the 64-bit mantissa rounds to nearest, ldexp is exact
        // except in the subnormal range of double.
        v = std::ldexp(double(mantissa), (e == 0 ? 1 : e) - 16383 - 63);
    }
    return negative ? -v : v;
}

}  // namespace tavro
