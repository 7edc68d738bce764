// Keyframe lists: cleaning a list before a clip stores it, and evaluating it with per-keyframe easing.

#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"

#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quillfen {

namespace {

constexpr std::size_t maximumKeyframes = 64;
constexpr double panLimit = 1.5;
constexpr double minimumSpeed = 0.1;
constexpr double maximumSpeed = 4;

// A NaN would pass through, since both comparisons are false for it; sanitized() replaces
// non-finite handles before calling.
double unitClamped(double value)
{
    return value <= 0 ? 0 : std::min(value, 1.0);
}

} // namespace

double VideoEditorKeyframeCurve::easedProgress(double fraction) const
{
    const double f = fraction <= 0 ? 0 : std::min(fraction, 1.0);
    if (!eased)
        return f;
    double lo = 0;
    double hi = 1;
    // Halving works because x rises with the parameter when 0 ≤ x1 ≤ x2 ≤ 1, which sanitized()
    // ensures. After 16 steps the bracket is 1/65536 wide.
    for (int step = 0; step < 16; ++step) {
        const double m = (lo + hi) / 2;
        const double x = m * m * m + 3 * m * (1 - m) * (1 - m) * x1 + 3 * m * m * (1 - m) * x2;
        if (x < f)
            lo = m;
        else
            hi = m;
    }
    const double t = (lo + hi) / 2;
    // The same parameter read on the y axis. With the default handles, a quarter of the time gives
    // about 0.16 of the change, and half the time gives half.
    return t * t * t + 3 * t * (1 - t) * (1 - t) * y1 + 3 * t * t * (1 - t) * y2;
}

VideoEditorKeyframe VideoEditorKeyframe::sanitized(VideoEditorKeyframeProperty property) const
{
    VideoEditorKeyframe result = *this;
    if (result.time < 0)
        result.time = 0;
    if (property == VideoEditorKeyframeProperty::speed) {
        // setKeyframes has dropped non-finite values before it calls this, so the fallback serves
        // direct calls.
        if (!std::isfinite(result.value))
            result.value = 1;
        result.value = result.value <= minimumSpeed ? minimumSpeed : std::min(result.value, maximumSpeed);
    } else {
        result.value = std::clamp(result.value, -panLimit, panLimit);
    }
    result.y = std::clamp(result.y, -panLimit, panLimit);

    const VideoEditorKeyframeCurve defaults;
    VideoEditorKeyframeCurve& c = result.curve;
    c.x1 = unitClamped(std::isfinite(c.x1) ? c.x1 : defaults.x1);
    c.y1 = unitClamped(std::isfinite(c.y1) ? c.y1 : defaults.y1);
    // The first handle is settled before it serves as the lower bound here: x1 = 0.8 with x2 = 0.3
    // gives x2 = 0.8.
    c.x2 = std::min(std::max(std::isfinite(c.x2) ? c.x2 : defaults.x2, c.x1), 1.0);
    c.y2 = std::min(std::max(std::isfinite(c.y2) ? c.y2 : defaults.y2, c.y1), 1.0);
    return result;
}

void VideoEditorClipAnimation::setKeyframes(
    std::vector<VideoEditorKeyframe> keyframes, VideoEditorKeyframeProperty property)
{
    // A NaN time would break the ordering the sort relies on, so these go first.
    std::erase_if(keyframes, [](const VideoEditorKeyframe& keyframe) {
        return !std::isfinite(keyframe.time) || !std::isfinite(keyframe.value) || !std::isfinite(keyframe.y);
    });
    std::stable_sort(keyframes.begin(), keyframes.end(),
        [](const VideoEditorKeyframe& a, const VideoEditorKeyframe& b) { return a.time < b.time; });

    std::vector<VideoEditorKeyframe> kept;
    kept.reserve(std::min(keyframes.size(), maximumKeyframes));
    std::unordered_set<Uuid> seen;
    for (const VideoEditorKeyframe& keyframe : keyframes) {
        // The list is already sorted, so of several keyframes with one id the earliest in time is
        // kept.
        if (!seen.insert(keyframe.id).second)
            continue;
        // Tested after the duplicate check, so repeated ids use up none of the 64 places and the
        // earliest distinct keyframes stay.
        if (kept.size() == maximumKeyframes)
            break;
        // Clamping negative times to 0 here keeps the sorted order, which interpolate depends on.
        kept.push_back(keyframe.sanitized(property));
    }
    (property == VideoEditorKeyframeProperty::cropPan ? pan : speed) = std::move(kept);
}

std::optional<VideoEditorClipAnimation::Sample> VideoEditorClipAnimation::interpolate(
    const std::vector<VideoEditorKeyframe>& keyframes, double time, const VideoEditorTimeMap* timeMap)
{
    if (keyframes.empty())
        return std::nullopt;
    const VideoEditorKeyframe& first = keyframes.front();
    const VideoEditorKeyframe& last = keyframes.back();
    if (time <= first.time)
        return Sample{first.value, first.y};
    if (time >= last.time)
        return Sample{last.value, last.y};

    std::size_t lo = 0;
    std::size_t hi = keyframes.size() - 1;
    // The keyframe at lo stays at or before time and the one at hi after it. Of keyframes sharing
    // a time, the last one starts the stretch.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (keyframes[mid].time <= time)
            lo = mid;
        else
            hi = mid;
    }
    const VideoEditorKeyframe& from = keyframes[lo];
    const VideoEditorKeyframe& to = keyframes[hi];

    double t0 = from.time;
    double t1 = to.time;
    double u = time;
    // If the map puts source seconds 0, 2 and 4 at timeline seconds 0, 2 and 3, then source second
    // 2 is 2/3 of the way, not half.
    if (timeMap) {
        t0 = timeMap->timelineTime(t0);
        t1 = timeMap->timelineTime(t1);
        u = timeMap->timelineTime(u);
    }
    double span = t1 - t0;
    // std::max would hand a NaN first argument straight back, so the floor below cannot catch it.
    if (std::isnan(span))
        span = 0.000001;
    const double progress = (u - t0) / std::max(span, 0.000001);
    // The easing belongs to the earlier keyframe; the later one's curve has no effect on this
    // stretch.
    const double e = from.curve.easedProgress(progress);
    return Sample{from.value + e * (to.value - from.value), from.y + e * (to.y - from.y)};
}

} // namespace quillfen
