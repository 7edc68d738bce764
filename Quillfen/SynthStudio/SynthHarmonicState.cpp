#include "Quillfen/SynthStudio/SynthHarmonicState.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;

} // namespace

void SynthHarmonicState::update(SynthPedalKind kind, double amount, double character)
{
    switch (kind) {
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass:
        coefficients = SynthFilterCoefficients(kind, amount, character);
        break;
    case SynthPedalKind::tremolo:
        step = 0.05 * std::pow(240.0, amount) / sampleRate;
        break;
    case SynthPedalKind::sidechainCompressor: {
        step = 0.05 * std::pow(240.0, amount) / sampleRate;
        // A release time constant of 30 to 800 ms, a threshold of −48 to 0 dB and a 4:1 ratio above it.
        release = std::exp(-1 / ((0.77 * character + 0.03) * sampleRate));
        threshold = 48 * amount - 48;
        // A relative margin of 10^-9 lies far beyond the rounding of the logarithm and the power.
        quietDetector = std::pow(10.0, threshold / 20) * (1 - 1e-9);
        followDetector();
        break;
    }
    case SynthPedalKind::ringModulator:
        step = 20 * std::pow(100.0, amount) / sampleRate;
        break;
    default:
        break;
    }
}

void SynthHarmonicState::followDetector()
{
    // Below the threshold the formula gives 10^-0 = 1.
    if (detector < quietDetector) {
        targetGain = 1;
        return;
    }
    const double level = 20 * std::log10(std::max(detector, 1e-9));
    targetGain = std::pow(10.0, -0.75 * std::max(level - threshold, 0.0) / 20);
}

} // namespace quillfen
