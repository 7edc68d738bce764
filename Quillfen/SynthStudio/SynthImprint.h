#pragma once

#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace quillfen {

// Why an imprint could not be taken: the audio held no tone (every band silent). Reported as the
// platform's corrupt-file error.
enum class SynthImprintError {
    corruptFile,
};

std::string message(SynthImprintError error);

// The tonal colour of a recorded track: band levels, band i centred at 65.406 × 2^(i / 4) Hz (four
// bands an octave for eight octaves). An analysed imprint has 32 bands in 0...1, the loudest exactly 1.
struct SynthImprint {
    static constexpr int bandCount = 32;
    static constexpr int harmonicCount = 24;

    std::vector<double> bands;

    // Analyses a stereo loop (interleaved frames, 48,000 Hz): eight windows of up to 4,096 frames
    // spread over it, one band-pass per band. Fails on silence.
    static Result<std::vector<double>, SynthImprintError> bandsAnalyzing(std::span<const float> interleavedStereo);

    // The relative amplitudes of harmonics 1...24 of a MIDI note read off the bands, with the lookup
    // moved down one band for every 3 of `formant`; they sum to at most 1.
    std::array<double, harmonicCount> harmonics(int note, double formant) const;

    bool operator==(const SynthImprint&) const = default;
};

// JSON object {"bands": [numbers]}.
nlohmann::ordered_json encodeSynthImprint(const SynthImprint& imprint);
Result<SynthImprint, std::string> decodeSynthImprint(const nlohmann::json& json);

} // namespace quillfen
