#pragma once

#include <algorithm>
#include <cmath>

namespace quillfen::videoeditor {

// `value` clamped to lo...hi, or `fallback` when it is not finite.
inline double finiteClamped(double value, double lo, double hi, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

} // namespace quillfen::videoeditor
