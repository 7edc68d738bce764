#pragma once

#include "Quillfen/AIChat/AIContextUsageSnapshot.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A short token count: "999", "1.5K", "1000.0K", "2.3M" (always a full stop as decimal mark).
std::string compactTokenCount(long long tokens);

// The usage the composer's gauge shows: the session's latest reported usage when it belongs to the
// chosen provider and (ignoring letter case) model, else a local estimate over the conversation.
AIContextUsageSnapshot displayedContextUsage(const std::optional<AIContextUsageSnapshot>& reported, AIProvider provider,
    const std::string& model, const std::vector<AIChatMessage>& messages, const std::string& compactedSummary);

// How urgent the gauge looks: red at 5% left or less, orange up to 20%, muted otherwise or unknown.
enum class AIContextGaugeTone { muted, orange, red };

struct AIContextGauge {
    std::string label;
    AIContextGaugeTone tone = AIContextGaugeTone::muted;
    // The help tooltip, also the accessibility hint.
    std::string help;
};
AIContextGauge contextGauge(const AIContextUsageSnapshot& usage);

} // namespace quillfen
