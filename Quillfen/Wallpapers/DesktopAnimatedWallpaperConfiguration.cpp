/*
 * Reads, writes, bounds and describes the settings of the animated desktop wallpaper. JSON goes
 * through fromJson, which fills a default configuration field by field and ends in normalize, so
 * what it returns is within range; toJson writes the fields as they stand. Reading, writing and
 * clamping of numbers share the one table in forEachNumber, so a number's key and range are the
 * same in all three. The enum values are stored by raw name, while the English names here serve
 * only as translation keys for display.
 */
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"

#include "core/JsonCoding.h"

#include <QCoreApplication>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quillfen {

namespace {

const char* englishName(DesktopWallpaperAnimation animation)
{
    switch (animation) {
    case DesktopWallpaperAnimation::fluidSilk:
        return "Fluid Silk";
    case DesktopWallpaperAnimation::fluidTracers:
        return "Fluid Tracers";
    case DesktopWallpaperAnimation::glassOrbits:
        return "Glass Orbits";
    case DesktopWallpaperAnimation::auroraVeil:
        return "Aurora Veil";
    case DesktopWallpaperAnimation::meshGradient:
        return "Mesh Gradient";
    case DesktopWallpaperAnimation::fractalTerrain:
        return "Fractal Terrain";
    case DesktopWallpaperAnimation::fractalBloom:
        return "Fractal Bloom";
    case DesktopWallpaperAnimation::audioFocusFractal:
        return "Audio Focus Fractal";
    case DesktopWallpaperAnimation::aiGenerated:
        return "AI Generated";
    }
    return "";
}

const char* englishName(WallpaperFocusPattern pattern)
{
    switch (pattern) {
    case WallpaperFocusPattern::spiral:
        return "Spiral";
    case WallpaperFocusPattern::radial:
        return "Radial";
    case WallpaperFocusPattern::sweep:
        return "Sweep";
    }
    return "";
}

// The shortest decimal text that reads back as `value`, always with a fractional digit (0.45, 1.0).
std::string decimalText(double value)
{
    // A NaN or infinity dumps as "null" and is left as that. A number in exponent form, such as
    // 1e+20, gets no suffix either, since ".0" after an exponent would not be a number.
    std::string text = nlohmann::json(value).dump();
    if (text.find_first_of(".eE") == std::string::npos && std::isfinite(value)) {
        text += ".0";
    }
    return text;
}

} // namespace

QString displayName(DesktopWallpaperAnimation animation)
{
    // The English name is the lookup key within the "Zentrova" context, and Qt returns it
    // unchanged when no translation is found. Rewording a name therefore detaches it from its
    // existing translations.
    return QCoreApplication::translate("Zentrova", englishName(animation));
}

QString displayName(WallpaperFocusPattern pattern)
{
    return QCoreApplication::translate("Zentrova", englishName(pattern));
}

void DesktopAnimatedWallpaperConfiguration::normalize()
{
    // This must come before the animation check. With aiGenerated selected and an invalid scene,
    // the scene is dropped first, then the next test sees none and falls back to a disabled
    // fluidSilk. In the other order aiGenerated would stay selected with nothing to draw.
    if (generatedScene && !generatedScene->isValid()) {
        generatedScene.reset();
    }
    if (animation == DesktopWallpaperAnimation::aiGenerated && !generatedScene) {
        isEnabled = false;
        animation = DesktopWallpaperAnimation::fluidSilk;
    }
    forEachNumber(*this, [](const char*, auto& member, double minimum, double maximum) {
        using Member = std::remove_reference_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, double>) {
            // NaN needs its own test because comparisons with it are false, so min and max would
            // hand it through. Otherwise a speed of 3.0 becomes 1.0, and an infinity lands on the
            // nearer bound.
            member = std::isnan(member) ? minimum : std::min(std::max(member, minimum), maximum);
        } else {
            // The table gives its bounds as doubles. Those of the integer fields are whole numbers
            // that convert exactly, so a fluidStreamCount of 2 becomes 6 and one of 40 becomes 24.
            member = std::min(std::max(member, static_cast<Member>(minimum)), static_cast<Member>(maximum));
        }
    });
}

DesktopAnimatedWallpaperConfiguration DesktopAnimatedWallpaperConfiguration::normalized() const
{
    DesktopAnimatedWallpaperConfiguration copy = *this;
    copy.normalize();
    return copy;
}

nlohmann::json DesktopAnimatedWallpaperConfiguration::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    if (generatedScene) {
        json["generatedScene"] = generatedScene->toJson();
    }
    json["isEnabled"] = isEnabled;
    json["animation"] = std::string(rawValue(animation));
    // Integer fields stay JSON integers and the others become floating-point numbers, the types
    // fromJson looks for under the same names.
    forEachNumber(*this, [&](const char* name, const auto& member, double, double) { json[name] = member; });
    json["focusPattern"] = std::string(rawValue(focusPattern));
    return json;
}

Result<DesktopAnimatedWallpaperConfiguration, std::string> DesktopAnimatedWallpaperConfiguration::fromJson(
    const nlohmann::json& json)
{
    // A null in place of the whole object fails here, unlike a null under a single key.
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    DesktopAnimatedWallpaperConfiguration configuration;
    std::string error;
    // Keeps only the first error; later fields are still read but cannot replace it. The key must
    // be present, as json.at throws for a missing one, so callers look it up first.
    const auto mismatch = [&](const char* key, const char* type) {
        if (error.empty()) {
            error = std::string("Key \"") + key + "\": " + jsonTypeMismatchMessage(type, json.at(key));
        }
    };
    // A damaged scene never makes the rest unreadable: it is simply not there.
    if (const auto it = json.find("generatedScene"); it != json.end() && !it->is_null()) {
        if (auto scene = AIGeneratedWallpaper::fromJsonValue(AIJSONValue::fromJson(*it))) {
            configuration.generatedScene = std::move(scene).value();
        }
    }
    // A key written as null is read as missing: it takes its default.
    if (const auto it = json.find("isEnabled"); it != json.end() && !it->is_null()) {
        if (it->is_boolean()) {
            configuration.isEnabled = it->get<bool>();
        } else {
            mismatch("isEnabled", "Bool");
        }
    }
    // A value that is not a string takes the same path as an unknown name: for 5 under "animation"
    // the message ends in "invalid raw value 5". The member keeps its default in that case, but
    // the recorded error discards the configuration anyway.
    const auto readEnum = [&](const char* key, const auto& table, auto& member) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) {
            return;
        }
        const auto value = it->is_string() ? table.value(it->template get<std::string>()) : std::nullopt;
        if (value) {
            member = *value;
        } else if (error.empty()) {
            error = std::string("Key \"") + key + "\": cannot initialize from invalid raw value "
                + (it->is_string() ? it->template get<std::string>() : it->dump());
        }
    };
    readEnum("animation", detail::desktopWallpaperAnimationNames, configuration.animation);
    readEnum("focusPattern", detail::wallpaperFocusPatternNames, configuration.focusPattern);
    forEachNumber(configuration, [&](const char* name, auto& member, double, double) {
        const auto it = json.find(name);
        if (it == json.end() || it->is_null()) {
            return;
        }
        using Member = std::remove_reference_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, double>) {
            // An integer is accepted too, so a speed written as 1 reads as 1.0.
            if (it->is_number()) {
                member = it->template get<double>();
            } else {
                mismatch(name, "Double");
            }
        } else {
            if (it->is_number_integer()) {
                // Three conditions guard the cast: the value is floating point, equals its own
                // rounding, and stays below 9.2e18, just under the largest 64-bit integer, since
                // casting a larger double is undefined. So 12.0 gives 12, while 12.5 is reported
                // as a mismatch.
                member = it->template get<std::int64_t>();
            } else if (it->is_number_float() && std::nearbyint(it->template get<double>()) == it->template get<double>()
                && std::abs(it->template get<double>()) < 9.2e18) {
                // A whole number written with a fraction ("12.0") reads as the integer it is.
                member = static_cast<std::int64_t>(it->template get<double>());
            } else {
                mismatch(name, "Int");
            }
        }
    });
    if (!error.empty()) {
        return Failure(error);
    }
    // Out-of-range numbers are not errors: they are clamped here, once every field is read. A
    // scene that decoded but does not validate is also dropped now, which may switch the wallpaper
    // off.
    configuration.normalize();
    return configuration;
}

// Uses the raw animation name, not the translated one, and describes the configuration as given,
// without normalising it. The defaults read "Animated wallpaper enabled: false; animation:
// fluidSilk; speed: 0.45; opacity: 0.24."
std::string animatedWallpaperDescription(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    std::string text = "Animated wallpaper enabled: ";
    text += configuration.isEnabled ? "true" : "false";
    text += "; animation: " + std::string(rawValue(configuration.animation));
    text += "; speed: " + decimalText(configuration.speed);
    text += "; opacity: " + decimalText(configuration.opacity);
    text += ".\nSaved generated scene: ";
    if (!configuration.generatedScene) {
        text += "none";
    } else {
        const std::string scene = configuration.generatedScene->toJsonText();
        text += scene.empty() ? "Unavailable" : scene;
    }
    text += "\nRendering requires the desktop monitor to be visible; it pauses when occluded, asleep, locked, or "
            "Reduce Motion is enabled. This is a local procedural wallpaper, not a video file or generated "
            "photograph.";
    return text;
}

} // namespace quillfen
