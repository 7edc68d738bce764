// What the weather sends to its services and the texts it shows, under every locale of the process
// (the C library's included): numbers in requests keep a full stop, the language sent is the user's,
// and the issue time is written in the user's format.
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"
#include "Quillfen/Weather/OpenMeteoWeatherService.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace weather_locale_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;

// Supplies the widget application through the base's hook, so the service variables also get their
// loopback defaults.
class WeatherUnderLocale : public testing::UnderEachNumberLocale {
protected:
    void makeApplication() override { weathertest::ensureWidgetApplication(); }
};

TEST_P(WeatherUnderLocale, TheForecastRequestWritesItsCoordinatesWithAFullStop)
{
    // The service is only asked for its URL and nothing is sent, so the address needs no peer
    // behind it.
    const OpenMeteoWeatherService service(
        std::make_shared<NetworkHttpTransport>(), "http://127.0.0.1:9", std::make_shared<ManualClock>());
    // Coordinates are rounded to four decimals and padded with zeros: 151.20929 becomes 151.2093,
    // and 0.00004 becomes 0.0000 rather than an exponent form. The closing ampersand in each text
    // proves that no further digits follow.
    const struct {
        double latitude;
        double longitude;
        const char* query;
    } cases[] = {{35.6762, 139.6503, "latitude=35.6762&longitude=139.6503&"},
        {-33.86882, 151.20929, "latitude=-33.8688&longitude=151.2093&"},
        {48.8566, 2.3522, "latitude=48.8566&longitude=2.3522&"}, {0.00004, -0.5, "latitude=0.0000&longitude=-0.5000&"}};
    for (const auto& c : cases) {
        const std::string url = service.requestURL(c.latitude, c.longitude);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(url.rfind(std::string("http://127.0.0.1:9/v1/forecast?") + c.query, 0), 0u) << url;
    }
}

TEST_P(WeatherUnderLocale, PlaceSearchAsksInTheUsersLanguageAndEnglishForC)
{
    LoopbackHttpPeer peer;
    // Any request gets the same place, so a wrong query shows in the recorded target below, not in
    // the reply.
    peer.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{200, {}, R"({"results":[{"name":"Kyoto","latitude":35.02107,"longitude":135.75385}]})"};
    });
    const OpenMeteoGeocodingClient client(std::make_shared<NetworkHttpTransport>(), peer.baseUrl());
    const auto kyoto = waitForTask(client.location("Kyoto"));
    ASSERT_TRUE(kyoto.ok()) << kyoto.error().message();
    // The reply's number must be read with a full stop too; a parser that follows a comma locale
    // could stop at 35.
    EXPECT_EQ(kyoto.value().latitude, 35.02107);
    ASSERT_EQ(peer.requests().size(), 1u);
    // The first two letters of the locale's name are its language, as "de" in a name that begins
    // with de_DE. "C" names no language, hence English.
    const std::string language = std::string(GetParam()) == "C" ? "en" : std::string(GetParam()).substr(0, 2);
    EXPECT_NE(peer.requests()[0].target.find("&language=" + language + "&"), std::string::npos)
        << peer.requests()[0].target;
}

// Without this the TEST_P bodies above would not run; each runs once per entry of numberLocales.
INSTANTIATE_TEST_SUITE_P(
    Locales, WeatherUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

TEST(WeatherIssuedTimeTest, TheIssueTimeFollowsTheLocalesOrderAndClock)
{
    const Date issued = weathertest::at("2026-12-28T15:10:00Z"); // 16:10 in Berlin
    // The US text has a narrow no-break space (U+202F) before PM, and a plain space would not
    // match. The C locale is expected to give English month names with a 24-hour clock.
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "Dec 28, 4:10\u202FPM"},
        {QLocale(QLocale::German, QLocale::Germany), "28. Dez., 16:10"},
        {QLocale(QLocale::French, QLocale::France), "28 déc., 16:10"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "12月28日 16:10"}, {QLocale::c(), "Dec 28, 16:10"}};
    for (const auto& c : cases) {
        // The zone is passed in, and Berlin is one hour ahead of UTC in December, so 15:10 must
        // show as 16:10.
        EXPECT_EQ(weatherIssuedTimeText(issued, c.locale, "Europe/Berlin").toStdString(), c.text)
            << c.locale.name().toStdString();
    }
    // The warnings' issue line takes the abbreviated date with its year.
    const struct {
        QLocale locale;
        const char* text;
    } dated[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "Dec 28, 2026, 4:10\u202FPM"},
        {QLocale(QLocale::German, QLocale::Germany), "28. Dez. 2026, 16:10"},
        {QLocale(QLocale::French, QLocale::France), "28 déc. 2026, 16:10"}, {QLocale::c(), "Dec 28, 2026, 16:10"}};
    for (const auto& c : dated) {
        EXPECT_EQ(weatherIssuedDateTimeText(issued, c.locale, "Europe/Berlin").toStdString(), c.text)
            << c.locale.name().toStdString();
    }
}

} // namespace weather_locale_test
} // namespace quillfen
