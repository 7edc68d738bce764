#pragma once

#include <vector>

namespace quillfen {

// Loudness levels (0...1, lowest band first) of one short block of mono audio (nominal full scale ±1),
// in `count` bands spaced logarithmically from about 55 Hz to 12 kHz with a gentle boost towards the
// high bands. Only the last 256 samples are used; fewer than 16 give every band the block's loudness.
// `count` zeros for no samples or a sample rate that is not positive; an empty result for `count` < 1.
// Stateless and safe on any thread.
std::vector<double> spectrumBandLevels(const std::vector<float>& samples, int count, double sampleRate);

} // namespace quillfen
