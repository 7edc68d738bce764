#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Weather/Views/LocalWeatherDashboardView.h"
#include "Quillfen/Weather/Views/WeatherDayForecastView.h"
#include "Quillfen/Weather/Views/WeatherForecastIntervalPicker.h"
#include "Quillfen/Weather/Views/WeatherWarningsView.h"
#include "Quillfen/Weather/WeatherRetrySchedule.h"
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"
#include "Quillfen/WeatherMaps/Views/WorldwidePrecipitationTimelineView.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/support/VisualTextOrder.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>

#include <fstream>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

namespace quillfen {
namespace local_weather_dashboard_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using weathertest::at;
using weathertest::fixture;
using weathertest::spinUntil;

// Every text the widget shows (a label that it or a parent hides shows nothing, whatever it holds).
QStringList shownTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root)) {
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
                if (warningsFail) {
                    return {503, {}, "busy"};
                }
                return {200, {}, fixture("warning-130000.json")};
            }
            if (request.target == "/bosai/jmatile/data/nowc/targetTimes_N1.json") {
                return {
                    200, {}, R"([{"basetime":"20261212155500","validtime":"20261212160000","elements":["hrpns"]}])"};
            }
            if (request.target.rfind("/v1/forecast?", 0) == 0) {
                return {200, {}, weathertest::openMeteoReply(clock->now() - 1800.0, 72, 7)};
            }
            return {404, {}, "{}"};
        });
        const std::string areas = weathertest::fixturePath("JMAForecastAreas.json");
        areaStore = JMAForecastAreaStore::ofFile(areas);
        client = std::make_shared<ServerlessWeatherClient>(
            std::make_shared<JMAForecastClient>(transport, jma.baseUrl(), areaStore),
            std::make_shared<OpenMeteoWeatherService>(transport, jma.baseUrl(), clock), areaStore);
        hourly = std::make_unique<HourlyWeatherForecastCache>(
            clock, [this](double, double, CancellationToken) -> QCoro::Task<WeatherResult<OpenMeteoForecast>> {
                ++hourlyFetches;
                if (hourlyFails) {
                    co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
                }
                OpenMeteoForecast forecast;
                forecast.currentCondition = "Cloudy";
                forecast.attributionURL = "https://open-meteo.com/en/license";
                forecast.hourly = {{clock->now() + 3600.0, "Rain", "cloud.rain", 9, 70}};
                co_return forecast;
            });
        warnings = std::make_unique<WeatherWarningClient>(clock, transport, jma.baseUrl(), areaStore);
        interval = &WeatherForecastIntervalSetting::of(*store);
        mapLayer = &WeatherMapLayerSetting::of(*store);
    }

    // The forecast and the warnings look places up in the list at `path`.
    void useAreaList(const std::string& path)
    {
        areaStore = JMAForecastAreaStore::ofFile(path);
        client = std::make_shared<ServerlessWeatherClient>(
            std::make_shared<JMAForecastClient>(transport, jma.baseUrl(), areaStore),
            std::make_shared<OpenMeteoWeatherService>(transport, jma.baseUrl(), clock), areaStore);
        warnings = std::make_unique<WeatherWarningClient>(clock, transport, jma.baseUrl(), areaStore);
    }

    ~DashboardHarness()
    {
        // Cancelled tasks end on the next turns of the loop.
        TaskHandle::drain(std::chrono::seconds(5));
    }

    std::unique_ptr<LocalWeatherDashboardView> make(LocalWeatherDashboardView::Inputs inputs, double fontScale = 1.0)
    {
        return std::make_unique<LocalWeatherDashboardView>(std::move(inputs),
            WeatherViewServices{client, hourly.get(), warnings.get(), clock.get(), interval, mapLayer, &wind,
                JMARadarClient(transport, jma.baseUrl()), nullptr},
            DesktopDashboardPalette::darkWallpaper(), fontScale);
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
        inputs.onRadarUpdate
            = [this](const JMARadarFrame& frame, Date fetchedAt) { radarUpdates.emplace_back(frame, fetchedAt); };
        return inputs;
    }

    // A place outside the agency's areas: the forecast comes from Open-Meteo.
    LocalWeatherDashboardView::Inputs paris()
    {
        LocalWeatherDashboardView::Inputs inputs = tokyo();
        inputs.locationName = "Paris, France";
        inputs.latitude = 48.8566;
        inputs.longitude = 2.3522;
        inputs.timeZoneIdentifier = "Europe/Paris";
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
    std::shared_ptr<NetworkHttpTransport> transport = std::make_shared<NetworkHttpTransport>();
    GFSWindClient wind{transport, jma.baseUrl(), std::nullopt};
    bool officeFails = false;
    bool warningsFail = false;
    bool hourlyFails = false;
    int hourlyFetches = 0;
    std::shared_ptr<ServerlessWeatherClient> client;
    std::unique_ptr<HourlyWeatherForecastCache> hourly;
    std::unique_ptr<WeatherWarningClient> warnings;
    std::shared_ptr<JMAForecastAreaStore> areaStore;
    WeatherForecastIntervalSetting* interval = nullptr;
    WeatherMapLayerSetting* mapLayer = nullptr;
    std::vector<std::pair<ServerlessWeatherForecast, Date>> updates;
    std::vector<std::pair<JMARadarFrame, Date>> radarUpdates;
};

// The width a card of a 330-point dashboard column gives its content.
constexpr int cardContentWidth = 330 - 2 * 8;

// The layer buttons of a map view.
const WeatherLayerButtons* layerButtonsOf(const QWidget* map)
{
    for (const QWidget* child : map->findChildren<QWidget*>()) {
        if (const auto* buttons = dynamic_cast<const WeatherLayerButtons*>(child)) {
            return buttons;
        }
    }
    return nullptr;
}

// Clicks the button of `layer` in a map's row of layer buttons; false when the row offers none.
bool clickLayer(QWidget* map, WeatherMapLayer layer)
{
    const WeatherLayerButtons* buttons = map == nullptr ? nullptr : layerButtonsOf(map);
    if (buttons == nullptr) {
        return false;
    }
    for (const auto& button : buttons->buttons()) {
        if (button.layer == layer) {
            const QPointF at = button.frame.center();
            QMouseEvent press(
                QEvent::MouseButtonPress, at, buttons->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(const_cast<WeatherLayerButtons*>(buttons), &press);
            return true;
        }
    }
    return false;
}

std::optional<std::string> storedLayer(const SettingsStore& store)
{
    return store.readString(weatherMapLayerSettingsKey).value;
}

using State = LocalWeatherDashboardView::LoadState;

// Whether no layout pass is still to come for `widget` inside `top`: every layout from it up to `top` has
// been applied at its widget's size (one still to be applied has no geometry), and `widget` has the
// height its own layout asks for at its width.
bool laidOut(const QWidget& widget, const QWidget& top)
{
    if (widget.layout() == nullptr || widget.height() != widget.heightForWidth(widget.width())) {
        return false;
    }
    for (const QWidget* at = &widget; at != nullptr; at = at == &top ? nullptr : at->parentWidget()) {
        if (at->layout() != nullptr && at->layout()->geometry() != at->rect()) {
            return false;
        }
    }
    return true;
}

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
    // The stored layer's default, the wind map; the peer has no wind, which the map says.
    const QPointer<QWidget> map = dashboard->map();
    auto* wind = dynamic_cast<GFSWindMapView*>(map.data());
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->selectedLayer(), WeatherMapLayer::wind);
    ASSERT_TRUE(spinUntil([&] { return map && wind->failed(); }));
    ASSERT_TRUE(spinUntil([&] { return shows(*dashboard, "Thunderstorm advisory"); }));
    EXPECT_EQ(dashboard->map(), map.data()) << "the map lives on through the dashboard's later renders";
}

// A place's name heads the forecast as it is written: a directional override in it ("Oslo-\u202E0987\u202C")
// does not make it read as another place ("OSLO-7890"), and markup in it is shown as its characters.
TEST(LocalWeatherDashboardTest, APlacesNameHeadsTheForecastAsWritten)
{
    DashboardHarness harness;
    auto inputs = harness.paris();
    inputs.locationName = "Oslo-\u202E0987\u202C <b>x</b>";
    auto dashboard = harness.make(inputs);
    dashboard->resize(cardContentWidth, 600);
    dashboard->show();
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    const auto* section = dashboard->findChild<QWidget*>(QStringLiteral("openMeteoForecastSection"));
    ASSERT_NE(section, nullptr);
    std::vector<QString> headings;
    for (const QLabel* label : section->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("OSLO"))) {
            headings.push_back(testing::labelAsRead(*label));
        }
    }
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0], "OSLO-0987 <B>X</B>");
}

// At a large text size in a card's width the umbrella detail does not fit beside the verdict: it takes a
// line of its own, whole, rather than wrapping word by word in the room left beside the verdict; a wide
// page keeps both on one line.
TEST(LocalWeatherDashboardTest, TheUmbrellaDetailMovesWholeBelowTheVerdictWhenBothDoNotFit)
{
    DashboardHarness harness;
    auto dashboard = harness.make(harness.tokyo(), 1.18);
    dashboard->resize(300, 900);
    dashboard->show();
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    const auto check = [&](int width, bool oneLine) {
        SCOPED_TRACE(width);
        dashboard->resize(width, 900);
        // The row places its detail as it is resized; the page gives it its new height in a later layout
        // pass, and the row lays its lines out in that height after that: on a busy machine, a while later.
        const auto row = [&] { return dashboard->findChild<QWidget*>(QStringLiteral("umbrellaAdviceRow")); };
        ASSERT_TRUE(spinUntil([&] { return row() != nullptr && laidOut(*row(), *dashboard); }))
            << "the row settles into its size";
        auto* verdict = dashboard->findChild<QLabel*>(QStringLiteral("umbrellaVerdict"));
        auto* detail = dashboard->findChild<QLabel*>(QStringLiteral("umbrellaDetail"));
        ASSERT_TRUE(verdict && detail);
        const int lineHeight = QFontMetrics(detail->font()).lineSpacing();
        EXPECT_LE(detail->height(), lineHeight + 2) << "the detail keeps one line: " << detail->text().toStdString();
        EXPECT_LE(row()->width(), width);
        if (oneLine) {
            EXPECT_EQ(detail->geometry().center().y(), verdict->geometry().center().y());
        } else {
            EXPECT_GE(detail->geometry().top(), verdict->geometry().bottom()) << "below the verdict";
        }
    };
    check(300, false);
    check(700, true);
    check(300, false);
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

TEST(WeatherRetryDelayTest, TenSecondsDoublingUpToTheInterval)
{
    using std::chrono::seconds;
    const std::vector<std::tuple<int, seconds, seconds>> cases{
        {1, seconds(10'800), seconds(10)},
        {2, seconds(10'800), seconds(20)},
        {5, seconds(10'800), seconds(160)},
        {11, seconds(10'800), seconds(10'240)},
        {12, seconds(10'800), seconds(10'800)},
        {1'000'000, seconds(10'800), seconds(10'800)},
        {5, seconds(300), seconds(160)},
        {6, seconds(300), seconds(300)},
    };
    for (const auto& [failures, interval, delay] : cases) {
        EXPECT_EQ(weatherRetryDelay(failures, interval), delay) << failures << " failures";
    }
}

// A card with nothing to show asks again ten seconds after a failure, then less often; a place change
// starts the count again, and the place's forecast shows on the first answer after the service is back.
TEST(LocalWeatherDashboardTest, AFailureWithNothingShownIsRetriedSoonThenLessOften)
{
    DashboardHarness harness;
    harness.officeFails = true;
    auto dashboard = harness.make(harness.tokyo());
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::failed; }));
    int asked = 1;
    EXPECT_EQ(harness.forecastRequests(), asked);
    for (const int wait : {10, 20, 40}) {
        weathertest::spinFor(100); // the failure reaches the card, which starts its wait
        harness.clock->advance(std::chrono::seconds(wait - 1));
        weathertest::spinFor(50);
        EXPECT_EQ(harness.forecastRequests(), asked) << "before " << wait << " s";
        harness.clock->advance(std::chrono::seconds(1));
        ++asked;
        ASSERT_TRUE(spinUntil([&] { return harness.forecastRequests() == asked; })) << "after " << wait << " s";
    }
    EXPECT_TRUE(shows(*dashboard, "Forecast unavailable · retrying"));

    // Another place: asked at once, and again ten seconds after its failure.
    auto moved = harness.tokyo();
    moved.latitude = 35.21;
    dashboard->setPlace(std::move(moved));
    ASSERT_TRUE(spinUntil([&] { return harness.forecastRequests() == 5 && dashboard->state() == State::failed; }));
    weathertest::spinFor(100);
    harness.officeFails = false;
    harness.clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    EXPECT_EQ(harness.forecastRequests(), 6);
    // Once shown, the forecast is refreshed at the interval only.
    harness.clock->advance(std::chrono::seconds(10'799));
    weathertest::spinFor(50);
    EXPECT_EQ(harness.forecastRequests(), 6);
}

// A forecast-area list the card cannot use is named on the card, by the forecast and by the warnings,
// not passed off as a service away.
TEST(LocalWeatherDashboardTest, ARefusedAreaListIsNamedOnTheCard)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        QString reason;
    };
    const std::vector<Case> cases{
        {"too large",
            [](const std::string& path) {
                std::ofstream huge(path, std::ios::binary);
                huge.seekp(static_cast<std::streamoff>(19'999'999));
                huge.put(']');
            },
            "The forecast area list is too large to use (JMAForecastAreas.json: 20.0 MB, more than 16.8 MB)."},
        {"damaged", [](const std::string& path) { std::ofstream(path) << "[{\"code\": "; },
            "The forecast area list could not be read ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardHarness harness;
        testing::TemporaryDirectory folder;
        const std::string path = folder.file("JMAForecastAreas.json");
        c.write(path);
        harness.useAreaList(path);
        auto dashboard = harness.make(harness.tokyo());
        auto* warnings = dashboard->findChild<WeatherWarningsView*>();
        ASSERT_NE(warnings, nullptr);
        ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::failed && warnings->failed(); }));
        EXPECT_EQ(harness.forecastRequests(), 0);
        const QString shown = shownTexts(*dashboard).join(QStringLiteral(" | "));
        EXPECT_TRUE(shows(*dashboard, "Forecast unavailable · " + c.reason)) << shown.toStdString();
        EXPECT_TRUE(shows(*warnings, "Warnings unavailable · " + c.reason)) << shown.toStdString();
        EXPECT_FALSE(shows(*warnings, "retrying")) << shown.toStdString();
    }

    // A warning service away is no fault of the list: the block says it tries again.
    DashboardHarness harness;
    harness.warningsFail = true;
    auto dashboard = harness.make(harness.tokyo());
    auto* warnings = dashboard->findChild<WeatherWarningsView*>();
    ASSERT_NE(warnings, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded && warnings->failed(); }));
    EXPECT_TRUE(shows(*warnings, "Warnings unavailable · retrying"))
        << shownTexts(*warnings).join(QStringLiteral(" | ")).toStdString();
}

// A refresh and a new spacing change what the views show in the widgets they have: a warning's link
// stays the widget it was (with its focus), the open day keeps its picker and its rows' scroll area.
TEST(LocalWeatherDashboardTest, ARefreshAndANewSpacingUpdateTheWidgetsTheyHave)
{
    using namespace std::chrono_literals;
    DashboardHarness harness;
    harness.interval->set(WeatherForecastInterval::threeHourly);
    auto dashboard = harness.make(harness.tokyo());
    auto* warnings = dashboard->findChild<WeatherWarningsView*>();
    ASSERT_NE(warnings, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded && warnings->report().has_value(); }));
    const auto links = [&] {
        QList<QLabel*> shown;
        for (QLabel* label : warnings->findChildren<QLabel*>()) {
            if (label->objectName().startsWith(QLatin1String("weatherWarning-")) && label->isVisibleTo(warnings)) {
                shown << label;
            }
        }
        return shown;
    };
    ASSERT_FALSE(links().isEmpty());
    const QPointer<QLabel> link = links().front();
    const QString linkText = link->text();

    harness.warningsFail = true;
    harness.clock->advance(300s);
    ASSERT_TRUE(spinUntil([&] { return warnings->failed(); }));
    EXPECT_TRUE(shows(*warnings, "Warnings unavailable · retrying"));
    EXPECT_FALSE(shows(*warnings, "Warnings & advisories"));
    EXPECT_TRUE(links().isEmpty());
    harness.warningsFail = false;
    harness.clock->advance(300s);
    ASSERT_TRUE(spinUntil([&] { return !warnings->failed() && warnings->report().has_value(); }));
    EXPECT_FALSE(shows(*warnings, "Warnings unavailable"));
    ASSERT_FALSE(links().isEmpty());
    EXPECT_EQ(links().front(), link.data());
    EXPECT_EQ(link->text(), linkText);

    dashboard->selectDay(at("2026-12-13T00:00:00+09:00"));
    WeatherDayForecastView* day = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("weatherDayPopup") && widget->isVisible()) {
            day = widget->findChild<WeatherDayForecastView*>();
        }
    }
    ASSERT_NE(day, nullptr);
    const QPointer<QWidget> picker = day->findChild<WeatherForecastIntervalPicker*>();
    const QPointer<QWidget> rows = day->findChild<QWidget*>(QStringLiteral("dayForecastRows"));
    ASSERT_TRUE(picker && rows);
    EXPECT_TRUE(shows(*day, "3-hour forecast · JMA"));
    EXPECT_TRUE(shows(*day, "くもり"));

    harness.interval->set(WeatherForecastInterval::hourly);
    ASSERT_TRUE(spinUntil([&] { return shows(*day, "Hourly forecast · Open-Meteo"); }));
    EXPECT_FALSE(shows(*day, "3-hour forecast · JMA"));
    EXPECT_TRUE(shows(*day, "Rain"));
    EXPECT_FALSE(shows(*day, "くもり"));
    EXPECT_EQ(day->findChild<WeatherForecastIntervalPicker*>(), picker.data());
    EXPECT_EQ(day->findChild<QWidget*>(QStringLiteral("dayForecastRows")), rows.data());

    harness.interval->set(WeatherForecastInterval::threeHourly);
    ASSERT_TRUE(spinUntil([&] { return shows(*day, "3-hour forecast · JMA"); }));
    EXPECT_FALSE(shows(*day, "Hourly forecast · Open-Meteo"));
    EXPECT_TRUE(shows(*day, "くもり"));
    EXPECT_EQ(day->findChild<WeatherForecastIntervalPicker*>(), picker.data());
    dashboard.reset();
    weathertest::spinFor(50);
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

namespace quillfen {
namespace local_weather_dashboard_test {

TEST(LocalWeatherDashboardTest, TheMapFollowsTheStoredLayerInEveryDashboard)
{
    DashboardHarness harness;
    harness.mapLayer->set(WeatherMapLayer::precipitation);
    auto dashboard = harness.make(harness.tokyo());
    auto other = harness.make(harness.tokyo());
    dashboard->show();
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded && other->state() == State::loaded; }));

    // The agency's forecast with the precipitation layer: the radar, whose frames go to the owner.
    auto* radar = dynamic_cast<JMAPrecipitationRadarView*>(dashboard->map());
    ASSERT_NE(radar, nullptr);
    EXPECT_LE(dashboard->minimumSizeHint().width(), cardContentWidth) << "the radar takes the card's width";
    EXPECT_NE(dynamic_cast<JMAPrecipitationRadarView*>(other->map()), nullptr);
    ASSERT_TRUE(spinUntil([&] { return harness.radarUpdates.size() >= 2; }));
    EXPECT_EQ(
        harness.radarUpdates[0].first, (JMARadarFrame{"20261212155500", "20261212160000", at("2026-12-12T16:00:00Z")}));
    EXPECT_EQ(harness.radarUpdates[0].second, harness.clock->now());

    // WIND chosen on one radar: stored at once, and both dashboards show the wind map with rain offered.
    ASSERT_TRUE(clickLayer(radar, WeatherMapLayer::wind));
    EXPECT_EQ(storedLayer(*harness.store), "wind");
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<GFSWindMapView*>(other->map()) != nullptr; }));
    auto* wind = dynamic_cast<GFSWindMapView*>(dashboard->map());
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(layerButtonsOf(wind)->buttons().size(), 3u) << "WIND, RAIN and HYBRID";

    // HYBRID is the same wind map with the rain overlay, in the other dashboard too.
    ASSERT_TRUE(clickLayer(wind, WeatherMapLayer::hybrid));
    EXPECT_EQ(storedLayer(*harness.store), "hybrid");
    weathertest::spinFor(50);
    EXPECT_EQ(dashboard->map(), wind);
    EXPECT_TRUE(wind->showsRainOverlay());
    EXPECT_TRUE(dynamic_cast<GFSWindMapView*>(other->map())->showsRainOverlay());
}

TEST(LocalWeatherDashboardTest, OutsideTheAgencysAreasTheWindMapHasNoHybridAndPrecipitationIsTheChart)
{
    DashboardHarness harness;
    harness.mapLayer->set(WeatherMapLayer::hybrid);
    auto dashboard = harness.make(harness.paris());
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    ASSERT_FALSE(dashboard->forecast()->isJMA());
    auto* wind = dynamic_cast<GFSWindMapView*>(dashboard->map());
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->selectedLayer(), WeatherMapLayer::wind) << "no radar here, so no hybrid";
    EXPECT_EQ(storedLayer(*harness.store), "wind");
    EXPECT_EQ(layerButtonsOf(wind)->buttons().size(), 2u);

    ASSERT_TRUE(clickLayer(wind, WeatherMapLayer::precipitation));
    ASSERT_TRUE(
        spinUntil([&] { return dynamic_cast<WorldwidePrecipitationTimelineView*>(dashboard->map()) != nullptr; }));
    const auto* chart = dynamic_cast<WorldwidePrecipitationTimelineView*>(dashboard->map());
    EXPECT_LE(dashboard->minimumSizeHint().width(), cardContentWidth) << "the chart takes the card's width";
    EXPECT_EQ(chart->upcomingPeriods().size(), 8u) << "the next eight of the forecast's hours";
    EXPECT_TRUE(harness.radarUpdates.empty());
    for (const RecordedHttpRequest& request : harness.jma.requests()) {
        EXPECT_EQ(request.target.find("jmatile"), std::string::npos) << "no radar outside the agency's areas";
    }
}

TEST(LocalWeatherDashboardTest, TheWindMapMovesOnlyWhileShownAndActive)
{
    DashboardHarness harness;
    harness.mapLayer->set(WeatherMapLayer::wind);
    auto inputs = harness.tokyo();
    inputs.initialWindField = GFSWindField{harness.clock->now(), harness.clock->now(), harness.clock->now(), 33, 38,
        136, 143, 2, 2, {3, 3, 3, 3}, {1, 1, 1, 1}};
    auto dashboard = harness.make(inputs);
    dashboard->show();
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    const QPointer<QWidget> map = dashboard->map();
    auto* wind = dynamic_cast<GFSWindMapView*>(map.data());
    ASSERT_NE(wind, nullptr);
    ASSERT_TRUE(spinUntil([&] { return map && wind->isAnimating(); }));
    dashboard->setMapActive(false);
    EXPECT_FALSE(wind->isAnimating());
    dashboard->hide();
    dashboard->setMapActive(true);
    EXPECT_FALSE(wind->isAnimating()) << "not shown";
    dashboard->show();
    EXPECT_TRUE(spinUntil([&] { return map && wind->isAnimating(); }));
}

// The weather page makes its map before its first fit, with no size, and gives it the page's size once
// it is laid out: the radar and the chart take it in place, and the radar's frame list is asked for once.
TEST(LocalWeatherDashboardTest, TheRadarAndTheChartTakeTheirFittedSizeInPlace)
{
    DashboardHarness harness;
    harness.mapLayer->set(WeatherMapLayer::precipitation);
    for (const bool agency : {true, false}) {
        SCOPED_TRACE(agency ? "the radar" : "the chart");
        auto inputs = agency ? harness.tokyo() : harness.paris();
        inputs.showsDetails = true;
        inputs.mapSize = QSizeF();
        const std::size_t requestsBefore = harness.jma.requests().size();
        auto dashboard = harness.make(inputs);
        dashboard->resize(1216, 900);
        dashboard->show();
        ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded && dashboard->map() != nullptr; }));
        const QPointer<QWidget> made = dashboard->map();

        // On the page's next turn, while the radar's first frame list is on its way.
        dashboard->setMapSize(QSizeF(1216, 440));
        weathertest::spinFor(600);
        EXPECT_EQ(dashboard->map(), made.data()) << "the map was made again for its size";
        ASSERT_FALSE(made.isNull());
        EXPECT_GE(made->sizeHint().height(), 440);
        EXPECT_GE(made->height(), 440) << "the map's new height was not laid out";
        int lists = 0;
        for (std::size_t i = requestsBefore; i < harness.jma.requests().size(); ++i) {
            lists += harness.jma.requests()[i].target == "/bosai/jmatile/data/nowc/targetTimes_N1.json" ? 1 : 0;
        }
        EXPECT_EQ(lists, agency ? 1 : 0);
        dashboard.reset();
        weathertest::spinFor(20);
    }
}

// The owner fits the map to its room: the wind map takes the new shape in place (its area follows the
// aspect ratio), keeping the zoom step the user chose; the same size again changes nothing.
TEST(LocalWeatherDashboardTest, AMapGivenAnotherSizeAsksForItsNewShapeAndKeepsItsZoom)
{
    DashboardHarness harness;
    harness.mapLayer->set(WeatherMapLayer::wind);
    auto inputs = harness.tokyo();
    inputs.showsDetails = true;
    inputs.mapSize = QSizeF(600, 600);
    auto dashboard = harness.make(inputs);
    ASSERT_TRUE(spinUntil([&] { return dashboard->state() == State::loaded; }));
    auto* square = dynamic_cast<GFSWindMapView*>(dashboard->map());
    ASSERT_NE(square, nullptr);
    square->zoomOut();
    const MapRegion before = square->mapRegion();

    dashboard->setMapSize(QSizeF(1200, 300));
    const QPointer<QWidget> wideMap = dashboard->map();
    auto* wide = dynamic_cast<GFSWindMapView*>(wideMap.data());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide, square) << "the map shown is kept, not made again";
    EXPECT_EQ(wide->zoomStep(), 0) << "the zoom step chosen stays";
    EXPECT_EQ(wide->sizeHint().width(), 1200);
    const MapRegion after = wide->mapRegion();
    EXPECT_GT(after.longitudeSpan / after.latitudeSpan, 2 * before.longitudeSpan / before.latitudeSpan)
        << "the area asked for is as wide as the map";

    dashboard->setMapSize(QSizeF(1200, 300));
    weathertest::spinFor(20);
    EXPECT_EQ(dashboard->map(), wideMap.data());
}

} // namespace local_weather_dashboard_test
} // namespace quillfen
