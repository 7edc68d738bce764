// A user under a compositing manager (xcompmgr) on a virtual X server, a dark picture on the root window,
// dark ink on the desktop (the appearance that showed black text on the picture), looks at the cards in
// the columns and opens the program's popovers one after another: the tray's popover at Standard and at
// Large text and with a session, the world clock's zone picker in dark and in light ink, the calendar's
// reminder, the podcast search and the vocabulary card's difficulty, then other cards in the columns
// (the moon, earthquakes, a flight, the X feed, the calculator, a note and the to-do list). A child run of
// this test program opens them and names every text each shows: its labels and buttons, and the texts
// its views paint themselves (a clock's date, a graph's axis, a tile's caption). The parent takes a
// picture of the whole screen as it is composed (`import`, kept under the build folder's test-artifacts)
// and measures each text against the ground it lies on there: every one reaches 4.5:1 (large text 3:1).
// The tray popover's start button shows its whole title; the zone picker, a clear popover, covers a
// column under it and lays no more glass than its ink needs elsewhere.
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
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
#include "Quillfen/XFeed/Views/XFeedRegistration.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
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
#include <sstream>
#include <unistd.h>

namespace quillfen {
namespace popoversoverthedesktoppicturetest {

using namespace std::chrono_literals;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";
constexpr const char* roleVariable = "QUILLFEN_POPOVERS_CHILD";

struct Step {
    const char* popover;
    const char* shot;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        {"columns' cards", "cards-over-the-dark-picture"},
        {"tray popover", "popover-tray"},
        {"tray popover at Large text", "popover-tray-large-text"},
        {"tray popover with a session", "popover-tray-session"},
        {"world clock zone picker", "popover-world-clock"},
        {"world clock zone picker in light ink", "popover-world-clock-light-ink"},
        {"calendar reminder", "popover-calendar-reminder"},
        {"podcast search", "popover-podcast-search"},
        {"vocabulary difficulty", "popover-vocabulary-difficulty"},
        {"columns' other cards", "more-cards-over-the-dark-picture"},
    };
    return all;
}

// Texts that `step` shows painted by the cards' own views (not labels), or words of them.
std::vector<std::string> paintedTextsOf(const std::string& step)
{
    if (step == "columns' cards") {
        // The battery graph's axis, the clock's zone, the memory pressure tile's caption.
        return {"1 HOUR", "UTC", "Normal"};
    }
    if (step == "columns' other cards") {
        // The moon's next phases, the flight card's message and its source.
        return {"Next New Moon", "Add an aviationstack key", "Source: aviationstack"};
    }
    return {};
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
void reportPaintedRows(const DesktopClockTimeZonePicker& picker)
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
                  << secondaryTextOpacity << " zone identifier " << row << std::endl;
    }
}

TEST(PopoversOverTheDesktopPicture, ChildOpensThePopovers)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr || std::getenv(roleVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryTextOfEveryPopoverKeepsItsContrast";
    }
    registerSystemCards();
    registerPlannerCards();
    registerPodcastCards();
    registerVocabularyCards();
    registerAstronomyCards();
    registerEarthDataCards(EarthDataCardServices{});
    registerXFeedCards();
    testing::ShellModelFixture fixture;
    testing::runEventsWhile([] { return !CompositorWatcher::shared().compositing(); });
    ASSERT_TRUE(CompositorWatcher::shared().compositing());
    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = false;
    for (const DesktopModule module :
        {DesktopModule::clock, DesktopModule::calendar, DesktopModule::podcasts, DesktopModule::vocabularyStudy}) {
        model->setModule(module, true);
    }
    DashboardDesktopPanels panels;
    panels.install(*model);
    panels.applyVisibility(true, true, true);
    testing::runEventsWhile([] {
        return shownCard<WorldClockCard>() == nullptr || shownCard<DesktopCalendarModule>() == nullptr
            || shownCard<DesktopPodcastModule>() == nullptr || shownCard<DesktopVocabularyStudyModule>() == nullptr;
    });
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
    const std::map<std::string, std::function<QWidget*()>> openers = {
        {"columns' cards", [&]() -> QWidget* { return columns().empty() ? nullptr : columns().front(); }},
        {"tray popover",
            [&] {
                tray.togglePopover();
                return tray.popover();
            }},
        {"tray popover at Large text",
            [&] {
                model->appFontSize = AppFontSize::large;
                applyAppFontSize(*tray.content(), AppFontSize::large);
                tray.togglePopover();
                return tray.popover();
            }},
        {"tray popover with a session",
            [&] {
                tray.content()->startButton()->click();
                tray.togglePopover();
                return tray.popover();
            }},
        {"world clock zone picker",
            [&]() -> QWidget* {
                WorldClockCard* clock = shownCard<WorldClockCard>();
                clock->presentTimeZonePicker(0);
                return clock->presentedPicker() != nullptr ? clock->presentedPicker()->window() : nullptr;
            }},
        {"world clock zone picker in light ink",
            [&]() -> QWidget* {
                // Light ink reads on the dark picture with little glass.
                model->usesDarkDesktopAppearance = true;
                testing::runEventsFor(500ms);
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
                model->usesDarkDesktopAppearance = false;
                testing::runEventsFor(500ms);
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
        {"columns' other cards",
            [&]() -> QWidget* {
                // The cards that paint most of their texts themselves, each showing what it shows
                // without its service.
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
                testing::runEventsFor(1500ms);
                return columns().empty() ? nullptr : columns().front();
            }},
    };
    int round = 0;
    for (const Step& step : steps()) {
        QWidget* popover = openers.at(step.popover)();
        ASSERT_NE(popover, nullptr) << step.popover;
        testing::runEventsWhile([popover] { return !popover->isVisible(); });
        // The glass is measured as the popover shows, and the compositor shows it a moment later.
        testing::runEventsFor(1500ms);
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
            reportPaintedRows(*picker);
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
        testing::runEventsFor(300ms);
    }
    tray.teardown();
    panels.teardown();
}

TEST(PopoversOverTheDesktopPicture, EveryTextOfEveryPopoverKeepsItsContrast)
{
    if (std::getenv(roleVariable) != nullptr) {
        GTEST_SKIP();
    }
    const testing::ComposedScreenTools tools = testing::composedScreenTools();
    if (!tools.missing.empty()) {
        SKIP_WITHOUT_PEER() << tools.missing;
    }
    testing::ensureShellTestApplication();
    testing::VirtualDisplaySetup setup;
    setup.screen = "1600x1000x24";
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    ASSERT_TRUE(testing::publishDarkRootPicture(display.name(), scratch));
    Subprocess compositor({tools.xcompmgr}, display.environment());
    ASSERT_TRUE(compositor.started());
    const std::string handshake = scratch.file("shot");
    // No service answers: the cards show what they show without their services.
    const std::string deadService = "http://127.0.0.1:9";
    Subprocess child({"/proc/self/exe", "--gtest_filter=PopoversOverTheDesktopPicture.ChildOpensThePopovers"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}, {roleVariable, "1"},
            {"XDG_CACHE_HOME", scratch.file("cache")}, {"XDG_DATA_HOME", scratch.file("data")},
            {"HALVANE_OPEN_METEO_URL", deadService}, {"HALVANE_PODCAST_DIRECTORY_URL", deadService},
            {"HALVANE_OPENAI_URL", deadService}, {"HALVANE_ANTHROPIC_URL", deadService},
            {"HALVANE_XAI_URL", deadService}, {"HALVANE_HOSTED_SERVICE_URL", deadService},
            {"HALVANE_VOCABULARY_AUDIO_URL", deadService}, {"HALVANE_USGS_URL", deadService},
            {"HALVANE_AVIATIONSTACK_URL", deadService}, {"HALVANE_X_API_URL", deadService},
            {"HALVANE_JMA_URL", deadService}, {"HALVANE_JMA_DATA_URL", deadService},
            {"HALVANE_NOAA_TIDES_URL", deadService}, {"HALVANE_GFS_URL", deadService},
            {"HALVANE_OPEN_METEO_GEOCODING_URL", deadService}},
        true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int round = 0;
    std::map<std::string, double> glasses;
    for (const Step& step : steps()) {
        const std::string name = std::string(step.shot) + ".png";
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
        const QImage picture = testing::composedScreenPicture(display.environment(), (artifacts / name).string());
        ASSERT_FALSE(picture.isNull());
        std::cout << name << ": the " << step.popover << " at " << window.x() << ", " << window.y() << ", "
                  << window.width() << " x " << window.height() << (translucent ? ", clear" : ", opaque") << ", "
                  << texts.size() << " texts" << std::endl;
        EXPECT_FALSE(texts.empty()) << "the " << step.popover << " shows its texts";
        EXPECT_TRUE(picture.rect().contains(window)) << "the " << step.popover << " lies inside the screen";
        testing::expectReadableTexts(picture, texts);
        // Among them the texts the cards paint themselves.
        for (const std::string& painted : paintedTextsOf(step.popover)) {
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                [&painted](const testing::ShownText& text) { return text.words.find(painted) != std::string::npos; }))
                << "\"" << painted << "\" is measured";
        }
        if (std::string(step.popover).rfind("tray popover", 0) == 0
            && step.popover != std::string("tray popover with a session")) {
            ASSERT_TRUE(titleWhole.has_value());
            EXPECT_TRUE(*titleWhole) << "the start button shows" << title;
        }
        if (glass) {
            std::cout << name << ": glass " << *glass << std::endl;
            glasses[step.popover] = *glass;
        }
        testing::writeFile(handshake + "." + std::to_string(++round), "done");
    }
    // The zone picker, a clear popover, covers the column it opens over; on the bare dark picture it
    // lays as little glass as light ink needs there.
    ASSERT_EQ(glasses.size(), 2U);
    EXPECT_EQ(glasses["world clock zone picker"], 1);
    EXPECT_LT(glasses["world clock zone picker in light ink"], 0.5);
    EXPECT_EQ(child.waitForExit(120s), 0);
}

} // namespace popoversoverthedesktoppicturetest
} // namespace quillfen
