/*
 * Reduces a stereo loop to a spectral outline of quarter-octave bands and uses that outline to
 * shape the harmonics of a note. The analysis runs one band-pass filter per band over short
 * windows of the loop and scales the results to the loudest band. harmonics() then reads the
 * stored bands at each harmonic's frequency, interpolating between neighbours. Both sides use the
 * same lowest band and four bands per octave, so changing either alone would shift the outline in
 * pitch.
 */
#include "Quillfen/SynthStudio/SynthImprint.h"

#include "Quillfen/Foundation/JsonEncoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

constexpr double sampleRate = 48000;
// The centre of band 0: the C two octaves below middle C.
constexpr double lowestBand = 65.406;
// Caps the work at 8 × 4096 = 32,768 frames per band, however long the loop is. The 7 that divides
// the window starts below is this count minus one, so the two change together.
constexpr std::size_t windows = 8;
constexpr std::size_t windowFrames = 4096;

} // namespace

std::string message(SynthImprintError)
{
    return "The file couldn’t be opened because it isn’t in the correct format.";
}

Result<std::vector<double>, SynthImprintError> SynthImprint::bandsAnalyzing(std::span<const float> interleavedStereo)
{
    // A trailing sample without a partner is ignored.
    const std::size_t frames = interleavedStereo.size() / 2;
    if (frames == 0) {
        return Failure(SynthImprintError::corruptFile);
    }
    // Eight windows spread evenly over the loop, the first at its start and the last at its end.
    const std::size_t length = std::min(frames, windowFrames);
    std::vector<double> mono(windows * length);
    for (std::size_t c = 0; c < windows; ++c) {
        // Multiplying before dividing makes the last window end exactly at the loop's end. With
        // 48,000 frames the starts are 0, 6272, 12,544 and so on to 43,904; with 4096 frames or
        // fewer, every window covers the whole loop.
        const std::size_t start = c * (frames - length) / 7;
        for (std::size_t n = 0; n < length; ++n) {
            const std::size_t frame = start + n;
            mono[c * length + n]
                = (static_cast<double>(interleavedStereo[2 * frame]) + interleavedStereo[2 * frame + 1]) / 2;
        }
    }

    std::vector<double> energy(bandCount, 0.0);
    for (int band = 0; band < bandCount; ++band) {
        // Band-pass of constant 0 dB peak gain, Q 4, at the band's centre.
        const double w = 2 * std::numbers::pi * lowestBand * std::exp2(band / 4.0) / sampleRate;
        // sin(w) / (2 × Q), with Q 4.
        const double alpha = std::sin(w) / 8;
        const double a0 = 1 + alpha;
        const double gain = alpha / a0;
        const double feedback1 = 2 * std::cos(w) / a0;
        const double feedback2 = (1 - alpha) / a0;
        double sum = 0;
        for (std::size_t c = 0; c < windows; ++c) {
            // The filter restarts from silence for each window, because windows need not adjoin
            // and old state would carry over a jump.
            double x1 = 0;
            double x2 = 0;
            double y1 = 0;
            double y2 = 0;
            for (std::size_t n = 0; n < length; ++n) {
                const double x = mono[c * length + n];
                // The band-pass has no term for x1, hence only x - x2.
                const double y = gain * (x - x2) + feedback1 * y1 - feedback2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                sum += y * y;
            }
        }
        energy[static_cast<std::size_t>(band)] = sum;
    }

    const double loudest = *std::max_element(energy.begin(), energy.end());
    // Also refuses a loop whose samples are not finite.
    if (!(loudest > 1e-10) || !std::isfinite(loudest)) {
        return Failure(SynthImprintError::corruptFile);
    }
    for (double& value : energy) {
        // The root turns energy into amplitude: the loudest band becomes 1, and one with a quarter
        // of its energy 0.5.
        value = std::sqrt(value / loudest);
    }
    return energy;
}

std::array<double, SynthImprint::harmonicCount> SynthImprint::harmonics(int note, double formant) const
{
    std::array<double, harmonicCount> amplitudes{};
    // Note 69 is 440 Hz; note 60 gives about 261.6 Hz, which lies at position 8 in the bands when
    // the formant is 0.
    const double fundamental = 440 * std::exp2((note - 69) / 12.0);
    // Converted to double before subtracting, so empty bands give -1 and every harmonic stays 0
    // instead of the unsigned size wrapping round.
    const double lastPosition = static_cast<double>(bands.size()) - 1;
    double sum = 0;
    for (int h = 1; h <= harmonicCount; ++h) {
        const double frequency = h * fundamental;
        if (frequency >= 20000) {
            continue;
        }
        // A formant shift of 3 moves the lookup one band (a quarter octave) down the imprint.
        const double x = 4 * std::log2(frequency / lowestBand) - formant / 3;
        // Keeps i + 1 within the bands; harmonics outside the outline stay silent.
        if (!(x >= 0 && x < lastPosition)) {
            continue;
        }
        const double lower = std::floor(x);
        const auto i = static_cast<std::size_t>(lower);
        const double fraction = x - lower;
        // Dividing by the root of h weakens higher harmonics: the fourth gets half its band's
        // level.
        const double amplitude = ((1 - fraction) * bands[i] + fraction * bands[i + 1]) / std::sqrt(h);
        amplitudes[static_cast<std::size_t>(h - 1)] = amplitude;
        sum += amplitude;
    }
    // Only scales down: a sum of 2.5 is brought to 1, while 0.4 stays, so a sparse outline isn't
    // boosted.
    const double divisor = std::max(sum, 1.0);
    for (double& amplitude : amplitudes) {
        amplitude /= divisor;
    }
    return amplitudes;
}

nlohmann::ordered_json encodeSynthImprint(const SynthImprint& imprint)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["bands"] = imprint.bands;
    return json;
}

Result<SynthImprint, std::string> decodeSynthImprint(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const nlohmann::json* bands = decoder.requiredArray("bands");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    // Stops at type checks: neither the number of bands nor their range is tested here, and
    // harmonics() takes its bounds from the vector's size.
    auto values = decodeJsonArray<double>(*bands, [](const nlohmann::json& element) -> Result<double, std::string> {
        if (!element.is_number()) {
            return Failure(jsonTypeMismatchMessage("Double", element));
        }
        return element.get<double>();
    });
    if (!values) {
        return Failure("Key \"bands\": " + values.error());
    }
    return SynthImprint{std::move(values).value()};
}

} // namespace quillfen
