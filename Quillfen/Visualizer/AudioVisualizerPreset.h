/*
 * Lists the visualizer's presets and colour modes and converts them to stored names and picker
 * labels. The numeric value of a case is its index in the name tables here and in the renderer
 * table, so the order of declaration ties them all together. A new case needs an entry at the same
 * place in each of them, and the counts of 21 and 3 must follow.
 */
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
    // The first preset that moves with time. isAnimated compares against this case, so a preset
    // placed before it counts as still and one placed after it as animated.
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
// These strings are what gets stored, so renaming one would leave settings saved under the old
// name without a match.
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

// The names the pickers show (English; the views look them up in the translations).
inline const char* displayName(AudioVisualizerPreset v)
{
    // Indexed by the enum value. The labels are not always the case names spelt out: wireframe
    // appears as 3D Torus.
    static constexpr const char* names[] = {"Columns", "Equalizer", "Mirror", "Wave", "Oscilloscope", "Spectrum Curve",
        "Dots", "Pulse", "Twin Meter", "VU Meters", "Level Meter", "Radial Spectrum", "Halo", "Julia Set", "3D Torus",
        "3D Sphere", "3D Cube", "3D Crystal", "3D Wormhole", "3D Star Field", "Fractal Terrain"};
    return names[static_cast<int>(v)];
}
inline const char* displayName(AudioVisualizerColorMode v)
{
    static constexpr const char* names[] = {"Grayscale", "Frequency colors", "Theme color"};
    return names[static_cast<int>(v)];
}

// Every preset in the pickers' order.
inline constexpr std::array<AudioVisualizerPreset, 21> allAudioVisualizerPresets()
{
    std::array<AudioVisualizerPreset, 21> all{};
    for (int i = 0; i < 21; ++i) {
        // Works because the cases have no explicit values and so count from 0 to 20 without gaps.
        all[i] = static_cast<AudioVisualizerPreset>(i);
    }
    return all;
}

// The last nine presets move with time; the others change only with the levels.
inline constexpr bool isAnimated(AudioVisualizerPreset v)
{
    return static_cast<int>(v) >= static_cast<int>(AudioVisualizerPreset::halo);
}

} // namespace quillfen
