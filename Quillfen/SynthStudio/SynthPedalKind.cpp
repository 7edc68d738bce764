/*
 * Answers questions about an effect kind from one constant table that holds its names and delay
 * size. The lookups by kind, apart from the filter test, go through `info`, which uses the
 * enumerator's integer value as the row number. Parsing goes the other way and scans the kinds for
 * a matching raw value. Nothing here changes at run time, so the functions need no order of calls.
 */
#include "Quillfen/SynthStudio/SynthPedalKind.h"

namespace quillfen {

namespace {

// The views point at string literals, so the text the accessors return stays valid for the whole
// run of the program.
struct KindInfo {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view characterLabel;
    std::size_t delayValues;
};

// In declaration order. The delay buffers hold one second of stereo frames for the echoes and the
// granulator, 2,048 frames for the comb.
constexpr std::array<KindInfo, synthPedalKindCount> kindInfo{{
    {"analogDelay", "Analog Delay", "Feedback", 96000},
    {"tapeEcho", "Tape Echo", "Feedback", 96000},
    {"classicPhaser", "Classic Phaser", "Depth", 0},
    {"stagePhaser", "Stage Phaser", "Depth", 0},
    {"distortion", "Distortion", "Tone", 0},
    {"granulator", "Live Granulator", "Motion", 96000},
    {"lowpass", "Resonant Low-pass", "Resonance", 0},
    {"highpass", "Resonant High-pass", "Resonance", 0},
    {"bandpass", "Resonant Band-pass", "Resonance", 0},
    {"combResonator", "Comb Resonator", "Feedback", 4096},
    {"wavefolder", "Wavefolder", "Bias", 0},
    {"ringModulator", "Ring Modulator", "Harmonics", 0},
    {"tremolo", "Tremolo", "Depth", 0},
    {"sidechainCompressor", "Sidechain Compressor", "Release", 0},
}};

const KindInfo& info(SynthPedalKind kind)
{
    // The index is not checked, so `kind` must be a declared enumerator. `granulator` is the
    // sixth, value 5, and reads row 5. Swapped rows would still compile and give a kind another's
    // names and buffer size.
    return kindInfo[static_cast<std::size_t>(kind)];
}

} // namespace

const std::array<SynthPedalKind, synthPedalKindCount>& allSynthPedalKinds()
{
    static constexpr std::array<SynthPedalKind, synthPedalKindCount> kinds{
        SynthPedalKind::analogDelay,
        SynthPedalKind::tapeEcho,
        SynthPedalKind::classicPhaser,
        SynthPedalKind::stagePhaser,
        SynthPedalKind::distortion,
        SynthPedalKind::granulator,
        SynthPedalKind::lowpass,
        SynthPedalKind::highpass,
        SynthPedalKind::bandpass,
        SynthPedalKind::combResonator,
        SynthPedalKind::wavefolder,
        SynthPedalKind::ringModulator,
        SynthPedalKind::tremolo,
        SynthPedalKind::sidechainCompressor,
    };
    return kinds;
}

std::string_view rawValue(SynthPedalKind kind)
{
    return info(kind).rawValue;
}

std::optional<SynthPedalKind> synthPedalKindFromRawValue(std::string_view text)
{
    // The raw values all differ, so at most one kind can match.
    for (const SynthPedalKind kind : allSynthPedalKinds()) {
        if (info(kind).rawValue == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view displayName(SynthPedalKind kind)
{
    return info(kind).displayName;
}

std::string_view characterLabel(SynthPedalKind kind)
{
    return info(kind).characterLabel;
}

bool isFilter(SynthPedalKind kind)
{
    return kind == SynthPedalKind::lowpass || kind == SynthPedalKind::highpass || kind == SynthPedalKind::bandpass;
}

std::size_t delayBufferValues(SynthPedalKind kind)
{
    return info(kind).delayValues;
}

} // namespace quillfen
