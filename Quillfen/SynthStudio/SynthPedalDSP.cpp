#include "Quillfen/SynthStudio/SynthPedalDSP.h"

#include "Quillfen/SynthStudio/SynthEqualSteps.h"
#include "Quillfen/SynthStudio/SynthSaturation.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;
constexpr double twoPi = 2 * std::numbers::pi;
// One frame in this many runs the control update.
constexpr int controlInterval = 32;
// A state smaller than this in magnitude counts as silent.
constexpr double ringingFloor = 0.000001;
// The most frames an echo holds before it writes them into its buffer.
constexpr std::size_t heldEchoFrames = 32;

bool usesDelayBuffer(SynthPedalKind kind)
{
    return delayBufferValues(kind) > 0;
}

double wrapped(double phase)
{
    return phase >= 1 ? phase - 1 : phase;
}

// Where a read `delayFrames` frames back from the frame at `cursor` of a buffer of `frameCount` (> 0)
// interleaved stereo frames falls: between frames `k` and `next`, a fraction `f` of the way to `next`.
// A delay below 1 (or not a number) reads one frame back.
struct BufferTap {
    std::size_t k;
    std::size_t next;
    double f;

    [[gnu::always_inline]] BufferTap(std::size_t frameCount, int cursor, double delayFrames)
    {
        const auto frames = static_cast<double>(frameCount);
        double p;
        if (delayFrames >= 1) {
            p = cursor - std::min(delayFrames, frames - 2);
        } else if (frameCount < 4) {
            p = cursor - (frames - 2);
        } else {
            p = cursor - 1;
        }
        if (p < 0)
            p += frames;
        // p lies in [0, frames], where the integer part is the floor (without a call to floor()); only
        // a position rounded up to `frames` wraps.
        k = static_cast<std::size_t>(p);
        const double whole = static_cast<double>(k);
        if (k >= frameCount)
            k %= frameCount;
        next = k + 1 == frameCount ? 0 : k + 1;
        f = p - whole;
    }

    // The channel's (0 or 1) value there, linearly interpolated.
    [[gnu::always_inline]] double read(const float* buffer, std::size_t channel) const
    {
        return (1 - f) * buffer[2 * k + channel] + f * buffer[2 * next + channel];
    }

    // Both channels' values there, as `read` gives them, in one pair.
    [[gnu::always_inline]] SynthDoublePair readPair(const float* buffer) const
    {
        using FloatPair = float __attribute__((vector_size(2 * sizeof(float))));
        FloatPair at;
        FloatPair after;
        __builtin_memcpy(&at, buffer + 2 * k, sizeof at);
        __builtin_memcpy(&after, buffer + 2 * next, sizeof after);
        return (1 - f) * __builtin_convertvector(at, SynthDoublePair)
            + f * __builtin_convertvector(after, SynthDoublePair);
    }
};

// The sign and exponent bits of `x`: equal for two values when they share a binade.
std::uint64_t binadeOf(double x)
{
    return std::bit_cast<std::uint64_t>(x) & 0xfff0000000000000;
}

// What BufferTap(...).readPair(buffer) gives for `count` (at least 1) frames from `from` on, all
// `delayFrames` back, into `taps`. Where the frames do not wrap and the positions they read share
// their binades before and after wrapping, each position lies exactly one frame after the last, at
// the same fraction between two frames (the frames are whole multiples of the binade's unit, so that
// each rounds alike): then the run reads the frames from the first on in one pass.
[[gnu::always_inline]] inline void readRun(const float* buffer, std::size_t frameCount, std::size_t from,
    double delayFrames, SynthDoublePair* taps, std::size_t count)
{
    const auto frames = static_cast<double>(frameCount);
    const std::size_t last = from + count - 1;
    if (delayFrames >= 1 && frameCount >= 4 && last < frameCount) {
        const double back = std::min(delayFrames, frames - 2);
        double first = static_cast<int>(from) - back;
        double end = static_cast<int>(last) - back;
        bool even = binadeOf(first) == binadeOf(end);
        if (first < 0) {
            first += frames;
            end += frames;
            even = even && binadeOf(first) == binadeOf(end);
        }
        const auto k = static_cast<std::size_t>(first);
        if (even && k + count < frameCount) {
            const double f = first - static_cast<double>(k);
            using FloatPair = float __attribute__((vector_size(2 * sizeof(float))));
            const float* run = buffer + 2 * k;
            for (std::size_t j = 0; j < count; ++j) {
                FloatPair at;
                FloatPair after;
                __builtin_memcpy(&at, run + 2 * j, sizeof at);
                __builtin_memcpy(&after, run + 2 * j + 2, sizeof after);
                taps[j] = (1 - f) * __builtin_convertvector(at, SynthDoublePair)
                    + f * __builtin_convertvector(after, SynthDoublePair);
            }
            return;
        }
    }
    std::size_t position = from;
    for (std::size_t j = 0; j < count; ++j) {
        taps[j] = BufferTap(frameCount, static_cast<int>(position), delayFrames).readPair(buffer);
        position = position + 1 == frameCount ? 0 : position + 1;
    }
}

// The value of a channel (0 or 1) `delayFrames` frames back from the frame at `cursor` of a buffer of
// interleaved stereo frames (see BufferTap); an empty buffer gives 0.
[[gnu::always_inline]] inline double readBuffer(
    const float* buffer, std::size_t frameCount, int cursor, int channel, double delayFrames)
{
    if (frameCount == 0)
        return 0;
    return BufferTap(frameCount, cursor, delayFrames).read(buffer, static_cast<std::size_t>(channel));
}

// As many doubles as the loops of a build take at once (synthVectorLanes), and their bits.
template <std::size_t Lanes> struct LaneVector;
template <> struct LaneVector<2> {
    using Doubles = SynthDoublePair;
    using Bits = std::uint64_t __attribute__((vector_size(2 * sizeof(std::uint64_t))));
};
template <> struct LaneVector<4> {
    using Doubles = double __attribute__((vector_size(4 * sizeof(double))));
    using Bits = std::uint64_t __attribute__((vector_size(4 * sizeof(std::uint64_t))));
};

// `value` in the lanes where `keep` is set (all bits), +0 in the others.
template <typename Mask> [[gnu::always_inline]] inline SynthDoublePair keptWhere(SynthDoublePair value, Mask keep)
{
    using Bits = std::uint64_t __attribute__((vector_size(2 * sizeof(std::uint64_t))));
    return __builtin_bit_cast(SynthDoublePair, __builtin_bit_cast(Bits, value) & __builtin_bit_cast(Bits, keep));
}

} // namespace

SynthPedalDSP::SynthPedalDSP(const SynthPedalSettings& newSettings)
    : settings(newSettings.normalized())
    , delay(delayBufferValues(settings.kind), 0.0F)
    , amount(settings.amount)
    , character(settings.character)
    , effectiveAmount(settings.amount)
{
    updateHarmonic();
}

double SynthPedalDSP::read(int channel, double delayFrames) const
{
    return readBuffer(delay.data(), delay.size() / 2, cursor, channel, delayFrames);
}

void SynthPedalDSP::updateHarmonic()
{
    // What the update sets follows from the amount and character alone, so unchanged values are not
    // worked out again; only the compressor's gain follows its detector at every update.
    if (m_harmonicInputs && m_harmonicInputs->kind == settings.kind && m_harmonicInputs->amount == effectiveAmount
        && m_harmonicInputs->character == character) {
        if (settings.kind == SynthPedalKind::sidechainCompressor)
            harmonic.followDetector();
        return;
    }
    harmonic.update(settings.kind, effectiveAmount, character);
    m_harmonicInputs = HarmonicInputs{settings.kind, effectiveAmount, character};
}

void SynthPedalDSP::controlUpdate(double bpm)
{
    if (settings.modulation) {
        const SynthEffectModulation& source = *settings.modulation;
        modPhase += source.frequency(bpm) * controlInterval / sampleRate;
        modPhase -= std::floor(modPhase);
        // Fast attack, slow release.
        modEnvelope += (modPeak - modEnvelope) * (modEnvelope < modPeak ? 0.125 : 0.004);
        modValue = source.shape == SynthModulationShape::envelope ? std::min(4 * modEnvelope, 1.0)
                                                                  : value(source.shape, modPhase);
        effectiveAmount = std::clamp(source.depth * modValue + amount, 0.0, 1.0);
    } else {
        effectiveAmount = amount;
    }
    modPeak = 0;
    updateHarmonic();
}

std::pair<double, double> SynthPedalDSP::process(
    double sidechainLevel, bool useOwnLevel, double x, double y, double bpm)
{
    processBlock(&x, &y, useOwnLevel ? nullptr : &sidechainLevel, 1, bpm);
    return {x, y};
}

template <SynthPedalKind Kind, bool Wide>
void SynthPedalDSP::runBlock(double* left, double* right, const double* sidechain, std::size_t frames, double bpm)
{
    using K = SynthPedalKind;
    constexpr bool echo = Kind == K::analogDelay || Kind == K::tapeEcho;
    [[maybe_unused]] constexpr bool tape = Kind == K::tapeEcho;
    constexpr bool phaser = Kind == K::classicPhaser || Kind == K::stagePhaser;
    [[maybe_unused]] constexpr std::size_t stages = Kind == K::stagePhaser ? phaserStages : 4;
    constexpr bool buffered = echo || Kind == K::granulator || Kind == K::combResonator;

    const bool bypassed = settings.bypassed;
    const double wetTarget = bypassed ? 0 : settings.mix;
    const double amountTarget = settings.amount;
    const double characterTarget = settings.character;

    // The state, in locals for the block: stores to the output arrays cannot touch them.
    double w = wet;
    double a = amount;
    double c = character;
    double peak = modPeak;
    double e = effectiveAmount;
    double ph = phase;
    double phaseStep = (3 * e + 0.05) / sampleRate;
    double m = modulation;
    int counter = controlCounter;
    SynthHarmonicState h = harmonic;
    double tL = toneL;
    double tR = toneR;
    double grain = grainPhase;
    // The phaser's stages, left and right in one register.
    std::array<SynthDoublePair, phaserStages> stagePairs{};
    if constexpr (phaser) {
        for (std::size_t s = 0; s < phaserStages; ++s)
            stagePairs[s] = SynthDoublePair{allpassL[s], allpassR[s]};
    }
    float* buffer = delay.data();
    const std::size_t bufferFrames = delay.size() / 2;
    int at = cursor;
    [[maybe_unused]] const auto readAt
        = [&](int channel, double d) { return readBuffer(buffer, bufferFrames, at, channel, d); };
    [[maybe_unused]] const auto write = [&](double l, double r) {
        const auto index = 2 * static_cast<std::size_t>(at);
        buffer[index] = static_cast<float>(l);
        buffer[index + 1] = static_cast<float>(r);
        at = static_cast<std::size_t>(at) + 1 == bufferFrames ? 0 : at + 1;
    };
    // The echoes' frames go into the buffer saturated, a few frames at a time (the saturation several
    // values at once): each read lies at least 1,080 frames back, before every frame still held, as
    // long as the buffer is longer than the frames held. The frames held follow each other in the
    // buffer from `heldFrom` on (wrapping at its end), so they go in as one or two runs of values.
    [[maybe_unused]] std::array<double, 2 * heldEchoFrames> held;
    [[maybe_unused]] std::size_t heldFrom = 0;
    [[maybe_unused]] std::size_t heldCount = 0;
    [[maybe_unused]] const std::size_t holdLimit = bufferFrames > 2 * heldEchoFrames ? heldEchoFrames : 1;
    [[maybe_unused]] const auto writeHeld = [&] {
        synthSaturateBlock<synthVectorLanes(Wide)>(held.data(), held.data(), 2 * heldCount);
        const std::size_t beforeEnd = std::min(heldCount, bufferFrames - heldFrom);
        float* run = buffer + 2 * heldFrom;
        for (std::size_t j = 0; j < 2 * beforeEnd; ++j)
            run[j] = static_cast<float>(held[j]);
        for (std::size_t j = 2 * beforeEnd; j < 2 * heldCount; ++j)
            buffer[j - 2 * beforeEnd] = static_cast<float>(held[j]);
        heldCount = 0;
    };
    // `hold` of `count` frames, given as pairs.
    [[maybe_unused]] const auto holdRun = [&](const SynthDoublePair* pairs, std::size_t count) {
        while (count > 0) {
            if (heldCount == 0)
                heldFrom = static_cast<std::size_t>(at);
            const std::size_t taken = std::min(count, holdLimit - heldCount);
            __builtin_memcpy(held.data() + 2 * heldCount, pairs, taken * sizeof *pairs);
            heldCount += taken;
            pairs += taken;
            count -= taken;
            const std::size_t moved = static_cast<std::size_t>(at) + taken;
            at = static_cast<int>(moved >= bufferFrames ? moved - bufferFrames : moved);
            if (heldCount == holdLimit)
                writeHeld();
        }
    };
    [[maybe_unused]] const auto hold = [&](double l, double r) {
        if (heldCount == 0)
            heldFrom = static_cast<std::size_t>(at);
        held[2 * heldCount] = l;
        held[2 * heldCount + 1] = r;
        at = static_cast<std::size_t>(at) + 1 == bufferFrames ? 0 : at + 1;
        if (++heldCount == holdLimit)
            writeHeld();
    };

    // A glide that has come to rest (its step no longer moves it) stays where it is: its frames skip
    // it, which changes nothing.
    const bool wetGlides = w + (wetTarget - w) * 0.002 != w;
    const bool amountGlides = a + (amountTarget - a) * 0.001 != a;
    const bool characterGlides = c + (characterTarget - c) * 0.001 != c;
    // The comb's delay follows the amount, which moves only at the control updates.
    [[maybe_unused]] double combDelay = Kind == K::combResonator ? sampleRate / (40 * std::pow(40.0, e)) : 0;

    // The detector level of frame i, taken into the peak since the last control update.
    const auto takeLevel = [&](std::size_t i, double x, double y) {
        const double level = sidechain != nullptr ? sidechain[i] : std::max(std::abs(x), std::abs(y));
        peak = std::max(peak, level);
        return level;
    };
    // takeLevel over the frames [from, to). With the frames' own peaks, a few frames at a time into
    // as many running maxima, then the largest of them: the same peak, since a level that is not a
    // number is never taken and no level is -0, so that the order of the frames does not matter.
    [[maybe_unused]] const auto takeLevels = [&](std::size_t from, std::size_t to) {
        std::size_t j = from;
        if (sidechain == nullptr) {
            constexpr std::size_t lanes = synthVectorLanes(Wide);
            using Vector = typename LaneVector<lanes>::Doubles;
            using Bits = typename LaneVector<lanes>::Bits;
            constexpr std::uint64_t magnitudeBits = ~(std::uint64_t{1} << 63);
            Vector peaks = Vector{} + peak;
            for (; j + lanes <= to; j += lanes) {
                Vector x;
                Vector y;
                __builtin_memcpy(&x, left + j, sizeof x);
                __builtin_memcpy(&y, right + j, sizeof y);
                x = __builtin_bit_cast(Vector, __builtin_bit_cast(Bits, x) & magnitudeBits);
                y = __builtin_bit_cast(Vector, __builtin_bit_cast(Bits, y) & magnitudeBits);
                // std::max of each: the first unless it is less than the second.
                const Vector level = x < y ? y : x;
                peaks = peaks < level ? level : peaks;
            }
            for (std::size_t lane = 0; lane < lanes; ++lane)
                peak = std::max(peak, peaks[lane]);
        }
        for (; j < to; ++j)
            takeLevel(j, left[j], right[j]);
    };
    // The oscillator's phase `count` frames on: at once where each step adds the same amount and none
    // wraps (the same sum), otherwise frame by frame.
    [[maybe_unused]] const auto advancePhase = [&](std::size_t count) {
        double increment = 0;
        if (synthEqualIncrements(ph, phaseStep, count, increment) && ph + static_cast<double>(count) * increment < 1) {
            ph += static_cast<double>(count) * increment;
            return;
        }
        for (std::size_t j = 0; j < count; ++j)
            ph = wrapped(ph + phaseStep);
    };
    const auto controlFrame = [&] {
        amount = a;
        character = c;
        modPeak = peak;
        harmonic = h;
        controlUpdate(bpm);
        e = effectiveAmount;
        peak = modPeak;
        h = harmonic;
        phaseStep = (3 * e + 0.05) / sampleRate;
        if constexpr (Kind == K::combResonator)
            combDelay = sampleRate / (40 * std::pow(40.0, e));
    };

    // The kinds whose frames between two control updates share every value but their own state, with
    // the knobs at rest and not bypassed (as they run nearly all the time): the frames from one
    // control update to the next in one run, the values that change only at the updates taken once
    // for it. The same operations on each frame as the loop below.
    constexpr bool filter = Kind == K::lowpass || Kind == K::highpass || Kind == K::bandpass;
    constexpr bool runsBetweenUpdates = Kind == K::analogDelay || phaser || filter || Kind == K::sidechainCompressor;
    bool steady = false;
    if constexpr (runsBetweenUpdates) {
        steady = frames > 1 && !bypassed && !wetGlides && !amountGlides && !characterGlides;
        if (steady) {
            const double dry = 1 - w;
            std::size_t i = 0;
            while (i < frames) {
                const std::size_t first = i;
                if (counter == 0) {
                    takeLevel(i, left[i], right[i]);
                    controlFrame();
                    ++i;
                }
                // The frames up to the next control update; the counter returns to 0 after the last.
                const std::size_t end = std::min(frames, first + static_cast<std::size_t>(controlInterval - counter));
                takeLevels(i, end);
                i = end;
                advancePhase(end - first);
                counter = static_cast<int>((static_cast<std::size_t>(counter) + end - first) % controlInterval);
                // The oscillator's value moves on the run's last frame when it ends at an update; that
                // frame already hears the new one.
                [[maybe_unused]] const double runModulation = m;
                if (counter == 0)
                    m = std::sin(twoPi * ph);
                if constexpr (Kind == K::analogDelay) {
                    const double feedback = 0.82 * c;
                    const double t = (0.8 * e + 0.045) * sampleRate;
                    // The run's reads first, both channels of a frame at once: none waits on the tones,
                    // and none falls on a frame that the run holds (see `hold`). Then the tones, left
                    // and right in one register.
                    std::array<SynthDoublePair, controlInterval> taps;
                    readRun(buffer, bufferFrames, static_cast<std::size_t>(at), t, taps.data(), end - first);
                    SynthDoublePair tone{tL, tR};
                    for (std::size_t j = first; j < end; ++j) {
                        const SynthDoublePair input{left[j], right[j]};
                        tone += 0.11 * (taps[j - first] - tone);
                        // The frame to hold, in place of its read.
                        taps[j - first] = input + tone * feedback;
                        const SynthDoublePair mixed = tone * w + input * dry;
                        left[j] = mixed[0];
                        right[j] = mixed[1];
                    }
                    holdRun(taps.data(), end - first);
                    tL = tone[0];
                    tR = tone[1];
                } else if constexpr (phaser) {
                    const auto sweep = [&](std::size_t from, std::size_t to, double oscillator) {
                        const double coefficient = (0.5 * oscillator + 0.5) * (0.45 * c + 0.25) + 0.25;
                        for (std::size_t j = from; j < to; ++j) {
                            const SynthDoublePair input{left[j], right[j]};
                            SynthDoublePair signal = input;
                            for (std::size_t s = 0; s < stages; ++s) {
                                const SynthDoublePair out = stagePairs[s] - coefficient * signal;
                                stagePairs[s] = signal + coefficient * out;
                                signal = out;
                            }
                            const SynthDoublePair mixed = signal * w + input * dry;
                            left[j] = mixed[0];
                            right[j] = mixed[1];
                        }
                    };
                    const std::size_t last = counter == 0 ? end - 1 : end;
                    sweep(first, last, runModulation);
                    sweep(last, end, m);
                } else if constexpr (filter) {
                    const SynthFilterCoefficients& k = h.coefficients;
                    SynthDoublePair z1{h.left.z1, h.right.z1};
                    SynthDoublePair z2{h.left.z2, h.right.z2};
                    for (std::size_t j = first; j < end; ++j) {
                        const SynthDoublePair x{left[j], right[j]};
                        const SynthDoublePair y = k.b0 * x + z1;
                        // What SynthBiquadState::process does on each channel: an output that is not
                        // finite or beyond 100 in magnitude (a NaN fails both comparisons) resets that
                        // channel's states and gives 0.
                        const auto inRange = (y <= 100.0) & (y >= -100.0);
                        const SynthDoublePair nextZ1 = z2 + k.b1 * x - k.a1 * y;
                        const SynthDoublePair nextZ2 = k.b2 * x - k.a2 * y;
                        const SynthDoublePair kept = keptWhere(y, inRange);
                        z1 = keptWhere(nextZ1, inRange);
                        z2 = keptWhere(nextZ2, inRange);
                        const SynthDoublePair mixed = kept * w + x * dry;
                        left[j] = mixed[0];
                        right[j] = mixed[1];
                    }
                    h.left.z1 = z1[0];
                    h.right.z1 = z1[1];
                    h.left.z2 = z2[0];
                    h.right.z2 = z2[1];
                } else if constexpr (Kind == K::sidechainCompressor) {
                    // The detector and the gain follow each other only at the updates: two chains.
                    double detector = h.detector;
                    const double release = h.release;
                    for (std::size_t j = first; j < end; ++j) {
                        const double level
                            = sidechain != nullptr ? sidechain[j] : std::max(std::abs(left[j]), std::abs(right[j]));
                        const double k = detector < level ? 0.995842 : release;
                        detector = level + (detector - level) * k;
                    }
                    h.detector = detector;
                    double gain = h.gain;
                    const double targetGain = h.targetGain;
                    for (std::size_t j = first; j < end; ++j) {
                        gain += (targetGain - gain) * 0.004158;
                        const double x = left[j];
                        const double y = right[j];
                        left[j] = x * gain * w + x * dry;
                        right[j] = y * gain * w + y * dry;
                    }
                    h.gain = gain;
                }
            }
        }
    }

    // Frame by frame. With the knobs at rest and not bypassed (`Settled`) the frames leave out the
    // glides and the bypass test, which would change nothing.
    const auto runFrames = [&]<bool Settled>() {
        // The dry share of a settled run (the wet share stays as it is).
        const double settledDry = 1 - w;
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = left[i];
            const double y = right[i];
            if constexpr (!Settled) {
                if (wetGlides)
                    w += (wetTarget - w) * 0.002;
                if (bypassed && w < 0.00001)
                    continue;
                if (amountGlides)
                    a += (amountTarget - a) * 0.001;
                if (characterGlides)
                    c += (characterTarget - c) * 0.001;
            }
            [[maybe_unused]] const double level = takeLevel(i, x, y);

            if (counter == 0)
                controlFrame();
            ph = wrapped(ph + phaseStep);
            counter = counter + 1 == controlInterval ? 0 : counter + 1;
            if (counter == 0)
                m = std::sin(twoPi * ph);

            double p = x;
            double q = y;
            if constexpr (echo) {
                const double t = (0.8 * e + 0.045) * sampleRate;
                double da = 0;
                double db = 0;
                if constexpr (tape) {
                    const double wow = 30 * m;
                    da = 0.72 * readAt(0, t + wow) + 0.28 * readAt(0, 0.5 * t);
                    db = 0.72 * readAt(1, t - wow) + 0.28 * readAt(1, 0.75 * t);
                } else {
                    // Both channels read at one place (the buffer is never empty here).
                    const BufferTap tap(bufferFrames, at, t);
                    da = tap.read(buffer, 0);
                    db = tap.read(buffer, 1);
                }
                const double k = tape ? 0.19 : 0.11;
                tL += k * (da - tL);
                tR += k * (db - tR);
                const double feedback = 0.82 * c;
                hold(x + tL * feedback, y + tR * feedback);
                p = tL;
                q = tR;
            } else if constexpr (phaser) {
                // 0.25 to 0.95, swept by the internal oscillator.
                const double coefficient = (0.5 * m + 0.5) * (0.45 * c + 0.25) + 0.25;
                SynthDoublePair signal{p, q};
                for (std::size_t s = 0; s < stages; ++s) {
                    const SynthDoublePair out = stagePairs[s] - coefficient * signal;
                    stagePairs[s] = signal + coefficient * out;
                    signal = out;
                }
                p = signal[0];
                q = signal[1];
            } else if constexpr (Kind == K::distortion) {
                const double drive = 35 * e + 1;
                const double root = std::sqrt(drive);
                const double da = synthSaturate(x * drive) / root;
                const double db = synthSaturate(y * drive) / root;
                const double k = 0.65 * c + 0.025;
                tL += k * (da - tL);
                tR += k * (db - tR);
                p = 2 * tL;
                q = 2 * tR;
            } else if constexpr (Kind == K::granulator) {
                write(x, y);
                const double length = 12480 * e + 960;
                grain = wrapped(grain + 1 / length);
                const double other = grain < 0.5 ? grain + 0.5 : grain - 0.5;
                const double ratio = 1 + 0.65 * m * c;
                const double base = 2 * length + 100;
                const double delayA = base + length * grain * (1 - ratio);
                const double delayB = base + length * other * (1 - ratio);
                const double spread = 180 * c;
                const double window = 0.5 - 0.5 * std::cos(twoPi * grain);
                p = readAt(0, delayA) * window + readAt(0, delayB) * (1 - window);
                q = readAt(1, spread + delayA) * window + readAt(1, spread + delayB) * (1 - window);
            } else if constexpr (filter) {
                p = h.left.process(x, h.coefficients);
                q = h.right.process(y, h.coefficients);
            } else if constexpr (Kind == K::combResonator) {
                // 1,200 frames (40 Hz) at amount 0 to 30 frames (1,600 Hz) at amount 1.
                p = readAt(0, combDelay);
                q = readAt(1, combDelay);
                tL += 0.35 * (p - tL);
                tR += 0.35 * (q - tR);
                write(synthSaturate(x + tL * c * 0.92), synthSaturate(y + tR * c * 0.92));
            } else if constexpr (Kind == K::wavefolder) {
                const double gain = 11 * e + 1;
                const double bias = (c - 0.5) * 0.5;
                const double s0 = std::sin(gain * bias);
                const auto fold = [&](double input, double previous) {
                    const double f1 = std::sin(gain * (bias + (input + previous) / 2));
                    const double f2 = std::sin(gain * (input + bias));
                    return ((f2 - s0) + (f1 - s0)) / 4;
                };
                const double wl = fold(x, h.previousL);
                const double wr = fold(y, h.previousR);
                h.previousL = x;
                h.previousR = y;
                p = 0.9974 * h.dcOutputL + wl - h.dcInputL;
                q = 0.9974 * h.dcOutputR + wr - h.dcInputR;
                h.dcInputL = wl;
                h.dcInputR = wr;
                h.dcOutputL = p;
                h.dcOutputR = q;
            } else if constexpr (Kind == K::ringModulator) {
                h.phase = wrapped(h.phase + h.step);
                const double third = 0.25 * c;
                const double carrier = (1 - third) * std::sin(twoPi * h.phase) + third * std::sin(3 * twoPi * h.phase);
                p = x * carrier;
                q = y * carrier;
            } else if constexpr (Kind == K::tremolo) {
                h.phase = wrapped(h.phase + h.step);
                const double gain = 1 - c * (0.5 * std::sin(twoPi * h.phase) + 0.5);
                p = x * gain;
                q = y * gain;
            } else if constexpr (Kind == K::sidechainCompressor) {
                // Attack of about 5 ms; release from the control update.
                const double k = h.detector < level ? 0.995842 : h.release;
                h.detector = level + (h.detector - level) * k;
                h.gain += (h.targetGain - h.gain) * 0.004158;
                p = x * h.gain;
                q = y * h.gain;
            }
            const double dry = Settled ? settledDry : 1 - w;
            left[i] = p * w + x * dry;
            right[i] = q * w + y * dry;
        }
    };
    if (!steady) {
        if (!bypassed && !wetGlides && !amountGlides && !characterGlides)
            runFrames.template operator()<true>();
        else
            runFrames.template operator()<false>();
    }

    if constexpr (echo)
        writeHeld();
    wet = w;
    amount = a;
    character = c;
    modPeak = peak;
    phase = ph;
    modulation = m;
    controlCounter = counter;
    harmonic = h;
    toneL = tL;
    toneR = tR;
    grainPhase = grain;
    if constexpr (phaser) {
        for (std::size_t s = 0; s < phaserStages; ++s) {
            allpassL[s] = stagePairs[s][0];
            allpassR[s] = stagePairs[s][1];
        }
    }
    if constexpr (buffered)
        cursor = at;
}

void SynthPedalDSP::processBlock(double* left, double* right, const double* sidechain, std::size_t frames, double bpm)
{
    // A delay kind without its buffer passes the signal through.
    if (frames == 0 || (delay.empty() && usesDelayBuffer(settings.kind)))
        return;
    if (synthWideVectors())
        runKindWide(left, right, sidechain, frames, bpm);
    else
        runKind<false>(left, right, sidechain, frames, bpm);
}

template <bool Wide>
void SynthPedalDSP::runKind(double* left, double* right, const double* sidechain, std::size_t frames, double bpm)
{
    using K = SynthPedalKind;
    switch (settings.kind) {
    case K::analogDelay:
        return runBlock<K::analogDelay, Wide>(left, right, sidechain, frames, bpm);
    case K::tapeEcho:
        return runBlock<K::tapeEcho, Wide>(left, right, sidechain, frames, bpm);
    case K::classicPhaser:
        return runBlock<K::classicPhaser, Wide>(left, right, sidechain, frames, bpm);
    case K::stagePhaser:
        return runBlock<K::stagePhaser, Wide>(left, right, sidechain, frames, bpm);
    case K::distortion:
        return runBlock<K::distortion, Wide>(left, right, sidechain, frames, bpm);
    case K::granulator:
        return runBlock<K::granulator, Wide>(left, right, sidechain, frames, bpm);
    case K::lowpass:
        return runBlock<K::lowpass, Wide>(left, right, sidechain, frames, bpm);
    case K::highpass:
        return runBlock<K::highpass, Wide>(left, right, sidechain, frames, bpm);
    case K::bandpass:
        return runBlock<K::bandpass, Wide>(left, right, sidechain, frames, bpm);
    case K::combResonator:
        return runBlock<K::combResonator, Wide>(left, right, sidechain, frames, bpm);
    case K::wavefolder:
        return runBlock<K::wavefolder, Wide>(left, right, sidechain, frames, bpm);
    case K::ringModulator:
        return runBlock<K::ringModulator, Wide>(left, right, sidechain, frames, bpm);
    case K::tremolo:
        return runBlock<K::tremolo, Wide>(left, right, sidechain, frames, bpm);
    case K::sidechainCompressor:
        return runBlock<K::sidechainCompressor, Wide>(left, right, sidechain, frames, bpm);
    }
}

SYNTH_WIDE_BUILD void SynthPedalDSP::runKindWide(
    double* left, double* right, const double* sidechain, std::size_t frames, double bpm)
{
    runKind<true>(left, right, sidechain, frames, bpm);
}

SynthEffectReadout SynthPedalDSP::readout() const
{
    SynthEffectReadout result;
    if (settings.modulation) {
        result.phase = modPhase;
        result.envelope
            = settings.modulation->shape == SynthModulationShape::envelope ? modEnvelope : harmonic.detector;
    } else {
        const bool phaser
            = settings.kind == SynthPedalKind::classicPhaser || settings.kind == SynthPedalKind::stagePhaser;
        result.phase = phaser ? phase : harmonic.phase;
        result.envelope = harmonic.detector;
    }
    // The amount and character that the sound glides to within milliseconds, not the glide's values,
    // which stand still while nothing runs the effect (nothing plays, or its track is quiet): the
    // picture follows an edit at once. The amount moves with the modulation.
    result.amount = settings.modulation ? std::clamp(settings.modulation->depth * modValue + settings.amount, 0.0, 1.0)
                                        : settings.amount;
    result.character = settings.character;
    result.gain = harmonic.gain;
    result.processorPhase = phase;
    return result;
}

bool SynthPedalDSP::isRinging() const
{
    const auto rings = [](double value) { return std::abs(value) > ringingFloor; };
    const std::array<double, 10> states{toneL, toneR, harmonic.left.z1, harmonic.left.z2, harmonic.right.z1,
        harmonic.right.z2, harmonic.dcInputL, harmonic.dcInputR, harmonic.dcOutputL, harmonic.dcOutputR};
    return std::any_of(states.begin(), states.end(), rings) || std::any_of(allpassL.begin(), allpassL.end(), rings)
        || std::any_of(allpassR.begin(), allpassR.end(), rings)
        || std::any_of(delay.begin(), delay.end(), [&](float value) { return rings(value); });
}

void SynthPedalDSP::prepareDelayBuffer()
{
    if (!usesDelayBuffer(settings.kind) || !delay.empty()) {
        return;
    }
    delay.assign(delayBufferValues(settings.kind), 0.0F);
    cursor = 0;
    toneL = 0;
    toneR = 0;
}

void SynthPedalDSP::releaseIdleMemory()
{
    std::vector<float>().swap(delay);
    allpassL.fill(0);
    allpassR.fill(0);
}

} // namespace quillfen
