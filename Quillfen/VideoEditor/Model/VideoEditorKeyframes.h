#pragma once

#include "core/Uuid.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillfen {

struct VideoEditorTimeMap;

// The animated property a keyframe list belongs to; stored as "cropPan" or "speed".
enum class VideoEditorKeyframeProperty { cropPan, speed };
std::string_view rawValue(VideoEditorKeyframeProperty property);
std::optional<VideoEditorKeyframeProperty> videoEditorKeyframePropertyFromRaw(std::string_view raw);

// The easing of the stretch that starts at a keyframe: a cubic Bezier from (0, 0) to (1, 1) with the
// two handles (x1, y1) and (x2, y2); linear when `eased` is false.
struct VideoEditorKeyframeCurve {
    bool eased = false;
    double x1 = 0.33;
    double y1 = 0.0;
    double x2 = 0.67;
    double y2 = 1.0;

    // The fraction of the value change reached at `fraction` (held within 0...1) of the stretch's
    // time. The eased curve is solved for its parameter by 16 halvings, no more and no fewer.
    double easedProgress(double fraction) const;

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

    // A copy held within the ranges of `property`: time at least 0, a speed within 0.1...4 (a
    // non-finite speed 1), a pan value and y within -1.5...1.5, handles within 0...1 with x2 and y2
    // not below x1 and y1 (a non-finite handle takes its default).
    VideoEditorKeyframe sanitized(VideoEditorKeyframeProperty property) const;

    bool operator==(const VideoEditorKeyframe&) const = default;
};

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

    // The value and y of a list sorted by time at source second `time`: the first keyframe's before
    // it, the last one's after it, in between the earlier keyframe's curve from its values to the
    // next one's. With a time map the stretch's fraction is measured in clip-timeline time, so a
    // stretch whose playback speed changes eases evenly on screen. Nothing for an empty list.
    struct Sample {
        double value = 0;
        double y = 0;
        bool operator==(const Sample&) const = default;
    };
    static std::optional<Sample> interpolate(
        const std::vector<VideoEditorKeyframe>& keyframes, double time, const VideoEditorTimeMap* timeMap = nullptr);

    bool operator==(const VideoEditorClipAnimation&) const = default;
};

// A clip's picture orientation: clockwise quarter turns and a horizontal mirror.
struct VideoEditorOrientation {
    int quarterTurns = 0;
    bool flippedHorizontally = false;

    bool operator==(const VideoEditorOrientation&) const = default;
};

} // namespace quillfen
