#pragma once

#include "core/Uuid.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillfen {

// The easing of the stretch that starts at a keyframe: a cubic Bezier from (0, 0) to (1, 1) with the
// two handles (x1, y1) and (x2, y2); linear when `eased` is false.
struct VideoEditorKeyframeCurve {
    bool eased = false;
    double x1 = 0.33;
    double y1 = 0.0;
    double x2 = 0.67;
    double y2 = 1.0;

    bool operator==(const VideoEditorKeyframeCurve&) const = default;
};

// One keyframe of a clip property. `time` is in seconds of the clip's source. For crop pan `value` is
// x and `y` is y (fractions of the frame); for speed `value` is the speed factor and `y` is unused.
struct VideoEditorKeyframe {
    Uuid id;
    double time = 0;
    double value = 0;
    double y = 0;
    VideoEditorKeyframeCurve curve;

    bool operator==(const VideoEditorKeyframe&) const = default;
};

// The animated property a keyframe list belongs to; stored as "cropPan" or "speed".
enum class VideoEditorKeyframeProperty { cropPan, speed };
std::string_view rawValue(VideoEditorKeyframeProperty property);
std::optional<VideoEditorKeyframeProperty> videoEditorKeyframePropertyFromRaw(std::string_view raw);

// A clip's keyframes and base speed.
struct VideoEditorClipAnimation {
    std::vector<VideoEditorKeyframe> pan;
    std::vector<VideoEditorKeyframe> speed;
    double rate = 1.0; // base playback rate where no speed keyframe applies
    bool preservesPitch = true;

    // Replaces the pan or speed list by `keyframes` after sanitising them: entries with a non-finite
    // time, value or y are dropped, the rest sorted by time, duplicate ids removed, at most 64 kept,
    // times at least 0, speed values within 0.1...4, pan values and y within -1.5...1.5, easing handles
    // clamped.
    void setKeyframes(std::vector<VideoEditorKeyframe> keyframes, VideoEditorKeyframeProperty property);
    const std::vector<VideoEditorKeyframe>& keyframes(VideoEditorKeyframeProperty property) const
    {
        return property == VideoEditorKeyframeProperty::cropPan ? pan : speed;
    }

    bool operator==(const VideoEditorClipAnimation&) const = default;
};

// A clip's picture orientation: clockwise quarter turns and a horizontal mirror.
struct VideoEditorOrientation {
    int quarterTurns = 0;
    bool flippedHorizontally = false;

    bool operator==(const VideoEditorOrientation&) const = default;
};

} // namespace quillfen
