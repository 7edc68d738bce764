#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <string>
#include <vector>

namespace quillfen {

// One keyframe diamond over a selected clip's bar on the timeline.
struct VideoEditorTimelineKeyframeMark {
    Uuid keyframeID;
    VideoEditorKeyframeProperty property = VideoEditorKeyframeProperty::cropPan;
    double clipTime = 0; // clip timeline seconds of the keyframe
    double x = 0; // centre, points from the bar's left edge
    double y = 0; // centre, points from the bar's top edge (pan row 7, speed row 59)

    bool operator==(const VideoEditorTimelineKeyframeMark&) const = default;
};

// The bar the marks are laid over is 66 points high; a diamond sits in a 14-point square.
constexpr double videoEditorTimelineKeyframeBarHeight = 66;
constexpr double videoEditorTimelineKeyframeDiamondSize = 14;

// The diamonds of `clip` on a bar `width` points wide: the pan row then the speed row (only the speed
// row in audio mode), each keyframe whose source time lies in the clip's used range placed at its
// clip timeline time through the clip's time map, kept whole on the bar (centres at least 7 points in
// from either edge, 7 on a bar narrower than 14).
std::vector<VideoEditorTimelineKeyframeMark> videoEditorTimelineKeyframeMarks(
    const VideoEditorClip& clip, double width, bool audioOnly);

// "Playback Speed" or "Crop View Pan": the untranslated title of a keyframe list.
const char* videoEditorKeyframeTitle(VideoEditorKeyframeProperty property);
// The hover help of a mark: its translated title, " · " and its clip time as "%.2f s".
std::string videoEditorKeyframeMarkHelp(const std::string& title, double clipTime);

} // namespace quillfen
