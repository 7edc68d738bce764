#pragma once

// The scale in which the timeline lays out its lanes and ruler.

namespace quillfen {

struct VideoEditorTimelineLayout {
    struct Geometry {
        double contentWidth = 0; // points
        double pointsPerSecond = 0;
        double secondsSpanned = 0;
    };
    // For a timeline area `width` points wide showing `duration` seconds at `zoom` (0.5 to 8): the
    // content never gets narrower than the area, which then shows time after the project's end.
    static Geometry geometry(double width, double duration, double zoom);
};

} // namespace quillfen
