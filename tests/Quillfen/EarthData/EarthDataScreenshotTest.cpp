// The earth-data cards on a virtual X display: a flight under way with its live position, a flight
// card whose load failed with "Try Again", and the earthquake card with a feed; the picture is kept
// under the build folder's test-artifacts.
#include "EarthDataTestModel.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/EarthData/FlightTrackerClient.h"
#include "Quillfen/EarthData/Views/DesktopEarthquakeModule.h"
#include "Quillfen/EarthData/Views/DesktopFlightTrackerModule.h"
#include "Quillfen/EarthData/Views/EarthquakeDetailView.h"
#include "Quillfen/EarthData/Views/FlightTrackerCardModel.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace quillfen {
namespace flighttrackerscreenshottest {

using namespace std::chrono_literals;
using earthdatatesting::EarthDataTestModel;
using earthdatatesting::FlightFixture;
using earthdatatesting::flightsBody;

// Set only in the child process. Its value is the start of the handshake names, to which the child
// adds ".1" and ".2", one for each picture.
constexpr const char* childVariable = "QUILLFEN_FLIGHT_SCREENSHOT_CHILD";

// A card as the dashboard frames one: the palette's ink at 0.05 behind the title row and the content.
class Frame final : public QWidget {
public:
    // Takes over the content by making itself its parent, so Qt deletes the two together. The
    // title row is fixed at 20 pixels with no margins or spacing, which leaves the content the
    // rest: 140 of a height of 160.
    Frame(QWidget* content, const QString& title, int height, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(330, height);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* label = new QLabel(QStringLiteral("   ") + title, this);
        label->setTextFormat(Qt::PlainText);
        label->setFixedHeight(20);
        label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.56); font-weight: 600; font-size: 11px;"));
        layout->addWidget(label);
        content->setParent(this);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An alpha of 13 out of 255 is about 0.05.
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// Shows two windows in turn. Each is announced with its window id and kept as it is until the
// parent has answered.
TEST(FlightTrackerScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    // Each card has a model of its own, because the tracked flight and the key flag belong to the
    // model: one card must load while the other fails.
    EarthDataTestModel loaded;
    loaded.storeKey("abc");
    FlightFixture record;
    // The scheduled times carry no offset; the record names the zone separately. Here 17:30 stands
    // for 08:30 UTC, nine hours earlier, while the live position's time states its offset itself.
    record.departureScheduled = "2024-05-01T17:30:00"; // 08:30 UTC
    record.arrivalScheduled = "2024-05-01T10:45:00";
    record.live
        = R"({"updated":"2024-05-01T09:58:00+00:00","altitude":10668.4,"speed_horizontal":851.6,"is_ground":false})";
    const auto flight = FlightTrackerClient::makeTrackedFlight(flightsBody({record}), "NH105", loaded.clock->now());
    ASSERT_TRUE(flight);
    loaded.model->flightTrackerIdentifier.set("NH105");
    loaded.model->cacheTrackedFlight(flight.value());

    EarthDataTestModel failing;
    // Only the flag is set and no key is stored, unlike storeKey, which does both.
    failing.model->hasAviationstackAPIKey.set(true);
    failing.model->flightTrackerIdentifier.set("jl 5");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Flight tracker"));
    window.setStyleSheet(QStringLiteral("background: #1d2b3a;"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    auto* first = new DesktopFlightTrackerModule(*loaded.model, palette, 1.0);
    auto* second = new DesktopFlightTrackerModule(*failing.model, palette, 1.0);
    row->addWidget(new Frame(first, QStringLiteral("FLIGHT TRACKER"), 160, &window), 0, Qt::AlignTop);
    row->addWidget(new Frame(second, QStringLiteral("FLIGHT TRACKER"), 160, &window), 0, Qt::AlignTop);

    EarthDataTestModel quakes;
    quakes.model->weatherLocationName.set("Gilroy, California");
    auto transport = std::make_shared<FakeHttpTransport>();
    // Answers every request with the same four events, whatever address is asked, so no network is
    // needed. They run from newest to oldest, with times in milliseconds since 1970 and
    // coordinates as longitude, latitude and depth.
    transport->setHandler([](const HttpRequest&) -> HttpResult {
        HttpResponse response;
        response.statusCode = 200;
        response.body
            = R"({"features":[)"
              R"({"id":"a","properties":{"mag":6.1,"place":"12 km SSE of Hollister, California","time":1714553000000},"geometry":{"coordinates":[-121.3,36.7,9.6]}},)"
              R"({"id":"b","properties":{"mag":5.0,"place":"4 km W of Gilroy, California","time":1714540000000},"geometry":{"coordinates":[-121.6,37.0,7.1]}},)"
              R"({"id":"c","properties":{"mag":3.2,"place":"Pinnacles, California","time":1714460000000},"geometry":{"coordinates":[-121.2,36.5,5]}},)"
              R"({"id":"d","properties":{"mag":2.7,"place":"near San Juan Bautista, California","time":1714300000000},"geometry":{"coordinates":[-121.5,36.8,3]}}]})";
        return response;
    });
    auto* earthquakes = new DesktopEarthquakeModule(*quakes.model,
        RegionalEarthquakeClient(
            transport, {"https://jma.example", "https://data.example", "https://usgs.example"}, {}),
        palette, 1.0, [] {});
    row->addWidget(new Frame(earthquakes, QStringLiteral("EARTHQUAKES"), 62 + 32 * 4, &window), 0, Qt::AlignTop);
    // The width is three cards of 330 plus 64 for two margins and two gaps of 16 each. The height
    // is the tallest card, 62 + 32 * 4 = 190, plus the margins above and below, which gives 222.
    window.resize(3 * 330 + 64, 222);
    window.show();
    // The manual clocks move only when advanced, so events run first to let the cards begin their
    // timed waits; a wait begun after the advance would not be covered by it. The two states are
    // checked before more events run, so they must be reached by the time the advances return.
    quillfen::testing::runEventsFor(300ms);
    loaded.clock->advance(600ms);
    failing.clock->advance(600ms);
    EXPECT_EQ(first->cardModel().state(), FlightTrackerCardModel::LoadState::loaded);
    EXPECT_EQ(second->cardModel().state(), FlightTrackerCardModel::LoadState::failed);
    quillfen::testing::runEventsFor(1000ms);
    // Printed once the window has had time to draw. std::endl also flushes, so the line is not
    // held back in the buffer while the child waits for the parent.
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");

    // The earthquake map window on the first event of the feed.
    window.hide();
    // The feed is there only if the earthquake card has loaded it, and the next line reads its
    // first event.
    ASSERT_TRUE(quakes.model->cachedEarthquakeFeed);
    // Selected before the map is built, so that the view finds its event from the start.
    quakes.model->selectedEarthquakeEvent.set(quakes.model->cachedEarthquakeFeed->events.front());
    EarthquakeDetailView map(*quakes.model);
    map.setWindowTitle(QStringLiteral("Earthquake Map"));
    map.resize(640, 500);
    map.show();
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << map.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".2");
}

TEST(FlightTrackerScreenshot, CardsOnAVirtualDisplay)
{
    // Inside a child this test would start a further child, so it stops here.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // One name for each READY line of the child, in the same order: the cards first, then the map.
    testing::captureChildPictures("FlightTrackerScreenshot.ChildShowsTheCards", childVariable,
        {std::string("earth-data-cards.png"), std::string("earthquake-map.png")}, 5000);
}

} // namespace flighttrackerscreenshottest
} // namespace quillfen
