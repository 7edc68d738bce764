#pragma once

#include "Quillfen/AIChat/AIProvider.h"

#include <optional>
#include <string>

namespace quillfen {

// What the composer's context gauge shows.
struct AIContextUsageSnapshot {
    AIProvider provider = AIProvider::openAI;
    std::string model;
    long long usedTokens = 0;
    std::optional<long long> contextWindowTokens;
    bool isEstimated = false;

    bool operator==(const AIContextUsageSnapshot&) const = default;

    // The share of the window still free, 0 to 100, rounded down; nothing without a positive window.
    std::optional<int> remainingPercent() const;
};

} // namespace quillfen
