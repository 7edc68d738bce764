#include "Quillfen/Synth/SynthVoice.h"

#include "Quillfen/SynthStudio/SynthEqualSteps.h"
#include "Quillfen/SynthStudio/SynthWideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

double wrap(double phase)
{
    return phase >= 1 ? phase - std::floor(phase) : phase;
}

// The band-limited sawtooth at phase p with a step of d a sample: 2p - 1 less its polyBLEP
// correction within one step of the wrap; `inverse` is 1 / d.
double saw(double p, double d, double inverse)
{
    double c = 0;
    if (p < d) {
        const double x = p * inverse;
        c = 2 * x - x * x - 1;
    } else if (p > 1 - d) {
        const double x = (p - 1) * inverse;
        c = x * x + 2 * x + 1;
    }
    return 2 * p - 1 - c;
}

double tri(double p)
{
    return 2 * std::abs(2 * p - 1) - 1;
}

// One envelope step (SynthVoice::advanceEnvelope) with the steps of its stages worked out once.
struct EnvelopeSteps {
    double attack;
    double decay;
    double sustain;

    EnvelopeSteps(const SynthInstrumentShape& shape, double rate)
        : attack(1 / std::max(shape.attack * rate, 1.0))
        , decay((1 - shape.sustain) / std::max(shape.decay * rate, 1.0))
        , sustain(shape.sustain)
    {
    }

    // The next `count` envelope values into `out` at once where each step moves the envelope by the
    // same amount and none ends its stage (exactly the values `advance` gives); returns false, with
    // nothing changed, otherwise.
    bool advanceRun(
        double& envelope, SynthEnvelopeStage stage, double releaseRate, double* out, std::size_t count) const
    {
        double change = 0;
        bool equal = false;
        switch (stage) {
        case SynthEnvelopeStage::attack:
            equal = synthEqualIncrements(envelope, attack, count, change);
            break;
        case SynthEnvelopeStage::decay:
        case SynthEnvelopeStage::release:
            equal = synthEqualDecrements(
                envelope, stage == SynthEnvelopeStage::decay ? decay : releaseRate, count, change);
            change = -change;
            break;
        default:
            return false;
        }
        const double last = envelope + static_cast<double>(count) * change;
        // The stage goes on through the run: the attack below 1, the decay above the sustain level,
        // the release above its end.
        const bool goesOn = stage == SynthEnvelopeStage::attack
            ? last < 1
            : last > (stage == SynthEnvelopeStage::decay ? sustain : 0.0001);
        if (!equal || !goesOn)
            return false;
        // (The count, at most a chunk, converts as an int, which the loop's vectors convert at once.)
        for (std::size_t i = 0; i < count; ++i)
            out[i] = envelope + static_cast<double>(static_cast<int>(i) + 1) * change;
        envelope = last;
        return true;
    }

    void advance(double& envelope, SynthEnvelopeStage& stage, double releaseRate) const
    {
        switch (stage) {
        case SynthEnvelopeStage::attack:
            envelope += attack;
            if (envelope >= 1) {
                envelope = 1;
                stage = SynthEnvelopeStage::decay;
            }
            break;
        case SynthEnvelopeStage::decay:
            envelope -= decay;
            if (envelope <= sustain) {
                envelope = sustain;
                stage = SynthEnvelopeStage::sustain;
            }
            break;
        case SynthEnvelopeStage::sustain:
            envelope = sustain;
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
};

// The values of a voice's sines and decays are made a chunk at a time, sixteen samples at once from
// a table of the first sixteen steps, two or four at a time in one register.
constexpr std::size_t tableSteps = 16;

// Two or four doubles in one vector (the compilers' vector extension), as many as the build's loops
// take at once (synthVectorLanes).
template <std::size_t Lanes> struct DoubleVector;
// `Unaligned` is the same vector at any double's address.
template <> struct DoubleVector<2> {
    using Type = double __attribute__((vector_size(2 * sizeof(double))));
    using Unaligned = double __attribute__((vector_size(2 * sizeof(double)), aligned(alignof(double))));
};
template <> struct DoubleVector<4> {
    using Type = double __attribute__((vector_size(4 * sizeof(double))));
    using Unaligned = double __attribute__((vector_size(4 * sizeof(double)), aligned(alignof(double))));
};

// The entries of a table for the steps 0 to 15, `Lanes` at a time, into `vectors`. (Written through a
// pointer: a function that returned four in one register would pass them differently in the two
// builds.) Loaded as vectors, not copied as bytes, so that the vectors can stay in registers.
template <std::size_t Lanes>
void vectorsOf(const std::array<double, tableSteps + 1>& table, typename DoubleVector<Lanes>::Type* vectors)
{
    using Unaligned = typename DoubleVector<Lanes>::Unaligned;
    for (std::size_t k = 0; k < tableSteps / Lanes; ++k)
        vectors[k] = *reinterpret_cast<const Unaligned*>(table.data() + Lanes * k);
}

// sin(start + n x delta) for n = 0, 1, 2, ...: each group of sixteen from the sine and cosine of its
// first angle and a table of cos(j x delta) and sin(j x delta), then one rotation by 16 x delta to
// the next group. Started from the exact sine and cosine of `start`; over one block its values stay
// within about 1e-10 of the sines of the phases accumulated sample by sample.
class SineSeries {
public:
    SineSeries() = default;
    // With `amplitude` and `damping` the values are amplitude x damping^n x sin(start + n x delta).
    SineSeries(double start, double delta, double amplitude = 1, double damping = 1)
        : m_sin(amplitude * synthSin(start))
        , m_cos(amplitude * synthSin(start + M_PI / 2))
    {
        const double half = synthSin(delta / 2);
        const double cosDelta = damping * (1 - 2 * half * half);
        const double sinDelta = damping * synthSin(delta);
        m_cosTable[0] = 1;
        m_sinTable[0] = 0;
        for (std::size_t j = 1; j <= tableSteps; ++j) {
            m_cosTable[j] = m_cosTable[j - 1] * cosDelta - m_sinTable[j - 1] * sinDelta;
            m_sinTable[j] = m_sinTable[j - 1] * cosDelta + m_cosTable[j - 1] * sinDelta;
        }
    }

    template <std::size_t Lanes> void fill(double* out, std::size_t count)
    {
        using Vector = typename DoubleVector<Lanes>::Type;
        double sin = m_sin;
        double cos = m_cos;
        const auto rotate = [&](double cosSteps, double sinSteps) {
            const double next = sin * cosSteps + cos * sinSteps;
            cos = cos * cosSteps - sin * sinSteps;
            sin = next;
        };
        // The tables' vectors and the rotation by sixteen steps in locals, which the stores to `out`
        // cannot touch; the loop keeps them in registers.
        Vector cosVectors[tableSteps / Lanes];
        Vector sinVectors[tableSteps / Lanes];
        vectorsOf<Lanes>(m_cosTable, cosVectors);
        vectorsOf<Lanes>(m_sinTable, sinVectors);
        const double cosGroup = m_cosTable[tableSteps];
        const double sinGroup = m_sinTable[tableSteps];
        std::size_t done = 0;
        for (; done + tableSteps <= count; done += tableSteps) {
            for (std::size_t k = 0; k < tableSteps / Lanes; ++k) {
                const Vector values = sin * cosVectors[k] + cos * sinVectors[k];
                std::memcpy(out + done + Lanes * k, &values, sizeof values);
            }
            rotate(cosGroup, sinGroup);
        }
        const std::size_t rest = count - done;
        for (std::size_t j = 0; j < rest; ++j)
            out[done + j] = sin * m_cosTable[j] + cos * m_sinTable[j];
        rotate(m_cosTable[rest], m_sinTable[rest]);
        m_sin = sin;
        m_cos = cos;
    }

private:
    double m_sin = 0;
    double m_cos = 1;
    std::array<double, tableSteps + 1> m_cosTable{};
    std::array<double, tableSteps + 1> m_sinTable{};
};

// One of a voice's decay slots over a block: the value SynthDecay::at gives on the first sample,
// then a factor of its step each sample, as SynthDecay::at continues sample by sample.
class DecayRun {
public:
    DecayRun() = default;
    DecayRun(SynthDecay& slot, double rate, std::uint64_t sample, double sampleRate)
        : m_slot(&slot)
        , m_current(slot.at(rate, sample, sampleRate))
    {
        m_powers[0] = 1;
        for (std::size_t j = 1; j <= tableSteps; ++j)
            m_powers[j] = m_powers[j - 1] * slot.step;
    }

    template <std::size_t Lanes> void fill(double* out, std::size_t count)
    {
        using Vector = typename DoubleVector<Lanes>::Type;
        double current = m_current;
        // The table's vectors and the power for sixteen steps in locals, which the stores to `out`
        // cannot touch.
        Vector powerVectors[tableSteps / Lanes];
        vectorsOf<Lanes>(m_powers, powerVectors);
        const double groupPower = m_powers[tableSteps];
        std::size_t done = 0;
        for (; done + tableSteps <= count; done += tableSteps) {
            for (std::size_t k = 0; k < tableSteps / Lanes; ++k) {
                const Vector values = current * powerVectors[k];
                std::memcpy(out + done + Lanes * k, &values, sizeof values);
            }
            current *= groupPower;
        }
        const std::size_t rest = count - done;
        for (std::size_t j = 0; j < rest; ++j)
            out[done + j] = current * m_powers[j];
        m_current = current * m_powers[rest];
    }

    double current() const { return m_current; }
    double step() const { return m_powers[1]; }

    // Moves on by `count` samples without their values.
    void skip(std::size_t count)
    {
        for (; count >= tableSteps; count -= tableSteps)
            m_current *= m_powers[tableSteps];
        m_current *= m_powers[count];
    }

    // Hands the slot back after `frames` samples from `sample` on.
    void finish(std::uint64_t sample, std::size_t frames) const
    {
        if (m_slot == nullptr)
            return;
        m_slot->value = m_current;
        m_slot->next = sample + frames;
    }

private:
    SynthDecay* m_slot = nullptr;
    double m_current = 1;
    std::array<double, tableSteps + 1> m_powers{};
};

// sin(ratio x 2 pi x cycles + offset) of an oscillator at `cycles` on the block's first sample that
// moves on by `step` cycles a sample; times the values of `decay` when that is given.
SineSeries partial(double ratio, double cycles, double step, double offset = 0, const DecayRun* decay = nullptr)
{
    return {ratio * (twoPi * cycles) + offset, ratio * twoPi * step, decay ? decay->current() : 1.0,
        decay ? decay->step() : 1.0};
}

// env^exponent, recomputed only when the envelope moved (it stands still while sustained); the last
// value is kept in the voice from block to block. While the envelope glides (by less than 1/1000 of
// itself a sample) the new value is the last one times (1 - u)^exponent, u the relative fall, from
// its binomial series to u^4 (to 1e-17); the first change in each block is computed exactly, so that
// the products stay within 1e-13 of the powers.
class PoweredEnvelope {
public:
    PoweredEnvelope(SynthVoice& voice, double exponent)
        : m_voice(voice)
        , m_of(voice.poweredEnvelopeOf)
        , m_value(voice.poweredEnvelope)
        , m_exponent(exponent)
        , m_c1(-exponent)
        , m_c2(m_c1 * (1 - exponent) / 2)
        , m_c3(m_c2 * (2 - exponent) / 3)
        , m_c4(m_c3 * (3 - exponent) / 4)
    {
    }
    PoweredEnvelope(const PoweredEnvelope&) = delete;
    PoweredEnvelope& operator=(const PoweredEnvelope&) = delete;
    ~PoweredEnvelope()
    {
        m_voice.poweredEnvelopeOf = m_of;
        m_voice.poweredEnvelope = m_value;
    }

    double operator()(double env)
    {
        if (env == m_of)
            return m_value;
        const double u = (m_of - env) / m_of;
        follow(env, u, factor(u));
        return m_value;
    }

    // The values for `count` envelope values, as that many calls give them: first the relative falls
    // and their factors, which do not wait on each other (the loop vectorises), then the products.
    // `falls` and `factors` are working space of `count` values.
    void fill(const double* envs, double* out, std::size_t count, double* falls, double* factors)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const double previous = i == 0 ? m_of : envs[i - 1];
            // (A fall from 0 is not used: the envelope stays at 0.)
            const double u = (previous - envs[i]) / previous;
            falls[i] = u;
            factors[i] = factor(u);
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (envs[i] != m_of)
                follow(envs[i], falls[i], factors[i]);
            out[i] = m_value;
        }
    }

private:
    double factor(double u) const { return 1 + u * (m_c1 + u * (m_c2 + u * (m_c3 + u * m_c4))); }

    // The value for `env`, which differs from the last envelope by the relative fall `u`.
    void follow(double env, double u, double factorOfU)
    {
        if (m_followed && std::abs(u) < 1e-3) {
            m_value *= factorOfU;
        } else {
            m_value = std::pow(env, m_exponent);
            m_followed = true;
        }
        m_of = env;
    }

    SynthVoice& m_voice;
    double m_of;
    double m_value;
    double m_exponent;
    // The binomial series of (1 - u)^exponent: 1 + c1 u + c2 u^2 + c3 u^3 + c4 u^4.
    double m_c1;
    double m_c2;
    double m_c3;
    double m_c4;
    bool m_followed = false;
};

// The voice's next `count` noise values in -1...1 from the state `state` of its stream, and the state
// after them. The stream's step is x -> a x + c (modulo 2^64); four chains, each four steps at a time
// (x -> a^4 x + c (a^3 + a^2 + a + 1)), give the same states as one chain step by step, without each
// multiplication waiting on the one before.
std::uint64_t drawNoise(std::uint64_t state, const SynthNoiseStream& noise, double* out, std::size_t count)
{
    constexpr double scale = 1 / 9223372036854775808.0;
    const auto value = [](std::uint64_t s) { return static_cast<double>(static_cast<std::int64_t>(s)) * scale; };
    const std::uint64_t a = noise.multiplier;
    const std::uint64_t c = noise.increment;
    std::size_t i = 0;
    if (count >= 8) {
        const std::uint64_t a2 = a * a;
        const std::uint64_t c2 = a * c + c;
        const std::uint64_t a4 = a2 * a2;
        const std::uint64_t c4 = a2 * c2 + c2;
        std::array<std::uint64_t, 4> chains{state, state * a + c, state * a2 + c2, 0};
        chains[3] = chains[1] * a2 + c2;
        for (; i + 4 <= count; i += 4) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                out[i + lane] = value(chains[lane]);
                chains[lane] = chains[lane] * a4 + c4;
            }
        }
        state = chains[0];
    }
    for (; i < count; ++i) {
        out[i] = value(state);
        state = state * a + c;
    }
    return state;
}

constexpr bool drawsNoise(SynthInstrument instrument)
{
    using I = SynthInstrument;
    switch (instrument) {
    case I::aetherGlass:
    case I::velvetCurrent:
    case I::deepOrbit:
    case I::auroraPluck:
    case I::porcelainKeys:
    case I::solarStrings:
    case I::tidalOrgan:
    case I::electricPiano:
        return false;
    default:
        return true;
    }
}

// The gain of the outer sine of the recipes with an angle that does not move by fixed steps: the FM
// recipes and warmCello's LFO-shifted fundamental. 0 for the others.
constexpr double frequencyModulationGain(SynthInstrument instrument)
{
    switch (instrument) {
    case SynthInstrument::aetherGlass:
    case SynthInstrument::porcelainKeys:
        return 0.78;
    case SynthInstrument::rainAlloy:
        return 0.68;
    case SynthInstrument::cometDust:
        return 0.54;
    case SynthInstrument::electricPiano:
        return 0.72;
    case SynthInstrument::warmCello:
        return 0.5;
    default:
        return 0;
    }
}

constexpr bool readsPhases(SynthInstrument instrument)
{
    using I = SynthInstrument;
    switch (instrument) {
    case I::velvetCurrent:
    case I::deepOrbit:
    case I::auroraPluck:
    case I::solarStrings:
    case I::nebulaReed:
    case I::nylonGuitar:
    case I::warmCello:
    case I::brassEnsemble:
        return true;
    default:
        return false;
    }
}

// How many partial sines and decays (besides the body decay) each recipe takes from its series.
constexpr std::size_t sineCount(SynthInstrument instrument)
{
    using I = SynthInstrument;
    switch (instrument) {
    case I::velvetCurrent:
    case I::auroraPluck:
    case I::solarStrings:
    case I::nebulaReed:
        return 1;
    case I::aetherGlass:
    case I::rainAlloy:
    case I::deepOrbit:
    case I::porcelainKeys:
    case I::cometDust:
        return 2;
    case I::tidalOrgan:
        return 4;
    case I::concertPiano:
        return 8;
    case I::warmCello:
    case I::breathFlute:
    case I::chamberClarinet:
        return 0;
    default:
        return 3;
    }
}

constexpr std::size_t decayCount(SynthInstrument instrument)
{
    using I = SynthInstrument;
    switch (instrument) {
    case I::rainAlloy:
    case I::porcelainKeys:
    case I::cometDust:
    case I::electricPiano:
        return 1;
    case I::nylonGuitar:
    case I::vibraphone:
        return 2;
    case I::concertHarp:
    case I::uprightBass:
    case I::marimba:
        return 3;
    case I::concertPiano:
        return 5;
    default:
        return 0;
    }
}

// Whether the recipe reads a decay slot's values sample by sample; the others only damp sines.
constexpr bool decayValuesRead(SynthInstrument instrument, std::size_t slot)
{
    using I = SynthInstrument;
    switch (instrument) {
    case I::concertPiano:
        return slot == 4;
    case I::nylonGuitar:
    case I::vibraphone:
        return slot == 1;
    case I::concertHarp:
    case I::uprightBass:
    case I::marimba:
        return slot == 2;
    default:
        return false;
    }
}

constexpr double envelopeExponent(SynthInstrument instrument)
{
    switch (instrument) {
    case SynthInstrument::aetherGlass:
        return 1.8;
    case SynthInstrument::rainAlloy:
        return 2.4;
    case SynthInstrument::porcelainKeys:
        return 2.2;
    default:
        return 1;
    }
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
    EnvelopeSteps(shapes[index(instrument)], rate).advance(envelope, stage, releaseRate);
}

SynthNoiseStream SynthNoiseStream::strided(std::uint64_t first, std::size_t voices)
{
    SynthNoiseStream stream{first, 1, 0};
    for (std::size_t i = 0; i < voices; ++i) {
        stream.multiplier *= generatorMultiplier;
        stream.increment = stream.increment * generatorMultiplier + generatorIncrement;
    }
    return stream;
}

bool synthVoiceDrawsNoise(const SynthVoice& voice)
{
    return !voice.drum && !voice.micTexture && drawsNoise(voice.instrument);
}

namespace {

// A block of one instrument voice. The voice state lives in locals over the block; the sines of
// partials whose angle moves by a fixed step (every partial of an instrument without vibrato) come
// from sine series, the decays from tables of their steps' powers.
template <SynthInstrument I, bool Wide>
void renderInstrument(SynthVoice& v, const SynthVoiceContext& ctx, SynthNoiseStream& noise, double* out, double* lfoOut,
    std::size_t frames)
{
    using In = SynthInstrument;
    constexpr SynthInstrumentShape shape = shapes[index(I)];
    constexpr double fmGain = frequencyModulationGain(I);
    // The oscillator phases, read by the sawtooth and triangle recipes; with vibrato their steps
    // change every sample.
    constexpr bool phasesEverySample = shape.vibrato || readsPhases(I);
    const double r = ctx.sampleRate;
    const double B = ctx.brightness;
    const double X = ctx.texture;
    const double M = ctx.motion;
    const double press = ctx.pressure;
    const double T = std::min(X + 0.35 * ctx.modulation, 1.0);
    const double vel = v.velocity;
    if (v.elapsedSamples == 0) {
        v.velocityShape = std::pow(v.velocity, 1.35);
        v.bodyDecayRate = synthBodyDecay(v.instrument, v.note);
    }
    const std::uint64_t first = v.elapsedSamples;
    const EnvelopeSteps envelopeSteps(shape, r);
    const double ratioB = I == In::concertPiano ? 1.00038 + 0.00024 * X : 1.0006 + 0.002 * X;
    const double ratioC = I == In::concertPiano ? 0.99955 - 0.00018 * X : 0.5;
    const double lfoStep = (shape.lfoA * M + shape.lfoB) / r;
    // The steps of the three oscillators; with vibrato they change every sample.
    double oscStep = v.phaseStep;
    double oscStepB = oscStep * ratioB;
    double oscStepC = oscStep * ratioC;
    const double stepConstant = oscStep;
    const double stepBConstant = oscStepB;
    const double inverseStepConstant = 1 / oscStep;
    const double inverseStepBConstant = 1 / oscStepB;

    std::array<SineSeries, 8> sine;
    std::array<DecayRun, 5> decay;
    {
        const double a = v.cycles + oscStep;
        const double b = v.cyclesB + oscStepB;
        const double c = v.cyclesC + oscStepC;
        const auto onA = [&](double ratio, double offset = 0, const DecayRun* damping = nullptr) {
            return partial(ratio, a, oscStep, offset, damping);
        };
        const auto onB
            = [&](double ratio, const DecayRun* damping = nullptr) { return partial(ratio, b, oscStepB, 0, damping); };
        const auto decaying = [&](std::size_t slot, double rate) { decay[slot] = {v.decays[slot], rate, first, r}; };
        switch (I) {
        case In::aetherGlass:
            sine[0] = onB(2.01);
            sine[1] = onB(3.997);
            break;
        case In::velvetCurrent:
        case In::solarStrings:
        case In::nebulaReed:
            sine[0] = onA(1);
            break;
        case In::lunarChoir:
            sine[0] = onA(1);
            sine[1] = onA(2.001);
            sine[2] = onB(3.002);
            break;
        case In::rainAlloy:
            decaying(0, 4);
            sine[0] = onB(2.71, &decay[0]);
            sine[1] = onB(5.43);
            break;
        case In::deepOrbit:
            sine[0] = onA(1);
            sine[1] = onA(3);
            break;
        case In::auroraPluck:
            sine[0] = onB(2.003);
            break;
        case In::porcelainKeys:
            decaying(0, 2.4);
            sine[0] = onB(2.01, &decay[0]);
            sine[1] = onB(3.006);
            break;
        case In::tidalOrgan:
            sine[0] = onA(1);
            sine[1] = onA(2.002);
            sine[2] = onA(2.998);
            sine[3] = onA(5.001);
            break;
        case In::cometDust:
            decaying(0, 0.8);
            sine[0] = onB(4.73, &decay[0]);
            sine[1] = onB(7.09);
            break;
        case In::concertPiano:
            sine[0] = onA(1);
            sine[1] = onB(1);
            sine[2] = partial(1, c, oscStepC);
            decaying(0, 1.35);
            decaying(1, 2.15);
            decaying(2, 3.1);
            decaying(3, 4.4);
            decaying(4, 58 - 14 * B);
            sine[3] = onA(2.003, 0.11, &decay[0]);
            sine[4] = onA(3.011, 0.27, &decay[1]);
            sine[5] = onA(4.027, 0.44, &decay[2]);
            sine[6] = onA(5.071, 0.73, &decay[3]);
            sine[7] = onA(7.13);
            break;
        case In::electricPiano:
            decaying(0, 0.65 * B + 0.9);
            sine[0] = onB(2.003, &decay[0]);
            sine[1] = onA(2.002, 0, &decay[0]);
            sine[2] = onA(3.009, 0, &decay[0]);
            break;
        case In::nylonGuitar:
            decaying(0, 0.85 * B + 1.15);
            decaying(1, 82);
            sine[0] = onA(1);
            sine[1] = onA(2.008, 0.08, &decay[0]);
            sine[2] = onA(3.026, 0.19, &decay[0]);
            break;
        case In::vibraphone:
            decaying(0, 0.3 * B + 0.42);
            decaying(1, 96);
            sine[0] = onA(1);
            sine[1] = onA(3.996, 0.16, &decay[0]);
            sine[2] = onA(6.018, 0.31, &decay[0]);
            break;
        case In::brassEnsemble:
            sine[0] = onA(1);
            sine[1] = onA(2.006);
            sine[2] = onA(3.014);
            break;
        case In::concertHarp:
            decaying(0, 1.8);
            decaying(1, 3);
            decaying(2, 110);
            sine[0] = onA(1);
            sine[1] = onA(2.001, 0, &decay[0]);
            sine[2] = onA(3.004, 0, &decay[1]);
            break;
        case In::uprightBass:
            decaying(0, 2.4);
            decaying(1, 4);
            decaying(2, 65);
            sine[0] = onA(1);
            sine[1] = onA(2.002, 0, &decay[0]);
            sine[2] = onA(3.008, 0, &decay[1]);
            break;
        case In::marimba:
            decaying(0, 8);
            decaying(1, 18);
            decaying(2, 140);
            sine[0] = onA(1);
            sine[1] = onA(4, 0, &decay[0]);
            sine[2] = onA(10, 0, &decay[1]);
            break;
        case In::warmCello:
        case In::breathFlute:
        case In::chamberClarinet:
            // Vibrato: the angles do not move by fixed steps; their sines are taken one by one.
            break;
        }
    }
    const bool hasBody = v.bodyDecayRate != 0;
    DecayRun body = hasBody ? DecayRun(v.decays[5], v.bodyDecayRate, first, r) : DecayRun();
    DecayRun vibratoOnset = shape.vibrato ? DecayRun(v.decays[6], 3, first, r) : DecayRun();
    SineSeries lfoSine(twoPi * wrap(v.lfoPhase + lfoStep), twoPi * lfoStep);
    PoweredEnvelope powered(v, envelopeExponent(I));
    const bool imprint = v.hasImprint && ctx.imprintMix > 0;

    double level = v.envelope;
    SynthEnvelopeStage stage = v.stage;
    const double releaseRate = v.releaseRate;
    double oscPhaseA = v.phaseA;
    double oscPhaseB = v.phaseB;
    double oscPhaseC = v.phaseC;
    double lfoPhase = v.lfoPhase;
    [[maybe_unused]] double previousLfo = v.lfoValue;
    double cycles = v.cycles;
    double cyclesB = v.cyclesB;
    double cyclesC = v.cyclesC;
    double filterA = v.filterA;
    double filterB = v.filterB;
    std::uint64_t noiseState = noise.next;
    const auto s = [](double x) { return synthSin(x); };

    // In chunks: the tables' sines and decays; the voice's state sample by sample; the recipe, in a
    // loop that vectorises for most recipes; the filter and the output sample by sample.
    constexpr std::size_t chunkFrames = 128;
    constexpr std::size_t lanes = synthVectorLanes(Wide);
    constexpr bool anglesEverySample = fmGain != 0 || shape.vibrato;
    constexpr bool poweredEnvelope = envelopeExponent(I) != 1;
    std::array<std::array<double, chunkFrames>, sineCount(I)> sines;
    std::array<std::array<double, chunkFrames>, decayCount(I)> decays;
    std::array<double, chunkFrames> bodies;
    std::array<double, chunkFrames> onsets;
    std::array<double, chunkFrames> envs;
    std::array<double, chunkFrames> powers;
    std::array<double, chunkFrames> falls;
    std::array<double, chunkFrames> fallFactors;
    std::array<double, chunkFrames> noises;
    std::array<double, chunkFrames> steps;
    std::array<double, chunkFrames> stepsB;
    std::array<double, chunkFrames> phasesA;
    std::array<double, chunkFrames> phasesB;
    std::array<double, chunkFrames> angles;
    std::array<double, chunkFrames> ys;
    const double* lfos = lfoOut;
    std::array<double, chunkFrames> ks;
    std::array<double, chunkFrames> keeps;
    std::array<double, chunkFrames> inputs;
    std::array<double, chunkFrames> gains;
    std::array<double, chunkFrames> imprints;
    std::array<double, chunkFrames> keepsBoth;
    std::array<double, chunkFrames> pairInputs;
    std::array<double, chunkFrames> pairKs;
    std::array<double, chunkFrames> filtered;
    // The chunk through the two one-pole low-passes, filter += k x (input - filter), k opened by
    // brightness, envelope, velocity, motion and pressure; then the imprint, the body decay, the
    // envelope and the velocity. First what each sample needs on its own, then the filters two
    // samples a step: f(n + 2) = keep(n + 2) keep(n + 1) f(n) + keep(n + 2) k(n + 1) x(n + 1)
    // + k(n + 2) x(n + 2), with keep = 1 - k, so that each state waits on one product and one sum
    // every two samples.
    const auto filter = [&](std::size_t count, double* chunkOut) {
        for (std::size_t i = 0; i < count; ++i) {
            ks[i] = std::min(0.035 * press
                    + (1 + 0.1 * M * lfos[i]) * (0.22 * B + 0.012) * (1.8 * envs[i] + 0.65) * (0.28 * vel + 0.72),
                0.42);
        }
        // The coefficient is for 48 kHz; other rates take the power that keeps the response.
        if (r != 48000.0) {
            for (std::size_t i = 0; i < count; ++i)
                ks[i] = 1 - std::pow(1 - ks[i], 48000.0 / r);
        }
        for (std::size_t i = 0; i < count; ++i) {
            keeps[i] = 1 - ks[i];
            inputs[i] = ks[i] * ys[i];
            gains[i] = (hasBody ? bodies[i] : 1.0) * envs[i] * v.velocityShape;
        }
        if (imprint) {
            for (std::size_t i = 0; i < count; ++i) {
                const double base = twoPi * phasesA[i];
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
                imprints[i] = sum;
            }
        }
        // The products of two samples' coefficients that the steps take, for every sample at once
        // (the steps read those of the even ones).
        for (std::size_t i = 0; i + 1 < count; ++i) {
            keepsBoth[i] = keeps[i + 1] * keeps[i];
            pairInputs[i] = keeps[i + 1] * inputs[i] + inputs[i + 1];
            pairKs[i] = keeps[i + 1] * ks[i];
        }
        std::size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const double a1 = filterA * keeps[i] + inputs[i];
            const double a2 = filterA * keepsBoth[i] + pairInputs[i];
            const double b1 = filterB * keeps[i] + ks[i] * a1;
            const double b2 = filterB * keepsBoth[i] + (pairKs[i] * a1 + ks[i + 1] * a2);
            filterA = a2;
            filterB = b2;
            filtered[i] = b1;
            filtered[i + 1] = b2;
        }
        for (; i < count; ++i) {
            filterA = filterA * keeps[i] + inputs[i];
            filterB = filterB * keeps[i] + ks[i] * filterA;
            filtered[i] = filterB;
        }
        if (imprint) {
            for (i = 0; i < count; ++i)
                filtered[i] = (1 - ctx.imprintMix) * filtered[i] + ctx.imprintMix * imprints[i];
        }
        for (i = 0; i < count; ++i)
            chunkOut[i] = gains[i] * filtered[i];
    };
    for (std::size_t done = 0; done < frames; done += chunkFrames) {
        const std::size_t count = std::min(chunkFrames, frames - done);
        lfos = lfoOut + done;
        lfoSine.fill<lanes>(lfoOut + done, count);
        for (std::size_t p = 0; p < sineCount(I); ++p)
            sine[p].fill<lanes>(sines[p].data(), count);
        for (std::size_t d = 0; d < decayCount(I); ++d) {
            if (decayValuesRead(I, d))
                decay[d].fill<lanes>(decays[d].data(), count);
            else
                decay[d].skip(count);
        }
        if (hasBody)
            body.fill<lanes>(bodies.data(), count);
        if constexpr (shape.vibrato)
            vibratoOnset.fill<lanes>(onsets.data(), count);

        // The envelope: it stands still through a sustained chunk.
        if (stage == SynthEnvelopeStage::sustain) {
            level = shape.sustain;
            std::fill_n(envs.begin(), count, level);
            if constexpr (poweredEnvelope)
                std::fill_n(powers.begin(), count, powered(level));
        } else {
            // At once where it moves by equal steps within its stage, otherwise sample by sample.
            if (!envelopeSteps.advanceRun(level, stage, releaseRate, envs.data(), count)) {
                for (std::size_t i = 0; i < count; ++i) {
                    envelopeSteps.advance(level, stage, releaseRate);
                    envs[i] = level;
                }
            }
            if constexpr (poweredEnvelope)
                powered.fill(envs.data(), powers.data(), count, falls.data(), fallFactors.data());
        }
        // The oscillators' steps (with vibrato) and phases.
        if constexpr (phasesEverySample) {
            for (std::size_t i = 0; i < count; ++i) {
                if constexpr (shape.vibrato) {
                    const double vibrato = M * (1 - onsets[i]) * 0.003;
                    oscStep = v.phaseStep * (1 + vibrato * previousLfo);
                    oscStepB = oscStep * ratioB;
                    oscStepC = oscStep * ratioC;
                    steps[i] = oscStep;
                    stepsB[i] = oscStepB;
                    previousLfo = lfos[i];
                }
                oscPhaseA = wrap(oscPhaseA + oscStep);
                oscPhaseB = wrap(oscPhaseB + oscStepB);
                oscPhaseC = wrap(oscPhaseC + oscStepC);
                phasesA[i] = oscPhaseA;
                phasesB[i] = oscPhaseB;
            }
        } else if (imprint) {
            for (std::size_t i = 0; i < count; ++i) {
                oscPhaseA = wrap(oscPhaseA + oscStep);
                phasesA[i] = oscPhaseA;
            }
        }
        // The cycle counts, sample by sample as they add up, or at once where each addition is
        // known to add the same amount.
        double incrementA = 0;
        double incrementB = 0;
        double incrementC = 0;
        if (!shape.vibrato && synthEqualIncrements(cycles, oscStep, count, incrementA)
            && synthEqualIncrements(cyclesB, oscStepB, count, incrementB)
            && synthEqualIncrements(cyclesC, oscStepC, count, incrementC)) {
            if constexpr (anglesEverySample) {
                // (The count, at most a chunk, converts as an int, which the loop's vectors convert at
                // once.)
                for (std::size_t i = 0; i < count; ++i)
                    angles[i] = twoPi * (cycles + static_cast<double>(static_cast<int>(i) + 1) * incrementA);
            }
            const auto frameCount = static_cast<double>(count);
            cycles += frameCount * incrementA;
            cyclesB += frameCount * incrementB;
            cyclesC += frameCount * incrementC;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const double step = shape.vibrato ? steps[i] : oscStep;
                cycles += step;
                cyclesB += shape.vibrato ? stepsB[i] : oscStepB;
                cyclesC += shape.vibrato ? step * ratioC : oscStepC;
                if constexpr (anglesEverySample)
                    angles[i] = twoPi * cycles;
            }
        }
        if constexpr (drawsNoise(I))
            noiseState = drawNoise(noiseState, noise, noises.data(), count);

        for (std::size_t i = 0; i < count; ++i) {
            const double env = envs[i];
            const double lfo = lfos[i];
            const double tA = anglesEverySample ? angles[i] : 0.0;
            const double phaseA = phasesEverySample ? phasesA[i] : 0.0;
            const double phaseB = phasesEverySample ? phasesB[i] : 0.0;
            const double step = shape.vibrato ? steps[i] : stepConstant;
            const double stepB = shape.vibrato ? stepsB[i] : stepBConstant;
            const double inverseStep = shape.vibrato ? 1 / step : inverseStepConstant;
            const double inverseStepB = shape.vibrato ? 1 / stepB : inverseStepBConstant;
            const double noiseValue = drawsNoise(I) ? noises[i] : 0.0;
            const auto w = [step](double k) { return std::clamp((0.5 - k * step) / 0.08, 0.0, 1.0); };
            // The FM recipes give y = scale x (fmGain x sin(argument) + rest).
            double y = 0;
            double argument = 0;
            double scale = 1;
            switch (I) {
            case In::aetherGlass:
                argument = tA + sines[0][i] * (2.4 * T + 0.55) * env;
                y = (0.08 * T + 0.06) * powers[i] * sines[1][i];
                break;
            case In::velvetCurrent:
                y = 0.68 * tri(phaseB) + (0.22 * T + 0.24) * saw(phaseA, step, inverseStep) + 0.08 * sines[0][i];
                break;
            case In::lunarChoir:
                y = 0.62 * (sines[0][i] + 0.2 * sines[1][i]) + 0.1 * sines[2][i] + 0.05 * T * noiseValue;
                break;
            case In::rainAlloy:
                argument = tA + sines[0][i] * (3.2 * T + 0.8);
                y = 0.09 * sines[1][i] * powers[i] + 0.07 * env * T * noiseValue;
                break;
            case In::deepOrbit:
                y = 0.72 * sines[0][i] - (0.3 * T + 0.06) * saw(phaseA, step, inverseStep) + 0.18 * T * T * sines[1][i];
                break;
            case In::auroraPluck:
                y = (0.74 * tri(phaseA) + (0.18 * T + 0.12) * sines[0][i]) * (0.45 * env + 0.55);
                break;
            case In::porcelainKeys:
                argument = tA + sines[0][i] * (2.2 * T + 0.45);
                y = 0.12 * sines[1][i] * powers[i];
                break;
            case In::solarStrings:
                y = 0.36 * saw(phaseA, step, inverseStep) + 0.31 * saw(phaseB, stepB, inverseStepB)
                    - 0.08 * sines[0][i];
                break;
            case In::nebulaReed:
                y = 0.58 * sines[0][i] - 0.34 * saw(phaseA, step, inverseStep)
                    + (0.022 * T + 0.008) * noiseValue * (0.55 * env + 0.45);
                break;
            case In::tidalOrgan:
                y = 0.68 * sines[0][i] + (0.12 * T + 0.22) * sines[1][i] + 0.17 * sines[2][i] + 0.08 * T * sines[3][i];
                break;
            case In::cometDust:
                argument = tA + sines[0][i] * (3 * T + 0.7);
                y = 0.07 * sines[1][i] * env + env * (0.035 * T + 0.012) * noiseValue;
                break;
            case In::concertPiano: {
                const double g = 0.72 * vel + 0.42;
                const double p2 = sines[3][i];
                const double p3 = sines[4][i];
                const double p4 = sines[5][i];
                const double p5 = sines[6][i];
                y = 0.76 * (sines[0][i] + 0.97 * sines[1][i] + 0.93 * sines[2][i]) * (1 / 2.9)
                    + g * (0.19 * p2 + 0.11 * p3 + 0.06 * p4) + 0.035 * T * p5
                    + (0.82 * vel + 0.38) * decays[4][i] * (0.1 * sines[7][i] + 0.18 * noiseValue);
                break;
            }
            case In::electricPiano:
                // All three partials decay with E.
                scale = (0.09 * M + 0.03) * lfo + 0.88;
                argument = tA + sines[0][i] * (2.5 * T + 0.45);
                y = 0.18 * sines[1][i] + 0.1 * sines[2][i];
                break;
            case In::nylonGuitar:
                // The two upper partials decay with F.
                y = 0.5 * tri(phaseA) + 0.34 * sines[0][i] + 0.19 * sines[1][i] + 0.08 * sines[2][i]
                    + (0.08 * T + 0.06) * decays[1][i] * noiseValue;
                break;
            case In::vibraphone:
                // The two upper partials decay with G.
                y = ((0.12 * M + 0.1) * lfo + 0.76) * (0.7 * sines[0][i] + 0.23 * sines[1][i] + 0.11 * sines[2][i])
                    + (0.04 * T + 0.05) * decays[1][i] * noiseValue;
                break;
            case In::warmCello:
                argument = tA + (0.035 * M + 0.012) * lfo;
                y = -0.3 * saw(phaseA, step, inverseStep) - 0.23 * saw(phaseB, stepB, inverseStepB)
                    + (0.03 * T + 0.012) * noiseValue;
                break;
            case In::brassEnsemble: {
                const double q = 0.12 * T + 0.08 + 0.08 * vel;
                y = 0.4 * sines[0][i] - 0.34 * saw(phaseA, step, inverseStep) - 0.23 * saw(phaseB, stepB, inverseStepB)
                    + q * sines[1][i] + 0.45 * q * sines[2][i];
                break;
            }
            case In::concertHarp:
                y = 0.72 * w(1) * sines[0][i] + 0.24 * w(2.001) * sines[1][i] + 0.14 * w(3.004) * sines[2][i]
                    + 0.04 * noiseValue * decays[2][i];
                break;
            case In::breathFlute:
                y = 0.86 * s(tA) + w(2) * (0.12 * vel + 0.06) * s(2 * tA) + 0.06 * w(3) * T * s(3 * tA)
                    + (0.035 * T + 0.015) * noiseValue;
                break;
            case In::chamberClarinet:
                y = 0.72 * s(tA) + 0.24 * w(3) * s(3 * tA) + (0.1 * T + 0.06) * w(5) * s(5 * tA)
                    + 0.05 * w(7) * s(7 * tA) + 0.012 * noiseValue;
                break;
            case In::uprightBass:
                y = 0.8 * sines[0][i] + 0.28 * w(2.002) * sines[1][i] + 0.12 * w(3.008) * sines[2][i]
                    + 0.12 * noiseValue * decays[2][i];
                break;
            case In::marimba:
                y = 0.85 * sines[0][i] + 0.28 * w(4) * sines[1][i] + 0.1 * w(10) * sines[2][i]
                    + 0.055 * noiseValue * decays[2][i];
                break;
            }
            if constexpr (fmGain != 0)
                y = scale * (fmGain * synthSin(argument) + y);
            ys[i] = y;
        }

        filter(count, out + done);

        // The phases nothing reads sample by sample move on by the whole chunk at once.
        const auto frameCount = static_cast<double>(count);
        lfoPhase = wrap(lfoPhase + frameCount * lfoStep);
        if constexpr (!phasesEverySample) {
            if (!imprint)
                oscPhaseA = wrap(oscPhaseA + frameCount * oscStep);
            oscPhaseB = wrap(oscPhaseB + frameCount * oscStepB);
            oscPhaseC = wrap(oscPhaseC + frameCount * oscStepC);
        }
    }

    for (const DecayRun& run : decay)
        run.finish(first, frames);
    body.finish(first, frames);
    vibratoOnset.finish(first, frames);
    noise.next = noiseState;
    v.envelope = level;
    v.stage = stage;
    v.phaseA = oscPhaseA;
    v.phaseB = oscPhaseB;
    v.phaseC = oscPhaseC;
    v.lfoPhase = lfoPhase;
    // The last value exactly as the LFO's phase gives it, as the next block's vibrato reads it.
    v.lfoValue = synthSin(twoPi * lfoPhase);
    v.cycles = cycles;
    v.cyclesB = cyclesB;
    v.cyclesC = cyclesC;
    v.filterA = filterA;
    v.filterB = filterB;
    v.elapsedSamples = first + frames;
}

using InstrumentRenderer
    = void (*)(SynthVoice&, const SynthVoiceContext&, SynthNoiseStream&, double*, double*, std::size_t);

// The block of an instrument voice in the wide build (see SynthWideVectors.h).
template <SynthInstrument I>
SYNTH_WIDE_BUILD void renderInstrumentWide(SynthVoice& v, const SynthVoiceContext& ctx, SynthNoiseStream& noise,
    double* out, double* lfoOut, std::size_t frames)
{
    renderInstrument<I, true>(v, ctx, noise, out, lfoOut, frames);
}

template <std::size_t... Instruments>
constexpr std::array<InstrumentRenderer, sizeof...(Instruments)> instrumentRenderers(
    std::index_sequence<Instruments...>)
{
    return {&renderInstrument<static_cast<SynthInstrument>(Instruments), false>...};
}

template <std::size_t... Instruments>
constexpr std::array<InstrumentRenderer, sizeof...(Instruments)> wideInstrumentRenderers(
    std::index_sequence<Instruments...>)
{
    return {&renderInstrumentWide<static_cast<SynthInstrument>(Instruments)>...};
}

constexpr auto renderers = instrumentRenderers(std::make_index_sequence<synthInstrumentCount>());
constexpr auto wideRenderers = wideInstrumentRenderers(std::make_index_sequence<synthInstrumentCount>());

} // namespace

void renderVoice(
    SynthVoice& v, const SynthVoiceContext& ctx, SynthNoiseStream& noise, double* out, double* lfo, std::size_t frames)
{
    if (frames == 0)
        return;
    if (v.drum) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = v.drum->next(ctx.sampleRate);
            v.envelope = std::abs(x);
            if (v.drum->finished)
                v.stage = SynthEnvelopeStage::finished;
            out[i] = x * v.velocity * 2.5;
            lfo[i] = v.lfoValue;
        }
        return;
    }
    if (v.micTexture) {
        const EnvelopeSteps envelopeSteps(shapes[index(v.instrument)], ctx.sampleRate);
        const SynthMicTexture& texture = *v.micTexture;
        for (std::size_t i = 0; i < frames; ++i) {
            envelopeSteps.advance(v.envelope, v.stage, v.releaseRate);
            const double s = texture.loopedSample(v.samplePosition);
            v.samplePosition = texture.advance(v.samplePosition, v.phaseStep * texture.playbackRatio());
            out[i] = s * v.envelope * v.velocity * 3;
            lfo[i] = v.lfoValue;
        }
        return;
    }
    (synthWideVectors() ? wideRenderers : renderers)[index(v.instrument)](v, ctx, noise, out, lfo, frames);
}

double renderVoice(SynthVoice& voice, const SynthVoiceContext& context)
{
    const bool draws = synthVoiceDrawsNoise(voice);
    SynthNoiseStream noise;
    if (draws)
        noise.next = *context.noiseState * SynthNoiseStream::generatorMultiplier + SynthNoiseStream::generatorIncrement;
    const std::uint64_t drawn = noise.next;
    double out = 0;
    double lfo = 0;
    renderVoice(voice, context, noise, &out, &lfo, 1);
    if (draws)
        *context.noiseState = drawn;
    return out;
}

} // namespace quillfen
