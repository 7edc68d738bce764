// The assistant's wallpaper command over the animated wallpaper's configuration. The scene check is a
// small stand-in here: it allows the five scene keys, wants a "name" string and stores the name.
#include "Quillfen/Wallpapers/WallpaperCommand.h"

#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"
#include "Quillfen/Wallpapers/WallpaperArguments.h"

#include <gtest/gtest.h>

namespace quillfen::wallpapercommandtest {

using Object = AIJSONValue::Object;

AIGeneratedWallpaper sceneNamed(const std::string& name)
{
    AIGeneratedWallpaper scene;
    scene.name = name;
    return scene;
}

// Returns the refusal's message, or nullopt once the scene is in the configuration. The scene is
// written last, so a refused call leaves the configuration untouched. Speed and opacity are
// allowed as keys but their values are not looked at, which leaves their ranges to the command
// itself.
std::optional<std::string> sceneCheck(const Object& arguments, DesktopAnimatedWallpaperConfiguration& configuration)
{
    // The result is false when a field was rejected, and its error then carries the message.
    if (auto unknown = rejectUnknownWallpaperFields(arguments, {"name", "background", "layers", "speed", "opacity"});
        !unknown) {
        return unknown.error();
    }
    const auto name = arguments.find("name");
    // asString() gives a null pointer for a value that is not a string, so a missing name and a
    // wrongly typed one get the same message.
    if (name == arguments.end() || name->second.asString() == nullptr) {
        return std::string("name must be a string");
    }
    configuration.generatedScene = sceneNamed(*name->second.asString());
    return std::nullopt;
}

Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError> run(
    const std::string& action, const Object& arguments, const DesktopAnimatedWallpaperConfiguration& configuration)
{
    return applyWallpaperCommand(action, arguments, configuration, sceneCheck);
}

// A starting point whose speed, opacity and animation all differ from what generate sets, so a
// value left unchanged shows up. It is hidden and holds no scene.
DesktopAnimatedWallpaperConfiguration tuned()
{
    DesktopAnimatedWallpaperConfiguration configuration;
    configuration.speed = 0.8;
    configuration.opacity = 0.3;
    configuration.hue = 0.1;
    configuration.animation = DesktopWallpaperAnimation::glassOrbits;
    return configuration;
}

TEST(WallpaperCommandTest, GenerateStoresTheSceneSelectsItAndResetsSpeedAndOpacity)
{
    const auto generated = run("generate", {{"name", AIJSONValue::string("Dusk")}}, tuned());
    ASSERT_TRUE(generated.ok()) << generated.error().errorDescription();
    // Starting from tuned() makes the comparison cover the untouched fields too: hue must still be
    // 0.1.
    DesktopAnimatedWallpaperConfiguration expected = tuned();
    expected.generatedScene = sceneNamed("Dusk");
    expected.isEnabled = true;
    expected.animation = DesktopWallpaperAnimation::aiGenerated;
    // Without arguments the defaults replace the tuned values: speed goes from 0.8 to 0.45 and
    // opacity from 0.3 to 0.65.
    expected.speed = 0.45;
    expected.opacity = 0.65;
    EXPECT_EQ(generated.value(), expected) << "every other field is copied unchanged";

    // Given values win over the defaults, and the ends of the ranges are allowed: 1 is the highest
    // speed and 0.05 the lowest opacity.
    const auto given = run("generate",
        {{"name", AIJSONValue::string("Dusk")}, {"speed", AIJSONValue::number(1)},
            {"opacity", AIJSONValue::number(0.05)}},
        tuned());
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(given.value().speed, 1.0);
    EXPECT_EQ(given.value().opacity, 0.05);
}

TEST(WallpaperCommandTest, FailuresGiveTheirMessageAndTheFirstFailureWins)
{
    struct Case {
        std::string action;
        Object arguments;
        std::string message;
    };
    const auto scene = AIJSONValue::string("Dusk");
    // Several rows fix the order of the checks. With speed 0.04 and opacity 0.7 both out of range,
    // speed is reported; with speed 2 and no name, the scene check speaks first. Of the unknown
    // fields zeta and beta, beta is named although it is written second. NaN needs its own row
    // because it compares false with both ends of a range. An unknown field counts even when its
    // value is null, and action and animation names must match in case.
    const std::vector<Case> cases{
        {"generate", {{"name", scene}, {"opacity", AIJSONValue::number(0.7)}},
            "opacity must be a number in 0.05...0.65"},
        {"generate", {{"name", scene}, {"speed", AIJSONValue::number(0.04)}, {"opacity", AIJSONValue::number(0.7)}},
            "speed must be a number in 0.05...1.0"},
        {"generate", {{"speed", AIJSONValue::number(2)}}, "name must be a string"},
        {"generate", {{"name", scene}, {"animation", AIJSONValue::string("fluidSilk")}},
            "Unknown wallpaper field 'animation'"},
        {"generate", {{"name", scene}, {"speed", AIJSONValue::string("0.5")}}, "speed must be a number in 0.05...1.0"},
        {"generate", {{"name", scene}, {"speed", AIJSONValue::number(std::nan(""))}},
            "speed must be a number in 0.05...1.0"},
        {"configure", {{"speed", AIJSONValue::number(0.04)}}, "speed must be a number in 0.05...1.0"},
        {"configure", {{"opacity", AIJSONValue::number(0.66)}}, "opacity must be a number in 0.05...0.65"},
        {"configure", {{"zeta", AIJSONValue::number(1)}, {"beta", AIJSONValue::number(1)}},
            "Unknown wallpaper field 'beta'"},
        {"configure", {{"animation", AIJSONValue::number(1)}}, "animation must be a string"},
        {"configure", {{"animation", AIJSONValue::string("FluidSilk")}}, "Unknown wallpaper animation"},
        {"configure", {{"animation", AIJSONValue::string("aiGenerated")}},
            "Generate a wallpaper scene before selecting aiGenerated"},
        {"show", {{"animation", AIJSONValue::string("fluidSilk")}}, "Unknown wallpaper field 'animation'"},
        {"hide", {{"x", AIJSONValue::null()}}, "Unknown wallpaper field 'x'"},
        {"remove", {}, "Wallpaper supports generate, configure, show, hide"},
        {"Show", {}, "Wallpaper supports generate, configure, show, hide"},
    };
    for (const Case& c : cases) {
        const auto result = run(c.action, c.arguments, tuned());
        ASSERT_FALSE(result.ok()) << c.action << " " << c.message;
        // The error is compared as a whole, then its text with the prefix the assistant sees.
        EXPECT_EQ(result.error(), AIAppControlError::invalid(c.message)) << c.action;
        EXPECT_EQ(result.error().errorDescription(), "Invalid app action: " + c.message);
    }
}

TEST(WallpaperCommandTest, ConfigureShowAndHideChangeOnlyWhatTheyName)
{
    EXPECT_EQ(run("configure", {}, tuned()).value(), tuned()) << "no arguments, no change";

    // Takes the opposite ends from the generate test, the lowest speed and the highest opacity, so
    // between them both ranges are tried at both ends.
    const auto configured = run("configure",
        {{"speed", AIJSONValue::number(0.05)}, {"opacity", AIJSONValue::number(0.65)},
            {"animation", AIJSONValue::string("fractalBloom")}},
        tuned());
    ASSERT_TRUE(configured.ok());
    EXPECT_EQ(configured.value().speed, 0.05);
    EXPECT_EQ(configured.value().opacity, 0.65);
    EXPECT_EQ(configured.value().animation, DesktopWallpaperAnimation::fractalBloom);
    EXPECT_FALSE(configured.value().isEnabled) << "configure leaves the wallpaper as shown or hidden";

    const auto shown = run("show", {}, tuned());
    ASSERT_TRUE(shown.ok());
    EXPECT_TRUE(shown.value().isEnabled);
    EXPECT_EQ(shown.value().animation, DesktopWallpaperAnimation::glassOrbits);
    // Hides the configuration that show returned, because tuned() is already hidden and would pass
    // even if hide did nothing.
    EXPECT_FALSE(run("hide", {}, shown.value()).value().isEnabled);

    // After a scene is stored, selecting the assistant's animation works.
    const auto generated = run("generate", {{"name", AIJSONValue::string("Dusk")}}, tuned());
    // Selecting another animation must keep the stored scene; if it were dropped, the next step
    // would be refused as it is for tuned() in the failure cases.
    const auto other = run("configure", {{"animation", AIJSONValue::string("auroraVeil")}}, generated.value());
    const auto back = run("configure", {{"animation", AIJSONValue::string("aiGenerated")}}, other.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().animation, DesktopWallpaperAnimation::aiGenerated);
}

TEST(WallpaperCommandTest, TheApplicationsSceneCheckStoresTheValidatedScene)
{
    const Object scene{{"name", AIJSONValue::string("Dusk")}, {"background", AIJSONValue::string("#102030")},
        {"layers",
            AIJSONValue::array({AIJSONValue::object({{"shape", AIJSONValue::string("star")},
                {"motion", AIJSONValue::string("pulse")}, {"color", AIJSONValue::string("#FFEEAA")}})})}};
    const auto generated = applyWallpaperCommand("generate", scene, tuned(), storeValidatedWallpaperScene);
    ASSERT_TRUE(generated.ok()) << generated.error().errorDescription();
    ASSERT_TRUE(generated.value().generatedScene);
    EXPECT_EQ(generated.value().generatedScene, AIGeneratedWallpaper::validated(scene).value());
    const auto refused = applyWallpaperCommand(
        "generate", {{"name", AIJSONValue::string("Dusk")}}, tuned(), storeValidatedWallpaperScene);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
        AIAppControlError::invalid(AIGeneratedWallpaper::validated({{"name", AIJSONValue::string("Dusk")}}).error()));
}

TEST(WallpaperCommandTest, WithoutASceneCheckGenerateIsUnavailable)
{
    // The arguments would pass with a check in place, so the refusal can come only from the empty
    // one. It has a kind of its own, apart from the invalid errors that bad arguments give.
    const auto result = applyWallpaperCommand("generate", {{"name", AIJSONValue::string("Dusk")}}, tuned(), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, AIAppControlError::Case::unavailable);
}

} // namespace quillfen::wallpapercommandtest
