/*
 * Computes the curve, caption and modulation display of one effect pedal. The constructor settles
 * amount and character, preferring a live readout to the stored settings, and prepares filter
 * coefficients once for the filter kinds. `value` then maps a horizontal position from 0 to 1 to a
 * plot height, and what that position means (time, frequency, input level or cycle) depends on the
 * kind. `caption` names that axis and adds figures derived from the same amount and character,
 * while `modulationValue` and `playhead` describe the modulation shape and where it stands.
 */
#include "Quillfen/Synth/SynthEffectResponse.h"

#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace quillfen {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// Places -42 dB at 0 and +18 dB at 1, so unity gain sits at 0.7. The floor keeps the logarithm
// finite for silence, and the result is not clamped: zero magnitude gives -2.3.
double decibelMap(double magnitude)
{
    return (20 * std::log10(std::max(magnitude, 1e-9)) + 42) / 60;
}

// Logarithmic axis from 30 Hz to 18 kHz, with x = 0.5 near 735 Hz. The result is in radians per
// sample at a fixed 48000 Hz.
double omegaAt(double x)
{
    return 2 * pi * (30 * std::pow(600.0, x)) / 48000;
}

double spike(double x, double position, double halfWidth, double height)
{
    return std::max(0.0, 1 - std::abs(x - position) / halfWidth) * height;
}

std::string formatted(const char* format, double value)
{
    char text[64];
    formatCNumbers(text, sizeof text, format, value);
    return text;
}

} // namespace

// Mix comes from the settings even when a readout is present. Bypass makes it zero, so the phaser,
// filter and comb curves flatten to the dry line at 0.7.
SynthEffectResponse::SynthEffectResponse(
    const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout)
    : m_settings(settings)
    , m_readout(readout)
    , m_amount(readout ? readout->amount : settings.amount)
    , m_character(readout ? readout->character : settings.character)
    , m_processorPhase(readout ? readout->processorPhase : 0)
    , m_mix(settings.bypassed ? 0 : settings.mix)
{
    if (isFilter(settings.kind)) {
        m_coefficients = SynthFilterCoefficients(settings.kind, m_amount, m_character);
    }
}

double SynthEffectResponse::value(double x) const
{
    const double a = m_amount;
    const double c = m_character;
    const double m = m_mix;
    switch (m_settings.kind) {
    case SynthPedalKind::analogDelay: {
        const double d = 0.045 + 0.8 * a;
        const double g = 0.82 * c;
        double v = 0;
        for (int k = 1; k <= 8; ++k) {
            // The axis covers two seconds, hence the halving. With amount and character at 0.5,
            // repeats stand at 0.2225, 0.445 and so on, with heights 1, 0.41 and 0.168. Taking the
            // maximum keeps overlapping spikes from adding up.
            v = std::max(v, spike(x, k * d / 2, 0.008, std::pow(g, k - 1)));
        }
        return v;
    }
    case SynthPedalKind::tapeEcho: {
        const double d = 0.045 + 0.8 * a;
        return std::max({spike(x, d, 0.012, 0.72), spike(x, d / 2, 0.012, 0.28), spike(x, 0.75 * d, 0.012, 0.28)});
    }
    case SynthPedalKind::classicPhaser:
    case SynthPedalKind::stagePhaser: {
        const double omega = omegaAt(x);
        // For a character from 0 to 1 this stays between 0.25 and 0.95, below the 1 at which the
        // all-pass would lose stability. Without a readout the phase is 0, which gives the middle
        // of the sweep.
        const double coefficient = 0.25 + (0.25 + 0.45 * c) * (0.5 + 0.5 * std::sin(2 * pi * m_processorPhase));
        // Phase shift of one first-order all-pass: the angle of its numerator minus that of its
        // denominator.
        const double theta = std::atan2(-std::sin(omega), std::cos(omega) - coefficient)
            - std::atan2(coefficient * std::sin(omega), 1 - coefficient * std::cos(omega));
        const double stages = m_settings.kind == SynthPedalKind::classicPhaser ? 4 : 12;
        // All-pass stages leave the magnitude at 1, so the whole chain is a rotation by `stages *
        // theta`. Notches appear only when it is mixed with the dry signal, and a mix of 1 draws a
        // flat line.
        return decibelMap(std::hypot(1 - m + m * std::cos(stages * theta), m * std::sin(stages * theta)));
    }
    case SynthPedalKind::distortion: {
        const double k = 1 + 35 * a;
        // Dividing by the root of the drive lowers the plateaus as drive grows: at full amount k
        // is 36 and the curve levels off 1/6 from the centre.
        return 0.5 + std::tanh(k * (2 * x - 1)) / std::sqrt(k);
    }
    case SynthPedalKind::granulator:
        return 0.5 - 0.5 * std::cos(2 * pi * x);
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass: {
        const double omega = omegaAt(x);
        const Complex z1 = std::polar(1.0, -omega);
        const Complex z2 = std::polar(1.0, -2 * omega);
        const SynthFilterCoefficients& f = m_coefficients;
        const Complex numerator = f.b0 + f.b1 * z1 + f.b2 * z2;
        const Complex denominator = 1.0 + f.a1 * z1 + f.a2 * z2;
        // The division is done through the conjugate so that its divisor, a real power, can be
        // floored. A pole on the unit circle then cannot divide by zero.
        const double denominatorPower = std::max(std::norm(denominator), 1e-20);
        const Complex response = numerator * std::conj(denominator) / denominatorPower;
        // Dry and wet are mixed as complex numbers because their phases decide how far they
        // cancel.
        return decibelMap(std::abs((1 - m) + m * response));
    }
    case SynthPedalKind::combResonator: {
        const double omega = omegaAt(x);
        const double length = 48000 / (40 * std::pow(40.0, a));
        const double whole = std::floor(length);
        const double r = length - whole;
        // A delay between two whole samples is a linear blend of both. Amount 0.5 tunes to about
        // 253 Hz, or 189.74 samples, so sample 190 gets weight 0.74.
        const Complex delay = (1 - r) * std::polar(1.0, -omega * whole) + r * std::polar(1.0, -omega * (whole + 1));
        const Complex damping = 0.35 / (1.0 - 0.65 * std::polar(1.0, -omega));
        // Damping and delay never exceed gain 1, so the loop gain is at most 0.92 for a character
        // up to 1 and the denominator cannot reach zero.
        const Complex response = delay / (1.0 - 0.92 * c * damping * delay);
        return decibelMap(std::abs((1 - m) + m * response));
    }
    case SynthPedalKind::wavefolder: {
        const double k = 1 + 11 * a;
        const double b = 0.5 * (c - 0.5);
        // Subtracting the bias term keeps zero input, x = 0.5, at height 0.5 for every character.
        return 0.5 + 0.25 * (std::sin(k * (2 * x - 1 + b)) - std::sin(k * b));
    }
    case SynthPedalKind::ringModulator:
        return 0.5 + 0.5 * (std::sin(2 * pi * x) * (1 - 0.25 * c) + 0.25 * c * std::sin(6 * pi * x));
    case SynthPedalKind::tremolo:
        return 1 - c * m_settings.mix * (0.5 + 0.5 * std::sin(2 * pi * x));
    case SynthPedalKind::sidechainCompressor: {
        const double input = 60 * x - 60;
        const double threshold = 48 * a - 48;
        // Removing three quarters of the overshoot leaves a 4:1 slope. With amount 0.5 the
        // threshold is -24 dB, so 0 dB in gives -18 dB out, drawn at 0.7.
        const double output = input - 0.75 * std::max(input - threshold, 0.0);
        return (output + 60) / 60;
    }
    }
    return 0;
}

const char* SynthEffectResponse::captionText(SynthPedalKind kind)
{
    switch (kind) {
    case SynthPedalKind::analogDelay:
        return "Nominal repeats · before damping · 0…2 seconds";
    case SynthPedalKind::tapeEcho:
        return "First tape heads · left / right · 0…1 second";
    case SynthPedalKind::classicPhaser:
    case SynthPedalKind::stagePhaser:
        return "Instantaneous filter response · 30 Hz…18 kHz";
    case SynthPedalKind::distortion:
        return "Transfer curve · before tone filter";
    case SynthPedalKind::granulator:
        return "Hann grain windows · one overlap cycle";
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass:
        return "30 Hz…18 kHz · −42…+18 dB";
    case SynthPedalKind::combResonator:
        return "Linear comb response · 30 Hz…18 kHz";
    case SynthPedalKind::wavefolder:
        return "Transfer curve · input → output, before DC removal";
    case SynthPedalKind::ringModulator:
        return "Carrier · one cycle";
    case SynthPedalKind::tremolo:
        return "Amplitude · one cycle";
    case SynthPedalKind::sidechainCompressor:
        return "4:1";
    }
    return "";
}

std::string SynthEffectResponse::caption() const
{
    const double a = m_amount;
    const double c = m_character;
    const std::string fixed = captionText(m_settings.kind);
    switch (m_settings.kind) {
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass:
        // This is the frequency scale of `omegaAt`, so the printed figure matches the position x =
        // amount on the curve.
        return formatted("%.0f Hz · ", 30 * std::pow(600.0, std::clamp(a, 0.0, 1.0)))
            + formatted("Q %.1f · ", 0.5 + 11.5 * c) + fixed;
    case SynthPedalKind::combResonator:
        return formatted("%.0f Hz · ", 40 * std::pow(40.0, a)) + fixed;
    case SynthPedalKind::ringModulator:
        return formatted("%.0f Hz · ", 20 * std::pow(100.0, a)) + fixed;
    case SynthPedalKind::tremolo:
        return formatted("%.2f Hz · ", 0.05 * std::pow(240.0, a)) + fixed;
    case SynthPedalKind::sidechainCompressor: {
        const double gain = m_readout ? m_readout->gain : 1;
        // Gain is shown as positive reduction: 0.5 reads as 6.0 dB. The floor keeps a gain of zero
        // finite.
        return formatted("%.0f dB · ", 48 * a - 48) + formatted("%.1f dB GR · ", -20 * std::log10(std::max(gain, 1e-9)))
            + fixed;
    }
    default:
        return fixed;
    }
}

std::optional<double> SynthEffectResponse::modulationValue(double t) const
{
    if (!m_settings.modulation) {
        return std::nullopt;
    }
    // Folds any time into one cycle, negative ones included: -0.25 becomes 0.75. The periodic
    // shapes below return heights from 0 to 1.
    t -= std::floor(t);
    switch (m_settings.modulation->shape) {
    case SynthModulationShape::sine:
        return 0.5 + 0.5 * std::sin(2 * pi * t);
    case SynthModulationShape::triangle:
        return 0.5 + 0.5 * (1 - 4 * std::abs(t - 0.5));
    case SynthModulationShape::ramp:
        return 0.5 + 0.5 * (2 * t - 1);
    case SynthModulationShape::steps: {
        constexpr double levels[] = {-1, 0.5, -0.5, 1};
        // A tiny negative time can round to exactly 1 after folding, giving index 4, so the clamp
        // guards the array. A time of 0.3 picks level 0.5, height 0.75.
        return 0.5 + 0.5 * levels[std::clamp(static_cast<int>(std::trunc(4 * t)), 0, 3)];
    }
    case SynthModulationShape::envelope:
        // The envelope follows the live signal and ignores `t`; without a readout it rests at 0.
        return m_readout ? std::min(4 * m_readout->envelope, 1.0) : 0.0;
    }
    return std::nullopt;
}

std::optional<double> SynthEffectResponse::playhead() const
{
    // An envelope has no position within a cycle, so it gets no playhead.
    if (!m_readout || !m_settings.modulation || m_settings.modulation->shape == SynthModulationShape::envelope) {
        return std::nullopt;
    }
    return m_readout->phase;
}

} // namespace quillfen
