/*
 * Works out the free share of a context window: 150,000 tokens used of 200,000 gives 25, and use
 * beyond the window gives 0, not a negative share.
 */
#include "Quillfen/AIChat/AIContextUsageSnapshot.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

std::optional<int> AIContextUsageSnapshot::remainingPercent() const
{
    if (!contextWindowTokens || *contextWindowTokens <= 0) {
        return std::nullopt;
    }
    const double window = static_cast<double>(*contextWindowTokens);
    const double left = std::max(window - static_cast<double>(usedTokens), 0.0);
    return static_cast<int>(std::floor(left / window * 100.0));
}

} // namespace quillfen
