// The correspondence between a clip's timeline clock and its source clock under changing speed.

#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double minimumSpan = 0.000001;
// This budget is shared by the spans between breakpoints, yet every span keeps at least one step,
// so more than 4096 spans still exceed it.
constexpr int maximumPieces = 4096;
// One step of a speed ramp for every this much change of speed.
constexpr double speedStep = 0.015;

// The finite test comes first because std::clamp passes NaN through. The lower bound of 0.1 keeps
// the mean speed in the constructor above zero, where it is a divisor.
double clampedSpeed(double speed)
{
    if (!std::isfinite(speed))
        return 1;
    return std::clamp(speed, 0.1, 4.0);
}

// Index of the first piece whose end (by `end`) is at or after `t`, or the last piece.
template <typename End> std::size_t pieceAt(const std::vector<VideoEditorTimeMap::Segment>& pieces, double t, End end)
{
    std::size_t lo = 0;
    std::size_t hi = pieces.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (end(pieces[mid]) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::min(lo, pieces.size() - 1);
}

double unitFraction(double f)
{
    return f <= 0 ? 0 : std::min(f, 1.0);
}

} // namespace

VideoEditorTimeMap::VideoEditorTimeMap(const VideoEditorClipAnimation& animation, double trimStart, double sourceEnd)
{
    const double start = trimStart;
    double end = sourceEnd;
    // Written as a negation so that a NaN end is raised too.
    if (!(end >= start + minimumSpan))
        end = start + minimumSpan;

    const std::vector<VideoEditorKeyframe>& speeds = animation.speed;
    // The full map runs on to the last keyframe even when that lies past the used end, so such
    // keyframes still get a clip time. back() is taken as the latest, which needs lists ordered by
    // time.
    double spanEnd = end;
    if (!speeds.empty())
        spanEnd = std::max(spanEnd, speeds.back().time);
    if (!animation.pan.empty())
        spanEnd = std::max(spanEnd, animation.pan.back().time);

    std::vector<double> breakpoints{0};
    for (const VideoEditorKeyframe& keyframe : speeds)
        breakpoints.push_back(keyframe.time);
    breakpoints.push_back(spanEnd);
    std::sort(breakpoints.begin(), breakpoints.end());
    // Equal times would make a span of no length, for example a keyframe at 0 beside the fixed 0.
    breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());

    const int spans = breakpoints.size() < 3 ? 1 : static_cast<int>(breakpoints.size()) - 1;
    const int stepCap = std::max(maximumPieces / spans, 1);

    // Once there are speed keyframes, the base rate has no effect.
    auto speedAt = [&](double time) {
        if (speeds.empty())
            return clampedSpeed(animation.rate);
        return clampedSpeed(VideoEditorClipAnimation::interpolate(speeds, time)->value);
    };

    double timeline = 0;
    for (std::size_t index = 0; index + 1 < breakpoints.size(); ++index) {
        const double a = breakpoints[index];
        const double b = breakpoints[index + 1];
        const double s0 = speedAt(a);
        const double change = speedAt(b) - s0;

        // The easing across a span belongs to the nearest keyframe at or before its start; without
        // one the default curve stays.
        VideoEditorKeyframeCurve curve;
        for (auto keyframe = speeds.rbegin(); keyframe != speeds.rend(); ++keyframe) {
            if (keyframe->time <= a) {
                curve = keyframe->curve;
                break;
            }
        }

        // A constant speed gives one step; a ramp from 1 to 2 gives ceil(1 / 0.015) = 67, unless
        // the cap is lower.
        const int steps
            = static_cast<int>(std::clamp(std::ceil(std::abs(change) / speedStep), 1.0, static_cast<double>(stepCap)));
        auto speedAtFraction = [&](double u) { return s0 + change * curve.easedProgress(u); };
        std::vector<double> weights(static_cast<std::size_t>(steps));
        double meanSpeed = 0;
        for (int k = 0; k < steps; ++k) {
            const double u0 = static_cast<double>(k) / steps;
            const double u1 = static_cast<double>(k + 1) / steps;
            const double um = (u0 + u1) / 2;
            // Simpson's rule integrates speed over this slice of the span's timeline time, so the
            // weights add up to the mean speed.
            weights[static_cast<std::size_t>(k)]
                = (u1 - u0) / 6 * (speedAtFraction(u0) + 4 * speedAtFraction(um) + speedAtFraction(u1));
            meanSpeed += weights[static_cast<std::size_t>(k)];
        }

        // Source length is timeline length times mean speed: 6 source seconds ramping evenly from
        // 1 to 2 average 1.5 and last 4 seconds.
        const double spanDuration = (b - a) / meanSpeed;
        double h = a;
        for (double weight : weights) {
            const double advance = spanDuration * weight;
            const double z = h + advance;
            // Steps take equal timeline time but unequal source time. An advance too small to move
            // h is dropped, because a piece without source length would later be a zero divisor;
            // the factor (z - h) / advance fits the duration to the rounded source length.
            if (z > h) {
                const double duration = (spanDuration / steps) * (z - h) / advance;
                fullSegments.push_back({h, z - h, timeline, duration});
                timeline += duration;
            }
            h = z;
        }
    }

    // The first piece reaching the trim start fixes the origin: a trim of 3 s at constant speed 2
    // gives 1.5.
    for (const Segment& piece : fullSegments) {
        if (piece.sourceStart + piece.sourceDuration >= start) {
            origin = piece.start + (start - piece.sourceStart) / piece.sourceDuration * piece.duration;
            break;
        }
    }

    if (start == 0 && end == spanEnd) {
        segments = fullSegments;
        return;
    }
    // Each piece is cut to the trimmed range at its own rate and shifted by the origin. At speed
    // 2, trimming to 3...5 s leaves one piece starting at 0 and lasting 1 s.
    for (const Segment& piece : fullSegments) {
        const double lo = std::max(start, piece.sourceStart);
        const double hi = std::min(piece.sourceStart + piece.sourceDuration, end);
        if (lo < hi) {
            const double rate = piece.sourceDuration / piece.duration;
            segments.push_back({lo, hi - lo, piece.start + (lo - piece.sourceStart) / rate - origin, (hi - lo) / rate});
        }
    }
}

double VideoEditorTimeMap::end() const
{
    return segments.empty() ? 0 : segments.back().start + segments.back().duration;
}

double VideoEditorTimeMap::sourceTime(double timelineTime) const
{
    if (segments.empty())
        return 0;
    const Segment& piece
        = segments[pieceAt(segments, timelineTime, [](const Segment& s) { return s.start + s.duration; })];
    // Times before 0 give the start of the first segment and times past the end give the end of
    // the last.
    return piece.sourceStart + unitFraction((timelineTime - piece.start) / piece.duration) * piece.sourceDuration;
}

double VideoEditorTimeMap::timelineTime(double sourceTime) const
{
    if (fullSegments.empty())
        return 0;
    // Searching the full map rather than the trimmed one lets source times outside the trim keep
    // distinct results. They are negative before the trim start: at speed 2 trimmed at 3 s, source
    // second 1 gives 0.5 - 1.5 = -1.
    const Segment& piece = fullSegments[pieceAt(
        fullSegments, sourceTime, [](const Segment& s) { return s.sourceStart + s.sourceDuration; })];
    return piece.start + unitFraction((sourceTime - piece.sourceStart) / piece.sourceDuration) * piece.duration
        - origin;
}

double VideoEditorTimeMap::rate(double timelineTime) const
{
    if (segments.empty())
        return 1;
    const Segment& piece
        = segments[pieceAt(segments, timelineTime, [](const Segment& s) { return s.start + s.duration; })];
    return piece.sourceDuration / piece.duration;
}

} // namespace quillfen
