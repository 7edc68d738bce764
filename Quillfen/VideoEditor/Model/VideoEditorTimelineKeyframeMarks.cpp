// Where a selected clip's keyframes show on its timeline bar.

#include "Quillfen/VideoEditor/Model/VideoEditorTimelineKeyframeMarks.h"

#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <cstdio>

namespace quillfen {

std::vector<VideoEditorTimelineKeyframeMark> videoEditorTimelineKeyframeMarks(
    const VideoEditorClip& clip, double width, bool audioOnly)
{
    std::vector<VideoEditorTimelineKeyframeMark> marks;
    const double usedEnd = clip.sourceDuration - clip.trimEnd;
    // The floor keeps the division below defined for a clip whose time map is empty.
    const double length = std::max(clip.timeMap.end(), 0.0001);
    const double half = videoEditorTimelineKeyframeDiamondSize / 2;
    std::vector<VideoEditorKeyframeProperty> properties{VideoEditorKeyframeProperty::speed};
    // Pan goes in front because the order of this list is the order of the returned marks.
    if (!audioOnly)
        properties.insert(properties.begin(), VideoEditorKeyframeProperty::cropPan);
    for (VideoEditorKeyframeProperty property : properties) {
        for (const VideoEditorKeyframe& keyframe : clip.animation.keyframes(property)) {
            // Both limits are source seconds, like the keyframe times, and a keyframe exactly on
            // either one is kept.
            if (keyframe.time < clip.trimStart || keyframe.time > usedEnd)
                continue;
            const double t = clip.timeMap.timelineTime(keyframe.time);
            // On a 100-point bar for a 10 s clip, times 0, 5 and 10 land at 7, 50 and 93. The
            // inner maximum keeps the upper limit from falling below the lower one on a bar
            // narrower than a diamond.
            const double x = std::min(std::max(t / length * width, half), std::max(width - half, half));
            const double y
                = property == VideoEditorKeyframeProperty::cropPan ? half : videoEditorTimelineKeyframeBarHeight - half;
            marks.push_back({keyframe.id, property, t, x, y});
        }
    }
    return marks;
}

const char* videoEditorKeyframeTitle(VideoEditorKeyframeProperty property)
{
    return property == VideoEditorKeyframeProperty::speed ? "Playback Speed" : "Crop View Pan";
}

std::string videoEditorKeyframeMarkHelp(const std::string& title, double clipTime)
{
    char seconds[64];
    formatCNumbers(seconds, sizeof seconds, "%.2f s", clipTime);
    return title + " \u00b7 " + seconds;
}

} // namespace quillfen
