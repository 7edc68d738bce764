#pragma once

#include "Quillfen/Foundation/RawValueTable.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The visualizer's drawing and its colouring; stored by their case names.
enum class AudioVisualizerPreset {
    columns,
    equalizer,
    mirror,
    wave,
    oscilloscope,
    spectrumCurve,
    dots,
    pulse,
    twinMeter,
    vuMeters,
    levelMeter,
    radialSpectrum,
    halo,
    julia,
    wireframe,
    sphere,
    cube,
    crystal,
    wormhole,
    starfield,
    fractalTerrain,
};
enum class AudioVisualizerColorMode { grayscale, colors, monochrome };

namespace detail {
inline constexpr auto audioVisualizerPresetNames
    = RawValueTable<AudioVisualizerPreset, 21>::inDeclarationOrder({"columns", "equalizer", "mirror", "wave",
        "oscilloscope", "spectrumCurve", "dots", "pulse", "twinMeter", "vuMeters", "levelMeter", "radialSpectrum",
        "halo", "julia", "wireframe", "sphere", "cube", "crystal", "wormhole", "starfield", "fractalTerrain"});
inline constexpr auto audioVisualizerColorModeNames
    = RawValueTable<AudioVisualizerColorMode, 3>::inDeclarationOrder({"grayscale", "colors", "monochrome"});
} // namespace detail

inline std::string_view rawValue(AudioVisualizerPreset v)
{
    return detail::audioVisualizerPresetNames.name(v);
}
inline std::string_view rawValue(AudioVisualizerColorMode v)
{
    return detail::audioVisualizerColorModeNames.name(v);
}
inline std::optional<AudioVisualizerPreset> audioVisualizerPresetFromRawValue(std::string_view raw)
{
    return detail::audioVisualizerPresetNames.value(raw);
}
inline std::optional<AudioVisualizerColorMode> audioVisualizerColorModeFromRawValue(std::string_view raw)
{
    return detail::audioVisualizerColorModeNames.value(raw);
}

} // namespace quillfen
