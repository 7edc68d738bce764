// The weather card for a place in Japan (the agency's forecast, with warnings in force) with its wind map,
// then while its hourly forecast is loading, then with its radar, the card for a place elsewhere
// (Open-Meteo) with its precipitation chart, and the workspace of the expanded panel, on a virtual X display, with a
// screenshot of each kept under the build folder's test-artifacts. The services are loopback peers the child starts
// itself, serving the fixtures.
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/Weather/WeatherForecastInterval.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

using namespace std::chrono_literals;

namespace quillfen {
namespace weather_card_screenshot_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using weathertest::at;

constexpr const char* childVariable = "QUILLFEN_WEATHER_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
    }
};

// What in the card's forecast is squeezed or drawn over: a shown widget lower than it needs (a sliver), one
// that runs past its parent (drawn over what follows), two shown siblings that overlap.
std::vector<std::string> crowdedRows(const QWidget& root)
{
    std::vector<std::string> problems;
    const auto name = [](const QWidget& widget) {
        const auto* label = qobject_cast<const QLabel*>(&widget);
        const QString text = label != nullptr ? label->text() : widget.accessibleName();
        return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString() + " \""
            + text.left(40).toStdString() + "\"";
    };
    const std::function<void(const QWidget&)> visit = [&](const QWidget& parent) {
        std::vector<const QWidget*> shown;
        for (const QObject* object : parent.children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child == nullptr || !child->isVisible() || child->isWindow()) {
                continue;
            }
            const QSize least = child->minimumSizeHint();
            if (least.isValid() && child->height() < least.height()) {
                problems.push_back(name(*child) + " is " + std::to_string(child->height()) + " px high of "
                    + std::to_string(least.height()));
            }
            if (!parent.rect().contains(child->geometry())) {
                problems.push_back(name(*child) + " runs past " + name(parent));
            }
            for (const QWidget* sibling : shown) {
                if (sibling->geometry().intersects(child->geometry())) {
                    problems.push_back(name(*child) + " overlaps " + name(*sibling));
                }
            }
            shown.push_back(child);
            visit(*child);
        }
    };
    visit(root);
    return problems;
}

TEST(WeatherCardScreenshot, ChildShowsTheCards)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    weathertest::ensureWidgetApplication();
    const Date now = at("2026-12-13T01:00:00+09:00");
    const std::string wind
        = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
    const std::string rain = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/rain-tile.png");
    LoopbackHttpPeer services;
    bool holdsOpenMeteo = false;
    services.setHandler([now, wind, rain, &holdsOpenMeteo](const RecordedHttpRequest& request) -> PeerResponse {
        if (request.target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
            return {200, {{"Content-Type", "application/octet-stream"}}, wind};
        }
        if (request.target == "/bosai/jmatile/data/nowc/targetTimes_N1.json") {
            return {200, {}, R"([{"basetime":"20261212155500","validtime":"20261212160000","elements":["hrpns"]}])"};
        }
        if (request.target.rfind("/bosai/jmatile/data/nowc/20261212155500/none/20261212160000/surf/hrpns/", 0) == 0) {
            return {200, {{"Content-Type", "image/png"}}, rain};
        }
        if (const auto agency = weathertest::tokyoAgencyFixture(request.target)) {
            return {200, {}, *agency};
        }
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            PeerResponse reply{200, {}, weathertest::openMeteoReply(now - 1800.0, 72, 7)};
            reply.held = holdsOpenMeteo;
            return reply;
        }
        return {404, {}, "{}"};
    });
    // The program's data folder with the forecast areas, and the services' addresses, before the shared
    // clients are made.
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
    std::filesystem::create_directories(data.path() + "/com.quillfen.Halvane");
    std::filesystem::copy_file(
        weathertest::fixturePath("JMAForecastAreas.json"), data.path() + "/com.quillfen.Halvane/JMAForecastAreas.json");
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("HALVANE_JMA_URL", services.baseUrl().c_str(), 1);
    ::setenv("HALVANE_OPEN_METEO_URL", services.baseUrl().c_str(), 1);
    ::setenv("HALVANE_GFS_URL", services.baseUrl().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);

    weathertest::WeatherTestModel fixtureModel(now);
    AppModel& model = *fixtureModel.model;
    model.weatherForecastDays = 3;
    model.weatherLocationName = "Tokyo, Japan";
    // Inside the forecast area and under the fixture's wind field.
    model.weatherLatitude = 35.8;
    model.weatherLongitude = 139.6;
    model.weatherTimeZoneIdentifier = "Asia/Tokyo";
    registerWeatherCards();
    WeatherMapLayerSetting& layer = WeatherMapLayerSetting::of(model.defaults());
    WeatherForecastIntervalSetting& interval = WeatherForecastIntervalSetting::of(model.defaults());

    const auto cardWindow = [&model](DarkBackdrop& backdrop, const QString& title) {
        backdrop.setWindowTitle(title);
        backdrop.resize(360, 600);
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(10, 20, 10, 10);
        const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), 1.0};
        layout->addWidget(makeDesktopModuleContent(DesktopModule::weather, context, &backdrop));
    };
    DarkBackdrop tokyo;
    cardWindow(tokyo, QStringLiteral("Weather card, Tokyo"));

    DarkBackdrop paris;
    DarkBackdrop workspace;
    std::optional<JMARadarFrame> radarFrame;
    // Each step, and what is checked once its window has settled.
    struct Step {
        QWidget* shown;
        std::function<void()> action;
        std::function<void()> check = [] {};
    };
    const auto forecastIsLaidOut = [&tokyo](const char* state) {
        const QWidget* section = tokyo.findChild<QWidget*>(QStringLiteral("jmaForecastSection"));
        ASSERT_NE(section, nullptr) << state;
        const QWidget* dashboard = tokyo.findChild<QWidget*>(QStringLiteral("localWeatherDashboard"));
        for (const std::string& problem : crowdedRows(*dashboard)) {
            ADD_FAILURE() << state << ": " << problem;
        }
    };
    const std::vector<Step> steps{
        {&tokyo, [] {}, [&] { forecastIsLaidOut("the 3-hour forecast"); }},
        {&tokyo,
            [&] {
                // The hourly forecast asked for and not yet answered.
                holdsOpenMeteo = true;
                interval.set(WeatherForecastInterval::hourly);
            },
            [&] {
                std::vector<QString> shownStates;
                for (const QWidget* row : tokyo.findChildren<QWidget*>(QStringLiteral("weatherStatusRow"))) {
                    if (row->isVisible()) {
                        shownStates.push_back(row->accessibleName());
                    }
                }
                EXPECT_EQ(shownStates, std::vector<QString>{QStringLiteral("Loading hourly forecast…")});
                forecastIsLaidOut("the hourly forecast loading");
            }},
        {&tokyo,
            [&] {
                holdsOpenMeteo = false;
                services.releaseHeld();
                interval.set(WeatherForecastInterval::threeHourly);
                layer.set(WeatherMapLayer::precipitation);
            }},
        {&paris,
            [&] {
                radarFrame = model.cachedRadarFrame; // before the new place drops it
                model.applyWeatherLocation({"Paris, Île-de-France, France", 48.8566, 2.3522, "Europe/Paris", "FR"});
                cardWindow(paris, QStringLiteral("Weather card, Paris"));
            }},
        {&workspace,
            [&] {
                model.applyWeatherLocation({"Tokyo, Japan", 35.8, 139.6, "Asia/Tokyo", "JP"});
                layer.set(WeatherMapLayer::wind);
                model.usesDarkDesktopAppearance = true;
                workspace.setWindowTitle(QStringLiteral("Weather workspace"));
                workspace.resize(760, 760);
                auto* layout = new QVBoxLayout(&workspace);
                layout->setContentsMargins(26, 26, 26, 26);
                const DesktopModuleContentContext context{
                    model, DesktopDashboardPalette::darkWallpaper(), 1.0, DesktopDisplayContext::primary, true, 700};
                layout->addWidget(makeDesktopModuleContent(DesktopModule::weather, context, &workspace));
            }},
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step].shown;
        steps[step].action();
        shown->show();
        weathertest::spinFor(800);
        // The maps wait 0.2 s on the model's clock before they draw.
        fixtureModel.clock->advance(std::chrono::milliseconds(250));
        weathertest::spinFor(1500);
        steps[step].check();
        std::cout << "READY " << shown->winId() << std::endl;
        const std::string taken = std::string(done) + "." + std::to_string(step + 1);
        quillfen::testing::waitForParent(taken);
        shown->hide();
    }
    EXPECT_NE(model.cachedWeatherForecast(), nullptr) << "the card stores what it fetched in the model";
    ASSERT_TRUE(radarFrame.has_value()) << "and the radar frame";
    EXPECT_EQ(radarFrame->validTime, "20261212160000");
}

TEST(WeatherCardScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("WeatherCardScreenshot.ChildShowsTheCards", childVariable,
        {std::string("weather-card-jma.png"), std::string("weather-card-jma-hourly-loading.png"),
            std::string("weather-card-jma-radar.png"), std::string("weather-card-open-meteo.png"),
            std::string("weather-workspace.png")});
}

} // namespace weather_card_screenshot_test
} // namespace quillfen
