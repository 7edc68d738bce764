/*
 * Turns an effect's amount and character into biquad coefficients and computes the resulting
 * magnitude at a frequency. Both halves assume the same fixed sample rate, so a response matches
 * the filter only when the audio runs at that rate.
 */
#include "Quillfen/SynthStudio/SynthFilterCoefficients.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;

} // namespace

SynthFilterCoefficients::SynthFilterCoefficients(SynthPedalKind kind, double amount, double character)
{
    // Returning early leaves the member defaults, which pass the signal through.
    if (!isFilter(kind)) {
        return;
    }
    // Amount 0.5 gives about 735 Hz; the top, 18,000 Hz, stays below half the sample rate.
    const double f0 = 30 * std::pow(600.0, std::clamp(amount, 0.0, 1.0));
    const double q = 11.5 * character + 0.5;
    const double w0 = 2 * std::numbers::pi * f0 / sampleRate;
    const double cosW0 = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    switch (kind) {
    case SynthPedalKind::lowpass:
        b0 = (1 - cosW0) / 2 / a0;
        b1 = (1 - cosW0) / a0;
        b2 = b0;
        break;
    case SynthPedalKind::highpass:
        b0 = (1 + cosW0) / 2 / a0;
        b1 = -(1 + cosW0) / a0;
        b2 = b0;
        break;
    // Band-pass, scaled so that the gain at f0 is 1 whatever the Q.
    default:
        b0 = alpha / a0;
        b1 = 0;
        b2 = -alpha / a0;
        break;
    }
    a1 = -2 * cosW0 / a0;
    a2 = (1 - alpha) / a0;
}

double SynthFilterCoefficients::response(double frequency, double mix) const
{
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2 * w);
    const std::complex<double> numerator = b0 + b1 * z1 + b2 * z2;
    const std::complex<double> denominator = 1.0 + a1 * z1 + a2 * z2;
    // N / D with |D|² kept away from 0.
    const double power = std::max(std::norm(denominator), 1e-20);
    const std::complex<double> h = numerator * std::conj(denominator) / power;
    // Dry and wet are added as complex numbers before taking the magnitude, so phase cancellation
    // between them counts.
    return std::abs((1 - mix) + mix * h);
}

} // namespace quillfen
