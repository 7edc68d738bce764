#pragma once

#include "Quillfen/Foundation/RawValueTable.h"
#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QString;

namespace quillfen {

// The animations of the animated wallpaper, in the order pickers list them.
enum class DesktopWallpaperAnimation {
    fluidSilk,
    fluidTracers,
    glassOrbits,
    auroraVeil,
    meshGradient,
    fractalTerrain,
    fractalBloom,
    audioFocusFractal,
    aiGenerated,
};
inline constexpr DesktopWallpaperAnimation allDesktopWallpaperAnimations[] = {DesktopWallpaperAnimation::fluidSilk,
    DesktopWallpaperAnimation::fluidTracers, DesktopWallpaperAnimation::glassOrbits,
    DesktopWallpaperAnimation::auroraVeil, DesktopWallpaperAnimation::meshGradient,
    DesktopWallpaperAnimation::fractalTerrain, DesktopWallpaperAnimation::fractalBloom,
    DesktopWallpaperAnimation::audioFocusFractal, DesktopWallpaperAnimation::aiGenerated};

// The shape of the focus wave of the audio focus fractal.
enum class WallpaperFocusPattern { spiral, radial, sweep };
inline constexpr WallpaperFocusPattern allWallpaperFocusPatterns[]
    = {WallpaperFocusPattern::spiral, WallpaperFocusPattern::radial, WallpaperFocusPattern::sweep};

namespace detail {
inline constexpr auto desktopWallpaperAnimationNames
    = RawValueTable<DesktopWallpaperAnimation, 9>::inDeclarationOrder({"fluidSilk", "fluidTracers", "glassOrbits",
        "auroraVeil", "meshGradient", "fractalTerrain", "fractalBloom", "audioFocusFractal", "aiGenerated"});
inline constexpr auto wallpaperFocusPatternNames
    = RawValueTable<WallpaperFocusPattern, 3>::inDeclarationOrder({"spiral", "radial", "sweep"});
} // namespace detail

inline std::string_view rawValue(DesktopWallpaperAnimation v)
{
    return detail::desktopWallpaperAnimationNames.name(v);
}
inline std::string_view rawValue(WallpaperFocusPattern v)
{
    return detail::wallpaperFocusPatternNames.name(v);
}
// "Fluid Silk", "Spiral", ...: the English name looked up in the program's translations.
QString displayName(DesktopWallpaperAnimation animation);
QString displayName(WallpaperFocusPattern pattern);

// The animated desktop wallpaper: whether it runs, which animation it draws, the shared look and the
// tuning of every animation, and an optional assistant-designed scene. Always used normalised: every
// number in its range, a scene that fails validation dropped.
struct DesktopAnimatedWallpaperConfiguration {
    std::optional<AIGeneratedWallpaper> generatedScene;
    bool isEnabled = false;
    DesktopWallpaperAnimation animation = DesktopWallpaperAnimation::fluidSilk;
    double opacity = 0.24;
    double speed = 0.45;
    double hue = 0.58;
    std::int64_t fluidStreamCount = 14;
    double fluidCurl = 0.55;
    std::int64_t tracerCount = 96;
    double tracerTrailLength = 0.52;
    double tracerVorticity = 0.68;
    double tracerColorMix = 0.62;
    std::int64_t glassOrbCount = 6;
    double glassScale = 0.55;
    std::int64_t auroraBandCount = 5;
    double auroraSpread = 0.52;
    std::int64_t meshSpotCount = 6;
    double meshDistortion = 0.72;
    double meshSwirl = 0.18;
    double meshColorSpread = 0.52;
    std::int64_t terrainSeed = 7319;
    std::int64_t terrainDetail = 18;
    double terrainSmoothness = 0.55;
    double terrainElevation = 0.58;
    double terrainTilt = 0.52;
    std::int64_t fractalDepth = 6;
    std::int64_t fractalSymmetry = 3;
    double fractalBranchAngle = 0.48;
    std::int64_t focusPointCount = 420;
    WallpaperFocusPattern focusPattern = WallpaperFocusPattern::spiral;
    double focusWaveWidth = 0.42;
    double focusBlurSpread = 0.58;
    double focusAudioResponse = 0.72;

    friend bool operator==(const DesktopAnimatedWallpaperConfiguration&, const DesktopAnimatedWallpaperConfiguration&)
        = default;

    // Calls `visit(name, member, minimum, maximum)` for every numeric field, in field order.
    template <typename Self, typename Visit> static void forEachNumber(Self& self, Visit&& visit)
    {
        visit("opacity", self.opacity, 0.05, 0.65);
        visit("speed", self.speed, 0.05, 1.0);
        visit("hue", self.hue, 0.0, 1.0);
        visit("fluidStreamCount", self.fluidStreamCount, 6.0, 24.0);
        visit("fluidCurl", self.fluidCurl, 0.1, 1.0);
        visit("tracerCount", self.tracerCount, 32.0, 180.0);
        visit("tracerTrailLength", self.tracerTrailLength, 0.1, 1.0);
        visit("tracerVorticity", self.tracerVorticity, 0.1, 1.0);
        visit("tracerColorMix", self.tracerColorMix, 0.0, 1.0);
        visit("glassOrbCount", self.glassOrbCount, 3.0, 10.0);
        visit("glassScale", self.glassScale, 0.2, 1.0);
        visit("auroraBandCount", self.auroraBandCount, 2.0, 8.0);
        visit("auroraSpread", self.auroraSpread, 0.15, 1.0);
        visit("meshSpotCount", self.meshSpotCount, 3.0, 10.0);
        visit("meshDistortion", self.meshDistortion, 0.0, 1.0);
        visit("meshSwirl", self.meshSwirl, 0.0, 1.0);
        visit("meshColorSpread", self.meshColorSpread, 0.08, 1.0);
        visit("terrainSeed", self.terrainSeed, 1.0, 2000000000.0);
        visit("terrainDetail", self.terrainDetail, 10.0, 24.0);
        visit("terrainSmoothness", self.terrainSmoothness, 0.0, 1.0);
        visit("terrainElevation", self.terrainElevation, 0.15, 1.0);
        visit("terrainTilt", self.terrainTilt, 0.25, 0.82);
        visit("fractalDepth", self.fractalDepth, 3.0, 8.0);
        visit("fractalSymmetry", self.fractalSymmetry, 1.0, 6.0);
        visit("fractalBranchAngle", self.fractalBranchAngle, 0.16, 0.82);
        visit("focusPointCount", self.focusPointCount, 180.0, 720.0);
        visit("focusWaveWidth", self.focusWaveWidth, 0.12, 1.0);
        visit("focusBlurSpread", self.focusBlurSpread, 0.0, 1.0);
        visit("focusAudioResponse", self.focusAudioResponse, 0.0, 1.0);
    }

    // Drops a scene that no longer validates, switches an assistant-designed animation without a
    // scene off (back to fluidSilk), and clamps every number into its range (a NaN to the minimum).
    // Normalising twice changes nothing more.
    void normalize();
    DesktopAnimatedWallpaperConfiguration normalized() const;

    // Every field under its name; the scene only when there is one.
    nlohmann::json toJson() const;
    // A missing key (or one written as null) takes its default and a damaged scene is dropped; an unknown animation or
    // focus pattern, or a number of the wrong type, fails the whole decoding. The result is normalised.
    static Result<DesktopAnimatedWallpaperConfiguration, std::string> fromJson(const nlohmann::json& json);
};

// What the assistant is told of the current animated wallpaper.
std::string animatedWallpaperDescription(const DesktopAnimatedWallpaperConfiguration& configuration);

} // namespace quillfen
