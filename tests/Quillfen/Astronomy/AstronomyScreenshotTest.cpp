// The moon card, the expanded moon workspace, the orbital atlas and the star map on a virtual X
// display, with a screenshot of each kept under the build folder's test-artifacts.
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/Astronomy/Views/MoonDashboardCard.h"
#include "Quillfen/Astronomy/Views/MoonExpandedWorkspaceView.h"
#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "tests/support/QtEventLoopWaits.h"

#include "AstronomyTestSupport.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <functional>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace astronomy_screenshot_test {

// Its presence tells a process that it is the child; its value is the path stem of the files the
// child waits for, with ".1" added for the first picture.
constexpr const char* childVariable = "QUILLFEN_ASTRONOMY_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget with an opaque dark colour, then lays a barely visible white card
    // over it (alpha 13 of 255), 10 pixels in from each edge. The layouts placed on it use margins
    // of at least 10, so their content stays on that card.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 30, 44));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
    }
};

// The star catalogue this build made, else the tests' small one.
std::string resourceBundle()
{
    // The catalogue file is looked for, not just the folder: a bundle folder without
    // StarCatalog.json falls back to the fixture's folder. Either way the result is a folder, not
    // the path of the file.
    std::string bundle = std::string(QUILLFEN_BINARY_DIR) + "/share/quillfen/Quillfen_Quillfen.bundle";
    if (!std::filesystem::exists(bundle + "/StarCatalog.json")) {
        bundle = std::filesystem::path(astronomytesting::fixtureCatalogPath()).parent_path().string();
    }
    return bundle;
}

TEST(AstronomyScreenshot, ChildShowsTheViews)
{
    // Without the variable there is no parent to take pictures, and the waits below would have
    // nobody to end them, so an ordinary run skips the test.
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ViewsOnAVirtualDisplay";
    }
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance = true;
    AstronomyWorkspaceModel& astronomy = model.astronomyWorkspace();

    DarkBackdrop card;
    card.setWindowTitle(QStringLiteral("Moon card"));
    card.resize(360, 360);
    // The layout and the widgets added to it become children of the card, which lives on the stack
    // and deletes them at the end of the test.
    auto* cardLayout = new QVBoxLayout(&card);
    cardLayout->setContentsMargins(10, 28, 10, 10);
    cardLayout->addWidget(new MoonDashboardCard(model, 1.0, &card));
    // The tide card below it, from a cached forecast (it makes no request in this mode).
    TideForecast tides;
    tides.providerName = "Japan Meteorological Agency (JMA)";
    tides.stationName = "Tokyo";
    tides.datumDescription = "relative to mean sea level";
    tides.currentLevelMeters = 0.42;
    tides.trend = TideTrend::rising;
    const Date start = model.clock().now();
    // The curve is made to agree with the events below: at hour 3 it gives 0.9 * sin(1.5) + 0.1,
    // about 1.0, the height of the first high tide, and at hour 9 about -0.78, near the low tide's
    // -0.8.
    for (int hour = 0; hour <= 26; ++hour) {
        tides.samples.push_back({start + 3600.0 * hour, 0.9 * std::sin(hour * 0.5) + 0.1});
    }
    tides.events = {{TideEventKind::high, start + 3 * 3600, 1.0}, {TideEventKind::low, start + 9 * 3600, -0.8},
        {TideEventKind::high, start + 16 * 3600, 0.95}};
    model.cachedTideForecast = tides;
    // Both services get a fake transport, so nothing here can reach the network.
    auto tideClient = std::make_shared<RegionalTideClient>(
        std::make_shared<JMATideService>(std::make_shared<FakeHttpTransport>(), "https://jma.example"),
        std::make_shared<NOAATideService>(std::make_shared<FakeHttpTransport>(), "https://noaa.example"), nullptr);
    cardLayout->addSpacing(24);
    cardLayout->addWidget(
        new TideDashboardView(model, tideClient, DesktopDashboardPalette::darkWallpaper(), 1.0, false, &card));

    DarkBackdrop expanded;
    expanded.setWindowTitle(QStringLiteral("Expanded moon workspace"));
    expanded.resize(720, 760);
    auto* expandedLayout = new QVBoxLayout(&expanded);
    expandedLayout->setContentsMargins(26, 26, 26, 26);
    expandedLayout->addWidget(new MoonExpandedWorkspaceView(model, 1.0, &expanded));

    FullDesktopMoonView atlas(model, astronomy);
    atlas.setWindowTitle(QStringLiteral("Orbital atlas"));
    atlas.resize(1280, 800);

    // Each step is a window and what to prepare in it once it is shown. The atlas stands in two
    // steps in a row, so the star map is opened in the same window that showed Mars.
    const std::vector<std::pair<QWidget*, std::function<void()>>> steps{
        {&card, [] {}},
        {&expanded, [] {}},
        // Mars selected and its windows computed.
        {&atlas,
            [&] {
                astronomy.selectedBody = SolarSystemBody::mars;
                QElapsedTimer timer;
                timer.start();
                // The geometry arrives through the event loop, not from the assignment above, so
                // the picture waits for it, for 20 seconds at most.
                while (!atlas.marsGeometry() && timer.elapsed() < 20000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                }
            }},
        // The star map at a London winter night, Orion selected.
        {&atlas,
            [&] {
                model.weatherLocationName = std::string("London");
                model.weatherLatitude = 51.5;
                model.weatherLongitude = -0.12;
                model.weatherTimeZoneIdentifier = std::string("Europe/London");
                astronomy.setDate(astronomytesting::utcDate(2026, 12, 13, 23));
                atlas.setShowsStarMap(true);
                atlas.starMap().selectedConstellation = std::string("Ori");
                QElapsedTimer timer;
                timer.start();
                // Either a snapshot or an error ends the wait, so a catalogue that fails to load
                // does not cost the full 20 seconds.
                while (!atlas.starMap().snapshot.peek() && !atlas.starMap().errorMessage.peek()
                    && timer.elapsed() < 20000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                }
            }},
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step].first;
        shown->show();
        steps[step].second();
        quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
        // The parent needs the window's id to find what to capture. std::endl flushes the line,
        // which could otherwise sit in the buffer of a piped output while both processes wait for
        // each other.
        std::cout << "READY " << shown->winId() << std::endl;
        // The files count from 1, so the four steps wait for ".1" to ".4".
        const std::string taken = std::string(done) + "." + std::to_string(step + 1);
        quillfen::testing::waitForParent(taken);
        // A window stays up when the next step uses it too, as the atlas does between steps 3 and
        // 4. The test for the last step comes first, so steps[step + 1] is never read past the
        // end.
        if (step + 1 == static_cast<int>(steps.size()) || steps[step + 1].first != shown) {
            shown->hide();
        }
    }
}

// A variable of its own keeps the two child tests apart: a child started for one leaves the other
// skipped.
constexpr const char* largeTextChildVariable = "QUILLFEN_ASTRONOMY_LARGE_TEXT_CHILD";

// The moon card and the orbital atlas at the larger text sizes, under the parent's locale (German): the
// dates read as the locale writes them, and each speed segment is as wide as its title.
TEST(AstronomyScreenshot, ChildShowsLargeText)
{
    const char* done = std::getenv(largeTextChildVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of LargeTextInGermanOnAVirtualDisplay";
    }
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance = true;
    model.appFontSize = AppFontSize::large;
    AstronomyWorkspaceModel& astronomy = model.astronomyWorkspace();
    // The next new and full moons fall in January 2026.
    astronomy.setDate(astronomytesting::utcDate(2026, 1, 1, 12));
    model.weatherTimeZoneIdentifier = std::string("Europe/Berlin");

    DarkBackdrop card;
    card.setWindowTitle(QStringLiteral("Moon card"));
    card.resize(360, 260);
    auto* cardLayout = new QVBoxLayout(&card);
    cardLayout->setContentsMargins(10, 28, 10, 10);
    // The card takes its text scale as an argument, while the atlas below is given none and has
    // only the model's appFontSize to go by. Both must be set for the two pictures to match.
    cardLayout->addWidget(new MoonDashboardCard(model, textScale(AppFontSize::large), &card));
    FullDesktopMoonView atlas(model, astronomy);
    atlas.setWindowTitle(QStringLiteral("Orbital atlas"));
    atlas.resize(1280, 800);

    int round = 0;
    // The casts give both elements the one type that the braced list needs.
    for (QWidget* shown : {static_cast<QWidget*>(&card), static_cast<QWidget*>(&atlas)}) {
        shown->show();
        quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
        for (const char* speed : {"speed-day", "speed-month", "speed-year"}) {
            // The same loop serves both windows, so a window without a button of that name is
            // passed over.
            if (auto* segment = shown->findChild<QPushButton*>(QString::fromLatin1(speed))) {
                // The size hint is the width the button asks for to show its whole title; anything
                // narrower would cut it.
                EXPECT_GE(segment->width(), segment->sizeHint().width()) << speed << " is cut";
            }
        }
        std::cout << "READY " << shown->winId() << std::endl;
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(++round));
        shown->hide();
    }
    // Larger still, the segments grow with their titles.
    model.appFontSize = AppFontSize::extraLarge;
    quillfen::testing::runEventsFor(std::chrono::milliseconds(300));
    auto* month = atlas.findChild<QPushButton*>(QStringLiteral("speed-month"));
    ASSERT_NE(month, nullptr);
    // The loop above left the atlas hidden. It is shown, and events run, before the width is read,
    // so that the layout has taken in the larger size hints.
    atlas.show();
    quillfen::testing::runEventsFor(std::chrono::milliseconds(300));
    EXPECT_GE(month->width(), month->sizeHint().width());
}

TEST(AstronomyScreenshot, LargeTextInGermanOnAVirtualDisplay)
{
    // The child is the same test program with this variable set; without the skip it could start a
    // child of its own.
    if (std::getenv(largeTextChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string bundle = resourceBundle();
    // The names follow the order in which the child shows its windows: the card first, then the
    // atlas. A window added there needs a name here.
    quillfen::testing::captureChildPictures("AstronomyScreenshot.ChildShowsLargeText", largeTextChildVariable,
        {std::string("moon-card-large-de.png"), std::string("orbital-atlas-large-de.png")}, 3000,
        {{"HALVANE_RESOURCE_BUNDLE", bundle}, {"LC_ALL", "de_DE.UTF-8"}});
}

TEST(AstronomyScreenshot, ViewsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string bundle = resourceBundle();
    // Four names for the child's four steps, in the same order; the last two are both taken of the
    // atlas window.
    quillfen::testing::captureChildPictures("AstronomyScreenshot.ChildShowsTheViews", childVariable,
        {std::string("moon-card.png"), std::string("moon-expanded-workspace.png"), std::string("orbital-atlas.png"),
            std::string("star-map.png")},
        3000, {{"HALVANE_RESOURCE_BUNDLE", bundle}});
}

} // namespace astronomy_screenshot_test
