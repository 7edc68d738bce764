#pragma once

#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/RawValueTable.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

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
enum class WallpaperFocusPattern { spiral, radial, sweep };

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

// The animated desktop wallpaper: which animation runs and its parameters. Stored as JSON with the
// field names as keys; a missing key reads as its default. The assistant-designed scene is kept as
// the JSON object it was stored as until the wallpaper feature reads it.
struct DesktopAnimatedWallpaperConfiguration {
    std::optional<nlohmann::json> generatedScene;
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

    // Calls `visit(name, member, minimum, maximum)` for every numeric parameter, in field order.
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

    // Every parameter clamped to its range (a NaN to the minimum); a scene that is not a JSON object
    // is removed; an assistant-designed animation without a scene is switched off and falls back to
    // fluidSilk. Normalising twice changes nothing more.
    DesktopAnimatedWallpaperConfiguration normalized() const
    {
        DesktopAnimatedWallpaperConfiguration copy = *this;
        forEachNumber(copy, [](const char*, auto& member, double minimum, double maximum) {
            using Member = std::remove_reference_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, double>) {
                member = std::isnan(member) ? minimum : std::clamp(member, minimum, maximum);
            } else {
                member = std::clamp<Member>(member, static_cast<Member>(minimum), static_cast<Member>(maximum));
            }
        });
        if (copy.generatedScene && !copy.generatedScene->is_object()) {
            copy.generatedScene.reset();
        }
        if (copy.animation == DesktopWallpaperAnimation::aiGenerated && !copy.generatedScene) {
            copy.isEnabled = false;
            copy.animation = DesktopWallpaperAnimation::fluidSilk;
        }
        return copy;
    }

    nlohmann::json toJson() const
    {
        nlohmann::json json = nlohmann::json::object();
        if (generatedScene) {
            json["generatedScene"] = *generatedScene;
        }
        json["isEnabled"] = isEnabled;
        json["animation"] = std::string(rawValue(animation));
        forEachNumber(*this, [&](const char* name, const auto& member, double, double) { json[name] = member; });
        json["focusPattern"] = std::string(rawValue(focusPattern));
        return json;
    }

    static Result<DesktopAnimatedWallpaperConfiguration, std::string> fromJson(const nlohmann::json& json)
    {
        if (!json.is_object()) {
            return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
        }
        DesktopAnimatedWallpaperConfiguration configuration;
        std::string error;
        const auto mismatch = [&](const char* key, const char* type) {
            if (error.empty()) {
                error = std::string("Key \"") + key + "\": " + jsonTypeMismatchMessage(type, json.at(key));
            }
        };
        if (const auto it = json.find("generatedScene"); it != json.end() && !it->is_null()) {
            configuration.generatedScene = *it;
        }
        if (const auto it = json.find("isEnabled"); it != json.end()) {
            if (it->is_boolean()) {
                configuration.isEnabled = it->get<bool>();
            } else {
                mismatch("isEnabled", "Bool");
            }
        }
        const auto readEnum = [&](const char* key, const auto& table, auto& member) {
            const auto it = json.find(key);
            if (it == json.end()) {
                return;
            }
            const auto value = it->is_string() ? table.value(it->template get<std::string>()) : std::nullopt;
            if (value) {
                member = *value;
            } else {
                mismatch(key, "String");
            }
        };
        readEnum("animation", detail::desktopWallpaperAnimationNames, configuration.animation);
        readEnum("focusPattern", detail::wallpaperFocusPatternNames, configuration.focusPattern);
        forEachNumber(configuration, [&](const char* name, auto& member, double, double) {
            const auto it = json.find(name);
            if (it == json.end()) {
                return;
            }
            using Member = std::remove_reference_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, double>) {
                if (it->is_number()) {
                    member = it->template get<double>();
                } else {
                    mismatch(name, "Double");
                }
            } else {
                if (it->is_number_integer()) {
                    member = it->template get<std::int64_t>();
                } else {
                    mismatch(name, "Int");
                }
            }
        });
        if (!error.empty()) {
            return Failure(error);
        }
        return configuration;
    }
};

} // namespace quillfen
