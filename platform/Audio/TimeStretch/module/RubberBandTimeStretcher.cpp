// Pitch-keeping time stretching with Rubber Band, in a module of its own: the library is loaded with the
// first stretcher, not when the program starts, and its headers stay in this file.

#include "platform/Audio/TimeStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <vector>

namespace quillfen {

namespace {

// Real-time mode, so that the ratio may change while the stream runs and output comes block by block;
// the standard engine, which keeps the cost of a lane low enough to play several at once.
class RubberBandTimeStretcher final : public TimeStretcher {
public:
    RubberBandTimeStretcher(int sampleRate, int channels, std::size_t maxBlockFrames)
        : m_stretcher(static_cast<std::size_t>(sampleRate), static_cast<std::size_t>(channels),
            RubberBand::RubberBandStretcher::OptionProcessRealTime
                | RubberBand::RubberBandStretcher::OptionPitchHighConsistency)
        , m_channels(static_cast<std::size_t>(channels))
        , m_maxBlockFrames(maxBlockFrames)
        , m_planar(maxBlockFrames * m_channels)
        , m_pointers(m_channels)
    {
        m_stretcher.setMaxProcessSize(maxBlockFrames);
        for (std::size_t c = 0; c < m_channels; ++c)
            m_pointers[c] = m_planar.data() + c * maxBlockFrames;
    }

    int channels() const override { return static_cast<int>(m_channels); }
    void reset() override { m_stretcher.reset(); }
    void setTimeRatio(double ratio) override { m_stretcher.setTimeRatio(ratio); }
    std::size_t startPad() const override { return m_stretcher.getPreferredStartPad(); }
    std::size_t startDelay() const override { return m_stretcher.getStartDelay(); }
    std::size_t samplesRequired() const override
    {
        return std::clamp<std::size_t>(m_stretcher.getSamplesRequired(), 1, m_maxBlockFrames);
    }

    void process(const float* interleaved, std::size_t frames) override
    {
        frames = std::min(frames, m_maxBlockFrames);
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < m_channels; ++c)
                m_pointers[c][i] = interleaved[i * m_channels + c];
        }
        m_stretcher.process(m_pointers.data(), frames, false);
    }

    std::size_t available() const override { return static_cast<std::size_t>(std::max(m_stretcher.available(), 0)); }

    std::size_t retrieve(float* interleaved, std::size_t frames) override
    {
        const std::size_t taken = m_stretcher.retrieve(m_pointers.data(), std::min(frames, m_maxBlockFrames));
        for (std::size_t i = 0; i < taken; ++i) {
            for (std::size_t c = 0; c < m_channels; ++c)
                interleaved[i * m_channels + c] = m_pointers[c][i];
        }
        return taken;
    }

private:
    RubberBand::RubberBandStretcher m_stretcher;
    std::size_t m_channels;
    std::size_t m_maxBlockFrames;
    std::vector<float> m_planar;
    std::vector<float*> m_pointers;
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::TimeStretcher* quillfenCreateTimeStretcher(
    int sampleRate, int channels, std::size_t maxBlockFrames, std::string* error)
{
    try {
        return new quillfen::RubberBandTimeStretcher(sampleRate, channels, maxBlockFrames);
    } catch (const std::exception& exception) {
        *error = std::string("Rubber Band could not make a stretcher: ") + exception.what();
        return nullptr;
    }
}
