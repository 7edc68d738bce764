#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quillfen {

// Whether `count` additions of `step` to `sum` each add the same amount, then set as `increment`, so
// that the sum after n of them is exactly sum + n x increment: within one binade [2^(e - 1), 2^e) the
// sums are multiples of one unit and each addition rounds `step` to a multiple of it alike, unless
// `step` lies half-way between two (then the first additions can differ, which the second one shows).
// A subnormal `sum` gives false.
inline bool synthEqualIncrements(double sum, double step, std::size_t count, double& increment)
{
    if (!(sum > 0) || !(step > 0) || count < 2)
        return false;
    const double first = sum + step;
    increment = first - sum;
    // 2^e: twice the power of two that the exponent bits of `sum` alone give (0 for a subnormal).
    constexpr std::uint64_t exponentBits = 0x7ff0000000000000;
    const double binadeEnd = 2 * std::bit_cast<double>(std::bit_cast<std::uint64_t>(sum) & exponentBits);
    return (first + step) - first == increment && sum + static_cast<double>(count) * increment < binadeEnd;
}

// Whether `count` subtractions of `step` from `value` each take the same amount, then set as
// `decrement`, so that the value after n of them is exactly value - n x decrement: as with
// synthEqualIncrements, where the values stay a step above the start of the binade of `value` (below
// it the unit halves). A subnormal `value` gives false.
inline bool synthEqualDecrements(double value, double step, std::size_t count, double& decrement)
{
    if (!(value > 0) || !(step > 0) || count < 2)
        return false;
    const double first = value - step;
    decrement = value - first;
    constexpr std::uint64_t exponentBits = 0x7ff0000000000000;
    const double binadeStart = std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & exponentBits);
    return binadeStart > 0 && first >= binadeStart && (first - step) == first - decrement
        && value - static_cast<double>(count + 1) * decrement >= binadeStart;
}

} // namespace quillfen
