#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"
#include "Quillfen/Weather/Views/WeatherAIControl.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace weather_location_model_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;

// A model whose geocoder is a loopback peer answering Kyoto (or nothing for "Nowhere"), and whose
// location provider finds no GeoClue.
class WeatherLocationModel {
public:
    WeatherLocationModel()
    {
        // The match is on the raw request target. Any query other than Nowhere gets Kyoto, so a
        // test proves what was asked through the recorded requests, not through the answer.
        geocoder.setHandler([](const RecordedHttpRequest& request) -> PeerResponse {
            if (request.target.find("name=Nowhere") != std::string::npos) {
                return {200, {}, R"({"generationtime_ms":0.1})"};
            }
            return {200, {}, R"({"results":[{"name":"Kyoto","latitude":35.02,"longitude":135.75,"feature_code":"PPLA",
                "country_code":"JP","timezone":"Asia/Tokyo","country":"Japan","admin1":"Kyoto"}]})"};
        });
    }

    // The comma expression runs the call for its effect and stores true. As the first member it is
    // initialised before the peer, the bus and the model, which keeps the application ahead of
    // them all.
    bool applicationReady = (weathertest::ensureWidgetApplication(), true);
    LoopbackHttpPeer geocoder;
    testing::PrivateBus bus;
    // The lambda reads geocoder and bus through this while the fixture is being built, so both
    // must stay declared above it. Destruction runs in reverse, so the model goes before the peers
    // it talks to.
    weathertest::WeatherTestModel fixture{Date::fromReference(788918400.0), [this](AppModelServices& services) {
                                              services.weatherGeocoder = std::make_shared<OpenMeteoGeocodingClient>(
                                                  std::make_shared<NetworkHttpTransport>(), geocoder.baseUrl());
                                              services.locationProvider
                                                  = std::make_shared<OneShotLocationProvider>(bus.address());
                                          }};
    AppModel& model = *fixture.model;
};

// The query is taken by value so that the coroutine frame owns it across suspension; the model is
// only referenced and must outlive the task. The returned 0 carries no outcome.
QCoro::Task<int> awaitSearch(AppModel& model, std::string query)
{
    co_await model.searchWeatherLocation(std::move(query));
    co_return 0;
}

TEST(WeatherLocationModelTest, AFoundPlaceIsAppliedAndStored)
{
    WeatherLocationModel harness;
    AppModel& model = harness.model;
    // Seeds the cache under the coordinates the model holds now, so the null check after the
    // search shows that moving to new coordinates stops this entry from being served.
    model.cacheWeatherForecast(AppModel::weatherPlaceKey(model.weatherLatitude.peek(), model.weatherLongitude.peek()),
        ServerlessWeatherForecast::jma({}), Date::fromReference(1));
    int layouts = 0;
    model.desktopMonitorConfigurationHandler = [&layouts] { ++layouts; };
    waitForTask(awaitSearch(model, "  Kyoto \n"));
    EXPECT_EQ(model.weatherLocationName.peek(), "Kyoto, Japan");
    EXPECT_EQ(model.weatherTimeZoneIdentifier.peek(), "Asia/Tokyo");
    EXPECT_EQ(model.weatherCountryCode.peek(), "JP");
    EXPECT_EQ(model.defaults().doubleValue("weatherLatitude"), 35.02);
    EXPECT_EQ(model.defaults().stringValue("weatherLocationName"), "Kyoto, Japan");
    EXPECT_EQ(model.cachedWeatherForecast(), nullptr) << "the old place's forecast is the new place's";
    // Name, coordinates, zone and country change together, yet the handler runs once for the whole
    // change.
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(model.weatherLocationFeedback.peek(), "Weather set to Kyoto, Japan.");
    EXPECT_FALSE(model.isUpdatingWeatherLocation.peek());
    // The ampersand directly after Kyoto shows that the spaces and the newline were trimmed before
    // the request was made.
    EXPECT_NE(harness.geocoder.requests()[0].target.find("name=Kyoto&"), std::string::npos);

    // A place without zone or country takes the computer's zone and an empty code.
    model.applyWeatherLocation({"Somewhere", 1, 2, std::nullopt, std::nullopt});
    EXPECT_EQ(model.weatherTimeZoneIdentifier.peek(), currentTimeZoneIdentifier());
    EXPECT_EQ(model.weatherCountryCode.peek(), "");
}

TEST(WeatherLocationModelTest, ShortQueriesAndFailuresKeepThePlace)
{
    WeatherLocationModel harness;
    AppModel& model = harness.model;
    const std::string before = model.weatherLocationName.peek();
    // One character as people count them: a letter, a flag (two code points), a letter with its accent.
    for (const char* one : {" K ", " \U0001F1EF\U0001F1F5 ", "e\u0301", "\U0001F469\u200D\U0001F4BB"}) {
        // Cleared on each pass, so that the message left by the previous query cannot satisfy the
        // check.
        model.weatherLocationFeedback = std::nullopt;
        waitForTask(awaitSearch(model, one));
        // The last query is three code points joined into one visible character, so counting bytes
        // or code points would wrongly let it through.
        EXPECT_EQ(model.weatherLocationFeedback.peek(), "Enter at least two characters.") << one;
    }
    EXPECT_TRUE(harness.geocoder.requests().empty());
    EXPECT_FALSE(model.isUpdatingWeatherLocation.peek());

    model.cacheWeatherForecast(AppModel::weatherPlaceKey(model.weatherLatitude.peek(), model.weatherLongitude.peek()),
        ServerlessWeatherForecast::jma({}), Date::fromReference(1));
    // Long enough to pass the length check, this reaches the peer and gets status 200 without
    // results: the failure comes from the body, not from the status.
    waitForTask(awaitSearch(model, "Nowhere"));
    EXPECT_EQ(
        model.weatherLocationFeedback.peek(), "No matching location was found. Try adding a prefecture or country.");
    EXPECT_EQ(model.weatherLocationName.peek(), before);
    EXPECT_NE(model.cachedWeatherForecast(), nullptr);
}

TEST(WeatherLocationModelTest, TheAssistantsWeatherCommands)
{
    WeatherLocationModel harness;
    AppModel& model = harness.model;
    const auto run = [&model](std::string command, AIJSONValue::Object arguments = {}) {
        return waitForTask(runWeatherCommand(model, std::move(command), std::move(arguments)));
    };
    const auto status = run("status");
    ASSERT_TRUE(status.ok());
    // The 2 is what a model reports before any days have been configured.
    EXPECT_EQ(status.value(), "Weather configured for " + model.weatherLocationName.peek() + ", 2 day(s).");

    AIJSONValue::Object configure;
    configure["days"] = AIJSONValue::number(3);
    configure["location"] = AIJSONValue::string(" Kyoto ");
    const auto configured = run("configure", configure);
    ASSERT_TRUE(configured.ok()) << configured.error().errorDescription();
    EXPECT_EQ(configured.value(), "Weather configured for Kyoto, Japan, 3 day(s).");

    AIJSONValue::Object shortPlace;
    shortPlace["days"] = AIJSONValue::number(4);
    shortPlace["location"] = AIJSONValue::string("K");
    const auto refused = run("configure", shortPlace);
    ASSERT_FALSE(refused.ok());
    // The refusal's feedback text travels to the assistant as the payload of an unavailable error.
    EXPECT_EQ(refused.error().kind, AIAppControlError::Case::unavailable);
    EXPECT_EQ(refused.error().payload, "Enter at least two characters.");
    EXPECT_EQ(model.weatherForecastDays.peek(), 4); // written before the search

    // Without GeoClue the place stays and the feedback says why; the command still answers.
    const auto current = run("use_current_location");
    ASSERT_TRUE(current.ok());
    // Kyoto comes from the configure that succeeded and 4 from the one that was refused, so the
    // order of the commands above matters.
    EXPECT_EQ(current.value(), "Weather configured for Kyoto, Japan, 4 day(s).");
    EXPECT_EQ(model.weatherLocationFeedback.peek(),
        "The computer’s location is currently unavailable. Enter a place manually instead.");

    const auto unknown = run("forecast");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().payload, "unsupported weather command 'forecast'");
}

TEST(WeatherLocationModelTest, TheRadarScopeReadsTheCachedFrameUntilThePlaceChanges)
{
    WeatherLocationModel harness;
    AppModel& model = harness.model;
    AIAppControlRegistry registry;
    registerWeatherAIControl(registry, model);
    const AIAppDataScopeText* radar = registry.scopeText(AIAppDataScope::radar);
    ASSERT_NE(radar, nullptr);
    const QTimeZone tokyo(QByteArrayLiteral("Asia/Tokyo"));
    const AIAppDataCaptureContext context{Date::fromUnix(1'781'310'000), QTimeZone::utc(), tokyo};
    const std::string nothing = "No JMA precipitation-radar frame is cached.";
    // rfind with position 0 tests for a prefix: the text must begin with this sentence, whatever
    // follows it.
    EXPECT_EQ((*radar)(context).rfind(nothing, 0), 0u);

    const Date observed = Date::fromUnix(1'781'308'800);
    model.cachedRadarFrame = JMARadarFrame{"20260613000000", "20260613000000", observed};
    // Ninety seconds apart, the two times differ even when shown to the minute, so a mix-up of
    // observed and fetched would show.
    model.cachedRadarFetchedAt = observed + 90.0;
    const std::string text = (*radar)(context);
    EXPECT_NE(text.find("Location center: " + model.weatherLocationName.peek() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Radar frame observed: " + aiAppDataTimestamp(observed, tokyo) + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Cache fetched: " + aiAppDataTimestamp(observed + 90.0, tokyo) + "\n"), std::string::npos)
        << text;

    // A new place drops the frame of the old one.
    testing::waitForTask(awaitSearch(model, "Kyoto"));
    // Asserted first, because a failed search keeps the old place and the next check would then
    // say nothing about dropping the frame.
    ASSERT_EQ(model.weatherLocationName.peek(), "Kyoto, Japan");
    EXPECT_EQ((*radar)(context).rfind(nothing, 0), 0u);
}

} // namespace weather_location_model_test
} // namespace quillfen
