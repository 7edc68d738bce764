#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"

#include <vector>

namespace quillfen {

// The mapping between a clip's time on the timeline and the second of its source that shows then,
// built from the clip's speed keyframes and base rate. `segments` cover the trimmed part of the clip,
// the first starting at clip time 0; the end of the last one is the clip's length on the timeline.
// `fullSegments` cover the whole source; `origin` is the clip time of the trim start in that full map.
struct VideoEditorTimeMap {
    struct Segment {
        double sourceStart = 0;
        double sourceDuration = 0;
        double start = 0; // timeline seconds from the clip's start
        double duration = 0; // timeline seconds

        bool operator==(const Segment&) const = default;
    };

    std::vector<Segment> segments;
    std::vector<Segment> fullSegments;
    double origin = 0;

    VideoEditorTimeMap() = default;
    // The map of the source span trimStart...sourceEnd (the end raised to at least trimStart +
    // 0.000001); speeds clamped to 0.1...4, a non-finite speed counting as 1.
    VideoEditorTimeMap(const VideoEditorClipAnimation& animation, double trimStart, double sourceEnd);

    // The clip's length on the timeline: start + duration of the last segment, 0 without segments.
    double end() const;
    // Clip-timeline seconds to source seconds.
    double sourceTime(double timelineTime) const;
    // Source seconds to clip-timeline seconds.
    double timelineTime(double sourceTime) const;
    // Playback rate at a clip-timeline time (1 without segments).
    double rate(double timelineTime) const;

    bool operator==(const VideoEditorTimeMap&) const = default;
};

} // namespace quillfen
