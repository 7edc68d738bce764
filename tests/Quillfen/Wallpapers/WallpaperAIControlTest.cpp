// The assistant's "wallpaper" calls through the application model's router, with the wallpaper designer
// registered as the program registers it: the reply the assistant gets, and the animated wallpaper the
// user sees (the model's configuration, its handler and the stored setting).
#include "Quillfen/Wallpapers/Views/WallpaperAIControl.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::wallpaperaicontroltest {

using Object = AIJSONValue::Object;

// Holds a whole application model with the wallpaper commands registered. A test sends a command
// through run() and then compares what the model holds, what its handler was given and what
// stored() finds in the settings. The handler captures this object's address, so a RegisteredModel
// must stay where it was built.
struct RegisteredModel {
    RegisteredModel()
    {
        testing::ensureWidgetApplication("wallpapers_tests");
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        registerWallpaperAIControl(model->aiControl().registry());
        model->desktopAnimatedWallpaperHandler
            = [this](const DesktopAnimatedWallpaperConfiguration& shown) { handed.push_back(shown); };
    }

    // The reply text, or "error: " and the refusal's description.
    std::string run(std::string command, Object arguments)
    {
        return testing::performAppToolCall(
            model->aiControl().router(), controlAppCall("wallpaper", std::move(command), std::move(arguments)));
    }

    // Reads the setting by its key instead of asking the model, so a change held only in memory is
    // not mistaken for a saved one.
    std::optional<SettingsData> stored() const
    {
        const auto read = model->defaults().readData("desktopAnimatedWallpaper");
        return read.found() ? read.value : std::nullopt;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772694000));
    // Members are destroyed in reverse order, so declaring the folder before the model keeps it on
    // disk until the model is gone.
    testing::TemporaryDirectory support;
    std::unique_ptr<AppModel> model;
    std::vector<DesktopAnimatedWallpaperConfiguration> handed;
};

// The accepted scene for both tests. The refusal test copies it and empties only "layers", so
// nothing else can cause the refusal.
const Object scene{{"name", AIJSONValue::string("Dusk")}, {"background", AIJSONValue::string("#102030")},
    {"layers",
        AIJSONValue::array({AIJSONValue::object({{"shape", AIJSONValue::string("star")},
            {"motion", AIJSONValue::string("pulse")}, {"color", AIJSONValue::string("#FFEEAA")}})})}};

TEST(WallpaperAIControlTest, AValidSceneIsShownStoredAndDescribed)
{
    RegisteredModel f;
    const std::string reply = f.run("generate", scene);

    const DesktopAnimatedWallpaperConfiguration shown = f.model->desktopAnimatedWallpaper.get();
    // The expected text is built from the configuration the model now holds, so the reply must
    // describe what was applied.
    EXPECT_EQ(reply, "Wallpaper saved locally. " + animatedWallpaperDescription(shown));
    EXPECT_TRUE(shown.isEnabled);
    EXPECT_EQ(shown.animation, DesktopWallpaperAnimation::aiGenerated);
    ASSERT_TRUE(shown.generatedScene);
    EXPECT_EQ(*shown.generatedScene, AIGeneratedWallpaper::validated(scene).value());
    // This must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(f.handed.size(), 1U) << "the wallpaper window is handed the new configuration once";
    EXPECT_EQ(f.handed.back(), shown);
    EXPECT_TRUE(f.stored()) << "the configuration is kept in the settings";
}

TEST(WallpaperAIControlTest, AnInvalidSceneIsRefusedWithTheCheckersMessageAndChangesNothing)
{
    RegisteredModel f;
    // rfind with position 0 can match only at the start, so 0 means the reply begins with this
    // text.
    ASSERT_EQ(f.run("generate", scene).rfind("Wallpaper saved locally. ", 0), 0U);
    const DesktopAnimatedWallpaperConfiguration before = f.model->desktopAnimatedWallpaper.get();
    const std::optional<SettingsData> storedBefore = f.stored();
    // The first generate has already handed over one configuration; without clearing it the
    // emptiness check below would fail.
    f.handed.clear();

    Object invalid = scene;
    invalid["layers"] = AIJSONValue::array({});
    // Asking the checker directly gives the expected message without repeating its wording here.
    const auto checked = AIGeneratedWallpaper::validated(invalid);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(f.run("generate", invalid), "error: Invalid app action: " + checked.error());
    EXPECT_EQ(f.model->desktopAnimatedWallpaper.get(), before) << "the earlier scene stays on the desktop";
    EXPECT_TRUE(f.handed.empty()) << "nothing is handed to the wallpaper window";
    EXPECT_EQ(f.stored(), storedBefore);
}

} // namespace quillfen::wallpaperaicontroltest
