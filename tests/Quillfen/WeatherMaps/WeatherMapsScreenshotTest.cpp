// The wind map, the radar view and the precipitation timeline on a virtual X display, each with a
// screenshot kept under the build folder's test-artifacts.
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/Views/WorldwidePrecipitationTimelineView.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/WeatherMaps/BaseMap.h"
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "WeatherMapsTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace weather_maps_screenshot_test {

// Set by the parent test for the run it starts. Both tests read it, and whether it is set decides
// which of the two does any work.
constexpr const char* childVariable = "QUILLFEN_WEATHERMAPS_SCREENSHOT_CHILD";

// A card's backdrop on a dark wallpaper.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget, so whatever a view leaves unpainted shows this colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 30, 40));
    }
};

// A nowcast tile with a rain cell: the agency's legend colours in rings around a point that moves
// with the tile's column and row.
std::string rainTile(int x, int y)
{
    // A new QImage holds undefined pixels, so it is cleared first. The format has alpha, which
    // keeps everything outside the rings see-through.
    QImage tile(256, 256, QImage::Format_RGBA8888);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    // The centre stays within 64 to 191 on both axes. Column 3 gives 64 + 111 = 175, and row 2
    // gives 64 + 106 = 170. The largest ring is 82 wide and 64 high from its centre, so it fits
    // from top to bottom but may be cut at the left or right edge.
    const QPointF centre(64 + (x * 37) % 128, 64 + (y * 53) % 128);
    const std::array<QColor, 6> rings{QColor(180, 0, 104), QColor(255, 40, 0), QColor(255, 153, 0),
        QColor(33, 140, 255), QColor(160, 210, 255), QColor(242, 242, 255)};
    // The discs are filled, not outlined, so the largest goes down first. In the other order the
    // outermost would hide the rest.
    for (int ring = 5; ring >= 0; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(rings[static_cast<std::size_t>(ring)]);
        painter.drawEllipse(centre, 12.0 + ring * 14, 9.0 + ring * 11);
    }
    painter.end();
    QByteArray png;
    // The buffer has no file name to take a format from, so save() is told "PNG".
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png.toStdString();
}

// A card on the backdrop, and the layout that holds its content.
QVBoxLayout* cardLayout(Backdrop& card, const char* title, int height)
{
    card.setWindowTitle(QString::fromUtf8(title));
    // The margins of 14 leave 360 - 28 = 332 across, the map width used below. A change to either
    // must be matched in the other.
    card.resize(360, height);
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(14, 14, 14, 14);
    return layout;
}

TEST(WeatherMapsScreenshot, ChildShowsTheViews)
{
    // The value is more than a flag: it is the path prefix of the files by which the parent
    // answers each card.
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ViewsOnAVirtualDisplay";
    }
    quillfen::testing::weatherMapsApplication();
    quillfen::testing::LoopbackHttpPeer peer;
    peer.setHandler([](const quillfen::testing::RecordedHttpRequest& request) {
        // The two requests that carry no tile numbers are answered first, since std::stoi below
        // throws on text without a leading number.
        if (request.target.find("filter_gfs") != std::string::npos) {
            return quillfen::testing::PeerResponse{404, {}, "no GRIB here"};
        }
        if (request.target.find("targetTimes") != std::string::npos) {
            return quillfen::testing::PeerResponse{
                200, {}, R"([{"basetime":"20260310051000","validtime":"20260310051000","elements":["hrpns"]}])"};
        }
        // .../hrpns/<z>/<x>/<y>.png
        const auto slash = request.target.rfind('/');
        // The search restarts one character before the last slash, or it would find that slash
        // again. For ".../10/909/403.png" x is 909, and y is 403 because stoi stops at the full
        // stop.
        const auto previous = request.target.rfind('/', slash - 1);
        const int x = std::stoi(request.target.substr(previous + 1, slash - previous - 1));
        const int y = std::stoi(request.target.substr(slash + 1));
        return quillfen::testing::PeerResponse{200, {{"Content-Type", "image/png"}}, rainTile(x, y)};
    });
    SystemClock clock;
    const DesktopDashboardPalette& palette = DesktopDashboardPalette::darkWallpaper();
    const JMARadarClient radar(std::make_shared<NetworkHttpTransport>(), peer.baseUrl());

    // The wind card: a field and a base map handed in, nothing fetched.
    Backdrop windCard;
    QVBoxLayout* windLayout = cardLayout(windCard, "Wind map", 260);
    GFSWindMapInputs windInputs;
    windInputs.palette = palette;
    windInputs.latitude = 35.68;
    windInputs.longitude = 139.77;
    windInputs.refreshesData = false;
    windInputs.initialField = quillfen::testing::tokyoSwirlField();
    windInputs.mapSize = QSizeF(332, 180);
    // Place and size repeat those in windInputs. The snapshot is made for this same region, so
    // field and map line up only while they agree.
    const MapRegion region = windMapRegion(35.68, 139.77, 2, 332, 180);
    const auto baseMap
        = baseMapSnapshot(region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan, 332, 180, true);
    // A failed snapshot ends the test here, before value() is read.
    ASSERT_TRUE(baseMap.ok());
    windInputs.initialBaseMap = baseMap.value();
    windLayout->addWidget(new GFSWindMapView(windInputs, {&clock, nullptr, radar, nullptr, false}, &windCard));

    // The hybrid layer: the same field over the rain composite from the loopback peer; the wind
    // client asks the peer too (which has no GRIB), so the handed-in field stays.
    GFSWindClient windClient(std::make_shared<NetworkHttpTransport>(), peer.baseUrl(), std::nullopt);
    // Declared after the wind client, so the card and its view are destroyed before the client
    // they point to.
    Backdrop hybridCard;
    QVBoxLayout* hybridLayout = cardLayout(hybridCard, "Wind and rain map", 270);
    GFSWindMapInputs hybridInputs = windInputs;
    hybridInputs.selectedLayer = WeatherMapLayer::hybrid;
    // At the largest text size, where the legends' lines are fullest.
    hybridInputs.fontScale = scale(AppFontSize::extraLarge);
    hybridInputs.refreshesData = true;
    // Clears the map copied along with windInputs, so this view starts without one.
    hybridInputs.initialBaseMap = QImage();
    hybridLayout->addWidget(
        new GFSWindMapView(hybridInputs, {&clock, &windClient, radar, nullptr, false}, &hybridCard));

    // The radar view against the loopback peer.
    Backdrop radarCard;
    QVBoxLayout* radarLayout = cardLayout(radarCard, "Radar", 260);
    JMAPrecipitationRadarView::Inputs radarInputs;
    radarInputs.palette = palette;
    radarInputs.latitude = 35.68;
    radarInputs.longitude = 139.77;
    radarInputs.fontScale = scale(AppFontSize::extraLarge);
    radarLayout->addWidget(new JMAPrecipitationRadarView(radarInputs, {&clock, radar, nullptr}, &radarCard));

    // The timeline.
    Backdrop timelineCard;
    QVBoxLayout* timelineLayout = cardLayout(timelineCard, "Precipitation", 150);
    WorldwidePrecipitationTimelineView::Inputs timelineInputs;
    timelineInputs.palette = palette;
    const Date now = clock.now();
    for (int h = 0; h < 10; ++h) {
        // The product modulo 101 keeps the chances within 0 to 100 and makes them jump: 0, 37, 74,
        // 10, 47 and so on. The first entry lies one hour ahead.
        timelineInputs.hourly.push_back({now + 3600.0 * (h + 1), (h * 37) % 101});
    }
    timelineLayout->addWidget(new WorldwidePrecipitationTimelineView(timelineInputs, clock, &timelineCard));

    int step = 0;
    // The order must match the picture names in ViewsOnAVirtualDisplay, as the cards are told
    // apart only by their turn.
    for (QWidget* shown : {static_cast<QWidget*>(&windCard), static_cast<QWidget*>(&hybridCard),
             static_cast<QWidget*>(&radarCard), static_cast<QWidget*>(&timelineCard)}) {
        shown->show();
        // The two cards that fetch from the peer get longer, for their replies to arrive and be
        // painted.
        quillfen::testing::runEventsFor(
            std::chrono::milliseconds(shown == &radarCard || shown == &hybridCard ? 2500 : 900));
        // std::endl flushes the line. Left in the buffer of a pipe, it would not reach the parent
        // while this side waits for the answer.
        std::cout << "READY " << shown->winId() << std::endl;
        const std::string taken = std::string(done) + "." + std::to_string(++step);
        quillfen::testing::waitForParent(taken);
        // Hidden before the next card is shown, so that no two cards are on the screen together.
        shown->hide();
    }
    // Called while the peer, the clients and the cards still exist, since they are destroyed when
    // the test returns.
    TaskHandle::drain(2s);
}

TEST(WeatherMapsScreenshot, ViewsOnAVirtualDisplay)
{
    // The child is this same program, so this keeps a child from starting children of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The first argument must spell the suite and name of the test above exactly, so renaming that
    // test means changing it here too.
    quillfen::testing::captureChildPictures("WeatherMapsScreenshot.ChildShowsTheViews", childVariable,
        {std::string("weathermaps-wind-map.png"), std::string("weathermaps-hybrid.png"),
            std::string("weathermaps-radar.png"), std::string("weathermaps-timeline.png")});
}

} // namespace weather_maps_screenshot_test
