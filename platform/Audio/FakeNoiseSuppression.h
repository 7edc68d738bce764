#pragma once

#include "platform/Audio/NoiseSuppression.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// Noise suppression for tests: its suppressors scale every sample by `gain` (so a test can tell
// processed audio from raw), take `frameTime` over each 10 ms frame (as on a busy machine) and count
// the frames they were given. A test can make the facility unavailable, as one whose module cannot be
// opened is, and read which formats were asked for. Any thread.
class FakeNoiseSuppression final : public NoiseSuppression {
public:
    explicit FakeNoiseSuppression(double gain = 0.5, std::chrono::microseconds frameTime = {})
        : m_gain(gain)
        , m_frameTime(frameTime)
    {
    }

    // Every `create` fails with `reason` while it is set.
    void setUnavailable(std::optional<std::string> reason);
    // The (sample rate, channels) of every `create`, in order, whether it succeeded or not.
    std::vector<std::pair<int, int>> requests() const;
    // The frames processed so far by every suppressor made here.
    std::int64_t processedFrames() const { return m_processedFrames->load(); }

    Result<std::unique_ptr<NoiseSuppressor>, std::string> create(int sampleRate, int channels) override;

private:
    double m_gain;
    std::chrono::microseconds m_frameTime;
    mutable std::mutex m_lock;
    std::optional<std::string> m_unavailable;
    std::vector<std::pair<int, int>> m_requests;
    std::shared_ptr<std::atomic<std::int64_t>> m_processedFrames = std::make_shared<std::atomic<std::int64_t>>(0);
};

} // namespace quillfen
