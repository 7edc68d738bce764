#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillfen {

// The fourteen kinds of track effect, in the order the effect menu lists them. The raw value (the
// case name) is what settings store in JSON.
enum class SynthPedalKind {
    analogDelay,
    tapeEcho,
    classicPhaser,
    stagePhaser,
    distortion,
    granulator,
    lowpass,
    highpass,
    bandpass,
    combResonator,
    wavefolder,
    ringModulator,
    tremolo,
    sidechainCompressor,
};

inline constexpr std::size_t synthPedalKindCount = 14;

// Every kind, in declaration order.
const std::array<SynthPedalKind, synthPedalKindCount>& allSynthPedalKinds();

std::string_view rawValue(SynthPedalKind kind);
// Exactly the fourteen raw values, case-sensitive; anything else gives nothing.
std::optional<SynthPedalKind> synthPedalKindFromRawValue(std::string_view text);
// The English display name and the label of the `character` knob (the keys of the translations).
std::string_view displayName(SynthPedalKind kind);
std::string_view characterLabel(SynthPedalKind kind);
// The resonant filters: low-pass, high-pass and band-pass.
bool isFilter(SynthPedalKind kind);
// How many 32-bit floats (two a stereo frame) the kind's delay buffer holds; 0 for kinds without one.
std::size_t delayBufferValues(SynthPedalKind kind);

} // namespace quillfen
