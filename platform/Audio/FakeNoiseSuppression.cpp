/*
 * Makes test suppressors that multiply samples by a gain and can sleep to imitate work. `create`
 * logs each request and either refuses it or builds a suppressor with its own copy of the gain and
 * frame time. The suppressors share one counter with the factory, which `processFrame` advances
 * and the factory reads.
 */
#include "platform/Audio/FakeNoiseSuppression.h"

#include <cmath>
#include <thread>

namespace quillfen {

namespace {

class ScalingSuppressor final : public NoiseSuppressor {
public:
    ScalingSuppressor(int sampleRate, int channels, double gain, std::chrono::microseconds frameTime,
        std::shared_ptr<std::atomic<std::int64_t>> counter)
        : m_sampleRate(sampleRate)
        , m_channels(channels)
        , m_gain(gain)
        , m_frameTime(frameTime)
        , m_counter(std::move(counter))
    {
    }
    int sampleRate() const override { return m_sampleRate; }
    int channels() const override { return m_channels; }
    void processFrame(std::int16_t* interleaved) override
    {
        if (m_frameTime.count() > 0)
            std::this_thread::sleep_for(m_frameTime);
        const std::size_t samples = frameSize() * static_cast<std::size_t>(m_channels);
        // Rounds to the nearest integer, halves away from zero: with a gain of 0.5, 101 becomes 51
        // and -101 becomes -51.
        for (std::size_t i = 0; i < samples; ++i)
            interleaved[i] = static_cast<std::int16_t>(std::lround(interleaved[i] * m_gain));
        // Adds frames, not samples, so a stereo block counts the same as a mono one.
        m_counter->fetch_add(static_cast<std::int64_t>(frameSize()));
    }

private:
    int m_sampleRate;
    int m_channels;
    double m_gain;
    std::chrono::microseconds m_frameTime;
    // Shared ownership keeps the counter valid for a suppressor that outlives its factory.
    std::shared_ptr<std::atomic<std::int64_t>> m_counter;
};

} // namespace

void FakeNoiseSuppression::setUnavailable(std::optional<std::string> reason)
{
    std::lock_guard guard(m_lock);
    m_unavailable = std::move(reason);
}

std::vector<std::pair<int, int>> FakeNoiseSuppression::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

Result<std::unique_ptr<NoiseSuppressor>, std::string> FakeNoiseSuppression::create(int sampleRate, int channels)
{
    std::lock_guard guard(m_lock);
    m_requests.emplace_back(sampleRate, channels);
    // Tested before the format, so the set reason is returned even for a format that would be
    // refused anyway.
    if (m_unavailable)
        return Failure(*m_unavailable);
    // 10 ms must be a whole number of frames: 44100 Hz gives 441, while 22050 Hz would give 220.5
    // and is refused.
    if (sampleRate < 100 || sampleRate % 100 != 0 || channels < 1)
        return Failure(std::string("Noise suppression does not support this audio format."));
    return std::unique_ptr<NoiseSuppressor>(
        std::make_unique<ScalingSuppressor>(sampleRate, channels, m_gain, m_frameTime, m_processedFrames));
}

} // namespace quillfen
