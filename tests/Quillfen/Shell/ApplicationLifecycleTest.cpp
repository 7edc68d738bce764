/*
 * Checks how an ApplicationLifecycle wires itself to an AppModel, what it does at launch and
 * termination, and how it keeps the desktop picture in step with the desktop's colour scheme. A
 * recorder stands in for the panels and writes into a log owned by the fixture, so the log can be
 * read after the lifecycle is gone. Tests act through the handlers that connecting installs on the
 * model, or through answers from a fake appearance. Wallpaper work finishes on the event loop, so
 * its results are read after running events.
 */
#include "Quillfen/Shell/Views/ApplicationLifecycle.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "ShellTestSupport.h"
#include "platform/Appearance/FakeSystemAppearance.h"
#include "platform/DesktopPicture/FakeDesktopPicture.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// The counters only grow and the vectors only get longer, so a test compares sizes before and
// after a step, or takes back() for the latest call.
struct PanelLog {
    int installs = 0;
    // Each entry is (columns, flag, relayout), in the order of applyVisibility's parameters, so
    // std::get<2> reads relayout.
    std::vector<std::tuple<bool, bool, bool>> visibility;
    std::vector<DesktopCorner> corners;
    // The answer layoutFits gives. While it is false it differs from the true that the validator
    // returns once the lifecycle is gone, which tells the two sources apart.
    bool fits = false;
    int teardowns = 0;
};

class RecordingPanels final : public DesktopPanelsControlling {
public:
    explicit RecordingPanels(PanelLog& log)
        : m_log(log)
    {
    }
    void install(AppModel&) override { ++m_log.installs; }
    void applyVisibility(bool columns, bool flag, bool relayout) override
    {
        m_log.visibility.emplace_back(columns, flag, relayout);
    }
    void resetColumnPositions(DesktopCorner corner) override { m_log.corners.push_back(corner); }
    void saveColumnOrigins(bool) override { }
    bool layoutFits(const DesktopLayoutPreset&, DesktopDisplayContext) override { return m_log.fits; }
    void beginColumnDrag(DesktopSide, const std::string&) override { }
    void endColumnDrag(DesktopSide, const std::string&) override { }
    void screensChanged() override { }
    void teardown() override { ++m_log.teardowns; }

private:
    // A reference, not a copy: the log has to outlive the lifecycle that holds these panels.
    PanelLog& m_log;
};

class ApplicationLifecycleTest : public ::testing::Test {
protected:
    // The result is kept in a local of the test body, so it is destroyed before the fixture
    // members that its panels and its callback refer to.
    std::unique_ptr<ApplicationLifecycle> makeLifecycle()
    {
        ApplicationLifecycle::Options options;
        options.panels = std::make_unique<RecordingPanels>(panels);
        options.restoreClosedLidSleep = [this] { ++restorations; };
        return std::make_unique<ApplicationLifecycle>(std::move(options));
    }

    testing::ShellModelFixture fixture;
    // Members are initialised in order of declaration, so this has to stay below fixture, which
    // makes it.
    std::unique_ptr<AppModel> model = fixture.makeModel();
    PanelLog panels;
    int restorations = 0;
};

TEST_F(ApplicationLifecycleTest, ConnectInstallsTheHandlersOnce)
{
    auto lifecycle = makeLifecycle();
    EXPECT_FALSE(model->desktopMonitorVisibilityHandler);
    lifecycle->connect(*model);
    EXPECT_EQ(ApplicationLifecycle::sharedModel(), model.get());
    EXPECT_EQ(lifecycle->connectedModel(), model.get());
    EXPECT_TRUE(model->desktopWeatherWallpaperHandler && model->desktopMonitorVisibilityHandler
        && model->desktopWallpaperTintHandler && model->aiModuleActivityHandler
        && model->desktopAnimatedWallpaperHandler && model->automaticWallpaperAppearanceHandler
        && model->desktopMonitorPositionHandler && model->desktopMonitorGridSnappingHandler
        && model->desktopLayoutFitValidator && model->desktopModuleLimitHandler && model->desktopColumnDragBeganHandler
        && model->desktopColumnDragEndedHandler && model->desktopMonitorConfigurationHandler);
    EXPECT_EQ(panels.installs, 1);
    ASSERT_EQ(panels.visibility.size(), 1U);
    EXPECT_EQ(lifecycle->statusItemController().redrawCount(), 1);

    // Connecting the same model again must leave all three counts at one: no second install,
    // visibility call or status item redraw.
    lifecycle->connect(*model);
    EXPECT_EQ(panels.installs, 1);
    EXPECT_EQ(panels.visibility.size(), 1U);
    EXPECT_EQ(lifecycle->statusItemController().redrawCount(), 1);
}

TEST_F(ApplicationLifecycleTest, HandlersDriveThePanelsAndLetGoWithTheLifecycle)
{
    auto lifecycle = makeLifecycle();
    lifecycle->connect(*model);
    model->fullDesktopModule.set(DesktopModule::clock);
    model->desktopMonitorVisibilityHandler(true);
    // A module over the whole desktop keeps the columns hidden; the flag itself still goes through.
    EXPECT_EQ(panels.visibility.back(), std::make_tuple(false, true, false));
    model->desktopMonitorConfigurationHandler();
    // A change of the monitor configuration asks for a relayout, where the plain visibility change
    // above passed false.
    EXPECT_EQ(std::get<2>(panels.visibility.back()), true);
    model->desktopMonitorPositionHandler(DesktopCorner::bottomLeft);
    EXPECT_EQ(panels.corners, std::vector<DesktopCorner>{DesktopCorner::bottomLeft});
    EXPECT_FALSE(model->desktopLayoutFitValidator(DesktopLayoutPreset{}, DesktopDisplayContext::primary));

    // Copies of the handlers are taken while the lifecycle lives, so that they can be called after
    // it has gone, as a caller holding one might do.
    auto validator = model->desktopLayoutFitValidator;
    auto visibility = model->desktopMonitorVisibilityHandler;
    const auto calls = panels.visibility.size();
    lifecycle.reset();
    // The log's fits is still false, so true can only be the handler's own answer for a lifecycle
    // that no longer exists.
    EXPECT_TRUE(validator(DesktopLayoutPreset{}, DesktopDisplayContext::primary));
    // The late call must return without reaching the panels, so the count stays at the value saved
    // before the reset.
    visibility(false);
    EXPECT_EQ(panels.visibility.size(), calls);
}

TEST_F(ApplicationLifecycleTest, TerminationEndsTheSessionAndRestoresClosedLidSleep)
{
    auto lifecycle = makeLifecycle();
    lifecycle->connect(*model);
    model->startSession(60);
    ASSERT_TRUE(model->isSessionActive());
    // One call has to do all of it: end the running session, invoke the restore callback once,
    // tear the panels down once and detach the status item from the model.
    lifecycle->applicationWillTerminate();
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_EQ(restorations, 1);
    EXPECT_EQ(panels.teardowns, 1);
    EXPECT_FALSE(lifecycle->statusItemController().isFollowingModel());
}

TEST_F(ApplicationLifecycleTest, TerminationWithoutAModelStillRestoresThroughAFreshController)
{
    model.reset(); // no model is connected in this process any more
    ASSERT_EQ(ApplicationLifecycle::sharedModel(), nullptr);
    testing::TemporaryDirectory machine;
    // Starts the simulated machine with closed-lid sleep disabled; the test passes only if
    // termination rewrites the file so that this word is gone.
    testing::writeFile(machine.file("closed-lid-sleep"), "disabled");
    testing::ScopedEnvironment simulation("HALVANE_POWER_SIMULATION_DIR", machine.path());
    // Empty options leave restoreClosedLidSleep unset, so termination has to restore through a
    // controller of its own instead of a test callback. The environment variable is set before
    // this and removed after the lifecycle is destroyed.
    ApplicationLifecycle lifecycle({});
    lifecycle.applicationWillTerminate();
    EXPECT_EQ(testing::readFile(machine.file("closed-lid-sleep")).find("disabled"), std::string::npos);
}

// The audio self-test run only measures: the updater and usage analytics stay off, whatever the
// variable holds (its presence decides); a normal launch starts both.
TEST_F(ApplicationLifecycleTest, TheAudioSelfTestRunStartsNeitherUpdatesNorUsageCounting)
{
    for (const std::optional<std::string>& output : {std::optional<std::string>(""),
             std::optional<std::string>("/tmp/result.json"), std::optional<std::string>()}) {
        SCOPED_TRACE(output.value_or("(unset)"));
        // Set before the lifecycle is built and, being declared earlier, undone only after the
        // lifecycle is destroyed at the end of the pass.
        const testing::ScopedEnvironment variable("HALVANE_AUDIO_SELF_TEST_OUTPUT", output);
        ApplicationLifecycle::Options options;
        options.panels = std::make_unique<RecordingPanels>(panels);
        options.restoreClosedLidSleep = [] {};
        int selfTests = 0;
        options.startAudioSelfTest = [&selfTests] { ++selfTests; };
        options.updates = std::make_unique<AppUpdateController>(UpdaterEnablement{}, nullptr);
        UsageAnalytics::Environment environment;
        environment.clock = fixture.clock;
        environment.runsTimer = false;
        options.analytics = std::make_unique<UsageAnalytics>(SettingsStore::inMemory(), environment);
        // The raw pointers are taken before the options are moved from. Moving a unique_ptr leaves
        // the object where it is, so they stay good while the lifecycle keeps the objects.
        const AppUpdateController* updates = options.updates.get();
        const UsageAnalytics* analytics = options.analytics.get();
        ApplicationLifecycle lifecycle(std::move(options));
        lifecycle.applicationDidFinishLaunching();
        // The optional itself is tested, not the string in it, so both passes with a value expect
        // one self-test and the unset pass expects none.
        EXPECT_EQ(selfTests, output ? 1 : 0);
        EXPECT_EQ(analytics->isStarted(), !output.has_value());
        // A started controller says why this build has no updates; one never started says nothing.
        EXPECT_EQ(updates->statusText.peek() == "Automatic updates are unavailable in this build.", !output);
    }
}

// The window of the audio self-test run: its title and its one line, in a content of 360 x 120 with
// no close button (its picture is taken with the shell's other windows).
TEST(AudioSelfTestWindow, SaysWhatIsBeingTested)
{
    // Qt needs an application object before any widget is created.
    testing::ensureShellTestApplication();
    std::unique_ptr<QWidget> window(makeAudioSelfTestWindow());
    EXPECT_EQ(window->windowTitle(), "Zentrova Audio Test");
    // The window is itself the label rather than a container with a label inside, so its text and
    // its geometry belong to the same widget.
    auto* label = qobject_cast<QLabel*>(window.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("Testing microphone and system audio…"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->size(), QSize(360, 120));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << "the line fits unwrapped";
}

// The plain wallpaper following the desktop's light or dark appearance, on a fake desktop with one
// screen: the pictures it is given, by file name.
class AutomaticWallpaperTest : public ::testing::Test {
protected:
    // The model is built in the body because the services must first be pointed at the fixture's
    // defaults and the fake desktop; by then all members have been initialised.
    AutomaticWallpaperTest()
    {
        AppModelServices services = testing::isolatedModelServices(fixture.clock, support.path());
        services.defaults = fixture.defaults;
        services.desktopPicture = desktop;
        model = std::make_unique<AppModel>(std::move(services));
    }
    // The lifecycle goes before the model it is connected to, and both go while the panel log
    // still exists.
    ~AutomaticWallpaperTest() override
    {
        lifecycle.reset();
        model.reset();
    }

    // May be called twice in a test to play a second start. The assignment destroys the earlier
    // lifecycle before the new one connects, so the two are never connected through this method at
    // the same time, while the model and its defaults carry over.
    void connect(bool hasFirstRunTour = false)
    {
        ApplicationLifecycle::Options options;
        options.panels = std::make_unique<RecordingPanels>(panels);
        options.restoreClosedLidSleep = [] {};
        options.appearance = appearance;
        options.hasFirstRunTour = hasFirstRunTour;
        lifecycle = std::make_unique<ApplicationLifecycle>(std::move(options));
        lifecycle->connect(*model);
    }
    // The pictures set so far, by file name, once the automatic wallpaper has done its work.
    std::vector<std::string> pictures()
    {
        // Without running events until the work is done, the list could be read before a pending
        // picture was set.
        testing::runEventsWhile([&] { return lifecycle->isApplyingAutomaticWallpaper(); });
        std::vector<std::string> names;
        // The fake's calls are never cleared, so the expected lists are the whole history of the
        // test and not only the latest step.
        for (const auto& [screen, file] : desktop->calls) {
            names.push_back(std::filesystem::path(file).filename().string());
        }
        return names;
    }

    static constexpr const char* dark = "Zentrova Dark Gray.png";
    static constexpr const char* light = "Zentrova Light Gray.png";
    testing::ShellModelFixture fixture;
    testing::TemporaryDirectory support;
    // Shared with the model's services, so a test can make the desktop fail or read its calls
    // while the model uses it.
    std::shared_ptr<FakeDesktopPicture> desktop = std::make_shared<FakeDesktopPicture>();
    std::shared_ptr<FakeSystemAppearance> appearance = std::make_shared<FakeSystemAppearance>();
    std::unique_ptr<AppModel> model;
    PanelLog panels;
    std::unique_ptr<ApplicationLifecycle> lifecycle;
};

TEST_F(AutomaticWallpaperTest, FollowsTheAppearanceOnceKnownAndAtEachChange)
{
    connect();
    // Following begins at connect, but the style is unknown until the first answer, so no picture
    // is set yet.
    EXPECT_TRUE(appearance->isFollowed());
    EXPECT_TRUE(pictures().empty()) << "nothing before the desktop answers";
    appearance->answer(DesktopColorScheme::preferDark);
    EXPECT_EQ(pictures(), std::vector<std::string>{dark});
    EXPECT_TRUE(model->usesDarkDesktopAppearance.peek());
    EXPECT_EQ(lifecycle->lastAutomaticWallpaperStyle(), HalvaneWallpaperStyle::darkGray);

    appearance->answer(DesktopColorScheme::noPreference); // no preference reads as light
    EXPECT_EQ(pictures(), (std::vector<std::string>{dark, light}));
    EXPECT_FALSE(model->usesDarkDesktopAppearance.peek());
    appearance->answer(DesktopColorScheme::preferLight);
    EXPECT_EQ(pictures().size(), 2U) << "the same style is not set again";

    // Dark and back to light before the first task ran: the wallpaper stays light.
    appearance->answer(DesktopColorScheme::preferDark);
    // No events run between the two answers, so the work sees only the final style, light. That is
    // the style already set, and the history stays at two entries.
    appearance->answer(DesktopColorScheme::preferLight);
    EXPECT_EQ(pictures().size(), 2U);
    // Dark, light and dark again: the last style is set once.
    appearance->answer(DesktopColorScheme::preferDark);
    appearance->answer(DesktopColorScheme::preferLight);
    appearance->answer(DesktopColorScheme::preferDark);
    // Three answers add a single entry: the history grows from two to three, not to five.
    EXPECT_EQ(pictures(), (std::vector<std::string>{dark, light, dark}));
}

// With matching off the desktop's own wallpaper stays, and the cards' ink still follows what the desktop
// prefers (a desktop that prefers dark shows a dark wallpaper); "no preference" leaves the ink as it is.
TEST_F(AutomaticWallpaperTest, FollowsOnlyWhileMatchingIsOnAndTheInkAlways)
{
    connect();
    // Switched off before the first answer, so no picture is ever set in this half of the test and
    // only the ink flag moves.
    model->automaticallyMatchesSystemWallpaperAppearance.set(false);
    appearance->answer(DesktopColorScheme::preferDark);
    EXPECT_TRUE(pictures().empty());
    EXPECT_TRUE(model->usesDarkDesktopAppearance.peek());
    appearance->answer(DesktopColorScheme::noPreference);
    EXPECT_TRUE(model->usesDarkDesktopAppearance.peek());
    appearance->answer(DesktopColorScheme::preferLight);
    EXPECT_FALSE(model->usesDarkDesktopAppearance.peek());
    appearance->answer(DesktopColorScheme::preferDark);
    EXPECT_TRUE(pictures().empty());
    // The same preference told again changes nothing, not even what the user set since.
    model->usesDarkDesktopAppearance.set(false);
    // The flag was changed by hand after the last answer. Since preferDark is what the desktop
    // said before, the handler must not overwrite the user's choice with true.
    appearance->answer(DesktopColorScheme::preferDark);
    EXPECT_FALSE(model->usesDarkDesktopAppearance.peek());
    model->usesDarkDesktopAppearance.set(true);

    // Turning matching on applies the current appearance; off forgets the last style, so that on again
    // sets it once more.
    model->automaticallyMatchesSystemWallpaperAppearance.set(true);
    EXPECT_EQ(pictures(), std::vector<std::string>{dark});
    model->automaticallyMatchesSystemWallpaperAppearance.set(false);
    // If dark were still remembered here, switching back on under a dark desktop would look like
    // no change and set nothing.
    EXPECT_EQ(lifecycle->lastAutomaticWallpaperStyle(), std::nullopt);
    // Answered while matching is off, so it sets no picture; the light one appears only when
    // matching is turned on in the next step.
    appearance->answer(DesktopColorScheme::preferLight);
    model->automaticallyMatchesSystemWallpaperAppearance.set(true);
    EXPECT_EQ(pictures(), (std::vector<std::string>{dark, light}));
}

TEST_F(AutomaticWallpaperTest, AFailureIsReportedAndTriedAgainAtTheNextChange)
{
    // The fake refuses the picture for this screen, which is how the failure is produced.
    desktop->failingScreens = {"Virtual-1"};
    connect();
    appearance->answer(DesktopColorScheme::preferDark);
    // Waits for the message itself, because a failed attempt adds no picture to wait for.
    testing::runEventsWhile([&] { return !model->errorMessage.peek(); });
    EXPECT_EQ(model->errorMessage.peek(),
        "Zentrova could not change the desktop wallpaper: The desktop refused the picture.");
    // The style is recorded only when it was really set; otherwise dark would count as done and
    // the retry below would be skipped.
    EXPECT_EQ(lifecycle->lastAutomaticWallpaperStyle(), std::nullopt);
    EXPECT_FALSE(model->usesDarkDesktopAppearance.peek()) << "the earlier appearance flag is put back";

    desktop->failingScreens.clear();
    // Light comes first so that the following dark is a change, as repeating the same preference
    // does nothing. Both answers arrive before events run, so only dark is set: the history holds
    // one picture and nothing from the failed attempt.
    appearance->answer(DesktopColorScheme::preferLight);
    appearance->answer(DesktopColorScheme::preferDark);
    EXPECT_EQ(pictures(), std::vector<std::string>{dark});
}

TEST_F(AutomaticWallpaperTest, AFirstRunTourHoldsTheWallpaperBackUntilItIsDone)
{
    connect(true);
    EXPECT_TRUE(lifecycle->isWallpaperOnboardingActive());
    appearance->answer(DesktopColorScheme::preferDark);
    // Neither an answer nor turning matching on may get past the tour.
    model->automaticallyMatchesSystemWallpaperAppearance.set(true);
    EXPECT_TRUE(pictures().empty());

    // Once the tour was done, the next start follows the appearance.
    model->defaults().setValue("halvaneHasShownWallpaperRecommendation", true);
    // The tour is offered again, but the stored default says it was done. The fake appearance
    // still holds the dark answer, so the new lifecycle sets the picture without another one.
    connect(true);
    EXPECT_FALSE(lifecycle->isWallpaperOnboardingActive());
    EXPECT_EQ(pictures(), std::vector<std::string>{dark});
}

} // namespace
} // namespace quillfen
