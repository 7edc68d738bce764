// The full-screen weather wallpaper as a user meets it after moving the weather to another place, on a
// virtual X display: the map that shows moves to the new place (the same map, not one made anew), the
// old place's wind is no longer drawn, and the new place's wind field is asked for once. The picture is
// kept under the build folder's test-artifacts.
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

namespace quillfen::weatherwallpaperviewtest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_WEATHER_WALLPAPER_CHILD";

// The box a wind field request asks for: its query's leftlon, rightlon, toplat and bottomlat.
std::map<std::string, double> requestedBox(const std::string& target)
{
    std::map<std::string, double> box;
    for (const char* name : {"leftlon", "rightlon", "toplat", "bottomlat"}) {
        const std::string key = std::string("&") + name + "=";
        const auto at = target.find(key);
        if (at != std::string::npos) {
            box[name] = std::strtod(target.c_str() + at + key.size(), nullptr);
        }
    }
    return box;
}

bool boxHolds(const std::map<std::string, double>& box, double latitude, double longitude)
{
    return box.size() == 4 && box.at("bottomlat") <= latitude && latitude <= box.at("toplat")
        && box.at("leftlon") <= longitude && longitude <= box.at("rightlon");
}

TEST(WeatherWallpaperView, ChildFollowsThePlace)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheMapFollowsThePlace";
    }
    testing::ensureWidgetApplication("wallpapers_tests");
    const std::string wind
        = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
    testing::LoopbackHttpPeer services;
    std::vector<std::string> windRequests;
    services.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
            windRequests.push_back(request.target);
            return {200, {{"Content-Type", "application/octet-stream"}}, wind};
        }
        return {404, {}, "{}"};
    });
    // No forecast areas (every place outside the radar's) and a cache of its own, before the shared
    // clients are made.
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
    const testing::TemporaryDirectory support;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);
    ::setenv("HALVANE_GFS_URL", services.baseUrl().c_str(), 1);
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1765555200)); // 2025-12-12 16:00 UTC
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    model->applyWeatherLocation({"Tokyo, Japan", 35.68, 139.69, std::string("Asia/Tokyo"), std::string("JP")});

    auto* view = new WeatherWallpaperView(*model);
    view->setWindowTitle(QStringLiteral("Weather wallpaper"));
    view->resize(900, 560);
    view->show();
    view->setActive(true);
    GFSWindMapView* map = view->map();
    ASSERT_NE(map, nullptr);
    const auto waitForField = [&] {
        testing::runEventsWhile([&] {
            clock->advance(250ms);
            return (!map->field().has_value() || !map->hasBaseMap()) && !map->failed();
        });
    };
    waitForField();
    ASSERT_TRUE(map->field().has_value()) << "Tokyo's wind field";
    ASSERT_TRUE(map->hasBaseMap()) << "Tokyo's coast";
    ASSERT_EQ(windRequests.size(), 1U);
    EXPECT_TRUE(boxHolds(requestedBox(windRequests[0]), 35.68, 139.69)) << windRequests[0];

    model->applyWeatherLocation({"Mito, Japan", 36.37, 140.47, std::string("Asia/Tokyo"), std::string("JP")});
    EXPECT_EQ(view->map(), map) << "the map that shows is moved, not made anew";
    EXPECT_FALSE(map->field().has_value()) << "Tokyo's wind is not drawn over Mito";
    EXPECT_FALSE(map->hasBaseMap()) << "nor Tokyo's coast";
    EXPECT_NEAR(map->mapRegion().latitude, 36.37, 0.01);
    EXPECT_NEAR(map->mapRegion().longitude, 140.47, 0.01);
    EXPECT_EQ(map->selectedLayer(), WeatherMapLayer::wind) << "no radar without its areas";
    waitForField();
    ASSERT_TRUE(map->field().has_value()) << "Mito's wind field";
    EXPECT_TRUE(map->hasBaseMap()) << "Mito's coast";
    ASSERT_EQ(windRequests.size(), 2U) << "the new place's field is asked for once";
    EXPECT_TRUE(boxHolds(requestedBox(windRequests[1]), 36.37, 140.47)) << windRequests[1];
    testing::runEventsFor(500ms);

    std::cout << "READY " << view->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    delete view;
    model.reset();
    TaskHandle::drain(5s);
}

TEST(WeatherWallpaperView, TheMapFollowsThePlace)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // Tokyo and Mito as the program sees them without the agency's forecast areas: wind alone, no radar.
    const testing::TemporaryDirectory noResources;
    testing::captureChildPictures("WeatherWallpaperView.ChildFollowsThePlace", childVariable,
        {std::string("weather-wallpaper-after-place-change.png")}, 3000,
        {{"HALVANE_RESOURCE_BUNDLE", noResources.path()}});
}

// The wallpaper reads the forecast areas from the list the whole program shares, without waiting for
// it: a map made while the list is still read shows the wind alone, and takes the radar of a place in
// the agency's areas once the list is there.
TEST(WeatherWallpaperView, TakesTheRadarOnceTheSharedAreaListIsRead)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::ensureWidgetApplication("wallpapers_tests", "offscreen");
    testing::LoopbackHttpPeer services;
    services.setHandler([](const testing::RecordedHttpRequest&) { return testing::PeerResponse{404, {}, "{}"}; });
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
    const testing::TemporaryDirectory support;
    const testing::TemporaryDirectory resources;
    const testing::ScopedEnvironment dataHome("XDG_DATA_HOME", data.path());
    const testing::ScopedEnvironment cacheHome("XDG_CACHE_HOME", caches.path());
    const testing::ScopedEnvironment gfs("HALVANE_GFS_URL", services.baseUrl());
    const testing::ScopedEnvironment radar("HALVANE_JMA_URL", services.baseUrl());
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1765555200));
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    model->desktopWeatherWallpaper = DesktopWeatherWallpaperMode::fullScreen;
    model->applyWeatherLocation({"Tokyo, Japan", 35.68, 139.69, std::string("Asia/Tokyo"), std::string("JP")});
    // The list appears only now: the map below is the first to ask for it.
    std::filesystem::copy_file(
        QUILLFEN_SOURCE_DIR + "/resources/JMAForecastAreas.json", resources.file("JMAForecastAreas.json"));
    const testing::ScopedEnvironment bundle("HALVANE_RESOURCE_BUNDLE", resources.path());

    auto view = std::make_unique<WeatherWallpaperView>(*model);
    view->resize(600, 400);
    view->setActive(true);
    GFSWindMapView* map = view->map();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->selectedLayer(), WeatherMapLayer::wind) << "the list is still being read";
    testing::runEventsWhile([&] { return map->selectedLayer() != WeatherMapLayer::hybrid; });
    EXPECT_EQ(map->selectedLayer(), WeatherMapLayer::hybrid);
    EXPECT_EQ(view->map(), map) << "the map that shows is kept";
    EXPECT_TRUE(weatherWallpaperPlaceHasRadar(35.68, 139.69));
    EXPECT_FALSE(weatherWallpaperPlaceHasRadar(48.85, 2.35));
    view.reset();
    model.reset();
    TaskHandle::drain(5s);
}

} // namespace quillfen::weatherwallpaperviewtest
