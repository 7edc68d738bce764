/*
 * Turns token usage into the composer's context gauge: a short label, a tone and a longer help
 * text. displayedContextUsage first picks the reported usage or builds an estimate, and
 * contextGauge then words that snapshot, naming its source. Both steps allow for a model whose
 * context window is unknown, in which case the gauge shows tokens used instead of a percentage.
 */
#include "Quillfen/AIChatWindow/AIChatContextGauge.h"

#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"
#include "core/CLocaleNumbers.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace quillfen {

namespace {

std::string fixedOneDecimal(double value, const char* suffix)
{
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, "%.1f%s", value, suffix);
    return buffer;
}

std::string lowercased(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

// With the locale's grouping separators ("12,345").
std::string grouped(long long value)
{
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

} // namespace

std::string compactTokenCount(long long tokens)
{
    if (tokens < 1000) {
        return std::to_string(tokens);
    }
    if (tokens < 1000000) {
        // The unit is chosen before rounding, so 999,999 becomes 999.999 and prints as "1000.0K",
        // while 1,000,000 prints as "1.0M".
        return fixedOneDecimal(static_cast<double>(tokens) / 1000.0, "K");
    }
    return fixedOneDecimal(static_cast<double>(tokens) / 1000000.0, "M");
}

AIContextUsageSnapshot displayedContextUsage(const std::optional<AIContextUsageSnapshot>& reported, AIProvider provider,
    const std::string& model, const std::vector<AIChatMessage>& messages, const std::string& compactedSummary)
{
    // A report for another provider or model is passed over, so after a switch the gauge shows an
    // estimate until a matching report arrives.
    if (reported && reported->provider == provider && lowercased(reported->model) == lowercased(model)) {
        return *reported;
    }
    AIContextUsageSnapshot estimate;
    estimate.provider = provider;
    estimate.model = model;
    // The summary is counted besides the messages, as it is part of the conversation too.
    estimate.usedTokens = estimatedTokenCount(messages) + estimatedTokenCount(compactedSummary);
    estimate.contextWindowTokens = contextWindowTokens(provider, model);
    estimate.isEstimated = true;
    return estimate;
}

AIContextGauge contextGauge(const AIContextUsageSnapshot& usage)
{
    AIContextGauge gauge;
    const std::optional<int> remaining = usage.remainingPercent();
    // With no percentage, 12,345 used tokens read "~12.3K tokens".
    gauge.label
        = remaining ? std::to_string(*remaining) + "% left" : "~" + compactTokenCount(usage.usedTokens) + " tokens";
    // The narrower range is tested first: 5 is red, 6 to 20 orange, 21 and above muted. An unknown
    // percentage fails both tests and keeps the muted default.
    if (remaining && *remaining <= 5) {
        gauge.tone = AIContextGaugeTone::red;
    } else if (remaining && *remaining <= 20) {
        gauge.tone = AIContextGaugeTone::orange;
    }
    const std::string source
        = usage.isEstimated ? "Zentrova estimate" : "Provider-reported usage from the latest response";
    // Both values are needed because the text prints both; if either is missing, the wording
    // without a limit is used.
    if (usage.contextWindowTokens && remaining) {
        const long long window = *usage.contextWindowTokens;
        // Usage can exceed the window, above all when it is estimated. With 210,000 used of
        // 200,000 the difference is -10,000, and the text says that 0 remain.
        gauge.help = usage.model + " context\n" + grouped(usage.usedTokens) + " of " + grouped(window)
            + " tokens used; " + grouped(std::max(0LL, window - usage.usedTokens)) + " remain ("
            + std::to_string(*remaining) + "%).\nSource: " + source
            + ". Older messages are automatically compacted as the conversation grows.\nThis is conversation "
              "capacity, not your provider billing or credit balance.";
    } else {
        gauge.help = usage.model + " context\nApproximately " + grouped(usage.usedTokens)
            + " tokens used. Zentrova does not know this custom model\u2019s context limit.\nSource: " + source
            + ".\nThis is conversation capacity, not your provider billing or credit balance.";
    }
    return gauge;
}

} // namespace quillfen
