// The composition tracks the render engine plays from, and the insertion of a clip's speed-mapped
// source into one.

#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// `value` × `numerator` / `denominator`, to the nearest unit, without overflowing for long media.
std::int64_t proportion(std::int64_t value, std::int64_t numerator, std::int64_t denominator)
{
    // The product is formed in long double because it can outgrow 64 bits: two hours are
    // 4,320,000,000 units, and that squared is about 1.9e19, above the int64 limit of about
    // 9.2e18. `denominator` must not be 0; both callers pass a length above 0.
    return static_cast<std::int64_t>(std::llround(static_cast<long double>(value) * numerator / denominator));
}

bool finite(const VideoEditorTimeMap::Segment& segment)
{
    return std::isfinite(segment.sourceStart) && std::isfinite(segment.sourceDuration) && std::isfinite(segment.start)
        && std::isfinite(segment.duration);
}

} // namespace

VideoEditorMediaTime VideoEditorMediaTime::fromSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    // One thirtieth of a second becomes exactly 20000 units.
    return {static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(timescale)))};
}

std::string description(VideoEditorCompositionError error)
{
    switch (error) {
    case VideoEditorCompositionError::cancelled:
        return "The composition build was cancelled.";
    case VideoEditorCompositionError::incompatibleTrack:
        return "The source track's media does not match the composition track.";
    case VideoEditorCompositionError::invalidTimeRange:
        return "The source time range is not valid for its track.";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

VideoEditorMediaTime VideoEditorCompositionTrack::end() const
{
    return m_ranges.empty() ? VideoEditorMediaTime{} : m_ranges.back().timelineEnd();
}

void VideoEditorCompositionTrack::cut(VideoEditorMediaTime time)
{
    // Both comparisons are strict, so a time on a range's edge cuts nothing and no empty piece
    // arises. A range of length 0 never matches, which keeps the divisor below above 0.
    const auto spanning = std::find_if(m_ranges.begin(), m_ranges.end(),
        [time](const auto& range) { return range.timelineStart < time && time < range.timelineEnd(); });
    if (spanning == m_ranges.end())
        return;
    // Copied before the head is shortened, as the tail is worked out from the whole range.
    VideoEditorCompositionRange tail = *spanning;
    const VideoEditorMediaTime headTimeline = time - spanning->timelineStart;
    // The cut falls at the same share of the source as of the timeline: 600 source units played
    // over 300, cut 100 in, leave a head of 200 over 100 and a tail of 400 over 200.
    const VideoEditorMediaTime headSource{
        proportion(spanning->sourceDuration.value, headTimeline.value, spanning->timelineDuration.value)};
    spanning->sourceDuration = headSource;
    spanning->timelineDuration = headTimeline;
    tail.sourceStart = tail.sourceStart + headSource;
    // Subtracted, not scaled again, so that head and tail add up to the old length whatever the
    // rounding.
    tail.sourceDuration = tail.sourceDuration - headSource;
    tail.timelineStart = time;
    tail.timelineDuration = tail.timelineDuration - headTimeline;
    m_ranges.insert(spanning + 1, std::move(tail));
}

Result<void, VideoEditorCompositionError> VideoEditorCompositionTrack::insert(const VideoEditorSourceTrack& source,
    VideoEditorMediaTime sourceStart, VideoEditorMediaTime duration, VideoEditorMediaTime at)
{
    if (source.kind != m_kind)
        return Failure(VideoEditorCompositionError::incompatibleTrack);
    // Every check comes before the first cut, so a refused insertion leaves the track as it was.
    if (duration.value < 0 || at.value < 0 || sourceStart < source.start || sourceStart + duration > source.end())
        return Failure(VideoEditorCompositionError::invalidTimeRange);
    if (duration.value == 0)
        return {};
    // After this no range spans `at`, so each one either stays or moves as a whole.
    cut(at);
    for (auto& range : m_ranges)
        if (range.timelineStart >= at)
            range.timelineStart = range.timelineStart + duration;
    // Ranges that began at `at` have just moved past it, so the first later start is the place
    // that keeps timeline order.
    const auto position
        = std::find_if(m_ranges.begin(), m_ranges.end(), [at](const auto& range) { return range.timelineStart > at; });
    m_ranges.insert(position, VideoEditorCompositionRange{source.path, sourceStart, duration, at, duration});
    return {};
}

Result<void, VideoEditorCompositionError> VideoEditorCompositionTrack::scale(
    VideoEditorMediaTime start, VideoEditorMediaTime duration, VideoEditorMediaTime newDuration)
{
    if (start.value < 0 || duration.value <= 0 || newDuration.value < 0)
        return Failure(VideoEditorCompositionError::invalidTimeRange);
    const VideoEditorMediaTime end = start + duration;
    cut(start);
    cut(end);
    for (auto& range : m_ranges) {
        // The cuts leave each range wholly before, inside or after the stretch; those before it
        // match neither branch.
        if (range.timelineStart >= end) {
            range.timelineStart = range.timelineStart + newDuration - duration;
        } else if (range.timelineStart >= start) {
            // Read before the start changes, because timelineEnd() is computed from it.
            const VideoEditorMediaTime rangeEnd = range.timelineEnd();
            range.timelineStart = start
                + VideoEditorMediaTime{
                    proportion((range.timelineStart - start).value, newDuration.value, duration.value)};
            // Both edges are mapped and the length is their difference, so neighbours still meet.
            // Three ranges of 1 unit stretched from 3 to 5 get edges 0, 2, 3, 5; rounding each
            // length alone would give 2 + 2 + 2 = 6.
            const VideoEditorMediaTime newEnd
                = start + VideoEditorMediaTime{proportion((rangeEnd - start).value, newDuration.value, duration.value)};
            range.timelineDuration = newEnd - range.timelineStart;
        }
    }
    return {};
}

Result<void, VideoEditorCompositionError> insertTimeMappedSegment(const VideoEditorTimeMap::Segment& segment,
    const VideoEditorSourceTrack& source, VideoEditorCompositionTrack& destination, VideoEditorMediaTime at)
{
    // Checked here because fromSeconds would turn a non-finite time into 0.
    if (!finite(segment))
        return Failure(VideoEditorCompositionError::invalidTimeRange);
    const VideoEditorMediaTime sourceStart = source.start + VideoEditorMediaTime::fromSeconds(segment.sourceStart);
    const VideoEditorMediaTime left = std::max(source.end() - sourceStart, VideoEditorMediaTime{});
    const VideoEditorMediaTime length = std::min(VideoEditorMediaTime::fromSeconds(segment.sourceDuration), left);
    // Past this point segment.sourceDuration is above 0 too, so the share below can divide by it.
    if (length.value <= 0)
        return {};
    const VideoEditorMediaTime insertAt = at + VideoEditorMediaTime::fromSeconds(segment.start);
    if (auto inserted = destination.insert(source, sourceStart, length, insertAt); !inserted)
        return inserted;
    // Keeps the segment's speed when its source is cut short: 4 s meant to play over 2 s, with
    // only 3 s left, gives 0.75 and plays over 1.5 s.
    const double share = length.seconds() / segment.sourceDuration;
    return destination.scale(insertAt, length, VideoEditorMediaTime::fromSeconds(segment.duration * share));
}

VideoEditorRect aspectFitRect(const VideoEditorRect& rect, double aspect)
{
    // Written as negations so that NaN also returns `rect`.
    if (!(rect.width > 0) || !(rect.height > 0) || !(aspect > 0))
        return rect;
    // Narrower than `rect`, so the height is kept: aspect 1 in 1600 × 900 gives 900 × 900 at x
    // 350. Otherwise the width is kept: aspect 2 gives 1600 × 800 at y 50.
    if (aspect < rect.width / rect.height) {
        const double width = aspect * rect.height;
        return {rect.midX() - width / 2, rect.y, width, rect.height};
    }
    const double height = rect.width / aspect;
    return {rect.x, rect.midY() - height / 2, rect.width, height};
}

} // namespace quillfen
