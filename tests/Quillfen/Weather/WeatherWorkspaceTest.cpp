#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/WeatherMapFraming.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

namespace quillfen {
namespace weather_workspace_test {

TEST(WeatherWorkspaceTest, OnlyTheDeraDovodovFormHasTheWayBack)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    model.showFullDesktopModule(DesktopModule::weather);
    ASSERT_EQ(model.fullDesktopModule.peek(), DesktopModule::weather);
    {
        WeatherWorkspaceView full(model, true, 1.0, QSizeF(200, 300));
        auto* exit = full.findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton"));
        ASSERT_NE(exit, nullptr);
        ASSERT_NE(full.dashboard(), nullptr);
        EXPECT_EQ(full.findChild<QWidget*>(QStringLiteral("fullDesktopWeatherButton")), nullptr);
        EXPECT_EQ(full.findChildren<DesktopModuleTitle*>().size(), 1) << "the title shows once";
        exit->click();
        EXPECT_FALSE(model.fullDesktopModule.peek().has_value());
        // A small window still gives the map 280 points.
        const QWidget* map = full.findChild<QWidget*>(QStringLiteral("weatherMap"));
        EXPECT_TRUE(map == nullptr || map->height() >= 280);
    }
    WeatherWorkspaceView expanded(model, false, 1.0, QSizeF(700, 760));
    EXPECT_EQ(expanded.findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton")), nullptr);
    auto* toFull = expanded.findChild<QToolButton*>(QStringLiteral("fullDesktopWeatherButton"));
    ASSERT_NE(toFull, nullptr);
    toFull->click();
    EXPECT_EQ(model.fullDesktopModule.peek(), DesktopModule::weather);
}

TEST(WeatherWorkspaceTest, TheCardsMapIsActiveOnlyWhileTheColumnsShowTheScreensAreLitAndNothingFillsTheDesktop)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    model.showsDesktopTemperaturePanel = true;
    WeatherCard card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    ASSERT_NE(card.dashboard(), nullptr);
    EXPECT_TRUE(card.dashboard()->mapActive());

    model.showFullDesktopModule(DesktopModule::weather);
    EXPECT_FALSE(card.dashboard()->mapActive()) << "Dera Dovodov covers the columns";
    {
        WeatherWorkspaceView full(model, true, 1.0, QSizeF(800, 600));
        EXPECT_TRUE(full.dashboard()->mapActive());
    }
    model.exitFullDesktopModule();
    EXPECT_TRUE(card.dashboard()->mapActive());

    model.showsDesktopTemperaturePanel = false;
    EXPECT_FALSE(card.dashboard()->mapActive());
    model.showsDesktopTemperaturePanel = true;
    EXPECT_TRUE(card.dashboard()->mapActive());

    // The screen saver (or a locked session) darkens the screens: the map stands still, in the column
    // and in Dera Dovodov alike, until they light up again.
    WeatherWorkspaceView full(model, true, 1.0, QSizeF(800, 600));
    model.screensAreDark = true;
    EXPECT_FALSE(card.dashboard()->mapActive());
    EXPECT_FALSE(full.dashboard()->mapActive());
    model.screensAreDark = false;
    EXPECT_TRUE(card.dashboard()->mapActive());
    EXPECT_TRUE(full.dashboard()->mapActive());
}

TEST(WeatherWorkspaceTest, DeraDovodovShowsTheWorkspacesOwnForm)
{
    weathertest::WeatherTestModel fixture;
    registerWeatherCards();
    const FullDesktopModuleContent* content = fullDesktopModuleContent(DesktopModule::weather);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->makePage);
    std::unique_ptr<QWidget> page(content->makePage(*fixture.model, nullptr));
    auto* workspace = dynamic_cast<WeatherWorkspaceView*>(page.get());
    ASSERT_NE(workspace, nullptr);
    EXPECT_NE(workspace->findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton")), nullptr)
        << "the Dera Dovodov form, with its way back";
}

// A new place sets its name, coordinates and zone one after the other: the card shows it once, in the
// widgets it has (its dashboard and its wind map stay, the map moved to the place), and each of its
// requests goes out once. Each place shows its own forecast, never the last place's: a return to a place
// within the refresh interval shows the one kept for it and asks nothing.
TEST(WeatherWorkspaceTest, EachPlaceIsAskedForOnceAndShowsItsOwnForecast)
{
    weathertest::ensureWidgetApplication();
    const Date now = weathertest::at("2026-12-13T01:00:00+01:00");
    testing::LoopbackHttpPeer services;
    // Paris has five days, Lyon three: what the card shows says whose forecast it is.
    services.setHandler([now](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            const bool paris = request.target.find("latitude=48.85") != std::string::npos;
            return {200, {}, weathertest::openMeteoReply(now - 1800.0, 72, paris ? 5 : 3)};
        }
        return {404, {}, "{}"};
    });
    const testing::ScopedEnvironment openMeteo("HALVANE_OPEN_METEO_URL", services.baseUrl());
    const testing::ScopedEnvironment gfs("HALVANE_GFS_URL", services.baseUrl());
    weathertest::WeatherTestModel fixture(now);
    AppModel& model = *fixture.model;
    WeatherMapLayerSetting::of(model.defaults()).set(WeatherMapLayer::wind);
    const auto moveTo = [&model](const char* name, double latitude, double longitude, const char* zone) {
        model.weatherLocationName = name;
        model.weatherLatitude = latitude;
        model.weatherLongitude = longitude;
        model.weatherTimeZoneIdentifier = zone;
    };
    moveTo("Paris, France", 48.85, 2.35, "Europe/Paris");
    WeatherCard card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    ASSERT_TRUE(weathertest::spinUntil([&] { return !services.requests().empty(); }));
    weathertest::spinFor(300);
    const auto shownDays = [&card]() -> std::size_t {
        const LocalWeatherDashboardView* shown = card.dashboard();
        const auto* forecast = shown && shown->forecast() ? shown->forecast()->openMeteoForecast() : nullptr;
        return forecast ? forecast->daily.size() : 0;
    };
    EXPECT_EQ(shownDays(), 5u);
    const std::size_t first = services.requests().size();

    // Lyon: the card never shows Paris's forecast, and Lyon's is asked for at once, each request once.
    const QPointer<LocalWeatherDashboardView> dashboard = card.dashboard();
    const QPointer<GFSWindMapView> map = dynamic_cast<GFSWindMapView*>(card.dashboard()->map());
    ASSERT_FALSE(map.isNull()) << "the card's wind map";
    moveTo("Lyon, France", 45.76, 4.84, "Europe/Zurich");
    ASSERT_TRUE(weathertest::spinUntil([&] { return shownDays() != 5u; })) << "Lyon shows Paris's forecast";
    EXPECT_EQ(card.dashboard(), dashboard.data()) << "the card made its dashboard again";
    EXPECT_EQ(card.dashboard()->accessibleName().toStdString(), "Local weather forecast for Lyon, France");
    weathertest::spinFor(500);
    EXPECT_EQ(card.dashboard()->map(), map.data()) << "the wind map was made again";
    ASSERT_FALSE(map.isNull());
    EXPECT_NEAR(map->mapRegion().latitude, 45.76, 1.0) << "the map stays on the old place";
    std::map<std::string, int> asked;
    for (std::size_t i = first; i < services.requests().size(); ++i) {
        ++asked[services.requests()[i].target];
    }
    ASSERT_FALSE(asked.empty()) << "the new place was not asked for";
    for (const auto& [target, times] : asked) {
        EXPECT_EQ(times, 1) << target;
        if (target.rfind("/v1/forecast?", 0) == 0) {
            EXPECT_NE(target.find("latitude=45.76"), std::string::npos) << target;
        }
    }
    EXPECT_EQ(shownDays(), 3u);

    // Back in Paris an hour later: its own forecast, nothing asked.
    fixture.clock->advance(std::chrono::hours(1));
    // (The wind map asks again for the wind, which this peer does not give.)
    const auto forecastRequests = [&services] {
        std::vector<std::string> targets;
        for (const auto& request : services.requests()) {
            if (request.target.rfind("/v1/forecast?", 0) == 0) {
                targets.push_back(request.target);
            }
        }
        return targets;
    };
    const std::size_t beforeReturn = forecastRequests().size();
    moveTo("Paris, France", 48.85, 2.35, "Europe/Paris");
    weathertest::spinFor(500);
    EXPECT_EQ(shownDays(), 5u);
    EXPECT_EQ(forecastRequests().size(), beforeReturn) << forecastRequests().back();
}

// At Large text a card with only its failure row takes what that row needs, so the cards below it get
// the rest of the column; a card that shows its forecast keeps at least the table's height.
TEST(WeatherWorkspaceTest, TheCardTakesTheHeightOfWhatItShows)
{
    weathertest::ensureWidgetApplication();
    const Date now = weathertest::at("2026-12-13T01:00:00+01:00");
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a forecast" : "a failed forecast");
        testing::LoopbackHttpPeer services;
        services.setHandler([now, answers](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            if (answers && request.target.rfind("/v1/forecast?", 0) == 0) {
                return {200, {}, weathertest::openMeteoReply(now - 1800.0, 72, 3)};
            }
            return {503, {}, "{}"};
        });
        const testing::ScopedEnvironment openMeteo("HALVANE_OPEN_METEO_URL", services.baseUrl());
        const testing::ScopedEnvironment gfs("HALVANE_GFS_URL", services.baseUrl());
        weathertest::WeatherTestModel fixture(now);
        AppModel& model = *fixture.model;
        model.appFontSize = AppFontSize::large;
        model.weatherLocationName = "Paris, France";
        model.weatherLatitude = 48.85;
        model.weatherLongitude = 2.35;
        model.weatherTimeZoneIdentifier = "Europe/Paris";
        WeatherCard card(model, DesktopDashboardPalette::darkWallpaper(), scale(AppFontSize::large));
        card.resize(318, 400);
        card.show();
        const auto wanted
            = answers ? LocalWeatherDashboardView::LoadState::loaded : LocalWeatherDashboardView::LoadState::failed;
        ASSERT_TRUE(weathertest::spinUntil([&] { return card.dashboard() && card.dashboard()->state() == wanted; }));
        weathertest::spinFor(300);
        ASSERT_TRUE(model.weatherDashboardHeight.peek().has_value());
        const double measured = *model.weatherDashboardHeight.peek();
        EXPECT_EQ(model.weatherDashboardShowsForecast.peek(), answers);
        const double table = 326 * estimateScale(AppFontSize::large);
        const double height = scaledCardHeight(dashboardEstimateState(model), DesktopModule::weather);
        if (answers) {
            EXPECT_DOUBLE_EQ(height, std::max(table, measured));
        } else {
            EXPECT_DOUBLE_EQ(height, measured);
            EXPECT_LT(height, table / 2) << "the failure row and the header need far less than the table";
            EXPECT_GE(height, card.dashboard()->sizeHint().height()) << "the row is not cut";
        }
    }
}

// The Dera Dovodov page is made before it is laid out; once it has its size, the map's box is fitted to
// it (a page made at 1920 × 600 and laid out at 1280 × 800 asked for a 1856 × 280 map).
TEST(WeatherWorkspaceTest, TheDeraDovodovMapFitsThePageAsItIsLaidOut)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    model.showFullDesktopModule(DesktopModule::weather);
    WeatherWorkspaceView full(model, true, 1.0, QSizeF(1920, 600));
    full.resize(1280, 800);
    full.show();
    weathertest::spinFor(50);
    EXPECT_EQ(full.mapSize(), QSizeF(1280 - 64, 800 - 360));
    EXPECT_NE(full.findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton")), nullptr);
}

// The page opened after the card showed the forecast asks the wind service for the map it shows only:
// made at 1920 × 600 and laid out at 1280 × 800, it asked for a 1856 × 280 map's box first, an answer
// nobody drew.
TEST(WeatherWorkspaceTest, TheDeraDovodovPageAsksForTheWindOfTheMapItShowsOnly)
{
    weathertest::ensureWidgetApplication();
    const Date now = weathertest::at("2026-12-13T01:00:00+01:00");
    testing::TemporaryDirectory cache;
    testing::LoopbackHttpPeer services;
    services.setHandler([now](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            return {200, {}, weathertest::openMeteoReply(now - 1800.0, 72, 5)};
        }
        return {404, {}, "{}"};
    });
    const testing::ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path());
    const testing::ScopedEnvironment openMeteo("HALVANE_OPEN_METEO_URL", services.baseUrl());
    const testing::ScopedEnvironment gfs("HALVANE_GFS_URL", services.baseUrl());
    weathertest::WeatherTestModel fixture(now);
    AppModel& model = *fixture.model;
    model.weatherLocationName = "Paris, France";
    model.weatherLatitude = 48.85;
    model.weatherLongitude = 2.35;
    model.weatherTimeZoneIdentifier = "Europe/Paris";
    WeatherMapLayerSetting::of(model.defaults()).set(WeatherMapLayer::wind);
    {
        WeatherCard card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
        ASSERT_TRUE(weathertest::spinUntil([&] { return card.dashboard()->forecast().has_value(); }));
    }
    weathertest::spinFor(300);
    const std::size_t before = services.requests().size();

    model.showFullDesktopModule(DesktopModule::weather);
    WeatherWorkspaceView full(model, true, 1.0, QSizeF(1920, 600));
    full.resize(1280, 800);
    full.show();
    weathertest::spinFor(500);
    ASSERT_EQ(full.mapSize().width(), 1280 - 64) << "the map was not fitted to the page";
    const auto box = [](const std::string& target) {
        const auto from = target.find("&leftlon=");
        return target.substr(from, target.find("&dir=") - from);
    };
    const MapRegion shown = windMapRegion(48.85, 2.35, 2, full.mapSize().width(), full.mapSize().height());
    const GFSWindRequestBox expected
        = GFSWindClient::requestBox(shown.latitude, shown.longitude, shown.latitudeSpan, shown.longitudeSpan);
    std::set<std::string> boxes;
    for (std::size_t i = before; i < services.requests().size(); ++i) {
        if (services.requests()[i].target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
            boxes.insert(box(services.requests()[i].target));
        }
    }
    EXPECT_EQ(boxes, std::set<std::string>{box(GFSWindClient::requestURL("", expected, now, 0))});
}

// Expanded, the column's weather slot holds the placeholder row and the expanded panel's own view shows
// the workspace (it used to take the placeholder's branch too, and the panel stayed empty).
TEST(WeatherWorkspaceTest, TheExpandedPanelShowsTheWorkspaceAndTheColumnThePlaceholder)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    registerWeatherCards();
    expandWeather(model);
    ASSERT_TRUE(showsWeatherPlaceholder(model));

    DesktopDashboardView::Configuration panelConfiguration;
    panelConfiguration.expandedModule = DesktopModule::weather;
    panelConfiguration.expandedPresentationWidth = 700;
    DesktopDashboardView panel(model, panelConfiguration);
    EXPECT_NE(panel.findChild<WeatherWorkspaceView*>(), nullptr) << "the expanded panel shows the workspace";

    DesktopDashboardView::Configuration columnConfiguration;
    columnConfiguration.previewedModule = DesktopModule::weather;
    DesktopDashboardView column(model, columnConfiguration);
    EXPECT_EQ(column.findChild<WeatherWorkspaceView*>(), nullptr);
    EXPECT_EQ(column.findChild<WeatherCard*>(), nullptr) << "the column's slot is the placeholder row";
}

} // namespace weather_workspace_test
} // namespace quillfen
