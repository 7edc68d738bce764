#include "Quillfen/VideoEditor/VideoEditorCardText.h"

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quillfen {

namespace {

std::string minutesAndSeconds(double whole)
{
    // Past what an int holds the text stops growing; the model's durations are far below it.
    const double capped = std::min(whole, double(std::numeric_limits<int>::max()));
    const long long seconds = static_cast<long long>(capped);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::string videoEditorDurationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return minutesAndSeconds(0);
    return minutesAndSeconds(std::trunc(seconds));
}

std::string videoEditorRoundedDurationText(double seconds)
{
    if (!std::isfinite(seconds))
        return minutesAndSeconds(0);
    return minutesAndSeconds(std::max(std::round(seconds), 0.0));
}

int videoEditorExportPercent(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    // A hair above the product keeps 0.29 at 29 where binary fractions land just below it.
    return static_cast<int>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9));
}

double videoEditorCardHeight(const VideoEditorModel& editor)
{
    if (editor.clips.peek().empty())
        return 146;
    const double base = editor.isAudioMode.peek() ? 134 : 157;
    const bool message = editor.feedback.peek().has_value() || editor.exportResultMessage.peek().has_value();
    return base + (message ? 17 : 0);
}

} // namespace quillfen
