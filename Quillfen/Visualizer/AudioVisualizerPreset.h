#pragma once

#include "Quillfen/Dashboard/RawValueTable.h"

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
inline constexpr std::array<std::string_view, 21> audioVisualizerPresetNames{"columns", "equalizer", "mirror", "wave",
    "oscilloscope", "spectrumCurve", "dots", "pulse", "twinMeter", "vuMeters", "levelMeter", "radialSpectrum", "halo",
    "julia", "wireframe", "sphere", "cube", "crystal", "wormhole", "starfield", "fractalTerrain"};
inline constexpr std::array<std::string_view, 3> audioVisualizerColorModeNames{"grayscale", "colors", "monochrome"};
} // namespace detail

inline std::string_view rawValue(AudioVisualizerPreset v)
{
    return detail::audioVisualizerPresetNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(AudioVisualizerColorMode v)
{
    return detail::audioVisualizerColorModeNames[static_cast<std::size_t>(v)];
}
inline std::optional<AudioVisualizerPreset> audioVisualizerPresetFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<AudioVisualizerPreset>(detail::audioVisualizerPresetNames, raw);
}
inline std::optional<AudioVisualizerColorMode> audioVisualizerColorModeFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<AudioVisualizerColorMode>(detail::audioVisualizerColorModeNames, raw);
}

} // namespace quillfen
