// A clip's clean-up filters, gate, level automation and pan.

#include "Quillfen/VideoEditor/Render/VideoEditorSoundDSP.h"

#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Runs a clip's sound through a chain: filters per channel, then one gate gain for all channels,
// level automation and pan. configure must come first, since update designs the filters for its
// sample rate and copies them into its channels; update must follow before process runs with new
// settings. The filter states and the gate gain carry over from one process call to the next, so
// consecutive buffers join without a jump.
constexpr double twoPi = 6.283185307179586;
constexpr double halfPi = 1.5707963267948966;
// Room for the most automation points a normalised sound holds, so that taking new settings on the
// audio thread reuses the storage.
constexpr std::size_t pointCapacity = 64;

} // namespace

VideoEditorBiquad VideoEditorBiquad::highPass(double frequency, double sampleRate)
{
    const double omega = twoPi * frequency / sampleRate;
    // The divisor is twice the Butterworth quality of 0.7071. The three feed-forward terms below
    // add up to 0, so a constant offset is removed entirely.
    const double alpha = std::sin(omega) / 1.41421356;
    const double a0 = 1 + alpha;
    const double c = std::cos(omega);
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0, 0, 0};
}

VideoEditorBiquad VideoEditorBiquad::notch(double frequency, double sampleRate)
{
    const double omega = twoPi * frequency / sampleRate;
    // The divisor is twice the quality of 20. At 0 Hz the numerator and denominator sums are
    // equal, so sound far below the notch passes at full level.
    const double alpha = std::sin(omega) / 40;
    const double a0 = 1 + alpha;
    const double c = std::cos(omega);
    return {1 / a0, -2 * c / a0, 1 / a0, -2 * c / a0, (1 - alpha) / a0, 0, 0};
}

void VideoEditorSoundDSP::configure(double sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = std::max(channels, 0);
    // Throws away the designed sections and their states, so update has to run again before
    // filtering takes effect.
    m_filters.assign(static_cast<std::size_t>(m_channels), {});
    m_settings.volumePoints.reserve(pointCapacity);
}

void VideoEditorSoundDSP::update(const VideoEditorSound& sound)
{
    m_settings = sound;
    m_activeFilterCount = 0;
    const double rate = std::max(m_sampleRate, 1.0);
    // Keeps every frequency below half the sample rate, where the designs would break down: at
    // 8000 Hz the cap is 3600 Hz.
    const double cap = 0.45 * rate;
    const auto place = [&](const VideoEditorBiquad& section) {
        // Each channel gets its own copy, because the section also holds that channel's running
        // state. One high-pass and four notches fill at most the five places.
        for (auto& channel : m_filters)
            channel[static_cast<std::size_t>(m_activeFilterCount)] = section;
        ++m_activeFilterCount;
    };
    if (sound.highPass > 0)
        place(VideoEditorBiquad::highPass(std::min(sound.highPass, cap), rate));
    if (sound.humHz != 0) {
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            place(VideoEditorBiquad::notch(std::min(cap, static_cast<double>(sound.humHz) * harmonic), rate));
    }
    // Every newly activated clip starts with the gate open.
    m_gateGain = 1;
    // The share of the distance to the target that remains after one frame. An attack of 10 ms at
    // 48000 Hz is 480 frames, giving exp(-1/480), about 0.998.
    m_gateAttack = std::exp(-1 / (rate * sound.gateAttack / 1000));
    m_gateRelease = std::exp(-1 / (rate * sound.gateRelease / 1000));
    // Decibels to a linear factor: a reduction of 20 gives a floor of 0.1, and a threshold of -40
    // gives 0.01.
    m_gateFloor = std::pow(10.0, -sound.gateReduction / 20);
    m_gateThreshold = std::pow(10.0, sound.gateThreshold / 20);
}

void VideoEditorSoundDSP::process(
    float* interleaved, std::size_t frames, const VideoEditorTimeMap* timeMap, double time, double segmentStart)
{
    const auto channels = static_cast<std::size_t>(m_channels);
    if (interleaved == nullptr || channels == 0 || m_filters.size() != channels)
        return;
    const double pan = m_settings.pan;
    double leftGain = 1;
    double rightGain = 1;
    // Only the side away from the pan is turned down. A pan of 0.5 gives the left side cos(π/4),
    // about 0.71, and leaves the right at 1; a pan of 1 silences the left.
    if (pan > 0)
        leftGain = std::cos(pan * halfPi);
    else if (pan < 0)
        rightGain = std::cos(pan * halfPi);
    const bool gate = m_settings.gateEnabled;
    const bool automated = !m_settings.volumePoints.empty();
    const double rate = std::max(m_sampleRate, 1.0);
    const auto sections = static_cast<std::size_t>(m_activeFilterCount);

    for (std::size_t m = 0; m < frames; ++m) {
        float* frame = interleaved + m * channels;
        double peak = 0;
        for (std::size_t i = 0; i < channels; ++i) {
            double x = frame[i];
            auto& filters = m_filters[i];
            for (std::size_t s = 0; s < sections; ++s)
                x = filters[s].run(x);
            frame[i] = static_cast<float>(x);
            // The peak is taken after filtering and over all channels, so hum that was filtered
            // out cannot open the gate and the channels open and close together.
            peak = std::max(peak, std::abs(static_cast<double>(frame[i])));
        }
        if (gate) {
            const double target = peak >= m_gateThreshold ? 1 : m_gateFloor;
            const double coefficient = m_gateGain < target ? m_gateAttack : m_gateRelease;
            m_gateGain = target + coefficient * (m_gateGain - target);
        }
        double gain = gate ? m_gateGain : 1;
        if (automated) {
            // Seconds since the segment began: a buffer at 12 s, frame 24000 at 48000 Hz and a
            // segment start of 10 s give 2.5. The time map turns this into source time, where the
            // automation is looked up.
            const double offset = time + static_cast<double>(m) / rate - segmentStart;
            const double source = timeMap ? timeMap->sourceTime(offset) : offset;
            gain = m_settings.gain(source) * (gate ? m_gateGain : 1);
        }
        for (std::size_t i = 0; i < channels; ++i) {
            // Channels after the second are not panned.
            const double side = i == 0 ? leftGain : (i == 1 ? rightGain : 1);
            frame[i] *= static_cast<float>(gain * side);
        }
    }
}

} // namespace quillfen
