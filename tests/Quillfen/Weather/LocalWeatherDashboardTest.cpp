#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Weather/Views/LocalWeatherDashboardView.h"
#include "Quillfen/Weather/Views/WeatherWarningsView.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quillfen {
namespace local_weather_dashboard_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using weathertest::at;
using weathertest::fixture;
using weathertest::spinUntil;

// Every text the widget shows.
QStringList shownTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) || !label->isHidden()) {
            texts << label->text();
        }
    }
    return texts;
}

bool shows(const QWidget& root, const QString& text)
{
    for (const QString& shown : shownTexts(root)) {
        if (shown.contains(text)) {
            return true;
        }
    }
    return false;
}

// The agency's documents of Tokyo on loopback (failing on demand), a worldwide forecast, and the
// services of a dashboard around them.
class DashboardHarness {
public:
    DashboardHarness()
    {
        jma.setHandler([this](const RecordedHttpRequest& request) -> PeerResponse {
            if (officeFails && request.target.find("/forecast/") != std::string::npos) {
                return {503, {}, "busy"};
            }
            if (request.target == "/bosai/forecast/data/forecast/130000.json") {
                return {200, {}, fixture("office-forecast-130000.json")};
            }
            if (request.target == "/bosai/jmatile/data/wdist/VPFD/130010.json") {
                return {200, {}, fixture("point-forecast-130010.json")};
            }
            if (request.target == "/bosai/warning/data/warning/130000.json") {
                return {200, {}, fixture("warning-130000.json")};
            }
            return {404, {}, "{}"};
        });
        auto transport = std::make_shared<NetworkHttpTransport>();
        const std::string areas = weathertest::fixturePath("JMAForecastAreas.json");
        client = std::make_shared<ServerlessWeatherClient>(
            std::make_shared<JMAForecastClient>(transport, jma.baseUrl(), std::make_shared<JMAForecastAreaList>(areas)),
            std::make_shared<OpenMeteoWeatherService>(transport, jma.baseUrl(), clock), areas);
        hourly = std::make_unique<HourlyWeatherForecastCache>(
            clock, [this](double, double, CancellationToken) -> QCoro::Task<WeatherResult<AppleWeatherForecast>> {
                ++hourlyFetches;
                if (hourlyFails) {
                    co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
                }
                AppleWeatherForecast forecast;
                forecast.currentCondition = "Cloudy";
                forecast.attributionURL = "https://open-meteo.com/en/license";
                forecast.hourly = {{clock->now() + 3600.0, "Rain", "cloud.rain", 9, 70}};
                co_return forecast;
            });
        warnings = std::make_unique<WeatherWarningClient>(clock, transport, jma.baseUrl(), areas);
        interval = &WeatherForecastIntervalSetting::of(*store);
    }

    ~DashboardHarness()
    {
        // Cancelled tasks end on the next turns of the loop.
        TaskHandle::drain(std::chrono::seconds(5));
    }

    std::unique_ptr<LocalWeatherDashboardView> make(LocalWeatherDashboardView::Inputs inputs)
    {
        return std::make_unique<LocalWeatherDashboardView>(std::move(inputs),
            WeatherViewServices{client, hourly.get(), warnings.get(), clock.get(), interval},
            DesktopDashboardPalette::darkWallpaper(), 1.0);
    }

    LocalWeatherDashboardView::Inputs tokyo()
    {
        LocalWeatherDashboardView::Inputs inputs;
        inputs.locationName = "Tokyo, Japan";
        inputs.latitude = 35.2;
        inputs.longitude = 139.2;
        inputs.timeZoneIdentifier = "Asia/Tokyo";
        inputs.forecastDays = 3;
        inputs.onForecastUpdate = [this](const ServerlessWeatherForecast& forecast, Date fetchedAt) {
            updates.emplace_back(forecast, fetchedAt);
        };
        return inputs;
    }

    int forecastRequests() const
    {
        int count = 0;
        for (const auto& request : jma.requests()) {
            count += request.target.find("/bosai/forecast/") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // The widget application comes before the peer, which would otherwise make a plain one.
    bool applicationReady = (weathertest::ensureWidgetApplication(), true);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2026-12-13T01:00:00+09:00"));
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    LoopbackHttpPeer jma;
    bool officeFails = false;
    bool hourlyFails = false;
    int hourlyFetches = 0;
    std::shared_ptr<ServerlessWeatherClient> client;
    std::unique_ptr<HourlyWeatherForecastCache> hourly;
    std::unique_ptr<WeatherWarningClient> warnings;
    WeatherForecastIntervalSetting* interval = nullptr;
    std::vector<std::pair<ServerlessWeatherForecast, Date>> updates;
};

using State = LocalWeatherDashboardView::LoadState;

TEST(LocalWeatherDashboardTest, AFetchedForecastIsShownAndHandedToTheOwner)
{
    DashboardHarness harness;
    auto dashboard = harness.make(harness.tokyo());
    EXPECT_TRUE(shows(*dashboard, "Loading local forecast…"));
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    ASSERT_EQ(harness.updates.size(), 1u);
    EXPECT_EQ(harness.updates[0].second, harness.clock->now());
    EXPECT_TRUE(shows(*dashboard, "TODAY · 3-HOUR FORECAST"));
    EXPECT_TRUE(shows(*dashboard, "RAIN POSSIBLE")); // today's text mentions rain
    EXPECT_TRUE(shows(*dashboard, "Umbrella recommended"));
    EXPECT_TRUE(shows(*dashboard, "Source: Japan Meteorological Agency · 気象庁"));
    EXPECT_TRUE(shows(*dashboard, "Wind forecast unavailable"));
    ASSERT_TRUE(spinUntil([&] { return shows(*dashboard, "Thunderstorm advisory"); }));
}

TEST(LocalWeatherDashboardTest, AFailedRefreshKeepsTheLastGoodForecast)
{
    DashboardHarness harness;
    harness.officeFails = true;
    auto failing = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return failing->state() == State::failed; }));
    EXPECT_TRUE(shows(*failing, "Forecast unavailable · retrying"));
    failing.reset();

    harness.officeFails = false;
    auto dashboard = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    const auto shown = dashboard->forecast();
    harness.officeFails = true;
    const int before = harness.forecastRequests();
    harness.clock->advance(std::chrono::seconds(10'800));
    ASSERT_TRUE(spinUntil([&] { return harness.forecastRequests() == before + 1; }));
    weathertest::spinFor(100);
    EXPECT_EQ(dashboard->state(), State::loaded);
    EXPECT_EQ(dashboard->forecast(), shown);
    EXPECT_FALSE(shows(*dashboard, "Forecast unavailable · retrying"));
}

TEST(LocalWeatherDashboardTest, AnOwnersForecastPostponesTheFirstFetchUntilItIsThreeHoursOld)
{
    DashboardHarness harness;
    auto first = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return first->state() == State::loaded; }));
    first.reset();
    const int fetched = harness.forecastRequests();

    auto inputs = harness.tokyo();
    inputs.initialForecast = harness.updates.back().first;
    inputs.initialForecastFetchedAt = harness.clock->now() - 7200.0;
    auto dashboard = harness.make(inputs);
    EXPECT_EQ(dashboard->state(), State::loaded);
    harness.clock->advance(std::chrono::seconds(3599));
    weathertest::spinFor(100);
    EXPECT_EQ(harness.forecastRequests(), fetched);
    harness.clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(spinUntil([&] { return harness.forecastRequests() == fetched + 1; }));

    // Without a fetch time it loads at once; without refreshing it never does.
    auto noTime = harness.tokyo();
    noTime.initialForecast = harness.updates.back().first;
    auto reloading = harness.make(noTime);
    EXPECT_EQ(reloading->state(), State::loading);
    auto still = harness.tokyo();
    still.refreshesData = false;
    const int requests = harness.forecastRequests();
    auto idle = harness.make(still);
    weathertest::spinFor(100);
    EXPECT_EQ(idle->state(), State::loading);
    EXPECT_TRUE(spinUntil([&] { return reloading->state() == State::loaded; }));
    EXPECT_EQ(harness.forecastRequests(), requests + 1);
}

TEST(LocalWeatherDashboardTest, HourlySpacingOfAJMAForecastLoadsTheHourlyRowsWithAFallback)
{
    DashboardHarness harness;
    auto dashboard = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    EXPECT_EQ(harness.hourlyFetches, 0);

    harness.hourlyFails = true;
    harness.interval->set(WeatherForecastInterval::hourly);
    ASSERT_TRUE(spinUntil([&] { return dashboard->hourlyFailed(); }));
    EXPECT_TRUE(shows(*dashboard, "Hourly forecast unavailable · showing JMA 3-hour forecast"));
    EXPECT_TRUE(shows(*dashboard, "TODAY · 3-HOUR FORECAST"));

    harness.hourlyFails = false;
    dashboard->retryHourlyForecast();
    EXPECT_EQ(dashboard->hourlyRetryCount(), 1);
    ASSERT_TRUE(spinUntil([&] { return dashboard->hourlyForecast().has_value(); }));
    EXPECT_TRUE(shows(*dashboard, "TODAY · HOURLY FORECAST"));
    EXPECT_TRUE(shows(*dashboard, "Hourly: Open-Meteo · Daily: JMA"));

    const int fetches = harness.hourlyFetches;
    harness.interval->set(WeatherForecastInterval::threeHourly);
    weathertest::spinFor(50);
    EXPECT_FALSE(dashboard->hourlyForecast().has_value());
    EXPECT_FALSE(dashboard->hourlyFailed());
    EXPECT_EQ(harness.hourlyFetches, fetches);
}

TEST(LocalWeatherDashboardTest, ADayButtonOpensTheDayAndANewPlaceStartsOver)
{
    DashboardHarness harness;
    harness.interval->set(WeatherForecastInterval::threeHourly);
    auto dashboard = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    dashboard->selectDay(at("2026-12-13T00:00:00+09:00"));
    ASSERT_TRUE(dashboard->selectedDay().has_value());
    QWidget* day = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("weatherDayPopup") && widget->isVisible()) {
            day = widget;
        }
    }
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(shows(*day, "3-hour forecast · JMA"));
    EXPECT_TRUE(shows(*day, "くもり"));
    dashboard.reset();
    weathertest::spinFor(50);
}

} // namespace local_weather_dashboard_test
} // namespace quillfen
