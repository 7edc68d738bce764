/*
 * Drives the tide card through loading, refreshing, failure and a change of place, with scripted
 * NOAA answers and a manual clock, so six hours pass in an instant. The card takes its coordinates
 * from the app model, asks the regional client for a forecast and stores the result back in the
 * model, which is how a newly made card finds it. Most checks compare the request count before and
 * after a step. The later tests hold an answer back to let the place change meanwhile, and check
 * the static chart helpers on their own.
 */
#include "AstronomyTestSupport.h"

#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace tidecardtest {

using namespace std::chrono_literals;
using State = TideDashboardView::LoadState;

// A JMA service that is never asked, a NOAA service over a scripted transport, and every place outside
// Japan.
struct TideFixture {
    // The handler captures this fixture by reference, so the fixture must stay in place while the
    // transport can be called. The flags are read on each request, so a test can flip one after
    // the card exists and the next request obeys it.
    TideFixture()
    {
        noaa->setHandler([this](const HttpRequest& request) -> HttpResult {
            // Counted before the failure check, so failed attempts show in the count as well.
            ++requests;
            if (failing) {
                return Failure(HttpError{HttpError::Kind::connectionFailed, "Could not connect to the server."});
            }
            HttpResponse response;
            response.statusCode = 200;
            // A load asks for the station list and for one station's predictions. The URL tells
            // which of the two answers is due.
            if (request.url.find("stations.json") != std::string::npos) {
                // The far station lies at latitude -60, longitude 0, much too distant from the
                // tests' 37.8, -122.4 to serve them.
                response.body = farAway
                    ? R"({"stations":[{"id":"1","name":"Far","lat":-60,"lng":0}]})"
                    : R"({"stations":[{"id":"9414290","name":"San Francisco","lat":37.8063,"lng":-122.4659}]})";
            } else {
                response.body
                    = R"({"predictions":[{"t":"2024-05-01 10:00","v":"0.8"},{"t":"2024-05-01 11:00","v":"1.2"},{"t":"2024-05-01 12:00","v":"1.0"},{"t":"2024-05-01 13:00","v":"0.5"},{"t":"2024-05-01 14:00","v":"0.7"}]})";
            }
            return response;
        });
        // The JMA service gets a transport of its own, so nothing it sent would be included in the
        // request count.
        client = std::make_shared<RegionalTideClient>(
            std::make_shared<JMATideService>(std::make_shared<FakeHttpTransport>(), "https://jma.example"),
            std::make_shared<NOAATideService>(noaa, "https://noaa.example"), nullptr);
    }

    // The initialiser runs before the constructor's body, which needs the transport to set its
    // handler.
    std::shared_ptr<FakeHttpTransport> noaa = std::make_shared<FakeHttpTransport>();
    std::shared_ptr<RegionalTideClient> client;
    int requests = 0;
    bool failing = false;
    bool farAway = false;
};

TEST(TideCard, LoadsOnShowRefreshesEverySixHoursAndKeepsAShownForecast)
{
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.weatherLatitude.set(37.8);
    model.weatherLongitude.set(-122.4);
    TideFixture tides;
    // The last argument turns loading on. With false the card is in capture mode, as a later test
    // shows.
    TideDashboardView card(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
    card.show();
    // Checked with no event loop in between: the scripted answers arrive at once, so the whole
    // load ends inside show().
    EXPECT_EQ(card.state(), State::loaded);
    ASSERT_TRUE(model.cachedTideForecast) << "each forecast goes to the model";
    EXPECT_TRUE(model.cachedTideFetchedAt);
    EXPECT_EQ(card.sourceLine(), QStringLiteral("NOAA CO-OPS \u00B7 San Francisco"));
    const int afterFirst = tides.requests;
    tides.failing = true;
    // Six hours are 21600 s. The clock stops one second short, where nothing may be asked, and the
    // next second makes the refresh due.
    fixture.clock->advance(21599s);
    EXPECT_EQ(tides.requests, afterFirst);
    fixture.clock->advance(1s);
    // Compared with "greater than" because the number of requests in one load is not what this
    // test fixes.
    EXPECT_GT(tides.requests, afterFirst);
    EXPECT_EQ(card.state(), State::loaded) << "a failed refresh keeps the forecast without a message";

    // Only a change of the coordinates starts again.
    const int beforeRename = tides.requests;
    model.weatherLocationName.set("Bay");
    EXPECT_EQ(tides.requests, beforeRename);
    // The transport still fails here. A refresh for the same place kept the old forecast, but a
    // new place may not show it, so the failure becomes visible.
    model.weatherLatitude.set(37.81);
    EXPECT_GT(tides.requests, beforeRename);
    EXPECT_EQ(card.state(), State::failed) << "a restart shows the loading line first, then the failure";
}

TEST(TideCard, ACardShownOrMadeAgainWithinSixHoursShowsTheForecastItHadAndAsksNothing)
{
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.weatherLatitude.set(37.8);
    model.weatherLongitude.set(-122.4);
    TideFixture tides;
    auto card
        = std::make_unique<TideDashboardView>(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
    card->show();
    ASSERT_EQ(card->state(), State::loaded);
    const int afterFirst = tides.requests;
    // Hiding and showing again after an hour must not count as a first load: the forecast is still
    // five hours from its refresh.
    card->hide();
    fixture.clock->advance(3600s);
    card->show();
    EXPECT_EQ(card->state(), State::loaded);
    EXPECT_EQ(tides.requests, afterFirst) << "shown again";
    // The dashboard makes the card anew.
    card
        = std::make_unique<TideDashboardView>(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
    card->show();
    EXPECT_EQ(card->state(), State::loaded);
    EXPECT_EQ(card->sourceLine(), QStringLiteral("NOAA CO-OPS \u00B7 San Francisco"));
    EXPECT_EQ(tides.requests, afterFirst) << "made anew";
    // Six hours after the fetch, not after the card came back.
    fixture.clock->advance(21599s - 3600s);
    EXPECT_EQ(tides.requests, afterFirst);
    fixture.clock->advance(1s);
    EXPECT_GT(tides.requests, afterFirst);
    // Another place is asked for at once.
    const int beforeMove = tides.requests;
    card->hide();
    // The coordinates change while the card is hidden. The forecast in the model is still fresh by
    // age but belongs to the place before, so it may not be used.
    model.weatherLatitude.set(37.9);
    card->show();
    EXPECT_GT(tides.requests, beforeMove);
}

// The three blocks share one model, while each has its own transport and card. In each block the
// card is declared last and so is destroyed before the fixture its client calls into.
TEST(TideCard, FailureUnavailabilityAndCaptureMode)
{
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.weatherLatitude.set(37.8);
    model.weatherLongitude.set(-122.4);
    {
        TideFixture tides;
        tides.failing = true;
        TideDashboardView card(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
        card.show();
        EXPECT_EQ(card.state(), State::failed);
        // With no forecast there is no station to name, so the line falls back to a general text.
        EXPECT_EQ(card.sourceLine(), QStringLiteral("Official regional source"));
    }
    {
        TideFixture tides;
        tides.farAway = true;
        TideDashboardView card(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
        card.show();
        EXPECT_EQ(card.state(), State::unavailable);
        const int requests = tides.requests;
        // 48 hours would hold eight refreshes. Having no station nearby is a lasting answer for a
        // place, unlike a failed connection.
        fixture.clock->advance(48h);
        EXPECT_EQ(tides.requests, requests) << "no more requests for these coordinates";
    }
    {
        TideFixture tides;
        TideDashboardView card(model, tides.client, DesktopDashboardPalette::darkWallpaper(), 1.0, false);
        card.show();
        EXPECT_EQ(card.state(), State::loading);
        EXPECT_EQ(tides.requests, 0) << "capture mode never touches the network";
    }
}

// NOAA's answers, with the predictions of one station held back on the clock until a request's
// cancellation ends the wait.
class HeldTideTransport final : public HttpTransport {
public:
    // Keeps a reference, so the clock must outlive the transport.
    explicit HeldTideTransport(ManualClock& clock)
        : m_clock(clock)
    {
    }

    // The request is taken by value, so it lives in the coroutine's frame and stays valid across
    // the wait.
    QCoro::Task<HttpResult> send(HttpRequest request) override
    {
        HttpResponse response;
        response.statusCode = 200;
        // The station list is never held, so a load gets as far as the predictions before it
        // stops.
        if (request.url.find("stations.json") != std::string::npos) {
            response.body = R"({"stations":[{"id":"9414290","name":"San Francisco","lat":37.8063,"lng":-122.4659},)"
                            R"({"id":"9447130","name":"Seattle","lat":47.6026,"lng":-122.3393}]})";
            co_return response;
        }
        if (request.url.find(heldStation) != std::string::npos) {
            const CancellationToken token = request.cancellation;
            // The sleep yields false when the token is cancelled, which ends the request as
            // cancelled. If the hour runs out instead, the normal answer follows.
            if (!co_await m_clock.sleep(std::chrono::hours(1), token)) {
                co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
            }
        }
        response.body
            = R"({"predictions":[{"t":"2024-05-01 10:00","v":"0.8"},{"t":"2024-05-01 11:00","v":"1.2"},{"t":"2024-05-01 12:00","v":"1.0"}]})";
        co_return response;
    }

    // San Francisco's id from the list above. Seattle's predictions do not match it and come at
    // once.
    std::string heldStation = "9414290";

private:
    ManualClock& m_clock;
};

// The place changes while the old place's tides load: the old answer never shows under the new name.
TEST(TideCard, AnAnswerForThePlaceBeforeIsDropped)
{
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    model.weatherLatitude.set(37.8);
    model.weatherLongitude.set(-122.4);
    auto transport = std::make_shared<HeldTideTransport>(*fixture.clock);
    auto client = std::make_shared<RegionalTideClient>(
        std::make_shared<JMATideService>(std::make_shared<FakeHttpTransport>(), "https://jma.example"),
        std::make_shared<NOAATideService>(transport, "https://noaa.example"), nullptr);
    TideDashboardView card(model, client, DesktopDashboardPalette::darkWallpaper(), 1.0, true);
    card.show();
    EXPECT_EQ(card.state(), State::loading) << "San Francisco's predictions are held";

    // The name alone starts no load. The new latitude does, while San Francisco's predictions are
    // still waiting, and the longitude then changes the place once more.
    model.weatherLocationName.set("Seattle");
    model.weatherLatitude.set(47.6);
    model.weatherLongitude.set(-122.33);
    EXPECT_EQ(card.state(), State::loaded);
    EXPECT_EQ(card.sourceLine(), QStringLiteral("NOAA CO-OPS \u00B7 Seattle"));
    // Two hours go well past the one-hour hold, so a request that had survived the move would
    // deliver its answer here.
    fixture.clock->advance(2h); // when the held answer would have come
    EXPECT_EQ(card.sourceLine(), QStringLiteral("NOAA CO-OPS \u00B7 Seattle"));
    ASSERT_TRUE(model.cachedTideForecast);
    EXPECT_NE(model.cachedTideForecast->stationName.find("Seattle"), std::string::npos)
        << "the assistant's tides data names the shown station";
}

TEST(TideCard, CurveSamplesDomainAndLevels)
{
    const Date now = Date::fromUnix(1714557600);
    TideForecast forecast;
    // The chart shows 24 hours from now, both ends included. The samples one second outside have
    // levels 5 and 9, which would stretch the axis if they slipped in.
    forecast.samples = {{now - 1, 5}, {now, 0.8}, {now + 86400, 0.8}, {now + 86401, 9}};
    const auto samples = TideDashboardView::chartSamples(forecast, now);
    ASSERT_EQ(samples.size(), 2U);
    auto [lo, hi] = TideDashboardView::levelDomain(samples);
    // A flat curve still needs some height: 0.8 gets 0.05 on each side. The spread of 1.0 below
    // gets 0.12 on each side, from 0.2 - 0.12 to 1.2 + 0.12.
    EXPECT_DOUBLE_EQ(lo, 0.75);
    EXPECT_DOUBLE_EQ(hi, 0.85);
    std::tie(lo, hi) = TideDashboardView::levelDomain({{now, 0.2}, {now + 1, 1.2}});
    EXPECT_NEAR(lo, 0.08, 1e-12);
    EXPECT_NEAR(hi, 1.32, 1e-12);
    // With no samples there is no minimum or maximum to take, so a fixed range from -1 to 1 stands
    // in.
    std::tie(lo, hi) = TideDashboardView::levelDomain({});
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1);
    // Zero carries a plus sign, and levels are rounded to two decimals.
    EXPECT_EQ(TideDashboardView::levelText(0), QStringLiteral("+0.00 m"));
    EXPECT_EQ(TideDashboardView::levelText(-0.123), QStringLiteral("-0.12 m"));
}

} // namespace tidecardtest
} // namespace quillfen
