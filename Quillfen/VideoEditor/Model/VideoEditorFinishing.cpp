// The finishing records' ranges: a clip's sound settings and colour grade, and the project frame rate.

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include "Quillfen/VideoEditor/Model/VideoEditorClamping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quillfen {

namespace {

using videoeditor::finiteClamped;

// Counted after bad points are dropped and the rest sorted, so the points beyond the limit are
// those latest in source time.
constexpr std::size_t maximumVolumePoints = 64;

// One frame as a fraction of a second.
struct FrameLength {
    std::int64_t value;
    std::int64_t timescale;
};

// Keeps a frame as an integer ratio because 29.97 is no exact rate: 30000 / 1001 is 29.97002997.
// frameDuration and timecode both divide by parts of this ratio.
FrameLength frameLength(VideoEditorFrameRate rate)
{
    switch (rate) {
    case VideoEditorFrameRate::fps23976:
        return {1001, 24000};
    case VideoEditorFrameRate::fps2997:
        return {1001, 30000};
    case VideoEditorFrameRate::fps5994:
        return {1001, 60000};
    case VideoEditorFrameRate::fps24:
        return {1, 24};
    case VideoEditorFrameRate::fps25:
        return {1, 25};
    case VideoEditorFrameRate::fps30:
        return {1, 30};
    case VideoEditorFrameRate::fps50:
        return {1, 50};
    case VideoEditorFrameRate::fps60:
        return {1, 60};
    case VideoEditorFrameRate::fps120:
        return {1, 120};
    }
    // Reached when the value matches no enumerator, such as one made by a cast. Both parts stay
    // above zero, which the divisions in timecode need.
    return {1, 30};
}

} // namespace

void VideoEditorSound::normalize()
{
    pan = finiteClamped(pan, -1, 1, 0);
    highPass = finiteClamped(highPass, 0, 400, 0);
    if (humHz != 50 && humHz != 60)
        humHz = 0;
    gateThreshold = finiteClamped(gateThreshold, -80, -10, -45);
    gateAttack = finiteClamped(gateAttack, 0.5, 50, 5);
    gateRelease = finiteClamped(gateRelease, 20, 1000, 120);
    gateReduction = finiteClamped(gateReduction, 0, 80, 24);

    // Must run before the sort: a NaN time compares false with everything, which breaks the
    // ordering std::stable_sort requires.
    std::erase_if(volumePoints, [](const VideoEditorVolumePoint& point) {
        return !std::isfinite(point.sourceTime) || !std::isfinite(point.gain);
    });
    // Stable, so points at the same time keep their list order, and gain() treats the last of them
    // as the start of the next stretch.
    std::stable_sort(volumePoints.begin(), volumePoints.end(),
        [](const VideoEditorVolumePoint& a, const VideoEditorVolumePoint& b) { return a.sourceTime < b.sourceTime; });
    if (volumePoints.size() > maximumVolumePoints)
        volumePoints.resize(maximumVolumePoints);
    for (VideoEditorVolumePoint& point : volumePoints) {
        // Raising negative times after the sort cannot disturb the order gain() searches by: -2,
        // -1, 3 becomes 0, 0, 3.
        point.sourceTime = std::max(point.sourceTime, 0.0);
        point.gain = std::clamp(point.gain, 0.0, 3.0);
    }
}

bool VideoEditorSound::isNeutral() const
{
    // The negated comparison also counts a negative or NaN high-pass as off, so the answer does
    // not depend on normalize() having run.
    return pan == 0 && !(highPass > 0) && humHz == 0 && !gateEnabled && volumePoints.empty();
}

double VideoEditorSound::gain(double sourceTime) const
{
    if (volumePoints.empty())
        return 1;
    const VideoEditorVolumePoint& first = volumePoints.front();
    const VideoEditorVolumePoint& last = volumePoints.back();
    if (sourceTime <= first.sourceTime)
        return first.gain;
    // Written as a negation so that a NaN time ends here with the last gain instead of entering
    // the search. A single point is also settled by here, so at least two remain below.
    if (!(sourceTime < last.sourceTime))
        return last.gain;
    std::size_t lo = 0;
    std::size_t hi = volumePoints.size() - 1;
    // Throughout, the point at lo is at or before sourceTime and the point at hi is after it; the
    // loop ends when they are neighbours.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (sourceTime >= volumePoints[mid].sourceTime)
            lo = mid;
        else
            hi = mid;
    }
    const VideoEditorVolumePoint& from = volumePoints[lo];
    const VideoEditorVolumePoint& to = volumePoints[hi];
    // With points (2 s, gain 1) and (6 s, gain 3), second 3 gives 1 + 1/4 * 2 = 1.5. The floor on
    // the divisor matters for points less than a microsecond apart.
    return from.gain
        + (sourceTime - from.sourceTime) / std::max(to.sourceTime - from.sourceTime, 0.000001) * (to.gain - from.gain);
}

std::vector<VideoEditorColor::Curve> VideoEditorColor::identityCurves()
{
    return std::vector<Curve>(4, Curve{0, 0.25, 0.5, 0.75, 1});
}

void VideoEditorColor::normalize()
{
    contrast = finiteClamped(contrast, 0, 2, 1);
    vibrance = finiteClamped(vibrance, -1, 1, 0);
    shadows = finiteClamped(shadows, -1, 1, 0);
    highlights = finiteClamped(highlights, 0, 1, 1);
    temperature = finiteClamped(temperature, -4000, 4000, 0);
    tint = finiteClamped(tint, -150, 150, 0);
    neutralRed = finiteClamped(neutralRed, 0.25, 4, 1);
    neutralGreen = finiteClamped(neutralGreen, 0.25, 4, 1);
    neutralBlue = finiteClamped(neutralBlue, 0.25, 4, 1);

    // The shape is settled first because the repair below takes a point's fallback from its index:
    // a non-finite fourth point becomes 3 * 0.25 = 0.75.
    const bool wellFormed
        = curves.size() == 4 && std::all_of(curves.begin(), curves.end(), [](const Curve& c) { return c.size() == 5; });
    if (!wellFormed)
        curves = identityCurves();
    for (Curve& curve : curves)
        for (std::size_t j = 0; j < curve.size(); ++j)
            curve[j] = finiteClamped(curve[j], 0, 1, static_cast<double>(j) * 0.25);
}

bool VideoEditorColor::applyNeutralSample(double red, double green, double blue)
{
    const double sample[3] = {red, green, blue};
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = sample[c];
        // Checked for the three channels before a gain changes. The lower bound also keeps the
        // linear values above 0.0015, so the divisions below cannot meet zero.
        if (!std::isfinite(v) || !(v > 0.02 && v < 0.98))
            return false;
        // The sRGB transfer curve undone, as averaging is meant for linear light: an encoded 0.5
        // becomes about 0.214.
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double mean = (linear[0] + linear[1] + linear[2]) / 3;
    // Linear values 0.2, 0.4 and 0.6 have the mean 0.4, so the gains are multiplied by 2, 1 and
    // about 0.67. The factors build on the present gains, so repeated samples accumulate.
    neutralRed = neutralRed * mean / linear[0];
    neutralGreen = neutralGreen * mean / linear[1];
    neutralBlue = neutralBlue * mean / linear[2];
    normalize();
    return true;
}

double frameDuration(VideoEditorFrameRate rate)
{
    const FrameLength length = frameLength(rate);
    return static_cast<double>(length.value) / static_cast<double>(length.timescale);
}

std::string timecode(VideoEditorFrameRate rate, double seconds)
{
    const FrameLength length = frameLength(rate);
    // 30000 / 1001 rounds to 30, the whole count the digits below are split by.
    const auto fps = static_cast<std::int64_t>(
        std::round(static_cast<double>(length.timescale) / static_cast<double>(length.value)));
    // Frames counted in the rate's own fraction, so that exact halves of a frame round up.
    const double exactFrames
        = std::max(seconds, 0.0) * static_cast<double>(length.timescale) / static_cast<double>(length.value);
    // At 29.97, 3600 seconds are 107892 frames, which split by 30 read 00:59:56:12: this timecode
    // runs behind the clock at fractional rates.
    const double rounded = std::round(exactFrames);
    // Casting a double outside the integer's range is undefined, so huge, infinite and NaN times
    // become frame 0.
    const auto frames = std::isfinite(rounded) && rounded < 9.0e15 ? static_cast<std::int64_t>(rounded) : 0;
    char text[64];
    // Two digits are a minimum width, so 100 hours print as three digits, and the buffer has room
    // for far longer counts.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(frames / (fps * 3600)),
        static_cast<long long>((frames / (fps * 60)) % 60), static_cast<long long>((frames / fps) % 60),
        static_cast<long long>(frames % fps));
    return text;
}

} // namespace quillfen
