#include "Quillfen/VideoEditor/Model/VideoEditorWaveformBuckets.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

std::int64_t waveformBucketCount(double width)
{
    if (!std::isfinite(width))
        return 1;
    const double v = width < 0 ? 0 : std::min(width * 0.5, 16384.0);
    return std::max<std::int64_t>(static_cast<std::int64_t>(v), 1);
}

std::vector<float> waveformBucketMaxima(std::span<const float> values, std::int64_t count)
{
    const auto length = static_cast<std::int64_t>(values.size());
    if (length == 0 || count < 1)
        return {};
    const std::int64_t n = std::min(count, length);
    std::vector<float> maxima;
    maxima.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const auto from = static_cast<std::size_t>(i * length / n);
        const auto to = static_cast<std::size_t>((i + 1) * length / n);
        float result = values[from];
        for (std::size_t k = from + 1; k < to; ++k) {
            if (values[k] > result)
                result = values[k];
        }
        maxima.push_back(result);
    }
    return maxima;
}

} // namespace quillfen
