// The Desktop tab's "Appearance" section over a model whose desktop picture is a fake one.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/SettingsSectionHost.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace quillfen::appearancesettingstest {

using namespace std::chrono_literals;

// Drives the wallpaper controls of one settings section, built on its own over a real model, and
// checks the model, the files and the calls that reach the fake desktop picture. The fixture
// builds the services first, then the model that takes them, then the host that shows the section,
// and takes them down in the opposite order. A test clicks or chooses through the section and
// reads the result from the model's properties or from the labels. Solid wallpapers finish later
// in the event loop, so their tests go through feedbackAfter, which waits for the outcome text.
struct Fixture {
    Fixture()
    {
        testing::ensureSettingsTestApplication();
        registerBuiltInSettingsSections();
        AppModelServices services = testing::isolatedModelServices(clock, folder.file("data"));
        // The fake goes in before the services are moved into the model. The fixture keeps its own
        // shared pointer to it, so a test can still read its calls and make a screen fail.
        services.desktopPicture = desktop;
        model = std::make_unique<AppModel>(std::move(services));
        host = std::make_unique<testing::SettingsSectionHost>(*model, DesktopSettingsCategory::layout, "Appearance");
    }
    ~Fixture()
    {
        // The host was built over a reference to the model, so it goes first. Draining the tasks
        // comes last, while the folder, the clock and the fake desktop still exist, because
        // members are destroyed after this body.
        host.reset();
        model.reset();
        TaskHandle::drain(5s);
    }
    template <typename T> T* control(const char* name) const
    {
        auto* found = host->control<T>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString feedbackAfter(const char* button)
    {
        control<QPushButton>(button)->click();
        // The wait ends as soon as the feedback holds a value. A second call in the same test
        // therefore has to clear the feedback first, or the wait ends at once on the earlier text.
        testing::runEventsWhile([this] { return !host->state.wallpaperFeedback.peek().has_value(); });
        return control<QLabel>("wallpaperFeedback")->text();
    }

    // Declared first and so destroyed last: the data folder of the model lies inside it.
    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDesktopPicture> desktop = std::make_shared<FakeDesktopPicture>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<testing::SettingsSectionHost> host;
};

TEST(AppearanceSettingsSectionTest, AManualDarkModeEndsFollowingTheSystem)
{
    Fixture f;
    ASSERT_TRUE(f.host->built);
    ASSERT_TRUE(f.model->automaticallyMatchesSystemWallpaperAppearance.peek());
    auto* dark = f.control<QCheckBox>("darkWallpaperMode");
    dark->click();
    EXPECT_TRUE(f.model->usesDarkDesktopAppearance.peek());
    EXPECT_FALSE(f.model->automaticallyMatchesSystemWallpaperAppearance.peek());
    EXPECT_FALSE(f.control<QCheckBox>("followSystemAppearance")->isChecked());
}

TEST(AppearanceSettingsSectionTest, SolidWallpaperSetsEveryScreenAndReportsTheOutcome)
{
    Fixture f;
    EXPECT_FALSE(f.control<QLabel>("wallpaperFeedback")->isVisibleTo(f.host->section.get()));
    EXPECT_EQ(f.feedbackAfter("solidWallpaper.darkGray"), "Zentrova applied the Dark Gray wallpaper.");
    EXPECT_FALSE(f.model->automaticallyMatchesSystemWallpaperAppearance.peek());
    EXPECT_TRUE(f.model->usesDarkDesktopAppearance.peek());
    ASSERT_EQ(f.desktop->calls.size(), 1u);
    // The one call names the screen and the picture file, so the picture has to be written under
    // the data folder as well as handed over; the next check looks for the file itself.
    EXPECT_EQ(f.desktop->calls[0],
        std::make_pair(std::string("Virtual-1"), f.folder.file("data/Wallpapers/Zentrova Dark Gray.png")));
    EXPECT_TRUE(testing::fileExists(f.folder.file("data/Wallpapers/Zentrova Dark Gray.png")));
    // The first plain wallpaper starts the animated one: the fractal terrain with the default tuning.
    DesktopAnimatedWallpaperConfiguration starting;
    // Only these two fields differ from a default configuration. The comparison of the whole value
    // below then also covers the tuning fields that are not named here.
    starting.isEnabled = true;
    starting.animation = DesktopWallpaperAnimation::fractalTerrain;
    EXPECT_TRUE(f.model->desktopAnimatedWallpaper.peek().isEnabled);
    EXPECT_EQ(f.model->desktopAnimatedWallpaper.peek().animation, DesktopWallpaperAnimation::fractalTerrain);
    EXPECT_EQ(f.model->desktopAnimatedWallpaper.peek(), starting);
    EXPECT_TRUE(f.model->defaults().readData("desktopAnimatedWallpaper").found());

    // A refusal keeps the earlier appearance and says why.
    f.desktop->failingScreens = {"Virtual-1"};
    // Without this the text of the dark gray success would still be there and the next wait would
    // not wait.
    f.host->state.wallpaperFeedback.set(std::nullopt);
    EXPECT_EQ(f.feedbackAfter("solidWallpaper.lightGray"),
        "Zentrova could not change the desktop wallpaper: The desktop refused the picture.");
    // Light gray would have turned the dark appearance off, so a value that is still true shows
    // that the refused change was not taken over.
    EXPECT_TRUE(f.model->usesDarkDesktopAppearance.peek());
    EXPECT_FALSE(f.model->automaticallyMatchesSystemWallpaperAppearance.peek());
}

TEST(AppearanceSettingsSectionTest, APlainWallpaperLeavesAStoredAnimatedWallpaperAsItIs)
{
    Fixture f;
    // The stored wallpaper is switched off on purpose: a plain wallpaper must neither switch it on
    // nor put the fractal terrain in its place, as it does when nothing is stored.
    f.model->desktopAnimatedWallpaper.mutate([](DesktopAnimatedWallpaperConfiguration& configuration) {
        configuration.isEnabled = false;
        configuration.animation = DesktopWallpaperAnimation::auroraVeil;
        configuration.hue = 0.1;
    });
    const DesktopAnimatedWallpaperConfiguration chosen = f.model->desktopAnimatedWallpaper.peek();
    EXPECT_EQ(f.feedbackAfter("solidWallpaper.darkGray"), "Zentrova applied the Dark Gray wallpaper.");
    EXPECT_EQ(f.model->desktopAnimatedWallpaper.peek(), chosen);
}

TEST(AppearanceSettingsSectionTest, TintControlsFollowTheStyleAndTheWeatherWallpaper)
{
    Fixture f;
    auto* tint = f.control<SegmentedPicker>("wallpaperTint");
    auto* area = f.control<SegmentedPicker>("tintArea");
    auto* opacity = f.control<QSlider>("tintOpacity");
    auto* value = f.control<QLabel>("tintOpacityValue");
    // Asked relative to the section, so the state of anything above the section does not count.
    EXPECT_FALSE(area->isEnabledTo(f.host->section.get())) << "greyed out while the tint is off";
    EXPECT_FALSE(opacity->isEnabledTo(f.host->section.get()));

    // Dark is switched on first, so that the white tint has something to turn off.
    f.model->usesDarkDesktopAppearance.set(true);
    testing::choose(tint, 2); // White
    EXPECT_EQ(f.model->desktopWallpaperTintStyle.peek(), DesktopWallpaperTintStyle::white);
    EXPECT_FALSE(f.model->usesDarkDesktopAppearance.peek()) << "a white tint turns the dark mode off";
    EXPECT_TRUE(area->isEnabledTo(f.host->section.get()));

    // The ends of the slider stand for 5% and 80%, so position 0 is not an opacity of zero. The
    // loop ends on the maximum, which is why the model holds 0.8 afterwards.
    for (const auto& [position, text] : std::vector<std::pair<int, QString>>{{0, "5%"}, {opacity->maximum(), "80%"}}) {
        opacity->setValue(position);
        EXPECT_EQ(value->text(), text);
    }
    EXPECT_DOUBLE_EQ(f.model->desktopWallpaperTintOpacity.peek(), 0.8);

    // The weather wallpaper going full screen sets the tint for the wallpaper's appearance.
    testing::choose(area, 1);
    // The dark tint, the second area and the 80% left by the slider are the state before the full
    // screen choice. That choice then has to move the area from 1 to 0 and the opacity from 80% to
    // 22%, while the dark tint stays.
    testing::choose(tint, 1); // Dark
    ASSERT_TRUE(f.model->usesDarkDesktopAppearance.peek());
    testing::choose(f.control<SegmentedPicker>("weatherWallpaper"), 2); // Centered changes no tint control
    EXPECT_EQ(area->currentIndex(), 1);
    testing::choose(f.control<SegmentedPicker>("weatherWallpaper"), 1); // Full screen
    EXPECT_EQ(tint->currentIndex(), 1);
    EXPECT_EQ(area->currentIndex(), 0);
    EXPECT_EQ(value->text(), "22%");
}

} // namespace quillfen::appearancesettingstest
