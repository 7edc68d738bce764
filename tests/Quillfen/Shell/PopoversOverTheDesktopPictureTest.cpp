// A user under a compositing manager (xcompmgr) on a virtual X server looks at the cards in the columns
// and opens the program's popovers one after another, on each of the desktops a user has (the table of
// grounds): a dark picture in dark ink (the appearance that showed black text on the picture), a light
// picture in light ink, a busy photograph in either ink and the program's own full-screen weather
// wallpaper, each at Standard and at Large text. The tray's popover, alone and with a session, the world
// clock's zone picker in its ink and in the other, the calendar's reminder, the podcast search and the
// vocabulary card's difficulty; the clock's analog face, its grid and its rows of several zones, the
// vocabulary card's word, then other cards in the columns (the moon, earthquakes, a flight, the X feed,
// the calculator, a note and the to-do list, on a screen tall enough to show them). A child run of this
// test program opens them and names every text each shows: its labels and buttons, and the texts its
// views paint themselves (a clock's date, a graph's axis, a tile's caption). The parent takes a picture
// of the whole screen as it is composed (read from the X server, kept under the build folder's test-artifacts) and
// measures each text against the ground it lies on there: every one reaches 4.5:1 (large text 3:1). The
// tray popover's start button shows its whole title; the zone picker, a clear popover, covers a column
// under it and lays no more glass than its ink needs elsewhere.
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"
#include "Quillfen/Podcasts/Views/PodcastsRegistration.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "Quillfen/SystemCards/Views/DesktopClockTimeZonePicker.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/SystemCards/Views/WorldClockCard.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "Quillfen/Vocabulary/VocabularyCatalogClient.h"
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/XFeed/Views/XFeedRegistration.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace popoversoverthedesktoppicturetest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* roleVariable = "QUILLFEN_POPOVERS_CHILD";
constexpr const char* groundVariable = "QUILLFEN_POPOVERS_GROUND";
constexpr const char* largeTextVariable = "QUILLFEN_POPOVERS_LARGE_TEXT";

// What lies behind the program's windows.
enum class Picture { dark, light, photograph, weatherWallpaper };

struct Ground {
    const char* name;
    const char* shot;
    Picture picture;
    // The user's ink: light (the dark desktop appearance) or dark.
    bool lightInk;
    // The other ink reads on the bare picture: the zone picker moved there in it needs little glass.
    bool otherInkReadsBare;
};

const std::vector<Ground>& grounds()
{
    static const std::vector<Ground> all = {
        {"dark picture", "dark-picture", Picture::dark, false, true},
        {"light picture", "light-picture", Picture::light, true, true},
        {"busy photograph", "photograph", Picture::photograph, false, false},
        {"busy photograph in light ink", "photograph-light-ink", Picture::photograph, true, false},
        {"weather wallpaper", "weather-wallpaper", Picture::weatherWallpaper, false, false},
    };
    return all;
}

struct Step {
    const char* popover;
    const char* shot;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"columns' cards", "cards"},
        {"tray popover", "popover-tray"},
        {"tray popover with a session", "popover-tray-session"},
        {"world clock zone picker", "popover-world-clock"},
        {"world clock zone picker in the other ink", "popover-world-clock-other-ink"},
        {"calendar reminder", "popover-calendar-reminder"},
        {"podcast search", "popover-podcast-search"},
        {"vocabulary difficulty", "popover-vocabulary-difficulty"},
        {"columns' analog clock", "clock-analog"},
        {"columns' analog clocks of several zones", "clock-analog-grid"},
        {"columns' digital clocks of several zones", "clock-rows"},
        {"columns' other cards", "more-cards"},
    };
    return all;
}

// The vocabulary card's word.
const VocabularyStudyCard& studyCard()
{
    static const VocabularyStudyCard card{"lighthouse", "灯台", "とうだい",
        "The lighthouse keeper lit the lamp before the fog came in.", "霧が来る前に灯台守がランプを灯した。",
        VocabularyCatalogSource{"tk-reference-382", 77, "r1", 3}};
    return card;
}

// Texts that `step` shows (labels, or painted by the cards' own views), or words of them; "a|b" for one of
// several.
std::vector<std::string> textsOf(const std::string& step)
{
    if (step == "columns' cards") {
        // The battery graph's axis, the clock's zone, the memory pressure tile's caption, the vocabulary
        // card's word and its sentence.
        return {"1 HOUR", "UTC", "Normal|Warning|Critical", studyCard().englishWord, "lighthouse keeper"};
    }
    if (step == "columns' analog clocks of several zones" || step == "columns' digital clocks of several zones") {
        return {"Tokyo", "New York"};
    }
    if (step == "columns' other cards") {
        // The moon's next phases, the flight card's message and its source, the note and a to-do.
        return {"Next New Moon", "Add an aviationstack key", "Source: aviationstack", "Ferry at", "Water the"};
    }
    return {};
}

// A light picture: a pale sky.
QImage lightPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(246, 248, 250));
    sky.setColorAt(1, QColor(206, 222, 236));
    painter.fillRect(image.rect(), sky);
    return image;
}

// A busy photograph of high contrast: Debian's photographs of a rapeseed field (dark leaves, bright
// flowers and soil) put together where they are installed, else a picture of the same kind made here.
QImage busyPhotograph()
{
    const std::string folder = "/usr/share/stellarium/landscapes/garching/";
    std::vector<QImage> photos;
    for (const char* name : {"garching-gl1.png", "garching-gl2.png", "garching-gl3.png", "garching-gl4.png"}) {
        QImage photo(QString::fromStdString(folder + name));
        if (photo.isNull()) {
            break;
        }
        // Below the sky, which the picture leaves transparent.
        photos.push_back(photo.copy(0, photo.height() / 7, photo.width(), photo.height() * 6 / 7));
    }
    if (photos.size() == 4) {
        const QSize tile = photos.front().size();
        QImage image(tile.width() * 2, tile.height() * 2, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int i = 0; i < 4; ++i) {
            painter.drawImage(QPoint((i % 2) * tile.width(), (i / 2) * tile.height()), photos[i]);
        }
        return image;
    }
    QImage image(800, 700, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 25));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 random(7);
    const QColor colours[] = {QColor(250, 225, 40), QColor(20, 40, 15), QColor(235, 230, 215), QColor(70, 110, 40),
        QColor(5, 5, 5), QColor(255, 255, 255)};
    for (int i = 0; i < 3000; ++i) {
        const QColor colour = colours[random() % std::size(colours)];
        const int radius = 2 + static_cast<int>(random() % 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPoint(static_cast<int>(random() % 800), static_cast<int>(random() % 700)), radius, radius);
    }
    return image;
}

// A widget of type `View` under `root` (by its type: not every view declares its own meta-object).
template <typename View> View* childOfType(const QWidget& root)
{
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<View*>(widget)) {
            return view;
        }
    }
    return nullptr;
}

// A card of the shown columns.
template <typename Card> Card* shownCard()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            if (Card* card = childOfType<Card>(*window)) {
                return card;
            }
        }
    }
    return nullptr;
}

// The rows the zone picker paints itself: each row's zone identifier, its dimmest text, in the lower part
// of the row.
void reportPaintedRows(const DesktopClockTimeZonePicker& picker, bool lightInk)
{
    const auto* list = picker.findChild<QListWidget*>(QStringLiteral("clockTimeZoneList"));
    if (list == nullptr) {
        return;
    }
    for (int row = 0; row < std::min(list->count(), 5); ++row) {
        const QRect item = list->visualItemRect(list->item(row)).intersected(list->viewport()->rect());
        if (item.height() < 20) {
            continue;
        }
        const QRect lower(list->viewport()->mapToGlobal(QPoint(item.x() + 8, item.center().y() + 2)),
            QSize(item.width() / 2, item.height() / 2 - 3));
        std::cout << "TEXT " << lower.x() << ' ' << lower.y() << ' ' << lower.width() << ' ' << lower.height() << " 0 "
                  << secondaryTextOpacity << ' ' << lightInk << " zone identifier " << row << std::endl;
    }
}

TEST(PopoversOverTheDesktopPicture, ChildOpensThePopovers)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr || std::getenv(roleVariable) == nullptr || std::getenv(groundVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryTextOfEveryPopoverKeepsItsContrast";
    }
    const Ground& ground = grounds().at(std::strtoul(std::getenv(groundVariable), nullptr, 10));
    const bool largeText = std::getenv(largeTextVariable) != nullptr;
    registerSystemCards();
    registerPlannerCards();
    registerPodcastCards();
    registerVocabularyCards();
    registerAstronomyCards();
    registerEarthDataCards(EarthDataCardServices{});
    registerXFeedCards();
    testing::ShellModelFixture fixture;
    testing::WindowPaints watch;
    qApp->installEventFilter(&watch);
    // Ten past ten, the analog clocks' hands clear of their numerals.
    fixture.clock->setNow(Date::fromReference(788918400.0 + 10 * 3600 + 10 * 60 + 5));
    // The weather wallpaper's wind field, served on this computer; the other services answer nothing.
    const std::string wind
        = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
    testing::LoopbackHttpPeer services;
    services.setHandler([&wind](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
            return {200, {{"Content-Type", "application/octet-stream"}}, wind};
        }
        return {404, {}, "{}"};
    });
    if (ground.picture == Picture::weatherWallpaper) {
        ::setenv("HALVANE_GFS_URL", services.baseUrl().c_str(), 1);
    }
    testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
    ASSERT_TRUE(CompositorWatcher::shared().compositing());
    // The vocabulary card's word from a catalogue of one card; the hosted service on, as the partner
    // catalogue's cards come with it.
    auto model = fixture.makeModel([](AppModelServices& adjusted) {
        adjusted.billingClient
            = HostedServiceClient(HostedServiceConfiguration{"http://127.0.0.1:9", HostedServiceEnvironment::sandbox});
        adjusted.vocabularyCatalogPages
            = [](VocabularyDifficulty, std::int64_t,
                  CancellationToken) -> QCoro::Task<VocabularyResult<VocabularyCatalogPage>> {
            co_return VocabularyCatalogPage{"r1", std::nullopt, {studyCard()}};
        };
    });
    model->usesDarkDesktopAppearance = ground.lightInk;
    model->appFontSize = largeText ? AppFontSize::large : AppFontSize::standard;
    // What the user keeps in the note and the to-do list.
    model->desktopNote = std::string("Ferry at 7:40, platform 3");
    model->addTodoItem("Water the tomatoes");
    model->addTodoItem("Return the library books");
    std::unique_ptr<QtScreenProvider> screens;
    std::unique_ptr<QtWeatherWallpaperPanels> wallpapers;
    std::unique_ptr<WeatherWallpaperPanel> wallpaper;
    if (ground.picture == Picture::weatherWallpaper) {
        model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
        model->applyWeatherLocation({"Tokyo, Japan", 35.68, 139.69, std::string("Asia/Tokyo"), std::string("JP")});
        screens = std::make_unique<QtScreenProvider>();
        wallpapers = std::make_unique<QtWeatherWallpaperPanels>(*model);
        wallpaper = wallpapers->create(screens->screens().front(), [] {});
        ASSERT_NE(wallpaper, nullptr);
        wallpaper->setActive(true);
        GFSWindMapView* map = nullptr;
        testing::runEventsWhile([&] {
            fixture.clock->advance(250ms);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = window->findChild<GFSWindMapView*>(QStringLiteral("weatherWallpaperMap"))) {
                    map = found;
                }
            }
            return map == nullptr || (!map->field().has_value() && !map->failed());
        });
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->field().has_value()) << "the wallpaper shows the wind";
        watch.aside = map->window();
    }
    for (const DesktopModule module :
        {DesktopModule::clock, DesktopModule::calendar, DesktopModule::podcasts, DesktopModule::vocabularyStudy}) {
        model->setModule(module, true);
    }
    DashboardDesktopPanels panels;
    panels.install(*model);
    panels.applyVisibility(true, true, true);
    testing::runEventsWhile([] {
        return shownCard<WorldClockCard>() == nullptr || shownCard<DesktopCalendarModule>() == nullptr
            || shownCard<DesktopPodcastModule>() == nullptr || shownCard<DesktopVocabularyStudyModule>() == nullptr
            || shownCard<DesktopVocabularyStudyModule>()->body() == DesktopVocabularyStudyModule::Body::loading;
    });
    ASSERT_EQ(shownCard<DesktopVocabularyStudyModule>()->body(), DesktopVocabularyStudyModule::Body::card);
    HalvaneStatusItemController tray(false);
    tray.configure(*model, TrayPopoverActions{});

    // The columns the cards show in, each a window of its own.
    const auto columns = [] {
        std::vector<QWidget*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName().startsWith(QStringLiteral("dashboardColumn"))) {
                shown.push_back(window);
            }
        }
        return shown;
    };
    const auto firstColumn = [&]() -> QWidget* { return columns().empty() ? nullptr : columns().front(); };
    // The ink changes, and the columns make their cards anew in it (within a few seconds).
    const auto changeInk = [&](bool light) {
        const QPointer<WorldClockCard> before = shownCard<WorldClockCard>();
        model->usesDarkDesktopAppearance = light;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        testing::runEventsWhile([&] { return before && std::chrono::steady_clock::now() < deadline; });
        testing::runEventsWhile(
            [] { return shownCard<WorldClockCard>() == nullptr || shownCard<DesktopCalendarModule>() == nullptr; });
        watch.waitUntilDrawn({}, false, 0);
    };
    // The tray takes a request to open its popover only a moment after the popover closed (as a click
    // on its icon that closed it would be taken for one).
    const auto openTray = [&]() -> QWidget* {
        testing::runEventsWhile([&] {
            if (!tray.popover()->isVisible()) {
                tray.togglePopover();
            }
            return !tray.popover()->isVisible();
        });
        return tray.popover();
    };
    // The paints when the step began.
    int paints = 0;
    const std::vector<std::string> severalZones = {"Asia/Tokyo", "America/New_York", "Europe/Berlin"};
    const std::map<std::string, std::function<QWidget*()>> openers = {
        {"columns' cards", firstColumn},
        {"tray popover", openTray},
        {"tray popover with a session",
            [&] {
                if (!tray.content()->showsRunningSession()) {
                    tray.content()->startButton()->click();
                }
                return openTray();
            }},
        {"world clock zone picker",
            [&]() -> QWidget* {
                WorldClockCard* clock = shownCard<WorldClockCard>();
                clock->presentTimeZonePicker(0);
                return clock->presentedPicker() != nullptr ? clock->presentedPicker()->window() : nullptr;
            }},
        {"world clock zone picker in the other ink",
            [&]() -> QWidget* {
                changeInk(!ground.lightInk);
                WorldClockCard* clock = shownCard<WorldClockCard>();
                clock->presentTimeZonePicker(0);
                if (clock->presentedPicker() == nullptr) {
                    return static_cast<QWidget*>(nullptr);
                }
                // Over the bare picture, away from the column under it.
                QWidget* popover = clock->presentedPicker()->window();
                popover->move(640, 300);
                return popover;
            }},
        {"calendar reminder",
            [&] {
                changeInk(ground.lightInk);
                DesktopCalendarModule* calendar = shownCard<DesktopCalendarModule>();
                calendar->selectDay(model->now.peek());
                calendar->showReminderEditor();
                return QApplication::activePopupWidget();
            }},
        {"podcast search",
            [&] {
                DesktopPodcastModule* podcasts = shownCard<DesktopPodcastModule>();
                podcasts->setShowingPodcastSearch(true);
                return podcasts->searchPanel();
            }},
        {"vocabulary difficulty",
            [&] {
                DesktopVocabularyStudyModule* vocabulary = shownCard<DesktopVocabularyStudyModule>();
                vocabulary->toggleDifficultyPicker();
                return vocabulary->difficultyPopover();
            }},
        {"columns' analog clock",
            [&] {
                shownCard<DesktopPodcastModule>()->setShowingPodcastSearch(false);
                model->clockStyle = DesktopClockStyle::analog;
                watch.waitUntilDrawn({}, true, paints);
                return firstColumn();
            }},
        {"columns' analog clocks of several zones",
            [&] {
                model->clockTimeZoneIdentifiers = severalZones;
                watch.waitUntilDrawn({}, true, paints);
                return firstColumn();
            }},
        {"columns' digital clocks of several zones",
            [&] {
                model->clockStyle = DesktopClockStyle::digital;
                watch.waitUntilDrawn({}, true, paints);
                return firstColumn();
            }},
        {"columns' other cards",
            [&]() -> QWidget* {
                // The cards that paint most of their texts themselves, each showing what it shows
                // without its service, and the note and the to-do list.
                for (const DesktopModule module : {DesktopModule::clock, DesktopModule::temperature,
                         DesktopModule::systemMetrics, DesktopModule::weather, DesktopModule::calendar,
                         DesktopModule::aiChat, DesktopModule::podcasts, DesktopModule::vocabularyStudy}) {
                    model->setModule(module, false);
                }
                for (const DesktopModule module : {DesktopModule::moon, DesktopModule::earthquakes,
                         DesktopModule::flightTracker, DesktopModule::xFeed, DesktopModule::calculator,
                         DesktopModule::notepad, DesktopModule::todoList}) {
                    model->setModule(module, true);
                }
                watch.waitUntilDrawn({}, true, paints);
                return firstColumn();
            }},
    };
    int round = 0;
    for (const Step& step : steps()) {
        paints = watch.paints;
        QPointer<QWidget> popover;
        // A popup that closes again as it shows (the focus the last one gave back reaching the program
        // after it) is opened anew.
        for (int attempt = 0; attempt < 5 && (popover == nullptr || !popover->isVisible()); ++attempt) {
            popover = openers.at(step.popover)();
            ASSERT_NE(popover, nullptr) << step.popover;
            testing::runEventsWhile([&popover] { return popover != nullptr && !popover->isVisible(); });
            // The glass is measured as the popover shows and again a moment after it moves, and the
            // compositor shows it once the popover has drawn (the parent waits for that). The columns of
            // the first step may have drawn before it began.
            watch.waitUntilDrawn(popover, round != 0, paints);
        }
        ASSERT_TRUE(popover != nullptr && popover->isVisible()) << step.popover;
        const QRect frame = testing::rootGeometry(popover->windowHandle());
        std::cout << "WINDOW " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << ' '
                  << popover->testAttribute(Qt::WA_TranslucentBackground) << std::endl;
        if (std::string(step.popover).rfind("columns'", 0) == 0) {
            for (QWidget* column : columns()) {
                testing::reportShownTexts(*column);
                testing::reportPaintedTexts(*column);
            }
        } else {
            testing::reportShownTexts(*popover);
            testing::reportPaintedTexts(*popover);
        }
        if (const auto* picker = childOfType<DesktopClockTimeZonePicker>(*popover)) {
            reportPaintedRows(*picker, model->usesDarkDesktopAppearance.peek());
            std::cout << "GLASS " << picker->glassOpacity() << std::endl;
        }
        if (tray.content() != nullptr && popover == tray.popover() && !tray.content()->showsRunningSession()) {
            const QLabel* title = tray.content()->startTitle();
            std::cout << "TITLE " << (shownLabelText(*title) == title->text()) << ' '
                      << shownLabelText(*title).toStdString() << std::endl;
        }
        std::cout << "READY" << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        if (popover->windowType() == Qt::Popup) {
            popover->hide();
        }
        watch.waitUntilDrawn({}, false, 0);
    }
    tray.teardown();
    panels.teardown();
    wallpaper.reset();
}

class EveryTextOfEveryPopover : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> { };

TEST_P(EveryTextOfEveryPopover, KeepsItsContrast)
{
    if (std::getenv(roleVariable) != nullptr) {
        GTEST_SKIP();
    }
    const auto [groundIndex, largeText] = GetParam();
    const Ground& ground = grounds().at(groundIndex);
    const testing::ComposedScreenTools tools = testing::composedScreenTools();
    if (!tools.missing.empty()) {
        SKIP_WITHOUT_PEER() << tools.missing;
    }
    const std::string& xcompmgr = tools.xcompmgr;
    testing::ensureShellTestApplication();
    testing::VirtualDisplaySetup setup;
    // Tall enough for the note and the to-do list under the other cards.
    setup.screen = "1600x1500x24";
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    const QImage picture = ground.picture == Picture::light ? lightPicture()
        : ground.picture == Picture::photograph             ? busyPhotograph()
                                                            : QImage();
    if (picture.isNull()) {
        // Under the weather wallpaper too: what lies under it, not behind the windows.
        ASSERT_TRUE(testing::publishDarkRootPicture(display.name(), scratch));
    } else {
        ASSERT_TRUE(picture.save(QString::fromStdString(scratch.file("picture.png"))));
        ASSERT_TRUE(testing::publishRootPicture(display.name(), scratch.file("picture.png")));
    }
    Subprocess compositor({xcompmgr}, display.environment());
    ASSERT_TRUE(compositor.started());
    const std::string handshake = scratch.file("shot");
    // No service answers: the cards show what they show without their services.
    const std::string deadService = "http://127.0.0.1:9";
    const testing::TemporaryDirectory noResources; // no forecast areas: the wallpaper shows the wind alone
    std::map<std::string, std::string> environment = {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"},
        {childVariable, handshake}, {roleVariable, "1"}, {groundVariable, std::to_string(groundIndex)},
        {"XDG_CACHE_HOME", scratch.file("cache")}, {"XDG_DATA_HOME", scratch.file("data")},
        {"HALVANE_RESOURCE_BUNDLE", noResources.path()}, {"HALVANE_OPEN_METEO_URL", deadService},
        {"HALVANE_PODCAST_DIRECTORY_URL", deadService}, {"HALVANE_OPENAI_URL", deadService},
        {"HALVANE_ANTHROPIC_URL", deadService}, {"HALVANE_XAI_URL", deadService},
        {"HALVANE_HOSTED_SERVICE_URL", deadService}, {"HALVANE_VOCABULARY_AUDIO_URL", deadService},
        {"HALVANE_USGS_URL", deadService}, {"HALVANE_AVIATIONSTACK_URL", deadService},
        {"HALVANE_X_API_URL", deadService}, {"HALVANE_JMA_URL", deadService}, {"HALVANE_JMA_DATA_URL", deadService},
        {"HALVANE_NOAA_TIDES_URL", deadService}, {"HALVANE_GFS_URL", deadService},
        {"HALVANE_OPEN_METEO_GEOCODING_URL", deadService}};
    if (largeText) {
        environment.emplace(largeTextVariable, "1");
    }
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=PopoversOverTheDesktopPicture.ChildOpensThePopovers"}, environment, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int round = 0;
    std::map<std::string, double> glasses;
    for (const Step& step : steps()) {
        const std::string name
            = std::string(step.shot) + "-over-" + ground.shot + (largeText ? "-large-text" : "") + ".png";
        SCOPED_TRACE(name);
        std::vector<testing::ShownText> texts;
        QRect window;
        bool translucent = false;
        std::optional<double> glass;
        std::optional<bool> titleWhole;
        std::string title;
        bool ready = false;
        while (auto line = child.readLine(120s)) {
            std::istringstream in(line->size() > 6 ? line->substr(line->find(' ') + 1) : std::string());
            int x = 0, y = 0, width = 0, height = 0;
            if (line->rfind("WINDOW ", 0) == 0) {
                in >> x >> y >> width >> height >> translucent;
                window = QRect(x, y, width, height);
            } else if (auto text = testing::shownTextOf(*line)) {
                texts.push_back(*text);
            } else if (line->rfind("TITLE ", 0) == 0) {
                bool whole = false;
                in >> whole;
                std::getline(in, title);
                titleWhole = whole;
            } else if (line->rfind("GLASS ", 0) == 0) {
                double opacity = -1;
                in >> opacity;
                glass = opacity;
            } else if (*line == "READY") {
                ready = true;
                break;
            }
        }
        ASSERT_TRUE(ready) << "the " << step.popover << " did not show";
        const QImage screen = testing::composedScreenPicture(display.environment(), (artifacts / name).string());
        ASSERT_FALSE(screen.isNull()) << "import";
        std::cout << name << ": the " << step.popover << " at " << window.x() << ", " << window.y() << ", "
                  << window.width() << " x " << window.height() << (translucent ? ", clear" : ", opaque") << ", "
                  << texts.size() << " texts" << std::endl;
        EXPECT_FALSE(texts.empty()) << "the " << step.popover << " shows its texts";
        EXPECT_TRUE(screen.rect().contains(window)) << "the " << step.popover << " lies inside the screen";
        testing::expectReadableTexts(screen, texts);
        // Among them the texts the cards paint themselves, and those of the cards added here.
        for (const std::string& shown : textsOf(step.popover)) {
            const QStringList alternatives = QString::fromStdString(shown).split(QLatin1Char('|'));
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                [&alternatives](const testing::ShownText& text) {
                    return std::any_of(alternatives.begin(), alternatives.end(), [&text](const QString& words) {
                        return text.words.find(words.toStdString()) != std::string::npos;
                    });
                }))
                << "\"" << shown << "\" is measured";
        }
        if (std::string(step.popover) == "tray popover") {
            ASSERT_TRUE(titleWhole.has_value());
            EXPECT_TRUE(*titleWhole) << "the start button shows" << title;
        }
        if (glass) {
            std::cout << name << ": glass " << *glass << std::endl;
            glasses[step.popover] = *glass;
        }
        testing::writeFile(handshake + "." + std::to_string(++round), "done");
    }
    // The zone picker, a clear popover, covers the column it opens over; on the bare picture where the
    // other ink reads it lays as little glass as that ink needs there.
    ASSERT_EQ(glasses.size(), 2U);
    EXPECT_EQ(glasses["world clock zone picker"], 1);
    if (ground.otherInkReadsBare) {
        EXPECT_LT(glasses["world clock zone picker in the other ink"], 0.5);
    }
    EXPECT_EQ(child.waitForExit(120s), 0);
}

INSTANTIATE_TEST_SUITE_P(PopoversOverTheDesktopPicture, EveryTextOfEveryPopover,
    ::testing::Combine(::testing::Range<std::size_t>(0, 5), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& parameters) {
        std::string name = grounds().at(std::get<0>(parameters.param)).shot;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + (std::get<1>(parameters.param) ? "_large_text" : "_standard_text");
    });

} // namespace popoversoverthedesktoppicturetest
} // namespace quillfen
