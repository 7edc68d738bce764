#pragma once

#include <algorithm>
#include <cmath>

namespace quillfen {

// tanh(x) as the synthesizer's saturation stages take it, from one exponential: 1 - 2 / (e^(2|x|) + 1)
// with the sign of x. Faster than std::tanh, and within 1e-15 of it: far below what a 32-bit float
// sample holds.
inline double synthSaturate(double x)
{
    const double magnitude = std::min(std::abs(x), 20.0);
    return std::copysign(1 - 2 / (std::exp(2 * magnitude) + 1), x);
}

} // namespace quillfen
