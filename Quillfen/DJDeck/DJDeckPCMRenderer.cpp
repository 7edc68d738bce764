/*
 * Plays a track held in memory at a variable step per output sample, shaping it with two filters
 * and a gain. One transport record holds all the playback state, and a spin lock guards it: the
 * operations write targets under TransportGuard, while render tries the lock, glides the smoothed
 * values towards those targets and advances the frame. Both sides publish frame and mode to
 * atomics before they unlock, so position can be read without the lock.
 */
#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quillfen {

namespace {

// How often the render thread tries the lock before it leaves one call silent.
constexpr int renderLockAttempts = 64;

} // namespace

class DJDeckPCMRenderer::TransportGuard {
public:
    explicit TransportGuard(DJDeckPCMRenderer& renderer)
        : m_renderer(renderer)
    {
        m_renderer.m_lock.lock();
    }
    ~TransportGuard()
    {
        // Runs while the lock is still held, so the frame and mode stored belong together and no
        // render call can move them in between.
        m_renderer.publishPosition();
        m_renderer.m_lock.unlock();
    }
    TransportGuard(const TransportGuard&) = delete;
    TransportGuard& operator=(const TransportGuard&) = delete;

private:
    DJDeckPCMRenderer& m_renderer;
};

// Fills 16-bit blocks in order; frameLength alone decides where the next frame goes. With 65,530
// frames stored and 10 arriving, the first pass writes 6 at offset 65,530, the second finds offset
// 0, adds a block and writes the last 4.
void DJDeckPCMBuffer::appendCompact(const float* interleaved, std::size_t frames)
{
    const auto width = static_cast<std::size_t>(channelCount);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t offset = frameLength & (blockFrames - 1);
        if (offset == 0)
            blocks.push_back(std::make_unique_for_overwrite<std::int16_t[]>(blockFrames * width));
        const std::size_t n = std::min(frames - done, blockFrames - offset);
        std::int16_t* target = blocks.back().get() + offset * width;
        const float* source = interleaved + done * width;
        for (std::size_t i = 0; i < n * width; ++i) {
            const float scaled = std::nearbyint(source[i] * 32768.0f);
            // Full scale is uneven: 1.0 scales to 32768 and is held at 32767, while -1.0 fits as
            // -32768. NaN would pass through clamp, and converting it to an integer is undefined,
            // so it becomes 0 first.
            target[i] = static_cast<std::int16_t>(std::isnan(scaled) ? 0.0f : std::clamp(scaled, -32768.0f, 32767.0f));
        }
        frameLength += n;
        done += n;
    }
}

// Clears only what the filters remember of earlier samples; the mixes and the gain keep their
// glide.
void DJDeckPCMRenderer::TransportState::resetFilterHistory()
{
    highPassPreviousInput.fill(0);
    highPassPreviousOutput.fill(0);
    lowPassPreviousOutput.fill(0);
}

// The parameter is moved from first, so the other members read from m_buffer, which must not be
// null.
DJDeckPCMRenderer::DJDeckPCMRenderer(std::shared_ptr<const DJDeckPCMBuffer> buffer)
    : m_buffer(std::move(buffer))
    , m_sampleRate(m_buffer->sampleRate)
    , m_frameLength(static_cast<double>(m_buffer->frameLength))
{
}

void DJDeckPCMRenderer::render(std::size_t frameCount, float* const* output, int outputCount)
{
    for (int c = 0; c < outputCount; ++c) {
        if (output[c] != nullptr)
            std::memset(output[c], 0, frameCount * sizeof(float));
    }
    // Interpolation needs at least two frames, and the channel clamp in renderLocked needs at
    // least one channel.
    if (frameCount == 0 || !(m_frameLength > 1) || m_buffer->channelCount <= 0)
        return;
    // On failure the transport does not advance: the silence is a gap, and the next call goes on
    // from the same frame.
    if (!m_lock.tryLock(renderLockAttempts))
        return;
    renderLocked(frameCount, output, outputCount, m_frameLength - 1);
    publishPosition();
    m_lock.unlock();
}

// Needs the lock held and lastFrame at least 1. Each sample picks a step from the mode, glides
// gain and mixes, interpolates and filters each output, and only then moves the frame, so that all
// outputs read the same position.
void DJDeckPCMRenderer::renderLocked(std::size_t frameCount, float* const* output, int outputCount, double lastFrame)
{
    TransportState& s = m_transport;
    const double r = std::max(m_sampleRate, 1.0);
    constexpr double twoPi = 2 * std::numbers::pi;
    // One-pole coefficients for 180 Hz and 4,000 Hz, both capped at 0.45 of the rate. At 44,100 Hz
    // aHP is about 0.975 and oneMinusALP about 0.434; at 8,000 Hz the low-pass drops to 3,600 Hz.
    const auto aHP = static_cast<float>(std::exp(-twoPi * std::min(0.45 * r, 180.0) / r));
    const auto oneMinusALP = static_cast<float>(1 - std::exp(-twoPi * std::min(0.45 * r, 4000.0) / r));
    const double idle = 0.02 * m_sampleRate;
    const double targetFrame = s.targetFrame;
    const double outputGain = s.outputGain;
    const double highPassAmount = s.highPassAmount;
    const double lowPassTarget = s.lowPassEnabled ? 1.0 : 0.0;
    const auto lastIndex = static_cast<std::size_t>(lastFrame);
    const int channelCount = m_buffer->channelCount;

    for (std::size_t n = 0; n < frameCount; ++n) {
        double step = 0;
        double moving = 0;
        switch (s.mode) {
        case Mode::paused:
            // The step is not applied here, so the frame stands still while the gain fades. The
            // decay matters when a track ends by itself, because that path leaves scratchStep at
            // playing speed.
            s.scratchStep *= 0.75;
            break;
        case Mode::playing:
            // Closes 0.35% of the gap to the playback rate per sample, so half the spin-up takes
            // about 198 samples.
            s.scratchStep += (s.playbackRate - s.scratchStep) * 0.0035;
            step = s.scratchStep;
            moving = 1;
            break;
        case Mode::scratching: {
            s.samplesSinceScratchCommand += 1;
            // With no update for 20 ms (882 samples at 44,100 Hz) the commanded speed halves about
            // every 866 samples, so a hand held still stops the sound.
            if (s.samplesSinceScratchCommand > idle)
                s.commandedScratchStep *= 0.9992;
            // Position error adds to speed: 1,024 frames behind adds 0.25, and from about 1,434
            // frames the cap of 0.35 applies. Without it, rounding and smoothing would let the
            // sound drift from the gesture.
            const double correction = std::clamp((targetFrame - s.frame) / 4096, -0.35, 0.35);
            const double v = std::clamp(s.commandedScratchStep + correction, -4.0, 4.0);
            s.scratchStep += (v - s.scratchStep) * 0.0035;
            // Snaps to rest near the target; otherwise the step would creep on in ever smaller
            // amounts.
            if (std::abs(v) < 0.001 && std::abs(s.scratchStep) < 0.001) {
                s.scratchStep = 0;
            } else {
                step = s.scratchStep;
                moving = std::abs(s.scratchStep) > 0.001 ? 1 : 0;
            }
            break;
        }
        }
        // A standing track has moving at 0, so the gain fades out whatever outputGain is; half the
        // way takes about 115 samples.
        s.gain += (outputGain * moving - s.gain) * 0.006;
        s.highPassMix += (highPassAmount - s.highPassMix) * 0.0025;
        s.lowPassMix += (lowPassTarget - s.lowPassMix) * 0.0025;

        const double p = std::clamp(s.frame, 0.0, lastFrame);
        const auto i = static_cast<std::size_t>(p);
        const auto t = static_cast<float>(p - static_cast<double>(i));
        // Neighbours past either end repeat the edge frame. Frame 10.25 gives i 10 and t 0.25 and
        // reads frames 9 to 12; frame 0 reads 0, 0, 1, 2.
        const std::size_t i0 = i > 0 ? i - 1 : 0;
        const std::size_t i2 = std::min(i + 1, lastIndex);
        const std::size_t i3 = std::min(i + 2, lastIndex);
        const auto highPassMix = static_cast<float>(s.highPassMix);
        const auto lowPassMix = static_cast<float>(s.lowPassMix);
        const auto gain = static_cast<float>(s.gain);
        const float t2 = t * t;
        const float t3 = t2 * t;

        for (int c = 0; c < outputCount; ++c) {
            float* out = output[c];
            if (out == nullptr)
                continue;
            // Outputs beyond the last source channel repeat it, which puts a mono track on both
            // sides. Filter history is kept per output, not per source channel.
            const int channel = std::min(c, channelCount - 1);
            const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(c), historySlots - 1);
            const float p0 = m_buffer->sample(channel, i0);
            const float p1 = m_buffer->sample(channel, i);
            const float p2 = m_buffer->sample(channel, i2);
            const float p3 = m_buffer->sample(channel, i3);
            // Catmull-Rom cubic: it gives exactly p1 at t 0 and p2 at t 1, so steps between frames
            // stay smooth at any speed.
            const float y = 0.5f
                * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
            // Both filters run even at mix 0, so their history is current when a mix rises. The
            // low-pass takes the high-pass blend as its input.
            const float hp = aHP * (s.highPassPreviousOutput[k] + y - s.highPassPreviousInput[k]);
            s.highPassPreviousInput[k] = y;
            s.highPassPreviousOutput[k] = hp;
            const float w = y + (hp - y) * highPassMix;
            const float lp = s.lowPassPreviousOutput[k] + (w - s.lowPassPreviousOutput[k]) * oneMinusALP;
            s.lowPassPreviousOutput[k] = lp;
            out[n] = (w + (lp - w) * lowPassMix) * gain;
        }

        if (step != 0)
            s.frame = std::min(lastFrame, std::max(0.0, s.frame + step));
        // Playing to the end pauses here; a scratch may rest on the last frame and still be pulled
        // back.
        if (s.mode != Mode::scratching && s.frame >= lastFrame)
            s.mode = Mode::paused;
    }
}

void DJDeckPCMRenderer::pause()
{
    TransportGuard guard(*this);
    m_transport.mode = Mode::paused;
    m_transport.scratchStep = 0;
}

// Starting at the last frame would pause again at once, so it rewinds to 0 first.
void DJDeckPCMRenderer::startPlaying()
{
    TransportGuard guard(*this);
    if (m_transport.frame >= std::max(m_frameLength - 1, 0.0))
        m_transport.frame = 0;
    m_transport.mode = Mode::playing;
}

// Moves targetFrame too, so a running scratch is not pulled back to the old place. The mode is
// kept, and a playing track spins up again from rest.
void DJDeckPCMRenderer::seek(double seconds)
{
    const double frame = std::min(std::max(m_frameLength - 1, 0.0), std::max(seconds * m_sampleRate, 0.0));
    TransportGuard guard(*this);
    m_transport.frame = frame;
    m_transport.targetFrame = frame;
    m_transport.scratchStep = 0;
    m_transport.resetFilterHistory();
}

void DJDeckPCMRenderer::setOutputGain(double gain)
{
    TransportGuard guard(*this);
    m_transport.outputGain = gain;
}

void DJDeckPCMRenderer::setPlaybackRate(double rate)
{
    TransportGuard guard(*this);
    m_transport.playbackRate = rate;
}

void DJDeckPCMRenderer::setHighPassAmount(double amount)
{
    TransportGuard guard(*this);
    m_transport.highPassAmount = amount;
}

void DJDeckPCMRenderer::setLowPassEnabled(bool enabled)
{
    TransportGuard guard(*this);
    m_transport.lowPassEnabled = enabled;
}

// The position is copied before the mode changes, because the caller needs the earlier mode to
// know whether to resume. Setting the target to the current frame makes the first correction zero.
DJDeckPCMRenderer::Position DJDeckPCMRenderer::beginScratch()
{
    TransportGuard guard(*this);
    const Position before{m_transport.frame, m_transport.mode};
    m_transport.targetFrame = m_transport.frame;
    m_transport.commandedScratchStep = 0;
    m_transport.samplesSinceScratchCommand = 0;
    m_transport.scratchStep = 0;
    m_transport.mode = Mode::scratching;
    return before;
}

// Target and speed change under one lock, so a render call never mixes an old one with a new one.
// The step is in track frames per output sample: 1 is normal speed, negative is backwards.
void DJDeckPCMRenderer::updateScratch(double targetFrame, double commandedStep)
{
    TransportGuard guard(*this);
    m_transport.targetFrame = targetFrame;
    m_transport.commandedScratchStep = commandedStep;
    m_transport.samplesSinceScratchCommand = 0;
}

double DJDeckPCMRenderer::endScratch(bool resume)
{
    TransportGuard guard(*this);
    m_transport.commandedScratchStep = 0;
    m_transport.samplesSinceScratchCommand = 0;
    m_transport.targetFrame = m_transport.frame;
    if (resume) {
        // Resumes at full rate at once, with no spin-up as after startPlaying.
        m_transport.scratchStep = m_transport.playbackRate;
        m_transport.mode = Mode::playing;
    } else {
        m_transport.scratchStep = 0;
        m_transport.mode = Mode::paused;
    }
    return m_transport.frame;
}

void DJDeckPCMRenderer::publishPosition()
{
    m_publishedFrame.store(m_transport.frame, std::memory_order_relaxed);
    // The release store pairs with the acquire load in position: a reader that sees this mode sees
    // this frame or a later one.
    m_publishedMode.store(m_transport.mode, std::memory_order_release);
}

DJDeckPCMRenderer::Position DJDeckPCMRenderer::position() const
{
    const Mode mode = m_publishedMode.load(std::memory_order_acquire);
    return {m_publishedFrame.load(std::memory_order_relaxed), mode};
}

DJDeckPCMRenderer::TransportState DJDeckPCMRenderer::transport()
{
    TransportGuard guard(*this);
    return m_transport;
}

} // namespace quillfen
