#include "Quillfen/Synth/SynthVoice.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double twoPi = 2 * M_PI;

constexpr std::array<SynthInstrumentShape, synthInstrumentCount> shapes{{
    {0.006, 0.9, 0.16, 1.15, 0.32, 0.42, 0.06, false}, // aetherGlass
    {0.18, 0.7, 0.72, 0.85, 0, 0.42, 0.06, false}, // velvetCurrent
    {0.3, 0.9, 0.72, 1.35, 0, 0.42, 0.06, false}, // lunarChoir
    {0.003, 0.3, 0.04, 0.3, 1.8, 0.42, 0.06, false}, // rainAlloy
    {0.006, 0.22, 0.76, 0.12, 0, 0.42, 0.06, false}, // deepOrbit
    {0.003, 0.42, 0.06, 0.24, 1.2, 0.42, 0.06, false}, // auroraPluck
    {0.004, 0.75, 0.18, 0.48, 0.5, 0.42, 0.06, false}, // porcelainKeys
    {0.22, 0.8, 0.72, 1.05, 0, 0.42, 0.06, false}, // solarStrings
    {0.018, 0.35, 0.74, 0.2, 0, 0.42, 0.06, false}, // nebulaReed
    {0.025, 0.25, 0.9, 0.18, 0, 0.42, 0.06, false}, // tidalOrgan
    {0.025, 1.1, 0.14, 1.4, 0.4, 0.42, 0.06, false}, // cometDust
    {0.002, 3.4, 0.09, 0.28, 0.22, 0.42, 0.06, false}, // concertPiano
    {0.003, 2.2, 0.2, 0.55, 0.28, 3.0, 3.5, false}, // electricPiano
    {0.002, 1.5, 0.07, 0.4, 0.65, 0.42, 0.06, false}, // nylonGuitar
    {0.004, 2.8, 0.25, 1.2, 0.25, 3.0, 3.5, false}, // vibraphone
    {0.17, 0.75, 0.82, 0.38, 0, 1.2, 4.7, true}, // warmCello
    {0.045, 0.45, 0.78, 0.22, 0, 0.42, 0.06, false}, // brassEnsemble
    {0.003, 1.8, 0.28, 1.05, 0.45, 0.42, 0.06, false}, // concertHarp
    {0.045, 0.3, 0.86, 0.18, 0, 1.2, 4.7, true}, // breathFlute
    {0.035, 0.25, 0.82, 0.16, 0, 1.2, 4.7, true}, // chamberClarinet
    {0.006, 1.2, 0.2, 0.28, 0.7, 0.42, 0.06, false}, // uprightBass
    {0.002, 0.75, 0.12, 0.6, 1.4, 0.42, 0.06, false}, // marimba
}};

constexpr std::array<int, 12> drumNotes{36, 38, 42, 46, 45, 50, 39, 37, 49, 51, 54, 56};

double wrap(double phase)
{
    return phase >= 1 ? phase - std::floor(phase) : phase;
}

double saw(double p, double d)
{
    double c = 0;
    if (p < d) {
        const double x = p / d;
        c = 2 * x - x * x - 1;
    } else if (p > 1 - d) {
        const double x = (p - 1) / d;
        c = x * x + 2 * x + 1;
    }
    return 2 * p - 1 - c;
}

double tri(double p)
{
    return 2 * std::abs(2 * p - 1) - 1;
}

double white(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1ULL;
    return static_cast<double>(static_cast<std::int64_t>(state)) / 9223372036854775808.0;
}

// env^exponent, recomputed only when the envelope moved (it stands still while sustained).
double poweredEnvelope(SynthVoice& v, double env, double exponent)
{
    if (env != v.poweredEnvelopeOf) {
        v.poweredEnvelopeOf = env;
        v.poweredEnvelope = std::pow(env, exponent);
    }
    return v.poweredEnvelope;
}

} // namespace

double SynthDecay::at(double decayRate, std::uint64_t sample, double r)
{
    double current = 0;
    if (decayRate == rate && r == sampleRate && sample == next) {
        current = value;
    } else {
        current = std::exp(-decayRate * static_cast<double>(sample) / r);
        step = std::exp(-decayRate / r);
        rate = decayRate;
        sampleRate = r;
    }
    value = current * step;
    next = sample + 1;
    return current;
}

const SynthInstrumentShape& synthInstrumentShape(SynthInstrument instrument)
{
    return shapes.at(index(instrument));
}

double synthBodyDecay(SynthInstrument instrument, int note)
{
    const double base = shapes.at(index(instrument)).bodyDecay;
    if (instrument == SynthInstrument::concertPiano)
        return base * std::pow(2.0, (note - 60) / 36.0);
    return base;
}

void SynthVoice::advanceEnvelope(double rate)
{
    const auto& shape = shapes[index(instrument)];
    switch (stage) {
    case SynthEnvelopeStage::attack:
        envelope += 1 / std::max(shape.attack * rate, 1.0);
        if (envelope >= 1) {
            envelope = 1;
            stage = SynthEnvelopeStage::decay;
        }
        break;
    case SynthEnvelopeStage::decay:
        envelope -= (1 - shape.sustain) / std::max(shape.decay * rate, 1.0);
        if (envelope <= shape.sustain) {
            envelope = shape.sustain;
            stage = SynthEnvelopeStage::sustain;
        }
        break;
    case SynthEnvelopeStage::sustain:
        envelope = shape.sustain;
        break;
    case SynthEnvelopeStage::release:
        envelope -= releaseRate;
        if (envelope <= 0.0001) {
            envelope = 0;
            stage = SynthEnvelopeStage::finished;
        }
        break;
    case SynthEnvelopeStage::finished:
        envelope = 0;
        break;
    }
}

int SynthDrumVoice::kindForNote(int note)
{
    for (std::size_t k = 0; k < drumNotes.size(); ++k) {
        if (drumNotes[k] == note)
            return static_cast<int>(k);
    }
    return ((note % 12) + 12) % 12;
}

SynthDrumVoice::SynthDrumVoice(std::uint8_t note, std::uint32_t seed, double variation)
    : kind(kindForNote(note))
{
    const double v = std::clamp(variation, 0.0, 1.0);
    const double e = ((seed & 0xFFFFU) / 32767.5 - 1) * v;
    pitchScale = std::pow(2.0, 0.1 * e);
    decayScale = ((seed >> 16) / 32767.5 - 1) * v * 0.24 + 1;
    levelScale = 0.12 * e + 1;
    noise = v == 0 ? 1831565813U : (seed <= 1 ? 1U : seed);
}

double SynthDrumVoice::next(double r)
{
    time += 1 / r;
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const double n = noise / 4294967295.0 * 2 - 1;
    const double u = time / decayScale;
    double f = 0;
    double c = 0;
    switch (kind) {
    case 0:
        f = 130 * std::exp(-45 * u) + 48;
        c = 0.18;
        break;
    case 1:
        f = 185;
        c = 0.13;
        break;
    case 2:
        f = 5400;
        c = 0.035;
        break;
    case 3:
        f = 5100;
        c = 0.25;
        break;
    case 4:
        f = 45 * std::exp(-25 * u) + 105;
        c = 0.22;
        break;
    case 5:
        f = 70 * std::exp(-30 * u) + 190;
        c = 0.16;
        break;
    case 6:
        f = 950;
        c = 0.1;
        break;
    case 7:
        f = 1750;
        c = 0.025;
        break;
    case 8:
        f = 3500;
        c = 0.65;
        break;
    case 9:
        f = 2700;
        c = 0.45;
        break;
    case 10:
        f = 6200;
        c = 0.055;
        break;
    default:
        f = 560;
        c = 0.12;
        break;
    }
    phase += f * pitchScale / r;
    if (phase >= 1)
        phase -= 1;
    tone += (n - tone) * 0.18;
    const double phi = twoPi * phase;
    const double s1 = std::sin(phi);
    const double h = n - tone;
    double raw = 0;
    switch (kind) {
    case 0:
        raw = 0.18 * std::exp(-300 * u) * n + 0.95 * s1;
        break;
    case 1:
        raw = 0.8 * h + 0.35 * std::exp(-18 * u) * s1;
        break;
    case 4:
    case 5:
        raw = 0.8 * s1 + 0.12 * std::sin(1.57 * phi) + 0.2 * std::exp(-90 * u) * h;
        break;
    case 6:
        if (u < 0.032)
            raw = std::sin(twoPi * 95 * u) > 0 ? h : 0.15 * h;
        else
            raw = h * std::exp(-18 * (u - 0.032));
        break;
    case 7:
        raw = 0.6 * s1 + 0.4 * std::sin(1.49 * phi);
        break;
    case 11:
        raw = 0.55 * s1 + 0.45 * std::sin(1.48 * phi);
        break;
    default:
        raw = 0.62 * h + 0.22 * s1 * std::sin(1.471 * phi);
        break;
    }
    const double a = std::min(1800 * u, 1.0) * std::exp(-u / c);
    if (a < 0.00005 && u > 0.02)
        finished = true;
    return a * raw * levelScale;
}

double renderVoice(SynthVoice& v, const SynthVoiceContext& ctx)
{
    if (v.drum) {
        const double x = v.drum->next(ctx.sampleRate);
        v.envelope = std::abs(x);
        if (v.drum->finished)
            v.stage = SynthEnvelopeStage::finished;
        return x * v.velocity * 2.5;
    }
    const double B = ctx.brightness;
    const double X = ctx.texture;
    const double M = ctx.motion;
    v.advanceEnvelope(ctx.sampleRate);
    const double env = v.envelope;
    if (v.micTexture) {
        const double s = v.micTexture->loopedSample(v.samplePosition);
        v.samplePosition = v.micTexture->advance(v.samplePosition, v.phaseStep * v.micTexture->playbackRatio());
        return s * env * v.velocity * 3;
    }
    using I = SynthInstrument;
    const auto& shape = shapes[index(v.instrument)];
    const double r = ctx.sampleRate;
    if (v.elapsedSamples == 0) {
        v.velocityShape = std::pow(v.velocity, 1.35);
        v.bodyDecayRate = synthBodyDecay(v.instrument, v.note);
    }
    const std::uint64_t sampleIndex = v.elapsedSamples;
    // e^(-k t) of the recipes, each from its own decay slot.
    const auto decay
        = [&v, sampleIndex, r](std::size_t slot, double k) { return v.decays[slot].at(k, sampleIndex, r); };
    const double vibrato = shape.vibrato ? M * (1 - decay(6, 3)) * 0.003 : 0;
    const double step = v.phaseStep * (1 + vibrato * v.lfoValue);
    v.elapsedSamples += 1;
    double ratioB = 0;
    double ratioC = 0;
    if (v.instrument == I::concertPiano) {
        ratioB = 1.00038 + 0.00024 * X;
        ratioC = 0.99955 - 0.00018 * X;
    } else {
        ratioB = 1.0006 + 0.002 * X;
        ratioC = 0.5;
    }
    const double stepB = step * ratioB;
    const double stepC = step * ratioC;
    v.phaseA = wrap(v.phaseA + step);
    v.phaseB = wrap(v.phaseB + stepB);
    v.phaseC = wrap(v.phaseC + stepC);
    v.lfoPhase = wrap(v.lfoPhase + (shape.lfoA * M + shape.lfoB) / r);
    v.lfoValue = synthSin(twoPi * v.lfoPhase);
    v.cycles += step;
    v.cyclesB += stepB;
    v.cyclesC += stepC;
    const double tA = twoPi * v.cycles;
    const double tB = twoPi * v.cyclesB;
    const double tC = twoPi * v.cyclesC;
    const double mod = ctx.modulation;
    const double press = ctx.pressure;
    const double T = std::min(X + 0.35 * mod, 1.0);
    const auto w = [step](double k) { return std::clamp((0.5 - k * step) / 0.08, 0.0, 1.0); };
    const auto n = [&ctx] { return white(*ctx.noiseState); };
    const auto s = [](double x) { return synthSin(x); };
    const double vel = v.velocity;
    double y = 0;
    switch (v.instrument) {
    case I::aetherGlass:
        y = 0.78 * s(tA + s(2.01 * tB) * (2.4 * T + 0.55) * env)
            + (0.08 * T + 0.06) * poweredEnvelope(v, env, 1.8) * s(3.997 * tB);
        break;
    case I::velvetCurrent:
        y = 0.68 * tri(v.phaseB) + (0.22 * T + 0.24) * saw(v.phaseA, step) + 0.08 * s(tA);
        break;
    case I::lunarChoir:
        y = 0.62 * (s(tA) + 0.2 * s(2.001 * tA)) + 0.1 * s(3.002 * tB) + 0.05 * T * n();
        break;
    case I::rainAlloy:
        y = 0.68 * s(tA + decay(0, 4) * s(2.71 * tB) * (3.2 * T + 0.8))
            + 0.09 * s(5.43 * tB) * poweredEnvelope(v, env, 2.4) + 0.07 * env * T * n();
        break;
    case I::deepOrbit:
        y = 0.72 * s(tA) - (0.3 * T + 0.06) * saw(v.phaseA, step) + 0.18 * T * T * s(3 * tA);
        break;
    case I::auroraPluck:
        y = (0.74 * tri(v.phaseA) + (0.18 * T + 0.12) * s(2.003 * tB)) * (0.45 * env + 0.55);
        break;
    case I::porcelainKeys:
        y = 0.78 * s(tA + decay(0, 2.4) * s(2.01 * tB) * (2.2 * T + 0.45))
            + 0.12 * s(3.006 * tB) * poweredEnvelope(v, env, 2.2);
        break;
    case I::solarStrings:
        y = 0.36 * saw(v.phaseA, step) + 0.31 * saw(v.phaseB, stepB) - 0.08 * s(tA);
        break;
    case I::nebulaReed:
        y = 0.58 * s(tA) - 0.34 * saw(v.phaseA, step) + (0.022 * T + 0.008) * n() * (0.55 * env + 0.45);
        break;
    case I::tidalOrgan:
        y = 0.68 * s(tA) + (0.12 * T + 0.22) * s(2.002 * tA) + 0.17 * s(2.998 * tA) + 0.08 * T * s(5.001 * tA);
        break;
    case I::cometDust:
        y = 0.54 * s(tA + decay(0, 0.8) * s(4.73 * tB) * (3 * T + 0.7)) + 0.07 * s(7.09 * tB) * env
            + env * (0.035 * T + 0.012) * n();
        break;
    case I::concertPiano: {
        const double g = 0.72 * vel + 0.42;
        const double p2 = decay(0, 1.35) * s(2.003 * tA + 0.11);
        const double p3 = decay(1, 2.15) * s(3.011 * tA + 0.27);
        const double p4 = decay(2, 3.1) * s(4.027 * tA + 0.44);
        const double p5 = decay(3, 4.4) * s(5.071 * tA + 0.73);
        y = 0.76 * (s(tA) + 0.97 * s(tB) + 0.93 * s(tC)) / 2.9 + g * (0.19 * p2 + 0.11 * p3 + 0.06 * p4)
            + 0.035 * T * p5 + (0.82 * vel + 0.38) * decay(4, 58 - 14 * B) * (0.1 * s(7.13 * tA) + 0.18 * n());
        break;
    }
    case I::electricPiano: {
        const double E = decay(0, 0.65 * B + 0.9);
        y = ((0.09 * M + 0.03) * v.lfoValue + 0.88)
            * (0.72 * s(tA + E * s(2.003 * tB) * (2.5 * T + 0.45)) + 0.18 * E * s(2.002 * tA)
                + 0.1 * E * s(3.009 * tA));
        break;
    }
    case I::nylonGuitar: {
        const double F = decay(0, 0.85 * B + 1.15);
        y = 0.5 * tri(v.phaseA) + 0.34 * s(tA) + 0.19 * F * s(2.008 * tA + 0.08) + 0.08 * F * s(3.026 * tA + 0.19)
            + (0.08 * T + 0.06) * decay(1, 82) * n();
        break;
    }
    case I::vibraphone: {
        const double G = decay(0, 0.3 * B + 0.42);
        y = ((0.12 * M + 0.1) * v.lfoValue + 0.76)
                * (0.7 * s(tA) + 0.23 * G * s(3.996 * tA + 0.16) + 0.11 * G * s(6.018 * tA + 0.31))
            + (0.04 * T + 0.05) * decay(1, 96) * n();
        break;
    }
    case I::warmCello:
        y = 0.5 * s(tA + (0.035 * M + 0.012) * v.lfoValue) - 0.3 * saw(v.phaseA, step) - 0.23 * saw(v.phaseB, stepB)
            + (0.03 * T + 0.012) * n();
        break;
    case I::brassEnsemble: {
        const double q = 0.12 * T + 0.08 + 0.08 * vel;
        y = 0.4 * s(tA) - 0.34 * saw(v.phaseA, step) - 0.23 * saw(v.phaseB, stepB) + q * s(2.006 * tA)
            + 0.45 * q * s(3.014 * tA);
        break;
    }
    case I::concertHarp:
        y = 0.72 * w(1) * s(tA) + 0.24 * w(2.001) * decay(0, 1.8) * s(2.001 * tA)
            + 0.14 * w(3.004) * decay(1, 3) * s(3.004 * tA) + 0.04 * n() * decay(2, 110);
        break;
    case I::breathFlute:
        y = 0.86 * s(tA) + w(2) * (0.12 * vel + 0.06) * s(2 * tA) + 0.06 * w(3) * T * s(3 * tA)
            + (0.035 * T + 0.015) * n();
        break;
    case I::chamberClarinet:
        y = 0.72 * s(tA) + 0.24 * w(3) * s(3 * tA) + (0.1 * T + 0.06) * w(5) * s(5 * tA) + 0.05 * w(7) * s(7 * tA)
            + 0.012 * n();
        break;
    case I::uprightBass:
        y = 0.8 * s(tA) + 0.28 * w(2.002) * decay(0, 2.4) * s(2.002 * tA)
            + 0.12 * w(3.008) * decay(1, 4) * s(3.008 * tA) + 0.12 * n() * decay(2, 65);
        break;
    case I::marimba:
        y = 0.85 * s(tA) + 0.28 * w(4) * decay(0, 8) * s(4 * tA) + 0.1 * w(10) * decay(1, 18) * s(10 * tA)
            + 0.055 * n() * decay(2, 140);
        break;
    }
    const double c = std::min(
        0.035 * press + (1 + 0.1 * M * v.lfoValue) * (0.22 * B + 0.012) * (1.8 * env + 0.65) * (0.28 * vel + 0.72),
        0.42);
    const double k = r == 48000.0 ? c : 1 - std::pow(1 - c, 48000.0 / r);
    v.filterA += k * (y - v.filterA);
    v.filterB += k * (v.filterA - v.filterB);
    double z = v.filterB;
    if (v.hasImprint && ctx.imprintMix > 0) {
        const double base = twoPi * v.phaseA;
        const double s1 = synthSin(base);
        const double c1 = synthSin(base + M_PI / 2);
        double sk = 0;
        double ck = 1;
        double sum = 0;
        for (std::size_t h = 0; h < v.imprintHarmonics.size(); ++h) {
            const double ns = sk * c1 + ck * s1;
            const double nc = ck * c1 - sk * s1;
            sk = ns;
            ck = nc;
            sum += v.imprintHarmonics[h] * sk;
        }
        z = (1 - ctx.imprintMix) * z + ctx.imprintMix * sum;
    }
    const double body = v.bodyDecayRate == 0 ? 1.0 : decay(5, v.bodyDecayRate);
    return body * env * z * v.velocityShape;
}

} // namespace quillfen
