#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillfen {

// A time on a composition's timeline or in a source, counted in units of 1/600000 s so that every
// range of a composition adds up exactly.
struct VideoEditorMediaTime {
    static constexpr std::int64_t timescale = 600000;

    std::int64_t value = 0;

    // The nearest unit to `seconds`; a non-finite value is 0.
    static VideoEditorMediaTime fromSeconds(double seconds);
    double seconds() const { return static_cast<double>(value) / timescale; }

    VideoEditorMediaTime operator+(VideoEditorMediaTime other) const { return {value + other.value}; }
    VideoEditorMediaTime operator-(VideoEditorMediaTime other) const { return {value - other.value}; }
    auto operator<=>(const VideoEditorMediaTime&) const = default;
};

// The picture or the sound of one media file, as a composition takes it: the file, which of its
// tracks, and the time range that track covers.
struct VideoEditorSourceTrack {
    std::string path;
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    VideoEditorMediaTime start;
    VideoEditorMediaTime duration;

    VideoEditorMediaTime end() const { return start + duration; }
};

// One stretch of a composition track: `sourceDuration` of the file from `sourceStart`, played over
// `timelineDuration` from `timelineStart` (a different length plays it faster or slower).
struct VideoEditorCompositionRange {
    std::string sourcePath;
    VideoEditorMediaTime sourceStart;
    VideoEditorMediaTime sourceDuration;
    VideoEditorMediaTime timelineStart;
    VideoEditorMediaTime timelineDuration;

    VideoEditorMediaTime timelineEnd() const { return timelineStart + timelineDuration; }
    bool operator==(const VideoEditorCompositionRange&) const = default;
};

enum class VideoEditorCompositionError {
    cancelled, // the build was cancelled
    incompatibleTrack, // the source track holds another kind of media than the composition track
    invalidTimeRange, // a range outside its source track, or a negative or non-finite time
};
std::string description(VideoEditorCompositionError error);

// One track of a composition that the render engine plays from: its ranges in timeline order, never
// overlapping; the time before a range that no range covers is empty (black or silence).
class VideoEditorCompositionTrack {
public:
    explicit VideoEditorCompositionTrack(VideoEditorMediaKind kind)
        : m_kind(kind)
    {
    }

    VideoEditorMediaKind kind() const { return m_kind; }
    const std::vector<VideoEditorCompositionRange>& ranges() const { return m_ranges; }
    // The end of the last range, 0 when the track is empty.
    VideoEditorMediaTime end() const;

    // Inserts `duration` of `source` from `sourceStart` at `at`, played at its own speed. What lies at
    // or after `at` moves later by `duration` (a range that spans `at` is cut there). The source range
    // must lie within the source track.
    Result<void, VideoEditorCompositionError> insert(const VideoEditorSourceTrack& source,
        VideoEditorMediaTime sourceStart, VideoEditorMediaTime duration, VideoEditorMediaTime at);
    // Plays the stretch `start`...`start + duration` of the timeline over `newDuration`: the ranges in it
    // are stretched evenly, those after it move by the difference.
    Result<void, VideoEditorCompositionError> scale(
        VideoEditorMediaTime start, VideoEditorMediaTime duration, VideoEditorMediaTime newDuration);

private:
    // Cuts the range that spans `time` (start before, end after) into two at `time`.
    void cut(VideoEditorMediaTime time);

    VideoEditorMediaKind m_kind;
    std::vector<VideoEditorCompositionRange> m_ranges;
};

// Inserts one segment of a clip's time map into `destination`, the clip starting at `at`: the
// segment's source range (from the source track's start), shortened to what the track holds after
// its start, at `at` + the segment's start, then stretched to the share of the segment's timeline
// duration that the inserted source covers. A segment that starts beyond the track's end inserts
// nothing.
Result<void, VideoEditorCompositionError> insertTimeMappedSegment(const VideoEditorTimeMap::Segment& segment,
    const VideoEditorSourceTrack& source, VideoEditorCompositionTrack& destination, VideoEditorMediaTime at);

// A rectangle in picture units, y downwards or upwards as the caller's pictures have it.
struct VideoEditorRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool operator==(const VideoEditorRect&) const = default;
};

// The largest rectangle of `aspect` (width / height) centred in `rect`; `rect` itself when it is empty
// or the aspect is not above 0.
VideoEditorRect aspectFitRect(const VideoEditorRect& rect, double aspect);

// The picture of one video clip placed in a composition, as the compositor draws it: plain values
// copied out of the project.
struct VideoEditorVisualSegment {
    Uuid clipID;
    double start = 0; // timeline seconds where the clip begins
    double end = 0; // start + the clip's timeline length
    int layer = 0; // index of the clip's track among the project's video tracks
    double opacity = 1;
    double fadeIn = 0;
    double fadeOut = 0;
    double brightness = 0;
    double exposure = 0;
    double saturation = 1;
    double cropScale = 1;
    VideoEditorCropOffset cropOffset;
    VideoEditorOrientation orientation;
    VideoEditorClipAnimation animation;
    VideoEditorTimeMap timeMap;
    VideoEditorColor color;

    bool operator==(const VideoEditorVisualSegment&) const = default;
};

} // namespace quillfen
