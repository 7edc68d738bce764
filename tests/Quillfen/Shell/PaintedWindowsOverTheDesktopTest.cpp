// A user under a compositing manager (xcompmgr) on a virtual X server opens the program's windows whose
// views paint their own texts: the temperature history window (opaque, over a month of samples), the
// visualizer's card with its pickers in a column, and over the whole screen the moon's orbital atlas,
// its star map, the weather page with its maps, the clip editor's timeline and the video editor's
// timeline, each holding work. A child run of this test program opens them one after another and names
// every text each shows: its labels and buttons, and every run of text its views hand their painter
// (the recording engine of the shell's test support). The parent takes a picture of the whole screen as
// it is composed (read from the X server, kept under the build folder's test-artifacts) and measures each text against
// the ground it lies on there: every one reaches 4.5:1 (large text 3:1).
//
// The clear windows are shown twice: in dark ink over a dark desktop picture, and in light ink over the
// program's own weather wallpaper (its white map), the hardest ground for each ink; the opaque window
// once, on its own background.
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/SystemCards/Views/TemperatureHistoryView.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"
#include "ShellTestSupport.h"
#include "core/history/TemperatureHistory.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWAVFile.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QTimeZone>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace paintedwindowsoverthedesktoptest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* groundVariable = "QUILLFEN_PAINTED_WINDOWS_GROUND";

struct Step {
    const char* window;
    const char* shot;
    // Texts the window's views paint themselves (not labels), or words of them, that must be among
    // those measured.
    std::vector<std::string> painted;
    // Shown over the dark picture only (an opaque window, measured on its own background).
    bool opaque = false;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"temperature history", "temperature-history", {"°C"}, true},
        {"visualizer card", "visualizer-pickers", {"COLUMNS"}},
        {"moon atlas", "moon-atlas", {}},
        {"star map", "moon-star-map", {}},
        {"weather page with the wind map", "weather-wind-map", {}},
        {"weather page with the precipitation timeline", "weather-precipitation-timeline", {}},
        {"weather page with the agency's radar", "weather-radar", {}},
        {"clip editor", "clip-editor-timeline", {"Interview"}},
        {"video editor", "video-editor-timeline", {"VIDEO 1"}},
    };
    return all;
}

// A day of one sample every five minutes up to `now`: a daily swing and a session in the afternoon.
TemperatureHistory aDayOfSamples(Date now)
{
    TemperatureHistoryBuilder builder;
    constexpr int count = 24 * 12;
    for (int index = 0; index < count; ++index) {
        TemperatureSample sample;
        sample.id = Uuid::random();
        sample.recordedAt = Date::fromUnix(now.unixTime() - (count - 1 - index) * 300.0);
        const double hours = index / 12.0;
        sample.sessionActive = hours > 14 && hours < 18;
        sample.batteryCelsius = 31 + 4 * std::sin(hours / 24 * 2 * M_PI) + (sample.sessionActive ? 6 : 0);
        builder.append(sample);
    }
    return builder.history();
}

// A few seconds of a tone at `path`.
void writeTone(const std::string& path, double seconds, double hertz)
{
    const auto frames = static_cast<std::size_t>(44100 * seconds);
    testing::writePCM16WAV(path, 44100, 1, frames, [hertz](std::size_t frame, int) {
        return static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * hertz * static_cast<double>(frame) / 44100));
    });
}

TEST(PaintedWindowsOverTheDesktop, ChildOpensTheWindows)
{
    const char* handshake = std::getenv(childVariable);
    const char* groundName = std::getenv(groundVariable);
    if (handshake == nullptr || groundName == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryPaintedTextKeepsItsContrast";
    }
    const bool overWallpaper = std::string(groundName) == "wallpaper";
    registerAstronomyCards();
    registerWeatherCards();
    registerAudioVisualizerCard();
    registerAudioClipEditorCards();
    registerVideoEditorFullDesktopPage();
    testing::ShellModelFixture fixture;
    // The forecasts of Paris and Tokyo from loopback services, two days of hours, the agency's for Tokyo
    // with its rain radar; the wind field's service does not answer.
    testing::LoopbackHttpPeer forecasts;
    const Date hour = Date::fromUnix(std::floor(fixture.clock->now().unixTime() / 3600) * 3600);
    const std::string rain = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/rain-tile.png");
    forecasts.setHandler([hour, rain](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target == "/bosai/jmatile/data/nowc/targetTimes_N1.json") {
            const QString time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(hour.unixTime()), QTimeZone::utc())
                                     .toString(QStringLiteral("yyyyMMddHHmm00"));
            return {200, {},
                QStringLiteral(R"([{"basetime":"%1","validtime":"%1","elements":["hrpns"]}])").arg(time).toStdString()};
        }
        if (request.target.find("/surf/hrpns/") != std::string::npos) {
            return {200, {{"Content-Type", "image/png"}}, rain};
        }
        if (const auto agency = weathertest::tokyoAgencyFixture(request.target)) {
            return {200, {}, *agency};
        }
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            return {200, {{"Content-Type", "application/json"}}, weathertest::openMeteoReply(hour, 48, 7)};
        }
        return {404, {}, "{}"};
    });
    // The agency's forecast areas, which tell that Tokyo lies in its domain.
    const std::string dataFolder = std::string(std::getenv("XDG_DATA_HOME")) + "/com.quillfen.Halvane";
    std::filesystem::create_directories(dataFolder);
    std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"), dataFolder + "/JMAForecastAreas.json",
        std::filesystem::copy_options::overwrite_existing);
    ::setenv("HALVANE_JMA_URL", forecasts.baseUrl().c_str(), 1);
    ::setenv("HALVANE_OPEN_METEO_URL", forecasts.baseUrl().c_str(), 1);
    testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
    ASSERT_TRUE(CompositorWatcher::shared().compositing());
    auto model = fixture.makeModel();
    // The hardest ink for the ground: dark on the dark picture, light on the wallpaper's white map.
    model->usesDarkDesktopAppearance = overWallpaper;
    model->applyWeatherLocation({"Paris, France", 48.86, 2.35, std::string("Europe/Paris"), std::string("FR")});

    QtScreenProvider screens;
    std::unique_ptr<QtWeatherWallpaperPanels> wallpapers;
    std::unique_ptr<WeatherWallpaperPanel> wallpaper;
    if (overWallpaper) {
        model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
        wallpapers = std::make_unique<QtWeatherWallpaperPanels>(*model);
        wallpaper = wallpapers->create(screens.screens().front(), [] {});
        ASSERT_NE(wallpaper, nullptr);
        wallpaper->setActive(true);
        // Its wind forecast unavailable: it shows its centre label and its legend band.
        GFSWindMapView* map = nullptr;
        testing::runEventsWhile([&] {
            fixture.clock->advance(250ms);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = window->findChild<GFSWindMapView*>(QStringLiteral("weatherWallpaperMap"))) {
                    map = found;
                }
            }
            return map == nullptr || !map->failed();
        });
        ASSERT_NE(map, nullptr);
    }

    // The work the editors hold: two clips in the clip editor, a sound and a text in the video editor.
    testing::TemporaryDirectory media;
    writeTone(media.file("Interview.wav"), 6, 220);
    writeTone(media.file("Drums.wav"), 4, 90);
    AudioClipEditorModel& clips = model->audioClipEditor();
    EXPECT_TRUE(clips.importAudio({media.file("Interview.wav")}).ok());
    clips.addTrack();
    EXPECT_TRUE(clips.importAudio({media.file("Drums.wav")}).ok());
    clips.moveClip(clips.clips.peek()[1].id, 2.5);
    testing::runEventsWhile([&clips] { return clips.isAnalyzingWaveforms(); });
    clips.selectClip(clips.clips.peek()[0].id);
    VideoEditorModel& video = model->videoEditor();
    video.importMedia({media.file("Interview.wav")}, std::nullopt);
    testing::runEventsWhile([&video] { return video.clips.peek().empty(); });
    video.addTextClip();

    DesktopFullDesktopPanelController fullDesktop(screens, nullptr);
    fullDesktop.installFullDesktopPanel(*model);
    fullDesktop.dashboardIsVisible = true;
    const auto showFullDesktop = [&](DesktopModule module) -> QWidget* {
        model->fullDesktopModule.set(module);
        fullDesktop.updateFullDesktopPanel();
        testing::runEventsWhile([&] { return fullDesktop.panel() == nullptr || !fullDesktop.panel()->isVisible(); });
        return fullDesktop.panel();
    };
    const auto moonView = [&]() -> FullDesktopMoonView* {
        return fullDesktop.root() != nullptr ? dynamic_cast<FullDesktopMoonView*>(fullDesktop.root()->page()) : nullptr;
    };

    DashboardDesktopPanels panels;
    std::unique_ptr<TemperatureHistoryView> history;
    testing::WindowPaints watch;
    qApp->installEventFilter(&watch);
    if (wallpaper != nullptr) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->findChild<GFSWindMapView*>(QStringLiteral("weatherWallpaperMap")) != nullptr) {
                watch.aside = window;
            }
        }
    }
    const std::map<std::string, std::function<QWidget*()>> openers = {
        {"temperature history",
            [&]() -> QWidget* {
                // As the program opens it.
                model->samples = aDayOfSamples(fixture.clock->now());
                model->latestSample = model->samples.peek().back();
                history = std::make_unique<TemperatureHistoryView>(*model);
                history->setWindowTitle(QStringLiteral("Temperature History"));
                history->resize(980, 680);
                applyAppFontSize(*history, model->appFontSize.peek());
                history->setRange(TemperatureHistoryRange::day);
                history->show();
                return history.get();
            }},
        {"visualizer card",
            [&]() -> QWidget* {
                if (history) {
                    history->hide();
                }
                model->setModule(DesktopModule::audioVisualizer, true);
                panels.install(*model);
                panels.applyVisibility(true, true, true);
                for (int wait = 0; wait < 100; ++wait) {
                    for (QWidget* window : QApplication::topLevelWidgets()) {
                        if (window->isVisible() && window->findChild<AudioVisualizerPresetPicker*>() != nullptr) {
                            return window;
                        }
                    }
                    testing::runEventsFor(100ms);
                }
                return nullptr;
            }},
        {"moon atlas",
            [&]() -> QWidget* {
                panels.applyVisibility(false, false, false);
                return showFullDesktop(DesktopModule::moon);
            }},
        {"star map",
            [&]() -> QWidget* {
                FullDesktopMoonView* atlas = moonView();
                if (atlas == nullptr) {
                    return nullptr;
                }
                atlas->setShowsStarMap(true);
                atlas->starMap().selectedConstellation = std::string("Ori");
                testing::runEventsWhile(
                    [atlas] { return !atlas->starMap().snapshot.peek() && !atlas->starMap().errorMessage.peek(); });
                // The chart is given its settling time still: on a loaded machine two of its labels were
                // measured before they were drawn when only its paints were waited for.
                testing::runEventsFor(1500ms);
                return fullDesktop.panel();
            }},
        {"weather page with the wind map", [&] { return showFullDesktop(DesktopModule::weather); }},
        {"weather page with the precipitation timeline",
            [&] {
                WeatherMapLayerSetting::of(model->defaults()).set(WeatherMapLayer::precipitation);
                testing::runEventsFor(1000ms);
                return fullDesktop.panel();
            }},
        {"weather page with the agency's radar",
            [&] {
                model->applyWeatherLocation(
                    {"Tokyo, Japan", 35.8, 139.6, std::string("Asia/Tokyo"), std::string("JP")});
                testing::runEventsFor(3000ms);
                return fullDesktop.panel();
            }},
        {"clip editor", [&] { return showFullDesktop(DesktopModule::audioClipEditor); }},
        {"video editor", [&] { return showFullDesktop(DesktopModule::videoEditor); }},
    };
    int round = 0;
    for (const Step& step : steps()) {
        if (step.opaque && overWallpaper) {
            continue;
        }
        const int paints = watch.paints;
        QWidget* window = openers.at(step.window)();
        ASSERT_NE(window, nullptr) << step.window;
        testing::runEventsWhile([window] { return !window->isVisible(); });
        // Drawn and quiet, or 1.5 s for a window whose views move on their own.
        watch.waitUntilDrawn(window, true, paints, 1500ms);
        const QRect frame = testing::rootGeometry(window->windowHandle());
        std::cout << "WINDOW " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << ' '
                  << window->testAttribute(Qt::WA_TranslucentBackground) << std::endl;
        testing::reportShownTexts(*window);
        testing::reportPaintedTexts(*window);
        std::cout << "READY" << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
    }
    model->exitFullDesktopModule();
    fullDesktop.updateFullDesktopPanel();
    fullDesktop.teardown();
    panels.teardown();
}

TEST(PaintedWindowsOverTheDesktop, EveryPaintedTextKeepsItsContrast)
{
    if (std::getenv(groundVariable) != nullptr) {
        GTEST_SKIP();
    }
    const testing::ComposedScreenTools tools = testing::composedScreenTools();
    if (!tools.missing.empty()) {
        SKIP_WITHOUT_PEER() << tools.missing;
    }
    testing::ensureShellTestApplication();
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    for (const std::string ground : {"picture", "wallpaper"}) {
        SCOPED_TRACE("over the " + ground);
        testing::VirtualDisplaySetup setup;
        setup.screen = "1600x1000x24";
        const testing::VirtualDisplay display(setup);
        ASSERT_TRUE(display.ready());
        testing::TemporaryDirectory scratch;
        ASSERT_TRUE(testing::publishDarkRootPicture(display.name(), scratch));
        Subprocess compositor({tools.xcompmgr}, display.environment());
        ASSERT_TRUE(compositor.started());
        const std::string handshake = scratch.file("shot");
        // No service answers: the views show what they show without their services.
        const std::string deadService = "http://127.0.0.1:9";
        Subprocess child({"/proc/self/exe", "--gtest_filter=PaintedWindowsOverTheDesktop.ChildOpensTheWindows"},
            {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake},
                {groundVariable, ground}, {"XDG_CACHE_HOME", scratch.file("cache")},
                {"XDG_DATA_HOME", scratch.file("data")}, {"HALVANE_OPEN_METEO_URL", deadService},
                {"HALVANE_JMA_URL", deadService}, {"HALVANE_JMA_DATA_URL", deadService},
                {"HALVANE_GFS_URL", deadService}, {"HALVANE_RAINVIEWER_URL", deadService},
                {"HALVANE_OPEN_METEO_GEOCODING_URL", deadService}, {"HALVANE_NOAA_TIDES_URL", deadService},
                {"HALVANE_HOSTED_SERVICE_URL", deadService}},
            true);
        int round = 0;
        for (const Step& step : steps()) {
            if (step.opaque && ground == "wallpaper") {
                continue;
            }
            const std::string name = std::string(step.shot) + "-over-the-" + ground + ".png";
            SCOPED_TRACE(name);
            std::vector<testing::ShownText> texts;
            QRect window;
            bool translucent = false;
            bool ready = false;
            while (auto line = child.readLine(120s)) {
                std::istringstream in(line->size() > 7 ? line->substr(7) : std::string());
                if (line->rfind("WINDOW ", 0) == 0) {
                    int x = 0, y = 0, width = 0, height = 0;
                    in >> x >> y >> width >> height >> translucent;
                    window = QRect(x, y, width, height);
                } else if (auto text = testing::shownTextOf(*line)) {
                    texts.push_back(*text);
                } else if (*line == "READY") {
                    ready = true;
                    break;
                }
            }
            ASSERT_TRUE(ready) << "the " << step.window << " did not show";
            const QImage picture = testing::composedScreenPicture(display.environment(), (artifacts / name).string());
            ASSERT_FALSE(picture.isNull());
            std::cout << name << ": the " << step.window << " at " << window.x() << ", " << window.y() << ", "
                      << window.width() << " x " << window.height() << (translucent ? ", clear" : ", opaque") << ", "
                      << texts.size() << " texts" << std::endl;
            EXPECT_FALSE(texts.empty()) << "the " << step.window << " shows its texts";
            testing::expectReadableTexts(picture, texts);
            for (const std::string& painted : step.painted) {
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                    [&painted](
                        const testing::ShownText& text) { return text.words.find(painted) != std::string::npos; }))
                    << "\"" << painted << "\" is measured";
            }
            testing::writeFile(handshake + "." + std::to_string(++round), "done");
        }
        EXPECT_EQ(child.waitForExit(120s), 0);
    }
}

} // namespace paintedwindowsoverthedesktoptest
} // namespace quillfen
