// The weather wallpaper controller's rules over recording panels, a settable screen list and a fake
// source of sleep and session events.
#include "Quillfen/Wallpapers/DesktopWeatherWallpaperController.h"

#include "platform/Screens/FakeScreenProvider.h"
#include "platform/SleepEvents/FakeSleepEvents.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillfen::weatherwallpapercontrollertest {

using Mode = DesktopWeatherWallpaperMode;

// What one panel was told; kept by the test after the controller has let the panel go.
struct PanelRecord {
    // A new panel counts as seen, so it can run without a visibility callback first.
    bool visible = true;
    bool active = false;
    bool orderedOut = false;
    // The callback the controller gave to create. Changing `visible` alone tells nobody, so a test
    // calls this afterwards, as a real panel would.
    std::function<void()> visibilityChanged;
};

// Keeps no state of its own: all goes to the shared record, which the test can still read once the
// controller has destroyed the panel.
struct RecordingPanel final : WeatherWallpaperPanel {
    explicit RecordingPanel(std::shared_ptr<PanelRecord> r)
        : record(std::move(r))
    {
    }
    bool isVisible() const override { return record->visible; }
    void setActive(bool on) override { record->active = on; }
    void orderOut() override { record->orderedOut = true; }
    std::shared_ptr<PanelRecord> record;
};

// Records stay here in order of creation, closed panels included. With two screens the first
// rebuild gives indexes 0 and 1, the second 2 and 3.
struct RecordingPanels final : WeatherWallpaperPanels {
    std::unique_ptr<WeatherWallpaperPanel> create(const ScreenDescription&, std::function<void()> changed) override
    {
        auto record = std::make_shared<PanelRecord>();
        record->visibilityChanged = std::move(changed);
        made.push_back(record);
        return std::make_unique<RecordingPanel>(record);
    }
    std::vector<std::shared_ptr<PanelRecord>> made;
};

struct Fixture {
    Fixture()
    {
        screens->screenList = {screen("eDP-1"), screen("HDMI-1")};
        // Reads both fields at each call, so a test can change them at any time; an empty optional
        // plays the model that is gone. The lambda holds this fixture's address, so the fixture
        // must stay where it is.
        controller.model = [this] { return connected ? std::optional(state) : std::nullopt; };
    }
    static ScreenDescription screen(const std::string& name)
    {
        ScreenDescription description;
        description.name = name;
        return description;
    }
    // The controller's own view of each panel, in panel order; the records tell separately what
    // the panels were told.
    std::vector<bool> activity() const
    {
        std::vector<bool> active;
        for (std::size_t i = 0; i < controller.panelCount(); ++i) {
            active.push_back(controller.isActive(i));
        }
        return active;
    }
    std::shared_ptr<RecordingPanels> panels = std::make_shared<RecordingPanels>();
    std::shared_ptr<FakeScreenProvider> screens = std::make_shared<FakeScreenProvider>();
    std::shared_ptr<FakeSleepEvents> sleep = std::make_shared<FakeSleepEvents>();
    DesktopWeatherWallpaperController controller{panels, screens, sleep};
    WeatherWallpaperModelState state{Mode::fullScreen, true};
    bool connected = true;
};

TEST(DesktopWeatherWallpaperControllerTest, PanelsExistWhileTheModeIsOnTheDashboardShownAndTheModelConnected)
{
    struct Case {
        const char* what;
        Mode mode;
        bool dashboard;
        bool connected;
        std::size_t panels;
    };
    // Every case after the first two breaks just one of the conditions, and two panels means one
    // for each of the fixture's screens.
    for (const Case& c :
        {Case{"full screen", Mode::fullScreen, true, true, 2}, Case{"centred", Mode::centered, true, true, 2},
            Case{"off", Mode::off, true, true, 0}, Case{"dashboard hidden", Mode::fullScreen, false, true, 0},
            Case{"model gone", Mode::fullScreen, true, false, 0}}) {
        // A fresh fixture for each case, so no panel is carried over from the one before.
        Fixture f;
        f.state = {c.mode, c.dashboard};
        f.connected = c.connected;
        f.controller.rebuildPanels();
        EXPECT_EQ(f.controller.panelCount(), c.panels) << c.what;
    }
}

TEST(DesktopWeatherWallpaperControllerTest, EveryRebuildReplacesAllPanels)
{
    Fixture f;
    f.controller.rebuildPanels();
    ASSERT_EQ(f.panels->made.size(), 2u);
    EXPECT_EQ(f.activity(), (std::vector<bool>{true, true}));
    f.state.mode = Mode::centered;
    f.controller.rebuildPanels();
    // Two old records and two new ones: a mere change of mode does not reuse the open panels.
    ASSERT_EQ(f.panels->made.size(), 4u);
    EXPECT_TRUE(f.panels->made[0]->orderedOut && f.panels->made[1]->orderedOut);
    EXPECT_FALSE(f.panels->made[0]->active) << "a closed panel is made inactive first";
    f.state.showsDashboard = false;
    f.controller.rebuildPanels();
    EXPECT_EQ(f.controller.panelCount(), 0u);
    // Index 3 is the second panel of the second rebuild, so the current set was closed and not
    // just forgotten.
    EXPECT_TRUE(f.panels->made[3]->orderedOut);
}

TEST(DesktopWeatherWallpaperControllerTest, APanelRunsOnlyWhileSeenAwakeAndInFront)
{
    Fixture f;
    f.controller.rebuildPanels();
    // A full-screen window covers the first screen: only its map stops.
    f.panels->made[0]->visible = false;
    // Stands for the panel's own notice; the controller then asks isVisible again and finds the
    // first panel hidden.
    f.panels->made[0]->visibilityChanged();
    EXPECT_EQ(f.activity(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(f.panels->made[0]->active);
    EXPECT_TRUE(f.panels->made[1]->active);

    struct Step {
        SleepEvent event;
        std::vector<bool> activity;
    };
    // The first screen stays covered throughout, so its entry is false in every step. Waking the
    // screens does not restart the second panel while the system still sleeps; only systemDidWake
    // does. Resigning and regaining the session then stops and starts it once more.
    for (const Step& step :
        {Step{SleepEvent::systemWillSleep, {false, false}}, Step{SleepEvent::screensDidWake, {false, false}},
            Step{SleepEvent::systemDidWake, {false, true}}, Step{SleepEvent::sessionDidResignActive, {false, false}},
            Step{SleepEvent::sessionDidBecomeActive, {false, true}}}) {
        f.sleep->send(step.event);
        EXPECT_EQ(f.activity(), step.activity) << sleepEventName(step.event);
    }
    // Nothing else holds the first panel back now, since the system is awake and the session
    // active, so being seen is enough to start it.
    f.panels->made[0]->visible = true;
    f.panels->made[0]->visibilityChanged();
    EXPECT_EQ(f.activity(), (std::vector<bool>{true, true}));

    // The model gone: the mode no longer counts, what is shown keeps running until the next rebuild.
    f.connected = false;
    // Only the activity is worked out again here; the panels are left in place, whereas
    // rebuildPanels would remove them without a model.
    f.controller.updateActivity();
    EXPECT_EQ(f.activity(), (std::vector<bool>{true, true}));
}

TEST(DesktopWeatherWallpaperControllerTest, TheMapsSizeAndCornersFollowTheMode)
{
    struct Case {
        Mode mode;
        QSizeF panel;
        QSizeF map;
        double radius;
    };
    // The centred sizes agree with 65 % of the panel held to at most 960 by 600: 1280 by 800 gives
    // 832 by 520, while 1920 by 1080 would give 1248 by 702 and comes out as 960 by 600.
    for (const Case& c :
        {Case{Mode::centered, {1920, 1080}, {960, 600}, 16}, Case{Mode::centered, {1280, 800}, {832, 520}, 16},
            Case{Mode::fullScreen, {1920, 1080}, {1920, 1080}, 0}}) {
        // QSizeF compares with a small tolerance, so rounding in the scaled sizes does no harm.
        EXPECT_EQ(weatherWallpaperMapSize(c.mode, c.panel), c.map) << c.panel.width();
        EXPECT_EQ(weatherWallpaperCornerRadius(c.mode), c.radius);
    }
}

} // namespace quillfen::weatherwallpapercontrollertest
