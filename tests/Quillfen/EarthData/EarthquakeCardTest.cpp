/*
 * Drives the earthquake card, its app commands, the detail window with its map, and the dashboard
 * column against an in-memory application model. The card tests change the model's place or
 * advance the manual clock, then count the requests that reached a fake transport. An answer goes
 * from the transport through the regional client into the feed cached on the model, where a second
 * card and the scope text find it too. The detail window instead follows the model's selected
 * event. Cards and views are built on a model they do not own, so the model is created before them
 * and destroyed after them.
 */
#include "EarthDataTestModel.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"

#include "Quillfen/EarthData/Views/EarthquakeCardModel.h"
#include "Quillfen/EarthData/Views/EarthquakeDetailView.h"
#include "Quillfen/EarthData/Views/EarthquakesAIControl.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/VisualTextOrder.h"

#include <QLabel>

#include <QScrollArea>

#include <gtest/gtest.h>

namespace quillfen {
namespace earthquakecardtest {

using namespace std::chrono_literals;
using earthdatatesting::EarthDataTestModel;
using State = EarthquakeCardModel::LoadState;

// Event times rise by one minute with the index, so the last event is the newest: a count of 3
// gives us0, us1 and us2, and a newest-first list starts with us2. Its time, 1714550120 s, is
// 07:55:20 UTC on 1 May 2024, the text the scope test looks for.
std::string usgsBody(int count)
{
    std::string body = R"({"features":[)";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each element but the first, which keeps the JSON valid for any
        // count, zero included. The explicit std::string is needed because two character pointers
        // cannot be added.
        body += (i ? "," : "") + std::string(R"({"id":"us)") + std::to_string(i)
            + R"(","properties":{"mag":4.2,"place":"near Gilroy, California","time":)"
            + std::to_string(1714550000000 + i * 60000) + R"(},"geometry":{"coordinates":[-121.5,37.0,8.1]}})";
    }
    return body + "]}";
}

// The handler installed in the constructor captures `this`, so a fixture has to stay where it was
// built; a copy's transport would still read the flags of the first one.
struct CardFixture {
    CardFixture()
        : transport(std::make_shared<FakeHttpTransport>())
        , card(*f.model,
              RegionalEarthquakeClient(
                  transport, {"https://jma.example", "https://data.example", "https://usgs.example"}, {}))
    {
        f.model->weatherLocationName.set("Gilroy");
        f.model->weatherCountryCode.set("US");
        // The handler looks at `failing` and `events` when a request arrives, not when it is
        // installed. A test can therefore switch between failure and success in the middle of its
        // run without a new transport or card.
        transport->setHandler([this](const HttpRequest&) -> HttpResult {
            if (failing) {
                return Failure(HttpError{HttpError::Kind::connectionFailed, "Could not connect to the server."});
            }
            HttpResponse response;
            response.statusCode = 200;
            response.body = usgsBody(events);
            return response;
        });
    }
    AppModel& model() { return *f.model; }

    // Members are initialised in the order they are declared here. The card's initialiser uses
    // both the model and the transport, so those two must stay above it.
    EarthDataTestModel f;
    std::shared_ptr<FakeHttpTransport> transport;
    EarthquakeCardModel card;
    bool failing = false;
    int events = 3;
};

// Counts every request along one timeline: one when shown, a second at 300 s, a third that fails
// at 600 s, a fourth for the new name and a fifth for the new latitude.
TEST(EarthquakeCard, LoadsWhenShownEveryFiveMinutesAndWhenThePlaceChanges)
{
    CardFixture c;
    c.card.setShown(true);
    EXPECT_EQ(c.card.state(), State::loaded);
    EXPECT_EQ(c.transport->requests().size(), 1U);
    ASSERT_TRUE(c.model().cachedEarthquakeFeed);
    EXPECT_EQ(c.model().cachedEarthquakeFeed->events.size(), 3U);

    // The display count is an upper bound on the rows taken from the cached feed: 8 still shows
    // the 3 events there are, and 2 cuts them to 2.
    c.model().earthquakeDisplayCount.set(8);
    EXPECT_EQ(c.card.shownEvents().size(), 3U);
    c.model().earthquakeDisplayCount.set(2);
    EXPECT_EQ(c.card.shownEvents().size(), 2U);
    EXPECT_EQ(c.transport->requests().size(), 1U) << "the display count fetches nothing";

    // The two steps pin the interval exactly: nothing is asked at 299 s, and the request goes out
    // at 300 s.
    c.f.clock->advance(299s);
    EXPECT_EQ(c.transport->requests().size(), 1U);
    c.f.clock->advance(1s);
    EXPECT_EQ(c.transport->requests().size(), 2U);

    c.failing = true;
    c.f.clock->advance(300s);
    EXPECT_EQ(c.card.state(), State::loaded) << "a failure keeps the feed on screen";
    c.failing = false;
    c.model().weatherLocationName.set("Hollister");
    // The failed request at 600 s was the third, so the changed name alone accounts for the
    // fourth.
    EXPECT_EQ(c.transport->requests().size(), 4U);
    c.model().weatherLatitude.set(36.85);
    // The key joins name, country code, latitude and longitude with bars. The longitude is the
    // model's starting value, as this test sets only the other three. A change to one part makes a
    // new key, and here a new request.
    EXPECT_EQ(c.card.refreshKey(), "Hollister|US|36.85|139.6503");
    EXPECT_EQ(c.transport->requests().size(), 5U);
}

// The fetch is at 0 s and the card returns at 100 s. Another 199 s makes 299 s with no request,
// and the next second brings the second one. Had the interval restarted on the card's return,
// nothing would be asked before 400 s.
TEST(EarthquakeCard, ACardShownOrMadeAgainWithinTheIntervalShowsTheFeedItHadAndAsksNothing)
{
    CardFixture c;
    c.card.setShown(true);
    ASSERT_EQ(c.transport->requests().size(), 1U);
    c.card.setShown(false);
    c.f.clock->advance(100s);
    c.card.setShown(true);
    EXPECT_EQ(c.card.state(), State::loaded);
    EXPECT_EQ(c.transport->requests().size(), 1U) << "shown again";
    {
        // The card made anew (the dashboard remade it) for the same place.
        EarthquakeCardModel again(c.model(),
            RegionalEarthquakeClient(
                c.transport, {"https://jma.example", "https://data.example", "https://usgs.example"}, {}));
        // The new card shares nothing with the first but the model and the transport, so the feed
        // it shows without asking can only come from the model's cache. The inner scope destroys
        // it before the clock moves again, which leaves the request at 300 s to the first card
        // alone.
        again.setShown(true);
        EXPECT_EQ(again.state(), State::loaded);
        EXPECT_EQ(again.shownEvents().size(), 3U);
        EXPECT_EQ(c.transport->requests().size(), 1U) << "made anew";
    }
    // The interval runs from the fetch, not from the card's return.
    c.f.clock->advance(199s);
    EXPECT_EQ(c.transport->requests().size(), 1U);
    c.f.clock->advance(1s);
    EXPECT_EQ(c.transport->requests().size(), 2U);
    // Another place is asked for at once.
    c.card.setShown(false);
    // The place changes while the card is hidden, and the count is read once it is shown again.
    // The feed cached for Gilroy is still young, but it does not count for Hollister.
    c.model().weatherLocationName.set("Hollister");
    c.card.setShown(true);
    EXPECT_EQ(c.transport->requests().size(), 3U);
}

// With no earlier feed to fall back on, a failure reaches the card's state as `failed`, unlike a
// failure after a load, which leaves it `loaded`.
TEST(EarthquakeCard, AFailureBeforeAnyFeedOffersARetryAndRowsSelectEvents)
{
    CardFixture c;
    c.failing = true;
    c.card.setShown(true);
    EXPECT_EQ(c.card.state(), State::failed);
    c.failing = false;
    c.card.refresh();
    earthdatatesting::processEvents();
    EXPECT_EQ(c.card.state(), State::loaded);

    const auto events = c.card.shownEvents();
    // While the modules are being reordered a selection is refused: select() returns false and the
    // model's selected event stays empty. The same call succeeds once the flag is cleared.
    c.model().isReorderingDesktopModules.set(true);
    EXPECT_FALSE(c.card.select(events[0]));
    EXPECT_FALSE(c.model().selectedEarthquakeEvent.peek());
    c.model().isReorderingDesktopModules.set(false);
    EXPECT_TRUE(c.card.select(events[0]));
    EXPECT_EQ(c.model().selectedEarthquakeEvent.peek()->id, "us2") << "newest first";
}

// A feed service whose every answer comes 100 s after it was asked (on the model's clock, less than the
// card's interval), unless the request is cancelled first.
class HeldFeedTransport final : public HttpTransport {
public:
    // The clock is kept by reference, so it must outlive the transport and any request still
    // asleep on it.
    explicit HeldFeedTransport(ManualClock& clock)
        : m_clock(clock)
    {
    }

    // The request is taken by value so that it lives in the coroutine's frame across the wait. A
    // QCoro task starts running when it is called, so `asked` has already risen by the time send()
    // first suspends.
    QCoro::Task<HttpResult> send(HttpRequest request) override
    {
        ++asked;
        const CancellationToken token = request.cancellation;
        // The sleep yields false when the token is cancelled before the 100 s are over. Each
        // request thus ends either as cancelled or with a feed, and the two counters show how many
        // went each way.
        if (!co_await m_clock.sleep(std::chrono::seconds(100), token)) {
            ++cancelled;
            co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
        }
        HttpResponse response;
        response.statusCode = 200;
        // The events are the same whatever place was asked for, so the test below tells feeds
        // apart by their region name.
        response.body = usgsBody(3);
        co_return response;
    }

    int asked = 0;
    int cancelled = 0;

private:
    ManualClock& m_clock;
};

// A place changed twice while the first place's feed loads, and the refresh button pressed twice while a
// feed loads: the newest request wins, the ones before it are given up, and the card never shows a feed
// under another place's name.
TEST(EarthquakeCard, TheNewestRequestWinsAndAnotherPlacesFeedNeverShows)
{
    EarthDataTestModel f;
    AppModel& model = *f.model;
    // Applying a location changes name, coordinates and country together. The model has to
    // announce them as one change: announced field by field, a single move would start several
    // requests and the count of 3 below would be higher.
    model.applyWeatherLocation({"Gilroy, United States", 37.0, -121.57, std::nullopt, std::string("US")});
    auto transport = std::make_shared<HeldFeedTransport>(*f.clock);
    EarthquakeCardModel card(model,
        RegionalEarthquakeClient(
            transport, {"https://jma.example", "https://data.example", "https://usgs.example"}, {}));
    card.setShown(true);
    EXPECT_EQ(card.state(), State::loading);

    model.applyWeatherLocation({"Hollister, United States", 36.85, -121.4, std::nullopt, std::string("US")});
    model.applyWeatherLocation({"Salinas, United States", 36.68, -121.66, std::nullopt, std::string("US")});
    EXPECT_EQ(transport->asked, 3) << "one request for each place, each place told once";
    EXPECT_EQ(card.state(), State::loading);
    EXPECT_TRUE(card.isRefreshing());
    // All three requests began at the same clock time, so they would all be due now. Only the
    // Salinas request is still waiting; the other two were cancelled when the place changed.
    f.clock->advance(100s);
    earthdatatesting::processEvents();
    EXPECT_EQ(transport->cancelled, 2) << "the requests for the places before were given up";
    ASSERT_EQ(card.state(), State::loaded);
    ASSERT_TRUE(card.feed());
    EXPECT_EQ(card.feed()->regionName, "Salinas, United States");
    // The feed is cached together with the key it was fetched for, which is what lets a card tell
    // whether the cache belongs to its current place.
    EXPECT_EQ(model.cachedEarthquakeRequest, card.refreshKey());
    EXPECT_FALSE(card.isRefreshing());

    // A new place drops the shown feed at once: while the new one loads the card shows none.
    model.applyWeatherLocation({"Monterey, United States", 36.6, -121.9, std::nullopt, std::string("US")});
    EXPECT_EQ(card.state(), State::loading);
    EXPECT_FALSE(card.feed());
    EXPECT_TRUE(card.shownEvents().empty());
    f.clock->advance(100s);
    earthdatatesting::processEvents();
    ASSERT_TRUE(card.feed());
    EXPECT_EQ(card.feed()->regionName, "Monterey, United States");

    // The refresh button twice while a feed loads: the second press is the one answered.
    const int before = transport->asked;
    card.refresh();
    card.refresh();
    EXPECT_EQ(transport->asked, before + 2) << "a press during a refresh is not ignored";
    f.clock->advance(100s);
    earthdatatesting::processEvents();
    // The running total is the two places given up earlier plus the first of the two presses.
    EXPECT_EQ(transport->cancelled, 3);
    EXPECT_EQ(card.state(), State::loaded);
    EXPECT_FALSE(card.isRefreshing());
}

// The commands work on the model through a client of their own, and the fixture's card is never
// shown. The client shares the fixture's transport, so `failing` governs the refresh command as
// well.
TEST(EarthquakeCommands, ConfigureSelectRefreshAndTheScopeTexts)
{
    CardFixture c;
    AppModel& m = c.model();
    const RegionalEarthquakeClient client(
        c.transport, {"https://jma.example", "https://data.example", "https://usgs.example"}, {});
    const auto run = [&](const std::string& key, AIJSONValue::Object arguments = {}) {
        return testing::waitForTask(runEarthquakesCommand(m, client, key, std::move(arguments)));
    };
    EXPECT_EQ(run("status").value(), "Earthquakes: showing 4; 0 cached event(s).");
    // A whole number outside the range is brought to the nearest end, 1 to 2 and 12 to 8, while a
    // fraction or a missing argument is an error. The 8 set here is still in force after the
    // refresh below.
    EXPECT_EQ(run("configure", {{"display_count", AIJSONValue::number(1)}}).value(),
        "Earthquakes: showing 2; 0 cached event(s).");
    EXPECT_EQ(run("configure", {{"display_count", AIJSONValue::number(12)}}).value(),
        "Earthquakes: showing 8; 0 cached event(s).");
    EXPECT_FALSE(run("configure", {{"display_count", AIJSONValue::number(2.5)}}));
    EXPECT_EQ(run("configure").error().errorDescription(), "The app action requires 'display_count'.");
    EXPECT_EQ(run("select", {{"id", AIJSONValue::string("us1")}}).error().errorDescription(),
        "Earthquake event was not found. Read the earthquakes scope again.");
    EXPECT_EQ(earthquakesScopeText(m, QTimeZone::utc()),
        "No successful official earthquake feed is cached. The earthquakes module may be disabled, loading, or "
        "unavailable.");

    EXPECT_EQ(run("refresh").value(), "Earthquakes: showing 8; 3 cached event(s).");
    EXPECT_FALSE(run("select", {{"id", AIJSONValue::string("US1")}})) << "ids match exactly";
    EXPECT_TRUE(run("select", {{"id", AIJSONValue::string("us1")}}));
    EXPECT_EQ(m.selectedEarthquakeEvent.peek()->id, "us1");
    c.failing = true;
    EXPECT_FALSE(run("refresh"));
    EXPECT_EQ(m.cachedEarthquakeFeed->events.size(), 3U) << "a failed refresh keeps the cached feed";
    EXPECT_EQ(run("shake").error().errorDescription(), "Invalid app action: unsupported earthquakes command 'shake'");

    // Edits the cached feed in place to cover absent values. The line for us2 must end right after
    // the place, with no depth or intensity part, while us1 keeps both, its 8.1 km rounded to 8.
    m.cachedEarthquakeFeed->events[0].depthKilometers.reset();
    m.cachedEarthquakeFeed->events[1].maximumIntensity = "5-";
    const std::string text = earthquakesScopeText(m, QTimeZone::utc());
    EXPECT_NE(
        text.find("- id us2; 2024-05-01 Wed 07:55:20 Z [UTC]: M4.2; near Gilroy, California\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("depth 8 km; maximum JMA intensity 5-"), std::string::npos) << text;
    EXPECT_NE(text.find("Provider: U.S. Geological Survey"), std::string::npos);

    // Searching backwards from position 0 can match at the start alone, so this checks how the
    // text begins and leaves the rest open.
    EXPECT_EQ(
        tidesScopeText(m, QTimeZone::utc()).rfind("No successful official tide prediction is cached for Gilroy.", 0),
        0U);
    TideForecast forecast;
    forecast.providerName = "NOAA CO-OPS";
    forecast.stationName = "San Francisco";
    forecast.datumDescription = "MLLW";
    forecast.currentLevelMeters = 0.3;
    // This forecast has a level and its names but no events and no fetch time. The text must still
    // print each of those lines, with a signed two-decimal level and "unavailable" or "unknown"
    // where nothing is set.
    m.cachedTideForecast = forecast;
    const std::string tides = tidesScopeText(m, QTimeZone::utc());
    EXPECT_NE(tides.find("Current predicted level: +0.30 m\nTrend: Steady\nUpcoming events:\n- unavailable\n"),
        std::string::npos)
        << tides;
    EXPECT_NE(tides.find("Cache fetched: unknown"), std::string::npos);
}

} // namespace earthquakecardtest
} // namespace quillfen

namespace quillfen {
namespace earthquakemaptest {

TEST(EarthquakeMap, StatesColoursAndTheCamera)
{
    earthdatatesting::EarthDataTestModel f;
    EarthquakeDetailView view(*f.model);
    // The window has not been shown, so isVisible() would be false for any child. isVisibleTo()
    // asks whether the map would appear if its window did.
    EXPECT_FALSE(view.mapView()->isVisibleTo(&view));
    // The colour steps include their lower bound: 5.0 is already orange, and 4.9 is still blue.
    EXPECT_EQ(EarthquakeDetailView::magnitudeColor(6.0), QColor(255, 59, 48));
    EXPECT_EQ(EarthquakeDetailView::magnitudeColor(5.0), QColor(255, 149, 0));
    EXPECT_EQ(EarthquakeDetailView::magnitudeColor(4.9), QColor(0, 122, 255));

    EarthquakeEvent event;
    event.id = "a";
    event.magnitude = 5.4;
    event.place = "off the coast";
    f.model->selectedEarthquakeEvent.set(event);
    EXPECT_FALSE(view.mapView()->isVisibleTo(&view)) << "no coordinates, no map";

    event.latitude = 37.5;
    event.longitude = 137.3;
    event.depthKilometers = 10;
    f.model->selectedEarthquakeEvent.set(event);
    EXPECT_TRUE(view.mapView()->isVisibleTo(&view));
    EXPECT_EQ(view.mapView()->centreLatitude(), 37.5);
    EXPECT_EQ(view.mapView()->latitudeSpan(), 3);

    // A refreshed copy of the same event keeps the camera; another event re-centres.
    view.mapView()->setEvent(EarthquakeEvent{event});
    event.magnitude = 5.6;
    event.latitude = 38.0;
    f.model->selectedEarthquakeEvent.set(event);
    EXPECT_EQ(view.mapView()->centreLatitude(), 37.5);
    // The id alone decides whether the camera moves. Latitude 38.0 under id "a" left the centre at
    // 37.5; the same coordinates under id "b" move it.
    event.id = "b";
    f.model->selectedEarthquakeEvent.set(event);
    EXPECT_EQ(view.mapView()->centreLatitude(), 38.0);
}

// A feed's place is shown as it is written, in the map window as on the card: tags in it are its
// characters, not a heading in red, and an override does not turn its name around.
TEST(EarthquakeMap, AFeedsPlaceReadsAsWritten)
{
    earthdatatesting::EarthDataTestModel f;
    EarthquakeDetailView view(*f.model);
    view.resize(480, 360);
    view.show();
    EarthquakeEvent event;
    event.id = "a";
    event.magnitude = 5.4;
    // U+202E starts a right-to-left override and U+202C ends it. The expected text has neither,
    // and the letters between them keep their written order.
    event.place = "<h1 style=\"color:red\">10 km N of \u202Eolsnaj\u202C</h1>";
    f.model->selectedEarthquakeEvent.set(event);
    const auto* place = view.findChild<QLabel*>(QStringLiteral("earthquakePlace"));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(testing::labelAsRead(*place), "<h1 style=\"color:red\">10 km N of olsnaj</h1>");
    const auto* details = view.findChild<QLabel*>(QStringLiteral("earthquakeDetails"));
    ASSERT_NE(details, nullptr);
    // A QLabel's default format guesses whether its text is rich text, so markup from a feed could
    // be rendered. Plain text has to be set explicitly.
    EXPECT_EQ(details->textFormat(), Qt::PlainText);
}

// The header follows the app's text size, its date is the abbreviated one, and the marker carries its
// title in the user's locale.
TEST(EarthquakeMap, TheHeaderFollowsTheTextSizeAndTheMarkerIsTitled)
{
    earthdatatesting::EarthDataTestModel f;
    // A default-constructed QLocale is a copy of the current default, kept here so that the last
    // line can put it back for the tests that follow in the same process.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EarthquakeDetailView view(*f.model);
    view.resize(480, 360);
    view.show();
    EarthquakeEvent event;
    event.id = "a";
    event.magnitude = 5.24;
    event.place = "Off the coast";
    event.latitude = 35.0;
    event.longitude = 139.0;
    event.occurredAt = Date::fromUnix(1767225600); // 1 January 2026, 00:00 UTC
    f.model->selectedEarthquakeEvent.set(event);
    const auto* magnitude = view.findChild<QLabel*>(QStringLiteral("earthquakeMagnitude"));
    const auto* place = view.findChild<QLabel*>(QStringLiteral("earthquakePlace"));
    const auto* details = view.findChild<QLabel*>(QStringLiteral("earthquakeDetails"));
    ASSERT_TRUE(magnitude && place && details);
    EXPECT_EQ(magnitude->font().pixelSize(), 22);
    EXPECT_EQ(place->font().pixelSize(), 15);
    // The title rounds 5.24 to one decimal and writes it with the German decimal comma.
    EXPECT_EQ(view.mapView()->accessibleName(), QStringLiteral("Magnitude 5,2"));
    const QString date = formatDateFromSkeleton(event.occurredAt, "yMMMd");
    EXPECT_TRUE(details->text().startsWith(date)) << details->text().toStdString();
    EXPECT_TRUE(date.contains(QStringLiteral("2026")) && date.contains(QStringLiteral("Jan"))) << date.toStdString();

    // The size changes while the window is open and no event is selected again, so the labels and
    // the map must follow the setting by themselves. Each pixel size is the base, 22 or 15, times
    // the scale, rounded.
    f.model->appFontSize = AppFontSize::extraLarge;
    EXPECT_EQ(magnitude->font().pixelSize(), static_cast<int>(std::lround(22 * scale(AppFontSize::extraLarge))));
    EXPECT_EQ(place->font().pixelSize(), static_cast<int>(std::lround(15 * scale(AppFontSize::extraLarge))));
    EXPECT_DOUBLE_EQ(view.mapView()->fontScale(), scale(AppFontSize::extraLarge));
    QLocale::setDefault(before);
}

} // namespace earthquakemaptest
} // namespace quillfen

namespace quillfen {
namespace dashboardcolumnbackgroundtest {

// Where no compositor runs the panel paints an opaque ground; the column's scrolled cards must not fill
// their own background with the see-through palette, which would clear that ground to black.
TEST(DashboardColumnOnCards, TheScrolledCardsLeaveThePanelsGroundVisible)
{
    earthdatatesting::EarthDataTestModel f;
    DesktopDashboardView::Configuration column;
    column.side = DesktopSide::left;
    DesktopDashboardView view(*f.model, column);
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->widget(), nullptr);
    // QScrollArea::setWidget() turns on autoFillBackground for the widget it is given, so the view
    // has to turn it off after that call. The viewport is checked too, as it lies between the
    // cards and the panel.
    EXPECT_FALSE(scroll->widget()->autoFillBackground());
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
}

} // namespace dashboardcolumnbackgroundtest
} // namespace quillfen
