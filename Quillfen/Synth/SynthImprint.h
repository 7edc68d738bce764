#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace quillfen {

// A captured spectral imprint: 32 quarter-octave band levels from 65.406 Hz upwards, loudest 1.
struct SynthImprint {
    std::vector<double> bands;

    // The gains of harmonics 1...24 of a note, with the formant shifted by `formant` semitones.
    std::array<double, 24> harmonics(int note, double formant) const
    {
        std::array<double, 24> gains{};
        const double fundamental = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        double sum = 0;
        for (int k = 1; k <= 24; ++k) {
            const double frequency = fundamental * k;
            if (frequency >= 20000 || bands.size() < 2)
                continue;
            const double p = 4 * std::log2(frequency / 65.406) - formant / 3;
            if (p >= 0 && p < static_cast<double>(bands.size()) - 1) {
                const auto i = static_cast<std::size_t>(p);
                const double t = p - static_cast<double>(i);
                gains[static_cast<std::size_t>(k - 1)]
                    = ((1 - t) * bands[i] + t * bands[i + 1]) / std::sqrt(static_cast<double>(k));
            }
            sum += gains[static_cast<std::size_t>(k - 1)];
        }
        const double divisor = std::max(sum, 1.0);
        for (double& gain : gains)
            gain /= divisor;
        return gains;
    }
    bool operator==(const SynthImprint&) const = default;
};

} // namespace quillfen
