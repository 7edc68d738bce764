// The editor's output meter and the taps' lanes in it.

#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Works as a remainder only while ringSize is a power of two: with a ring of 8 the mask would be
// 7, and position 13 would fall in slot 5.
constexpr std::int64_t ringMask = static_cast<std::int64_t>(VideoEditorMeterLane::ringSize) - 1;
// One fifteenth of a second, the same span that reading() gets by dividing its rate by 15; the two
// must change together.
constexpr double windowSeconds = 0.06666666666666667;
// Bounds the work of a reading to 192000 / 15 = 12800 entries a side, whatever rate a lane claims.
constexpr double highestReadingRate = 192000;
// Positions beyond this are not representable exactly; such blocks are not metered.
constexpr double largestPosition = 9.0e15;

std::size_t slotOf(std::int64_t position)
{
    // Negative positions also land inside the ring, since the mask keeps only the low bits.
    return static_cast<std::size_t>(position & ringMask);
}

} // namespace

// A stamp says which position a slot holds. Readings begin at time 0 or later, so -1 matches none
// of them and marks an empty slot.
VideoEditorMeterLane::VideoEditorMeterLane(double sampleRate)
    : m_sampleRate(std::isfinite(sampleRate) ? std::max(sampleRate, 1.0) : 1.0)
    , m_left(ringSize, 0.0f)
    , m_right(ringSize, 0.0f)
    , m_stamps(ringSize, -1)
{
}

void VideoEditorMeterLane::record(const float* interleaved, std::size_t frames, int channels, double time,
    const std::vector<VideoEditorEqualizerSegment>* segments)
{
    if (!std::isfinite(time) || interleaved == nullptr || channels <= 0)
        return;
    const double first = std::round(time * m_sampleRate);
    if (std::abs(first) > largestPosition)
        return;
    // Never waits: a block that arrives while the lane is being read is left out of the meter, so
    // the calling thread is not held up.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const auto c = static_cast<std::size_t>(channels);
    // One channel feeds both sides; with more than two, only the first two are metered.
    const std::size_t rightOffset = c != 1 ? 1 : 0;
    const auto p0 = static_cast<std::int64_t>(first);

    std::size_t j = 0;
    if (segments != nullptr) {
        while (j < segments->size() && !((*segments)[j].end > time))
            ++j;
        // Every segment is already over. The loop below walks past them all again and the block is
        // recorded as silence.
        if (j == segments->size())
            j = 0;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t p = p0 + static_cast<std::int64_t>(i);
        const std::size_t slot = slotOf(p);
        m_stamps[slot] = p;
        double gain = 1;
        if (segments != nullptr) {
            const double u = time + static_cast<double>(i) / m_sampleRate;
            // The index only moves forward, so the segments must be in order of time.
            while (j < segments->size() && u >= (*segments)[j].end)
                ++j;
            if (j >= segments->size() || u < (*segments)[j].start) {
                gain = 0;
            } else {
                const VideoEditorEqualizerSegment& segment = (*segments)[j];
                double fade = 1;
                // With a 2 s fade in, a sample 0.5 s after the start gets 0.25; at volume 0.8 its
                // gain is 0.2. Where both fades overlap the smaller one counts, not their product.
                if (segment.fadeIn > 0) {
                    const double ratio = (u - segment.start) / segment.fadeIn;
                    if (ratio < 1)
                        fade = std::min(fade, ratio);
                }
                if (segment.fadeOut > 0) {
                    const double ratio = (segment.end - u) / segment.fadeOut;
                    if (ratio < 1)
                        fade = std::min(fade, ratio);
                }
                gain = segment.volume * fade;
            }
        }
        m_left[slot] = static_cast<float>(interleaved[i * c] * gain);
        m_right[slot] = static_cast<float>(interleaved[i * c + rightOffset] * gain);
    }
}

void VideoEditorMeterLane::accumulate(
    std::vector<double>& left, std::vector<double>& right, double from, double readingRate)
{
    // Waits for the lock, unlike record(). The lane's samples are added to what the vectors hold,
    // so the caller zeroes them once and the lanes sum up.
    const std::lock_guard<std::mutex> lock(m_lock);
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t e = 0; e < n; ++e) {
        // Each entry is a moment in time, turned into this lane's own position. For a 44100 lane
        // read at 48000 from 0, entry 1 falls at 0.91875, between samples 0 and 1.
        const double f = m_sampleRate * (from + static_cast<double>(e) / readingRate);
        const double floored = std::floor(f);
        // Written as a negation so that NaN is skipped too.
        if (!(std::abs(floored) < largestPosition))
            continue;
        const auto h = static_cast<std::int64_t>(floored);
        const std::size_t slot = slotOf(h);
        // The slot was never written or holds a sample from another lap of the ring, so the lane
        // adds nothing here.
        if (m_stamps[slot] != h)
            continue;
        const std::size_t next = slotOf(h + 1);
        double l = m_left[slot];
        double r = m_right[slot];
        // Without a following sample, as at the newest end of the recording, the sample is used as
        // it is instead of being blended with an old one.
        if (m_stamps[next] == h + 1) {
            const double d = f - floored;
            l += (m_left[next] - l) * d;
            r += (m_right[next] - r) * d;
        }
        left[e] += l;
        right[e] += r;
    }
}

std::shared_ptr<VideoEditorMeterLane> VideoEditorOutputMeter::makeLane(const Uuid& id, double sampleRate)
{
    auto lane = std::make_shared<VideoEditorMeterLane>(sampleRate);
    const std::lock_guard<std::mutex> lock(m_lock);
    // A lane made again under the same id replaces the earlier one; whoever still holds that one
    // can record into it, but readings no longer include it.
    m_lanes[id] = lane;
    return lane;
}

VideoEditorMeterReading VideoEditorOutputMeter::reading(double time) const
{
    // The pointers are copied so that the meter's lock is not held while the lanes are read, and a
    // lane removed meanwhile stays alive until the reading is done.
    std::vector<std::shared_ptr<VideoEditorMeterLane>> lanes;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        lanes.reserve(m_lanes.size());
        for (const auto& entry : m_lanes)
            lanes.push_back(entry.second);
    }
    if (lanes.empty() || !std::isfinite(time))
        return {};
    double rate = 0;
    for (const auto& lane : lanes)
        rate = std::max(rate, lane->sampleRate());
    if (!(rate > 0))
        rate = 48000;
    rate = std::min(rate, highestReadingRate);
    // At 48000 this is 3200 entries. A rate below 15 gives none and an empty reading.
    const auto n = static_cast<std::size_t>(rate / 15);
    if (n == 0)
        return {};
    std::vector<double> left(n, 0.0);
    std::vector<double> right(n, 0.0);
    // The window ends at `time`, but near the start it is held at 0: a reading at 0.02 s covers 0
    // to about 0.067 s.
    const double from = std::max(time - windowSeconds, 0.0);
    for (const auto& lane : lanes)
        lane->accumulate(left, right, from, rate);

    VideoEditorMeterReading reading;
    double leftSquares = 0;
    double rightSquares = 0;
    for (std::size_t e = 0; e < n; ++e) {
        // Peaks are taken from the lanes' sum, which is not limited, so they can go above 1.
        reading.left = std::max(reading.left, std::abs(left[e]));
        reading.right = std::max(reading.right, std::abs(right[e]));
        leftSquares += left[e] * left[e];
        rightSquares += right[e] * right[e];
    }
    // Divided by the whole window, so moments that no lane has recorded count as silence and lower
    // the value.
    reading.leftRMS = std::sqrt(leftSquares / static_cast<double>(n));
    reading.rightRMS = std::sqrt(rightSquares / static_cast<double>(n));
    return reading;
}

void VideoEditorOutputMeter::removeAllLanes()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_lanes.clear();
}

std::size_t VideoEditorOutputMeter::laneCount() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_lanes.size();
}

} // namespace quillfen
