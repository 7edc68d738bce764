// The information cards in the dashboard's columns as a user in Tokyo meets them, on a virtual display:
// the weather card with the agency's forecast areas installed and warnings in force, the earthquakes,
// the tides and the system metrics with the program's own readouts, at the default and at the Large
// text size. Every card, scrolled to, shows whole: no row squeezed below its content, nothing outside
// its frame, no footer cut, the memory pressure title not shortened. The pictures are kept under the
// build folder's test-artifacts.
#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/EarthData/JMATideClient.h"
#include "Quillfen/EarthData/NOAATideClient.h"
#include "Quillfen/EarthData/RegionalTideClient.h"
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "Quillfen/SystemCards/Views/SystemMetricsCard.h"
#include "Quillfen/Weather/Views/LocalWeatherDashboardView.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "ShellTestSupport.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>

namespace quillfen {
namespace informationcardsscreenshottest {

using namespace std::chrono_literals;

// The variable the shell's screenshot children share: with it the child draws on its parent's display.
constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

// The module's own content inside its card, below the card's title row when it has one.
QWidget* cardContent(const DesktopModuleCard& card)
{
    // Only items that hold a widget count, so a title row added as a nested layout is passed over
    // because its item's widget() is null. A card whose layout holds no widget gives nullptr.
    for (int i = 0; i < card.layout()->count(); ++i) {
        if (QWidget* content = card.layout()->itemAt(i)->widget()) {
            return content;
        }
    }
    return nullptr;
}

// A dark desktop behind the columns.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(28, 36, 48)); }
};

// The USGS list with four events of the hours before `now`.
std::string earthquakeFeed(Date now)
{
    // Magnitude goes through std::to_string, so 5.1 is written as 5.100000, still a valid JSON
    // number. The events share one position and depth; only id, magnitude, place and time differ.
    const auto event = [now](const char* id, double magnitude, const char* place, double hoursBefore) {
        // The time is in milliseconds since the epoch: two hours before `now` is 2 * 3600 * 1000 =
        // 7,200,000 less than `now` in milliseconds.
        const auto time = static_cast<long long>(std::llround((now.unixTime() - hoursBefore * 3600) * 1000));
        return std::string(R"({"id":")") + id + R"(","properties":{"mag":)" + std::to_string(magnitude)
            + R"(,"place":")" + place + R"(","time":)" + std::to_string(time)
            + R"(},"geometry":{"coordinates":[139.9,35.6,40]}})";
    };
    return R"({"features":[)" + event("a", 5.1, "Off the coast of Chiba, Japan", 2) + ","
        + event("b", 4.4, "Tokyo Bay, Japan", 7) + "," + event("c", 3.9, "Southern Ibaraki, Japan", 20) + ","
        + event("d", 3.2, "Izu Islands, Japan", 40) + "]}";
}

// A day of tides at Tokyo fetched just now.
TideForecast tokyoTides(Date now)
{
    TideForecast tides;
    tides.providerName = "Japan Meteorological Agency (JMA)";
    tides.stationName = "Tokyo";
    tides.datumDescription = "relative to mean sea level";
    tides.currentLevelMeters = 0.42;
    tides.trend = TideTrend::rising;
    // 27 hourly samples, from `now` to 26 hours on, so the curve runs past a full day. Hour 3
    // gives 0.9 * sin(1.5) + 0.1, about 1.0, and hour 9 about -0.78.
    for (int hour = 0; hour <= 26; ++hour) {
        tides.samples.push_back({now + 3600.0 * hour, 0.9 * std::sin(hour * 0.5) + 0.1});
    }
    // The events are written by hand to sit near the turning points of the curve above; a change
    // to the sine's step or height has to be carried over here.
    tides.events = {{TideEventKind::high, now + 3 * 3600, 1.0}, {TideEventKind::low, now + 9 * 3600, -0.8},
        {TideEventKind::high, now + 16 * 3600, 0.95}};
    return tides;
}

// Builds the model, services and columns in one process, checks each card's geometry at both text
// sizes, then pauses at each size while the parent takes its picture. It skips itself when run
// without the parent's variable.
TEST(InformationCardsScreenshot, ChildShowsTheColumns)
{
    // The value does two jobs: its presence marks the process as the child, and its text is the
    // stem of the names the child waits on after each picture.
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsShowWholeAtTheDefaultAndLargeTextSizes";
    }
    testing::ShellModelFixture fixture;
    const Date now = weathertest::at("2026-12-13T01:00:00+09:00");
    // The same fixed instant drives the fixture's clock, the earthquake times and the tide
    // samples, so the ages and hours between them do not depend on the day the test runs.
    fixture.clock->setNow(now);
    const std::string wind
        = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
    // The handler captures this string and the wind data by reference. Both are declared before
    // `services`, so they are destroyed after it.
    const std::string quakes = earthquakeFeed(now);
    testing::LoopbackHttpPeer services;
    services.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        const std::string& target = request.target;
        // rfind with position 0 can match only at the start, which makes it a prefix test that
        // ignores the query after the path.
        if (target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
            return {200, {{"Content-Type", "application/octet-stream"}}, wind};
        }
        if (const auto agency = weathertest::tokyoAgencyFixture(target)) {
            return {200, {}, *agency};
        }
        if (target.rfind("/earthquakes/feed/", 0) == 0) {
            return {200, {}, quakes};
        }
        return {404, {}, "{}"};
    });
    // The program's data folder with the forecast areas, and the services' addresses, before the shared
    // clients are made.
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
    // copy_file does not create missing folders, so the target folder has to be there first.
    std::filesystem::create_directories(data.path() + "/com.quillfen.Halvane");
    std::filesystem::copy_file(
        weathertest::fixturePath("JMAForecastAreas.json"), data.path() + "/com.quillfen.Halvane/JMAForecastAreas.json");
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);
    // All four services share one loopback address; the handler above tells them apart by path
    // alone.
    for (const char* variable : {"HALVANE_JMA_URL", "HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL", "HALVANE_USGS_URL"}) {
        ::setenv(variable, services.baseUrl().c_str(), 1);
    }
    registerSystemCards();
    registerWeatherCards();
    registerEarthDataCards(EarthDataCardServices{});
    const auto tideClient = std::make_shared<RegionalTideClient>(
        std::make_shared<JMATideService>(std::make_shared<NetworkHttpTransport>(), services.baseUrl()),
        std::make_shared<NOAATideService>(std::make_shared<NetworkHttpTransport>(), services.baseUrl()), nullptr);
    // The lambda holds its own shared_ptr, so the registered card gets the same client on each
    // call and the client outlives this function's local variable.
    registerTideCard([tideClient] { return tideClient; });

    auto model = fixture.makeModel();
    model->usesDarkDesktopAppearance = true;
    model->applyWeatherLocation({"Tokyo, Japan", 35.8, 139.6, "Asia/Tokyo", "JP"});
    model->weatherForecastDays = 3;
    model->earthquakeDisplayCount = 4;
    // The tide card's data is put straight into the model. The request text repeats the latitude
    // and longitude given to applyWeatherLocation, so the two must be changed together.
    model->cachedTideForecast = tokyoTides(now);
    model->cachedTideFetchedAt = now;
    model->cachedTideRequest = "35.8,139.6";
    model->showsHalvaneCPU = true;
    model->showsHalvaneMemory = true;
    model->showsHalvaneStorage = true;
    // These four modules are the count that the waits and the assertion on `shown` below rely on.
    model->setVisibleModules(
        {DesktopModule::weather, DesktopModule::earthquakes, DesktopModule::tides, DesktopModule::systemMetrics});
    model->moveModule(DesktopModule::weather, std::nullopt, DesktopSide::left);
    for (const DesktopModule module :
        {DesktopModule::earthquakes, DesktopModule::tides, DesktopModule::systemMetrics}) {
        model->moveModule(module, std::nullopt, DesktopSide::right);
    }

    // Declared after the model, so the window and the columns it owns, which were built on a
    // reference to the model, are destroyed first.
    Backdrop window;
    window.setWindowTitle(QStringLiteral("Information cards"));
    auto* row = new QHBoxLayout(&window);
    std::map<DesktopSide, DesktopDashboardView*> columns;
    for (const DesktopSide side : {DesktopSide::left, DesktopSide::right}) {
        DesktopDashboardView::Configuration configuration;
        configuration.side = side;
        // Leaves 20 pixels of the 1060 pixel window, which itself fits the 1080 pixel high display
        // that the parent asks for.
        configuration.maximumPanelHeight = 1040;
        columns[side] = new DesktopDashboardView(*model, configuration, &window);
        row->addWidget(columns[side], 0, Qt::AlignTop);
    }
    window.resize(800, 1060);
    window.show();

    const auto cards = [&] {
        std::vector<DesktopModuleCard*> shown;
        for (const auto& [side, column] : columns) {
            for (auto* card : column->findChildren<DesktopModuleCard*>()) {
                // isVisibleTo asks whether the card would show if the window did, so a card
                // scrolled out of sight still counts while an explicitly hidden one does not.
                if (card->isVisibleTo(&window)) {
                    shown.push_back(card);
                }
            }
        }
        return shown;
    };
    const auto weatherView = [&]() -> LocalWeatherDashboardView* {
        auto* card = window.findChild<WeatherCard*>();
        return card ? card->dashboard() : nullptr;
    };
    testing::runEventsWhile([&] { return cards().size() < 4 || weatherView() == nullptr; });
    // The cards exist before their data arrives. Without this wait the checks could measure cards
    // that still lack the forecast, the earthquakes or the warning rows.
    testing::runEventsWhile([&] {
        return model->cachedWeatherForecast() == nullptr || !model->cachedEarthquakeFeed
            || window.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^weatherWarning-"))).empty();
    });

    int step = 0;
    // The order matters: the parent lists its pictures with the default size first and the large
    // one second.
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        model->appFontSize = size;
        testing::runEventsFor(900ms);
        // A widget given to deleteLater() stays a child, and findChildren still finds it, until
        // its deletion event is delivered. Delivering those events here keeps replaced cards out
        // of the count below; the second wait lets the layout settle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::runEventsFor(600ms);
        const auto shown = cards();
        ASSERT_EQ(shown.size(), 4U);
        for (DesktopModuleCard* card : shown) {
            SCOPED_TRACE(card->objectName().toStdString() + " at text size " + std::to_string(static_cast<int>(size)));
            // Climbs from the card to the scroll area's content, then its viewport, then the
            // scroll area itself. With another nesting the cast gives null and the card is checked
            // without being scrolled to.
            if (auto* scroll = qobject_cast<QScrollArea*>(card->parentWidget()->parentWidget()->parentWidget())) {
                scroll->ensureWidgetVisible(card, 0, 0);
                testing::runEventsFor(100ms);
            }
            // Each problem is a non-fatal failure, so the remaining cards are still checked and
            // the picture is still taken.
            for (const std::string& problem : testing::cardFrameProblems(card, cardContent(*card))) {
                ADD_FAILURE() << problem;
            }
            // The cast is null for the other modules' content, so only the metrics card has its
            // tile titles compared with their full text.
            if (const auto* metrics = dynamic_cast<const SystemMetricsCard*>(cardContent(*card))) {
                for (const SystemMetricTile* tile : metrics->tiles()) {
                    EXPECT_EQ(tile->shownTitle(), tile->text().title) << "the tile's title is cut";
                }
            }
        }
        // The checks left the columns scrolled to their last cards; the picture is taken from the
        // top.
        for (const auto& [side, column] : columns) {
            if (auto* scroll = column->findChild<QScrollArea*>()) {
                scroll->verticalScrollBar()->setValue(0);
            }
        }
        testing::runEventsFor(300ms);
        // std::endl flushes, so the parent sees the window's id at once. The child then holds this
        // text size until the parent answers under the suffix .1, and later .2.
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++step));
    }

    // A window over the whole screen covers the columns: the wind map stands still under it, and moves
    // again once it goes.
    auto* map = dynamic_cast<GFSWindMapView*>(window.findChild<QWidget*>(QStringLiteral("weatherMap")));
    ASSERT_NE(map, nullptr);
    // The map has to be moving before it is covered; otherwise the next wait would end at once and
    // the expectation would pass without showing anything.
    testing::runEventsWhile([&] { return !map->isAnimating(); });
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("Covering window"));
    cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
    // Set before show(), since changing the flags hides a widget already shown. Without a frame
    // the window's content fills the whole screen geometry.
    cover.setWindowFlags(Qt::FramelessWindowHint);
    cover.show();
    testing::runEventsWhile([&] { return map->isAnimating(); });
    EXPECT_FALSE(map->isAnimating()) << "the map moves under a window that covers it";
    cover.hide();
    testing::runEventsWhile([&] { return !map->isAnimating(); });
    EXPECT_TRUE(map->isAnimating()) << "the map stands still once seen again";
    window.hide();
}

TEST(InformationCardsScreenshot, CardsShowWholeAtTheDefaultAndLargeTextSizes)
{
    // The child process carries the variable too, and must not start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("InformationCardsScreenshot.ChildShowsTheColumns", childVariable,
        {std::string("information-cards.png"), std::string("information-cards-large-text.png")}, 3000, {}, {},
        "1920x1080x24");
}

} // namespace informationcardsscreenshottest
} // namespace quillfen
