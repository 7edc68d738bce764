#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quillfen {

// One tap's share of the output meter: a ring of the last 65,536 stereo samples the tap processed,
// scaled by its clips' volumes and fades, each slot stamped with the absolute sample position it holds
// (-1: empty), so that a reader takes only samples of the positions it asks for.
class VideoEditorMeterLane {
public:
    static constexpr std::size_t ringSize = 65536;

    explicit VideoEditorMeterLane(double sampleRate);

    double sampleRate() const { return m_sampleRate; }
    // Writes `frames` interleaved frames of `channels` channels, the first at timeline time `time`,
    // scaled by the volume and fades of the segment each frame falls in (0 outside every segment; 1
    // without a segment list). Audio thread: a block that arrives while a reader holds the lane is
    // dropped; nothing waits and nothing is allocated.
    void record(const float* interleaved, std::size_t frames, int channels, double time,
        const std::vector<VideoEditorEqualizerSegment>* segments);
    // Adds the lane's samples for the window of `left.size()` samples from `from` seconds, read at
    // `readingRate` (linearly interpolated from the lane's own rate), into the two accumulators.
    void accumulate(std::vector<double>& left, std::vector<double>& right, double from, double readingRate);
    // Holds the lane as a reader does, for as long as the result lives.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_lock); }

private:
    std::mutex m_lock;
    double m_sampleRate;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::vector<std::int64_t> m_stamps;
};

// Sample peak and RMS of each side of the metered mix over a fifteenth of a second.
struct VideoEditorMeterReading {
    double left = 0;
    double right = 0;
    double leftRMS = 0;
    double rightRMS = 0;
    bool operator==(const VideoEditorMeterReading&) const = default;
};

// The editor's output meter: the lanes of the metered taps, summed when read.
class VideoEditorOutputMeter {
public:
    // A new, empty lane under `id` (replacing any lane there). Called by a tap's prepare step.
    std::shared_ptr<VideoEditorMeterLane> makeLane(const Uuid& id, double sampleRate);
    // The summed lanes over the fifteenth of a second before `time` (from 0 at the earliest); all zeros
    // without lanes or for a time that is not finite. Main thread.
    VideoEditorMeterReading reading(double time) const;
    void removeAllLanes();
    std::size_t laneCount() const;

private:
    mutable std::mutex m_lock;
    std::unordered_map<Uuid, std::shared_ptr<VideoEditorMeterLane>> m_lanes;
};

} // namespace quillfen
