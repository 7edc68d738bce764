/*
 * Reduces a block of samples to a given number of band levels in 0...1, spaced logarithmically in
 * frequency. The last 256 samples are windowed and transformed, the bins of each band are averaged
 * as power, and a curve lifts quiet and high bands. Blocks too short for a spectrum give the same
 * loudness in every band.
 */
#include "Quillfen/Visualizer/SpectrumBandLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

namespace quillfen {

namespace {

// Tied to the eight bits reversed below: another size needs a matching bit count.
constexpr int fftSize = 256;

// An in-place radix-2 decimation-in-time transform of 256 points, twiddles by recurrence.
void transform(std::array<double, fftSize>& re, std::array<double, fftSize>& im)
{
    for (int i = 0; i < fftSize; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= ((i >> bit) & 1) << (7 - bit);
        }
        // Swapping only when i is the smaller index moves each pair once; otherwise the second
        // visit would undo the first. Index 1 trades places with 128.
        if (i < reversed) {
            std::swap(re[i], re[reversed]);
            std::swap(im[i], im[reversed]);
        }
    }
    for (int length = 2; length <= fftSize; length <<= 1) {
        const double theta = -2 * std::numbers::pi / length;
        const std::complex<double> step(std::cos(theta), std::sin(theta));
        for (int group = 0; group < fftSize; group += length) {
            std::complex<double> w(1, 0);
            for (int k = 0; k < length / 2; ++k) {
                const int i = group + k;
                const int j = i + length / 2;
                const std::complex<double> t = w * std::complex<double>(re[j], im[j]);
                // Both inputs are copied before either slot is overwritten, since the two results
                // need the old values.
                const std::complex<double> x(re[i], im[i]);
                re[j] = x.real() - t.real();
                im[j] = x.imag() - t.imag();
                re[i] = x.real() + t.real();
                im[i] = x.imag() + t.imag();
                w *= step;
            }
        }
    }
}

} // namespace

std::vector<double> spectrumBandLevels(const std::vector<float>& samples, int count, double sampleRate)
{
    if (count < 1) {
        return {};
    }
    const std::size_t n = samples.size();
    // Written as a negation so that a not-a-number rate is caught too.
    if (n == 0 || !(sampleRate > 0)) {
        return std::vector<double>(static_cast<std::size_t>(count), 0.0);
    }
    // Returning here also keeps the window's divisor, used - 1, above zero.
    if (n < 16) {
        double sum = 0;
        for (const float x : samples) {
            sum += static_cast<double>(x * x);
        }
        const double rms = std::sqrt(sum / static_cast<double>(n));
        return std::vector<double>(static_cast<std::size_t>(count), std::min(std::pow(rms * 4.2, 0.58), 1.0));
    }

    std::array<double, fftSize> re{};
    std::array<double, fftSize> im{};
    const std::size_t used = std::min<std::size_t>(n, fftSize);
    // Takes the end of the block. With fewer than 256 samples the rest of the array stays zero.
    const std::size_t first = n - used;
    for (std::size_t k = 0; k < used; ++k) {
        // A Hann window fades both ends to zero, which limits leakage between bins.
        const double window
            = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(used - 1));
        re[k] = window * static_cast<double>(samples[first + k]);
    }
    transform(re, im);

    // Rates so low that the 55 Hz bin lies past the spectrum's upper half keep every index inside it.
    const int lo = std::clamp(static_cast<int>(14080.0 / sampleRate), 1, 126);
    // At 48000 Hz the 12000 Hz limit gives bin 64, and the lowest bin is 1.
    const int hiRaw = static_cast<int>(std::min(0.46 * sampleRate, 12000.0) * fftSize / sampleRate);
    const int hi = std::max(std::min(hiRaw, 127), lo + 1);
    const double a = std::log(static_cast<double>(lo));
    const double b = std::log(static_cast<double>(hi + 1));

    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(count));
    for (int band = 0; band < count; ++band) {
        const double t0 = static_cast<double>(band) / count;
        const double t1 = static_cast<double>(band + 1) / count;
        // Band edges are evenly spaced in the logarithm. With bins 1 to 64 and four bands, the
        // first covers bins 1 and 2 and the second 2 to 8, so neighbours may share a bin. The
        // maximum guards against rounding below the lowest bin.
        const int start = std::max(static_cast<int>(std::floor(std::exp(a + (b - a) * t0))), lo);
        int end = static_cast<int>(std::ceil(std::exp(a + (b - a) * t1)));
        end = std::min(end, hi + 1);
        // Gives narrow low bands at least one bin.
        end = std::max(end, start + 1);
        double power = 0;
        for (int bin = start; bin < end; ++bin) {
            power += re[bin] * re[bin] + im[bin] * im[bin];
        }
        const double magnitude = std::sqrt(power / std::max(end - start, 1)) * (1.0 / fftSize) * 13;
        // The tilt grows from 1 towards 2.35 across the bands, and the power of 0.56 raises small
        // values: 0.1 in the first band becomes about 0.28.
        levels.push_back(std::min(std::pow((1 + 1.35 * t0) * magnitude, 0.56), 1.0));
    }
    return levels;
}

} // namespace quillfen
