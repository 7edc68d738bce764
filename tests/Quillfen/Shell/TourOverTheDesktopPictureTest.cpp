// A new user's first start on a virtual X server, on each ground of a table: a dark picture and a light
// one on the root window, the program's own full-screen weather wallpaper (its wind forecast
// unavailable, so that it shows its white map), under a compositing manager (xcompmgr) and on bare X,
// in German and at Large text. The program opens its guided tour over the desktop; a child run of this
// test program walks through it as the user does, with clicks: the first-run setup to its end, then
// every step of the tour, the first one reached back from the second. At each it names every text the
// tour shows: its labels and buttons, and the texts its views paint themselves. The parent takes a
// picture of the whole screen as it is composed (read from the X server, kept under the build folder's
// test-artifacts) and measures each text against the ground it lies on there: every one reaches 4.5:1
// (large text 3:1), the header's and the footnote's that lie on the dimmed desktop among them.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Onboarding/Views/DesktopSetupView.h"
#include "Quillfen/Onboarding/Views/DesktopTourView.h"
#include "Quillfen/Onboarding/Views/TourPanel.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Shell/Views/ApplicationLifecycle.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/Shell/Views/DesktopWallpaperLayers.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "ShellTestSupport.h"
#include "platform/SleepEvents/FakeSleepEvents.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace touroverthedesktoppicturetest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* groundVariable = "QUILLFEN_TOUR_GROUND";

// What lies behind the tour, and how the user's desktop shows it.
struct Ground {
    const char* name;
    QColor picture; // the root window's
    bool weatherWallpaper = false; // the program's own, full screen, over the picture
    bool compositor = true;
    const char* locale = nullptr; // else the test's own
    bool largeText = false;
};

const QColor darkPicture(7, 73, 89); // Debian's dark teal
const QColor lightPicture(241, 242, 236); // a pale sky

const std::vector<Ground>& grounds()
{
    static const std::vector<Ground> all = {
        {"dark-picture", darkPicture},
        {"light-picture", lightPicture},
        {"weather-wallpaper", darkPicture, true},
        {"light-picture-bare-x", lightPicture, false, false},
        {"light-picture-german-large-text", lightPicture, false, true, "de_DE.UTF-8", true},
        {"weather-wallpaper-german-large-text", darkPicture, true, true, "de_DE.UTF-8", true},
    };
    return all;
}

// What the tour shows, in the order the user meets it.
const std::vector<std::string>& shownSteps()
{
    static const std::vector<std::string> all
        = {"setup", "setup-modules", "setup-backdrop", "setup-keep-awake", "setup-ready", "layout", "welcome",
            "presets", "wallpaper", "animation", "expand", "search", "fullDesktop", "voice"};
    return all;
}

template <typename T = QWidget> T* named(QWidget* root, const char* name)
{
    return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
}

QWidget* visibleTourPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("tourPanel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(TourOverTheDesktopPicture, ChildWalksThroughTheTour)
{
    const char* handshake = std::getenv(childVariable);
    const char* groundName = std::getenv(groundVariable);
    if (handshake == nullptr || groundName == nullptr) {
        GTEST_SKIP() << "runs as the child of TourOverTheGround.EveryTextOfEveryStepKeepsItsContrast";
    }
    const auto found = std::find_if(grounds().begin(), grounds().end(),
        [groundName](const Ground& each) { return each.name == std::string(groundName); });
    ASSERT_NE(found, grounds().end());
    const Ground& ground = *found;
    // The cards the columns and the setup's module preview show, as the program registers them.
    registerSystemCards();
    registerPlannerCards();
    testing::ensureShellTestApplication();
    if (ground.compositor) {
        testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
        ASSERT_TRUE(CompositorWatcher::shared().compositing());
    }
    testing::TemporaryDirectory home;
    auto opened = SettingsStore::open(SettingsStore::standardDomain, home.file("config"));
    ASSERT_TRUE(opened.ok());
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1765555200));
    AppModelServices services = testing::isolatedModelServices(clock, home.file("data"));
    services.defaults = std::shared_ptr<SettingsStore>(std::move(opened.value()));
    auto model = std::make_unique<AppModel>(std::move(services));
    if (ground.weatherWallpaper) {
        model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
        model->applyWeatherLocation({"Paris, France", 48.86, 2.35, std::string("Europe/Paris"), std::string("FR")});
    }
    if (ground.largeText) {
        model->appFontSize = AppFontSize::large;
    }
    DesktopOnboardingController tour(desktopTourPanels());
    {
        ApplicationLifecycle::Options options;
        options.restoreClosedLidSleep = [] {};
        options.hasFirstRunTour = true;
        options.tour = &tour;
        options.panels = std::make_unique<DashboardDesktopPanels>();
        options.wallpapers = std::make_unique<DesktopWallpaperLayers>(
            std::make_shared<QtScreenProvider>(), std::make_shared<FakeSleepEvents>());
        auto lifecycle = std::make_unique<ApplicationLifecycle>(std::move(options));
        lifecycle->connect(*model);
        if (ground.weatherWallpaper) {
            // The wallpaper's map says that no wind forecast could be had.
            GFSWindMapView* map = nullptr;
            testing::runEventsWhile([&] {
                clock->advance(250ms);
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (auto* shown = window->findChild<GFSWindMapView*>(QStringLiteral("weatherWallpaperMap"))) {
                        map = shown;
                    }
                }
                return map == nullptr || !map->failed();
            });
            ASSERT_NE(map, nullptr);
            ASSERT_TRUE(map->failed());
        }
        testing::runEventsWhile([] { return visibleTourPanel() == nullptr; });
        QWidget* panel = visibleTourPanel();
        ASSERT_NE(panel, nullptr) << "the first start shows the tour";
        auto* view = panel->findChild<DesktopTourView*>();
        ASSERT_NE(view, nullptr);
        int round = 0;
        const auto* glassCheck = view->findChild<QTimer*>(QStringLiteral("tourGlassCheck"));
        ASSERT_NE(glassCheck, nullptr);
        const auto shoot = [&](const std::string& step) {
            // The step's entrance has ended (an entrance animation goes when it stops) and the glass under
            // the texts is measured for what now lies behind them; the parent then reads the screen as the
            // compositor has drawn it. The events the click posted come first.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            testing::runEventsWhile([&] {
                return !panel->findChildren<QVariantAnimation*>(QStringLiteral("entrance")).isEmpty()
                    || glassCheck->isActive();
            });
            std::cout << "SHOT " << step << std::endl;
            testing::reportShownTexts(*panel);
            testing::reportPaintedTexts(*panel);
            std::cout << "GLASS " << view->textGlassOpacity(*named(view, "tourFootnote")) << std::endl;
            std::cout << "READY" << std::endl;
            testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        };

        DesktopSetupView* setup = view->setupView();
        ASSERT_NE(setup, nullptr);
        shoot("setup");
        const auto setupForward
            = [&] { testing::click(named<QAbstractButton>(named(setup, "setupFooter"), "forward")); };
        setupForward();
        shoot("setup-modules");
        setupForward(); // the user keeps their own picture, unmoving
        if (tour.usesAutoWallpaper.peek()) {
            testing::click(named<QCheckBox>(setup, "autoWallpaper"));
        }
        if (tour.usesAnimation.peek()) {
            testing::click(named<QCheckBox>(setup, "animatedBackground"));
        }
        shoot("setup-backdrop");
        setupForward();
        shoot("setup-keep-awake");
        setupForward(); // personalize
        testing::runEventsWhile([&] { return !setup->isReady(); });
        shoot("setup-ready");
        testing::click(named<QAbstractButton>(setup, "showControls"));
        ASSERT_EQ(tour.step.peek(), DesktopTourStep::layout);
        const auto card = [&] { return view->stepCard(); };
        shoot("layout");
        testing::click(named<QAbstractButton>(card(), "back"));
        ASSERT_EQ(tour.step.peek(), DesktopTourStep::welcome);
        shoot("welcome");
        testing::click(named<QAbstractButton>(card(), "forward"));
        for (DesktopTourStep step = DesktopTourStep::presets;;) {
            testing::click(named<QAbstractButton>(card(), "forward"));
            ASSERT_EQ(tour.step.peek(), step);
            shoot(shownSteps()[static_cast<std::size_t>(rawValue(step)) + 5]);
            if (step == DesktopTourStep::voice) {
                break;
            }
            step = *desktopTourStepFromRawValue(rawValue(step) + 1);
        }
        testing::click(named<QAbstractButton>(card(), "forward")); // "Go to my desktop"
        EXPECT_FALSE(tour.isRunning());
        lifecycle->applicationWillTerminate();
    }
    model.reset();
    TaskHandle::drain(5s);
}

void PrintTo(const Ground& ground, std::ostream* out)
{
    *out << ground.name;
}

class TourOverTheGround : public ::testing::TestWithParam<Ground> { };

TEST_P(TourOverTheGround, EveryTextOfEveryStepKeepsItsContrast)
{
    if (std::getenv(groundVariable) != nullptr) {
        GTEST_SKIP();
    }
    const testing::ComposedScreenTools tools = testing::composedScreenTools();
    if (!tools.missing.empty()) {
        SKIP_WITHOUT_PEER() << tools.missing;
    }
    const std::string& xcompmgr = tools.xcompmgr;
    testing::ensureShellTestApplication();
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const Ground& ground = GetParam();
    {
        const testing::VirtualDisplay display;
        ASSERT_TRUE(display.ready());
        testing::TemporaryDirectory scratch;
        ASSERT_TRUE(testing::publishRootPicture(display.name(), scratch, ground.picture));
        std::unique_ptr<Subprocess> compositor;
        if (ground.compositor) {
            compositor = std::make_unique<Subprocess>(std::vector<std::string>{xcompmgr}, display.environment());
            ASSERT_TRUE(compositor->started());
        }
        const testing::TemporaryDirectory noResources; // no forecast areas: the wallpaper's wind alone
        const std::string handshake = scratch.file("shot");
        // No service answers: the wallpaper's map and the columns' cards show what they show without.
        const std::string deadService = "http://127.0.0.1:9";
        std::map<std::string, std::string> environment = {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"},
            {childVariable, handshake}, {groundVariable, ground.name}, {"XDG_CACHE_HOME", scratch.file("cache")},
            {"XDG_DATA_HOME", scratch.file("data")}, {"HALVANE_RESOURCE_BUNDLE", noResources.path()},
            {"HALVANE_GFS_URL", deadService}, {"HALVANE_OPEN_METEO_URL", deadService},
            {"HALVANE_OPEN_METEO_GEOCODING_URL", deadService}, {"HALVANE_HOSTED_SERVICE_URL", deadService}};
        if (ground.locale != nullptr) {
            environment["LC_ALL"] = ground.locale;
        }
        Subprocess child(
            {"/proc/self/exe", "--gtest_filter=TourOverTheDesktopPicture.ChildWalksThroughTheTour"}, environment, true);
        int round = 0;
        for (const std::string& expected : shownSteps()) {
            const std::string name = "tour-" + std::string(ground.name) + "-" + expected + ".png";
            SCOPED_TRACE(name);
            std::vector<testing::ShownText> texts;
            std::string step;
            double glass = -1;
            bool ready = false;
            while (auto line = child.readLine(120s)) {
                if (line->rfind("SHOT ", 0) == 0) {
                    step = line->substr(5);
                } else if (auto text = testing::shownTextOf(*line)) {
                    texts.push_back(*text);
                } else if (line->rfind("GLASS ", 0) == 0) {
                    glass = std::stod(line->substr(6));
                } else if (*line == "READY") {
                    ready = true;
                    break;
                } else {
                    std::cout << "child: " << *line << std::endl; // what went wrong there, when something did
                }
            }
            ASSERT_TRUE(ready) << "the tour did not show its " << expected << " step";
            EXPECT_EQ(step, expected);
            // The screen as the compositor shows it once it has drawn the step's last frame.
            const QImage picture = testing::composedScreenPicture(display.environment(), (artifacts / name).string());
            ASSERT_FALSE(picture.isNull());
            std::cout << name << ": " << texts.size() << " texts, the footnote's glass " << glass << std::endl;
            EXPECT_GE(texts.size(), 4U) << "the header, the footnote and the card show their texts";
            testing::expectReadableTexts(picture, texts);
            // The least glass: none where the dimming alone keeps the footnote legible (on the dark
            // picture, and where the see-through window shows black without a compositor), else some,
            // but far from hiding the desktop. On the media editor's step its page lies under the footnote.
            if (!ground.compositor
                || (ground.picture == darkPicture && !ground.weatherWallpaper && step != "fullDesktop")) {
                EXPECT_EQ(glass, 0);
            } else {
                EXPECT_GT(glass, 0);
                EXPECT_LT(glass, 0.6);
            }
            // The dimming is uniform, as it was: between the header and the card it is the tour's dimming
            // over the picture (without a compositor, over black), where no page of the program lies.
            if (!ground.weatherWallpaper && step != "fullDesktop") {
                const QColor dimming = QColor::fromRgbF(0.025f, 0.035f, 0.065f);
                const QColor expectedDimming
                    = blendedOver(dimming, 0.78, ground.compositor ? ground.picture : QColor(Qt::black));
                const QColor shown = picture.pixelColor(picture.width() / 2, 80);
                EXPECT_LE(std::abs(shown.red() - expectedDimming.red())
                        + std::abs(shown.green() - expectedDimming.green())
                        + std::abs(shown.blue() - expectedDimming.blue()),
                    6)
                    << shown.name().toStdString() << " for " << expectedDimming.name().toStdString();
            }
            testing::writeFile(handshake + "." + std::to_string(++round), "done");
        }
        EXPECT_EQ(child.waitForExit(120s), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, TourOverTheGround, ::testing::ValuesIn(grounds()), [](const ::testing::TestParamInfo<Ground>& shown) {
        std::string name = shown.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace touroverthedesktoppicturetest
} // namespace quillfen
