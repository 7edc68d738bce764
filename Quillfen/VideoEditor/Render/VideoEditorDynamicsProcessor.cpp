// The clips' dynamics processor.

#include "Quillfen/VideoEditor/Render/VideoEditorDynamicsProcessor.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The quietest level the curve is evaluated at, in dB.
constexpr double floorDB = -200;
// The curve divides by the head room, so this floor in dB keeps a setting of 0 from causing a
// division by zero.
constexpr double smallestHeadRoom = 0.1;

// The share of the distance to the new level that is left after one frame: about 37% remains once
// `seconds` have passed. 0.01 s at 48000 frames a second gives exp(-1/480), about 0.9979; a time
// of 0 gives 0, so the envelope jumps straight to the level.
double coefficient(double seconds, double sampleRate)
{
    return seconds > 0 ? std::exp(-1 / (seconds * sampleRate)) : 0;
}

} // namespace

VideoEditorDynamicsProcessor::VideoEditorDynamicsProcessor(double sampleRate, int channels)
    : m_sampleRate(std::max(sampleRate, 1.0))
    , m_channels(std::max(channels, 1))
{
    setSettings({});
}

double VideoEditorDynamicsProcessor::gainDB(const VideoEditorCompressorSettings& settings, double levelDB)
{
    const double level = std::max(levelDB, floorDB);
    const double threshold = settings.threshold;
    const double headRoom = std::max(settings.headRoom, smallestHeadRoom);
    double output = level;
    // With threshold -24, head room 8 and a level of -8 dB, tanh(2) is about 0.964, so the output
    // is about -16.3 dB and the gain about -8.3 dB before master gain.
    if (level > threshold)
        output = threshold + headRoom * std::tanh((level - threshold) / headRoom);
    else if (level < settings.expansionThreshold)
        output = settings.expansionThreshold + (level - settings.expansionThreshold) * settings.expansionRatio;
    return output - level + settings.masterGain;
}

void VideoEditorDynamicsProcessor::setSettings(const VideoEditorCompressorSettings& settings)
{
    m_settings = settings;
    m_attack = coefficient(settings.attackTime, m_sampleRate);
    m_release = coefficient(settings.releaseTime, m_sampleRate);
    m_thresholdLinear = std::pow(10.0, settings.threshold / 20);
    m_expansionLinear = std::pow(10.0, settings.expansionThreshold / 20);
    m_masterLinear = std::pow(10.0, settings.masterGain / 20);
    // Must come last: the starting gain is worked out from the linear thresholds and master gain
    // set above.
    reset();
}

void VideoEditorDynamicsProcessor::configure(const VideoEditorEqualizerSegment& segment)
{
    // The `off` preset yields no settings, and the earlier ones then stay in place.
    if (const auto settings = videoEditorCompressorSettings(segment.compression))
        setSettings(*settings);
}

void VideoEditorDynamicsProcessor::reset()
{
    m_envelope = 0;
    // Starting at the target for silence avoids a ramp from the gain of the sound before.
    m_gain = targetGain();
    m_gainStep = 0;
    m_untilControl = 0;
}

double VideoEditorDynamicsProcessor::targetGain() const
{
    // Between the two thresholds (or anywhere below the threshold without expansion) the curve is flat:
    // no logarithm needed.
    const bool expands = m_settings.expansionRatio != 1;
    if (m_envelope <= m_thresholdLinear && (!expands || m_envelope >= m_expansionLinear))
        return m_masterLinear;
    const double levelDB = m_envelope > 0 ? 20 * std::log10(m_envelope) : floorDB;
    return std::pow(10.0, gainDB(m_settings, levelDB) / 20);
}

void VideoEditorDynamicsProcessor::process(float* interleaved, std::size_t frames)
{
    if (interleaved == nullptr)
        return;
    const auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t m = 0; m < frames; ++m) {
        float* frame = interleaved + m * channels;
        float level = 0;
        for (std::size_t ch = 0; ch < channels; ++ch)
            level = std::max(level, std::abs(frame[ch]));
        const double coefficient = level > m_envelope ? m_attack : m_release;
        m_envelope = level + coefficient * (m_envelope - level);
        if (m_untilControl == 0) {
            // After 16 steps the gain arrives at the target taken from the envelope at this frame.
            // The countdown is a member, so a ramp carries on across block borders.
            m_gainStep = (targetGain() - m_gain) / static_cast<double>(controlInterval);
            m_untilControl = controlInterval;
        }
        --m_untilControl;
        m_gain += m_gainStep;
        const auto gain = static_cast<float>(m_gain);
        for (std::size_t ch = 0; ch < channels; ++ch)
            frame[ch] *= gain;
    }
}

} // namespace quillfen
