#pragma once

// Stand-in for the track effects, in the shape the studio drives them: settings brought into range,
// a processor made from settings with its delay buffer, and a frame step that passes the signal
// through. The effects themselves replace this file.

#include "core/Uuid.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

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

inline bool isFilter(SynthPedalKind kind)
{
    return kind == SynthPedalKind::lowpass || kind == SynthPedalKind::highpass || kind == SynthPedalKind::bandpass;
}

// Delay buffer values (interleaved stereo floats) of a kind; 0 for kinds without one.
inline std::size_t delayBufferValues(SynthPedalKind kind)
{
    switch (kind) {
    case SynthPedalKind::analogDelay:
    case SynthPedalKind::tapeEcho:
    case SynthPedalKind::granulator:
        return 96000;
    case SynthPedalKind::combResonator:
        return 4096;
    default:
        return 0;
    }
}

struct SynthPedalSettings {
    Uuid id;
    SynthPedalKind kind = SynthPedalKind::analogDelay;
    bool bypassed = false;
    double mix = 0.35;
    double amount = 0.4;
    double character = 0.4;
    std::optional<int> sidechainTrack;

    SynthPedalSettings normalized() const
    {
        SynthPedalSettings copy = *this;
        const auto unit = [](double v) { return std::isfinite(v) ? std::min(std::max(v, 0.0), 1.0) : 0.0; };
        copy.mix = unit(mix);
        copy.amount = unit(amount);
        copy.character = unit(character);
        if (copy.sidechainTrack && (*copy.sidechainTrack < 0 || *copy.sidechainTrack > 3))
            copy.sidechainTrack.reset();
        return copy;
    }
    bool operator==(const SynthPedalSettings&) const = default;
};

class SynthPedalDSP {
public:
    explicit SynthPedalDSP(const SynthPedalSettings& newSettings)
        : settings(newSettings.normalized())
        , delay(delayBufferValues(settings.kind), 0.0F)
    {
    }

    std::pair<double, double> process(double, bool, double left, double right, double) { return {left, right}; }
    bool isRinging() const { return false; }

    SynthPedalSettings settings;
    std::vector<float> delay;
    int cursor = 0;
    double toneL = 0;
    double toneR = 0;
    std::array<double, 12> allpassL{};
    std::array<double, 12> allpassR{};
};

} // namespace quillfen
