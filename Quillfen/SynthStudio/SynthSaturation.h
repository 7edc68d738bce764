#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quillfen {

// e^y for 0 <= y <= 40, within two units in the last place of the library's exp: y = k ln 2 + r
// with |r| <= ln 2 / 2, e^r from its series to r^13 (the first term left out is below 5e-18), and
// 2^k put straight into the exponent bits. Without branches or calls, so that loops over it
// vectorise.
inline double synthExp(double y)
{
    constexpr double log2e = 1.4426950408889634;
    // ln 2 in two parts; the first has trailing zero bits, so that k × ln2High is exact.
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    constexpr double rounding = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer
    const double shifted = y * log2e + rounding;
    const double k = shifted - rounding;
    const double r = (y - k * ln2High) - k * ln2Low;
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // The low bits of `shifted` hold k.
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(rounding);
    return p * std::bit_cast<double>((exponent + 1023) << 52);
}

// tanh(x) as the synthesizer's saturation stages take it, from one exponential: 1 - 2 / (e^(2|x|) + 1)
// with the sign of x. Faster than std::tanh, and within 1e-15 of it: far below what a 32-bit float
// sample holds.
inline double synthSaturate(double x)
{
    const double magnitude = std::min(std::abs(x), 20.0);
    return std::copysign(1 - 2 / (synthExp(2 * magnitude) + 1), x);
}

} // namespace quillfen
