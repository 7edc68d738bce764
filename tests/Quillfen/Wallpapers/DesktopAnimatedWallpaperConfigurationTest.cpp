// The animated wallpaper's configuration: reading stored JSON (defaults, damaged scenes, refused
// names), normalisation, and what the assistant is told of it.
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillfen {
namespace {

using Configuration = DesktopAnimatedWallpaperConfiguration;
using nlohmann::json;

// Takes the configuration through reading, clamping, writing and describing, and checks what comes
// out at each stage. Reading has two grades of failure: a wrong type or unknown name in a plain
// field fails the whole result, while a bad generated scene costs the scene and leaves its
// neighbours. The result is therefore tested for success before its value is used. The tests share
// no state: each builds its own configuration, and the scene is parsed anew on every call, so a
// test may damage its copy without touching another's.
json sceneJson()
{
    return json::parse(R"({"name": "Night", "background": "#0A0B1c", "layers": [
        {"shape": "star", "motion": "orbit", "color": "#FFFFFF", "count": 24, "x": 0.5, "y": 0.5,
         "size": 0.01, "spread": 0.8, "speed": 0.3, "opacity": 0.9, "seed": 4}]})");
}

TEST(DesktopAnimatedWallpaperConfiguration, AnEmptyObjectReadsAsTheDefaults)
{
    const auto decoded = Configuration::fromJson(json::object());
    ASSERT_TRUE(decoded);
    // Comparing with a default-built value ties the reader's fallbacks to the type's own
    // initialisers, so changing a default in one place alone shows up here.
    EXPECT_EQ(decoded.value(), Configuration{});
    EXPECT_FALSE(decoded.value().isEnabled);
    EXPECT_EQ(decoded.value().animation, DesktopWallpaperAnimation::fluidSilk);
    EXPECT_FALSE(decoded.value().generatedScene);

    // A key written as null is as good as missing: the rest is still read.
    const auto nulls = Configuration::fromJson(json{{"isEnabled", nullptr}, {"animation", nullptr},
        {"focusPattern", nullptr}, {"opacity", nullptr}, {"tracerCount", nullptr}, {"hue", 0.2}});
    ASSERT_TRUE(nulls);
    Configuration expected;
    expected.hue = 0.2;
    EXPECT_EQ(nulls.value(), expected);
}

TEST(DesktopAnimatedWallpaperConfiguration, AnAssistantAnimationWithoutSceneIsSwitchedOff)
{
    // A stored true for isEnabled does not survive here: aiGenerated depends on a scene, so both
    // the switch and the animation fall back together.
    const auto decoded = Configuration::fromJson(json{{"isEnabled", true}, {"animation", "aiGenerated"}});
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded.value().isEnabled);
    EXPECT_EQ(decoded.value().animation, DesktopWallpaperAnimation::fluidSilk);

    json withScene{{"isEnabled", true}, {"animation", "aiGenerated"}, {"generatedScene", sceneJson()}};
    const auto kept = Configuration::fromJson(withScene);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept.value().isEnabled);
    EXPECT_EQ(kept.value().animation, DesktopWallpaperAnimation::aiGenerated);
    ASSERT_TRUE(kept.value().generatedScene);
    EXPECT_EQ(kept.value().generatedScene->background, "#0A0B1c"); // stored as written
}

TEST(DesktopAnimatedWallpaperConfiguration, UnknownNamesAndWrongTypesFailTheWholeReading)
{
    // One fault in each document: two unknown names, a number for a name, text for a number, a
    // fraction for a whole number, text for a flag, and an array where an object belongs. The
    // double braces make an object because the inner pair starts with a string.
    for (const json& stored : {json{{"animation", "plasma"}}, json{{"focusPattern", "Spiral"}}, json{{"animation", 3}},
             json{{"opacity", "0.3"}}, json{{"tracerCount", 12.5}}, json{{"isEnabled", "yes"}}, json::array()}) {
        SCOPED_TRACE(stored.dump());
        EXPECT_FALSE(Configuration::fromJson(stored));
    }
}

TEST(DesktopAnimatedWallpaperConfiguration, ADamagedSceneIsDroppedAndTheRestStillRead)
{
    json badColour = sceneJson();
    // Five hex digits where a colour has six.
    badColour["layers"][0]["color"] = "#FFFFF";
    json tooManyLayers = sceneJson();
    // One layer and six copies make seven, over the limit. Each copy is valid in itself, so the
    // number of layers is the sole fault.
    for (int i = 0; i < 6; ++i) {
        tooManyLayers["layers"].push_back(tooManyLayers["layers"][0]);
    }
    json missingKey = sceneJson();
    missingKey["layers"][0].erase("seed");
    for (const json& scene : {badColour, tooManyLayers, missingKey, json("scene"), json(nullptr)}) {
        SCOPED_TRACE(scene.dump());
        // The two plain fields beside the scene show that dropping it neither fails the reading
        // nor resets what was stored with it.
        const auto decoded
            = Configuration::fromJson(json{{"generatedScene", scene}, {"tracerCount", 40}, {"hue", 0.2}});
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(decoded.value().generatedScene);
        EXPECT_EQ(decoded.value().tracerCount, 40);
        EXPECT_DOUBLE_EQ(decoded.value().hue, 0.2);
    }
}

TEST(DesktopAnimatedWallpaperConfiguration, NormalisingClampsEveryNumberIntoItsRange)
{
    Configuration c;
    c.tracerCount = 1000;
    c.opacity = 0.9;
    c.terrainSeed = -7;
    c.terrainTilt = 0;
    c.fractalSymmetry = 0;
    // Comparisons with NaN are false, so an ordinary clamp would let it through. It would also
    // defeat the equality check on the second normalising below, as NaN is unequal to itself.
    c.speed = std::numeric_limits<double>::quiet_NaN();
    c.hue = -0.5;
    // The clamp has to come before any narrowing: cut to 32 bits this value would be -1 and end at
    // the lower bound instead of at 720.
    c.focusPointCount = std::numeric_limits<std::int64_t>::max();
    const Configuration n = c.normalized();
    EXPECT_EQ(n.tracerCount, 180);
    EXPECT_DOUBLE_EQ(n.opacity, 0.65);
    EXPECT_EQ(n.terrainSeed, 1);
    EXPECT_DOUBLE_EQ(n.terrainTilt, 0.25);
    EXPECT_EQ(n.fractalSymmetry, 1);
    EXPECT_DOUBLE_EQ(n.speed, 0.05); // not a number: the lower bound
    EXPECT_DOUBLE_EQ(n.hue, 0);
    EXPECT_EQ(n.focusPointCount, 720);
    EXPECT_NE(c, n);
    // Normalising twice must change nothing more, so callers may pass on a configuration without
    // knowing whether it was already clamped.
    EXPECT_EQ(n.normalized(), n);

    // Zero lies just below the seed's lower bound of 1, a closer test of the edge than -7 above.
    Configuration zeroSeed;
    zeroSeed.terrainSeed = 0;
    EXPECT_EQ(zeroSeed.normalized().terrainSeed, 1);
    // Every default must lie within its own range, or an untouched configuration would differ from
    // its normalised form.
    EXPECT_EQ(Configuration{}.normalized(), Configuration{});
}

TEST(DesktopAnimatedWallpaperConfiguration, WritingAndReadingBackKeepsEveryField)
{
    Configuration c;
    c.isEnabled = true;
    c.animation = DesktopWallpaperAnimation::audioFocusFractal;
    c.focusPattern = WallpaperFocusPattern::sweep;
    // Large enough to expose a detour through single precision, which would round it to
    // 2000000000.
    c.terrainSeed = 1999999999;
    c.meshSwirl = 0.33;
    c.generatedScene = Configuration::fromJson(json{{"generatedScene", sceneJson()}}).value().generatedScene;
    // Without this check a scene lost in reading would leave both sides empty, and the comparison
    // at the end would pass without testing scenes.
    ASSERT_TRUE(c.generatedScene);
    const json stored = c.toJson();
    EXPECT_EQ(stored["animation"], "audioFocusFractal");
    EXPECT_EQ(stored["focusPattern"], "sweep");
    EXPECT_TRUE(stored["terrainSeed"].is_number_integer());
    EXPECT_TRUE(stored["generatedScene"]["layers"][0]["count"].is_number_integer());
    const auto back = Configuration::fromJson(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), c);
    // With no scene the key is left out altogether, not written as null.
    EXPECT_FALSE(Configuration{}.toJson().contains("generatedScene"));
}

TEST(DesktopAnimatedWallpaperConfiguration, DisplayNamesAndTheAssistantsDescription)
{
    EXPECT_EQ(displayName(DesktopWallpaperAnimation::audioFocusFractal).toStdString(), "Audio Focus Fractal");
    EXPECT_EQ(displayName(DesktopWallpaperAnimation::aiGenerated).toStdString(), "AI Generated");
    EXPECT_EQ(displayName(WallpaperFocusPattern::radial).toStdString(), "Radial");

    Configuration c;
    // A whole number, to show that the text keeps its decimal place: 1.0, not 1.
    c.speed = 1;
    EXPECT_EQ(animatedWallpaperDescription(c),
        "Animated wallpaper enabled: false; animation: fluidSilk; speed: 1.0; opacity: 0.24.\n"
        "Saved generated scene: none\n"
        "Rendering requires the desktop monitor to be visible; it pauses when occluded, asleep, locked, or Reduce "
        "Motion is enabled. This is a local procedural wallpaper, not a video file or generated photograph.");
    c.generatedScene = Configuration::fromJson(json{{"generatedScene", sceneJson()}}).value().generatedScene;
    const std::string described = animatedWallpaperDescription(c);
    const std::string prefix = "Saved generated scene: ";
    const auto at = described.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // The scene runs from the end of the prefix to the next line break, so the length is that
    // break's position less the start and the prefix.
    const std::string scene = described.substr(at + prefix.size(), described.find('\n', at) - at - prefix.size());
    // This holds because the scene's own texts have no spaces; a name of two words in sceneJson
    // would fail it.
    EXPECT_EQ(scene.find(' '), std::string::npos); // compact: no whitespace added
    // Parsed before comparing, so that the order of keys in the text does not matter.
    EXPECT_EQ(json::parse(scene), c.generatedScene->toJson());
}

} // namespace
} // namespace quillfen
