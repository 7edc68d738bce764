#include "Quillfen/SynthStudio/SynthPedalDSP.h"

#include "Quillfen/SynthStudio/SynthSaturation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;
constexpr double twoPi = 2 * std::numbers::pi;
// One frame in this many runs the control update.
constexpr int controlInterval = 32;
// A state smaller than this in magnitude counts as silent.
constexpr double ringingFloor = 0.000001;

bool usesDelayBuffer(SynthPedalKind kind)
{
    return delayBufferValues(kind) > 0;
}

double wrapped(double phase)
{
    return phase >= 1 ? phase - 1 : phase;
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
    const std::size_t frameCount = delay.size() / 2;
    if (frameCount == 0) {
        return 0;
    }
    const auto frames = static_cast<double>(frameCount);
    double p;
    if (delayFrames >= 1) {
        p = cursor - std::min(delayFrames, frames - 2);
    } else if (frameCount < 4) {
        p = cursor - (frames - 2);
    } else {
        p = cursor - 1;
    }
    if (p < 0) {
        p += frames;
    }
    const double whole = std::floor(p);
    // p lies in [0, frames]: only a position rounded up to `frames` wraps.
    std::size_t k = static_cast<std::size_t>(whole);
    if (k >= frameCount)
        k %= frameCount;
    const std::size_t next = k + 1 == frameCount ? 0 : k + 1;
    const double f = p - whole;
    const auto c = static_cast<std::size_t>(channel);
    return (1 - f) * delay[2 * k + c] + f * delay[2 * next + c];
}

void SynthPedalDSP::updateHarmonic()
{
    // The compressor's gain follows its detector at every update; what the update sets for every other
    // kind follows from the amount and character alone, so unchanged values are not worked out again.
    if (settings.kind != SynthPedalKind::sidechainCompressor && m_harmonicInputs
        && m_harmonicInputs->kind == settings.kind && m_harmonicInputs->amount == effectiveAmount
        && m_harmonicInputs->character == character)
        return;
    harmonic.update(settings.kind, effectiveAmount, character);
    m_harmonicInputs = HarmonicInputs{settings.kind, effectiveAmount, character};
}

void SynthPedalDSP::writeFrame(double left, double right)
{
    const auto at = 2 * static_cast<std::size_t>(cursor);
    delay[at] = static_cast<float>(left);
    delay[at + 1] = static_cast<float>(right);
    cursor = static_cast<std::size_t>(cursor) + 1 == delay.size() / 2 ? 0 : cursor + 1;
}

std::pair<double, double> SynthPedalDSP::process(
    double sidechainLevel, bool useOwnLevel, double x, double y, double bpm)
{
    if (delay.empty() && usesDelayBuffer(settings.kind)) {
        return {x, y};
    }

    const double target = settings.bypassed ? 0 : settings.mix;
    wet += (target - wet) * 0.002;
    if (settings.bypassed && wet < 0.00001) {
        return {x, y};
    }
    amount += (settings.amount - amount) * 0.001;
    character += (settings.character - character) * 0.001;

    const double level = useOwnLevel ? std::max(std::abs(x), std::abs(y)) : sidechainLevel;
    modPeak = std::max(modPeak, level);

    if (controlCounter == 0) {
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

    phase = wrapped(phase + (3 * effectiveAmount + 0.05) / sampleRate);
    controlCounter = (controlCounter + 1) % controlInterval;
    if (controlCounter == 0) {
        modulation = std::sin(twoPi * phase);
    }

    const auto [p, q] = wetPair(x, y, level);
    return {p * wet + x * (1 - wet), q * wet + y * (1 - wet)};
}

std::pair<double, double> SynthPedalDSP::wetPair(double x, double y, double level)
{
    const double e = effectiveAmount;
    const double c = character;
    const double m = modulation;
    switch (settings.kind) {
    case SynthPedalKind::analogDelay:
    case SynthPedalKind::tapeEcho: {
        const bool tape = settings.kind == SynthPedalKind::tapeEcho;
        const double t = (0.8 * e + 0.045) * sampleRate;
        const double wow = tape ? 30 * m : 0;
        double a = read(0, t + wow);
        double b = read(1, t - wow);
        if (tape) {
            a = 0.72 * a + 0.28 * read(0, 0.5 * t);
            b = 0.72 * b + 0.28 * read(1, 0.75 * t);
        }
        const double k = tape ? 0.19 : 0.11;
        toneL += k * (a - toneL);
        toneR += k * (b - toneR);
        const double feedback = 0.82 * c;
        writeFrame(synthSaturate(x + toneL * feedback), synthSaturate(y + toneR * feedback));
        return {toneL, toneR};
    }
    case SynthPedalKind::classicPhaser:
    case SynthPedalKind::stagePhaser: {
        const int stages = settings.kind == SynthPedalKind::stagePhaser ? phaserStages : 4;
        // 0.25 to 0.95, swept by the internal oscillator.
        const double coefficient = (0.5 * m + 0.5) * (0.45 * c + 0.25) + 0.25;
        double left = x;
        double right = y;
        for (std::size_t i = 0; i < static_cast<std::size_t>(stages); ++i) {
            const double outL = allpassL[i] - coefficient * left;
            allpassL[i] = left + coefficient * outL;
            left = outL;
            const double outR = allpassR[i] - coefficient * right;
            allpassR[i] = right + coefficient * outR;
            right = outR;
        }
        return {left, right};
    }
    case SynthPedalKind::distortion: {
        const double drive = 35 * e + 1;
        const double root = std::sqrt(drive);
        const double a = synthSaturate(x * drive) / root;
        const double b = synthSaturate(y * drive) / root;
        const double k = 0.65 * c + 0.025;
        toneL += k * (a - toneL);
        toneR += k * (b - toneR);
        return {2 * toneL, 2 * toneR};
    }
    case SynthPedalKind::granulator: {
        writeFrame(x, y);
        const double length = 12480 * e + 960;
        grainPhase = wrapped(grainPhase + 1 / length);
        const double other = grainPhase < 0.5 ? grainPhase + 0.5 : grainPhase - 0.5;
        const double ratio = 1 + 0.65 * m * c;
        const double base = 2 * length + 100;
        const double delayA = base + length * grainPhase * (1 - ratio);
        const double delayB = base + length * other * (1 - ratio);
        const double spread = 180 * c;
        const double window = 0.5 - 0.5 * std::cos(twoPi * grainPhase);
        return {read(0, delayA) * window + read(0, delayB) * (1 - window),
            read(1, spread + delayA) * window + read(1, spread + delayB) * (1 - window)};
    }
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass:
        return {harmonic.left.process(x, harmonic.coefficients), harmonic.right.process(y, harmonic.coefficients)};
    case SynthPedalKind::combResonator: {
        // 1,200 frames (40 Hz) at amount 0 to 30 frames (1,600 Hz) at amount 1.
        const double t = sampleRate / (40 * std::pow(40.0, e));
        const double a = read(0, t);
        const double b = read(1, t);
        toneL += 0.35 * (a - toneL);
        toneR += 0.35 * (b - toneR);
        writeFrame(synthSaturate(x + toneL * c * 0.92), synthSaturate(y + toneR * c * 0.92));
        return {a, b};
    }
    case SynthPedalKind::wavefolder: {
        const double gain = 11 * e + 1;
        const double bias = (c - 0.5) * 0.5;
        const double s0 = std::sin(gain * bias);
        const auto fold = [&](double input, double previous) {
            const double f1 = std::sin(gain * (bias + (input + previous) / 2));
            const double f2 = std::sin(gain * (input + bias));
            return ((f2 - s0) + (f1 - s0)) / 4;
        };
        const double wl = fold(x, harmonic.previousL);
        const double wr = fold(y, harmonic.previousR);
        harmonic.previousL = x;
        harmonic.previousR = y;
        const double outL = 0.9974 * harmonic.dcOutputL + wl - harmonic.dcInputL;
        const double outR = 0.9974 * harmonic.dcOutputR + wr - harmonic.dcInputR;
        harmonic.dcInputL = wl;
        harmonic.dcInputR = wr;
        harmonic.dcOutputL = outL;
        harmonic.dcOutputR = outR;
        return {outL, outR};
    }
    case SynthPedalKind::ringModulator: {
        harmonic.phase = wrapped(harmonic.phase + harmonic.step);
        const double third = 0.25 * c;
        const double carrier
            = (1 - third) * std::sin(twoPi * harmonic.phase) + third * std::sin(3 * twoPi * harmonic.phase);
        return {x * carrier, y * carrier};
    }
    case SynthPedalKind::tremolo: {
        harmonic.phase = wrapped(harmonic.phase + harmonic.step);
        const double gain = 1 - c * (0.5 * std::sin(twoPi * harmonic.phase) + 0.5);
        return {x * gain, y * gain};
    }
    case SynthPedalKind::sidechainCompressor: {
        // Attack of about 5 ms; release from the control update.
        const double k = harmonic.detector < level ? 0.995842 : harmonic.release;
        harmonic.detector = level + (harmonic.detector - level) * k;
        harmonic.gain += (harmonic.targetGain - harmonic.gain) * 0.004158;
        return {x * harmonic.gain, y * harmonic.gain};
    }
    }
    return {x, y};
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
    result.amount = effectiveAmount;
    result.character = character;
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
