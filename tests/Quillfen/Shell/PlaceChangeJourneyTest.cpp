// A journey through the built program (the test build, under the sanitizers) of a user who moves the
// weather to another place and, changing their mind, to a third one within a second, while the weather,
// tide and earthquake services have not yet answered. The program runs on a virtual display with openbox
// and a session bus of its own (the accessibility bus, through which the test reads what the cards show),
// its place in Monterey with the weather, tide and earthquake cards on the dashboard and the full-screen
// weather wallpaper, every service served by one loopback peer. The user types "Boston" and then
// "Seattle" into Settings' place field; the services hold their answers until both changes are made.
// Then every card names Seattle and shows Seattle's data, the wallpaper's map asks for Seattle's wind,
// and each service was asked once for Seattle; Boston's answers, had any come, never show.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSkips.h"

#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {
namespace place_change_journey {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";

struct Place {
    const char* name; // as the geocoder names it
    const char* shown; // as the program names it
    double latitude;
    double longitude;
    const char* station; // the nearest tide station's id
    const char* stationName;
};
const Place monterey{"Monterey", "Monterey, United States", 36.6, -121.9, "9413450", "Monterey"};
const Place boston{"Boston", "Boston, United States", 42.36, -71.06, "8443970", "Boston"};
const Place seattle{"Seattle", "Seattle, United States", 47.61, -122.33, "9447130", "Seattle"};

// The geocoder's answer for one place.
std::string geocoded(const Place& place)
{
    return std::string(R"({"results":[{"name":")") + place.name + R"(","latitude":)" + std::to_string(place.latitude)
        + R"(,"longitude":)" + std::to_string(place.longitude)
        + R"(,"feature_code":"PPLA2","country_code":"US","timezone":"America/Los_Angeles","country":"United States"}]})";
}

// NOAA's predictions for a day and more from an hour before `now`, hourly (GMT).
std::string tidePredictions(Date now, double phase)
{
    std::string items;
    const auto first = static_cast<std::time_t>(std::floor(now.unixTime() / 3600) * 3600 - 3600);
    for (int hour = 0; hour < 30; ++hour) {
        const std::time_t at = first + hour * 3600;
        std::tm utc{};
        ::gmtime_r(&at, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &utc);
        items += std::string(items.empty() ? "" : ",") + R"({"t":")" + stamp + R"(","v":")"
            + std::to_string(1.2 * std::sin(hour * 0.5 + phase) + 1.0) + R"("})";
    }
    return R"({"predictions":[)" + items + "]}";
}

// The USGS week: one event in each of the three states.
std::string earthquakes(Date now)
{
    const auto event = [now](const char* id, const char* place, double hoursBefore) {
        return std::string(R"({"id":")") + id + R"(","properties":{"mag":3.4,"place":")" + place + R"(","time":)"
            + std::to_string(static_cast<long long>(std::llround((now.unixTime() - hoursBefore * 3600) * 1000)))
            + R"(},"geometry":{"coordinates":[-122.0,40.0,10]}})";
    };
    return R"({"features":[)" + event("ca", "near Monterey, California", 3) + ","
        + event("wa", "Puget Sound, Washington", 5) + "," + event("ma", "off Cape Cod, Massachusetts", 9) + "]}";
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

class PlaceChangeJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"}) {
            ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
        }
        ASSERT_TRUE(fileExists("/usr/libexec/at-spi-bus-launcher")) << "at-spi2-core is missing";
        testing::ensureShellTestApplication();
        const std::string wind
            = readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
        services.setHandler([this, wind](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            const std::string& target = request.target;
            const Date now = Date::now();
            testing::PeerResponse response{200, {}, "{}"};
            if (startsWith(target, "/v1/search?")) {
                for (const Place* place : {&boston, &seattle}) {
                    if (target.find(std::string("name=") + place->name + "&") != std::string::npos) {
                        return {200, {}, geocoded(*place)};
                    }
                }
                return {200, {}, R"({"generationtime_ms":0.1})"};
            }
            if (startsWith(target, "/cgi-bin/filter_gfs_0p25.pl?")) {
                return {200, {{"Content-Type", "application/octet-stream"}}, wind};
            }
            if (startsWith(target, "/mdapi/prod/webapi/stations.json")) {
                std::string stations;
                for (const Place* place : {&monterey, &boston, &seattle}) {
                    stations += std::string(stations.empty() ? "" : ",") + R"({"id":")" + place->station
                        + R"(","name":")" + place->stationName + R"(","lat":)" + std::to_string(place->latitude)
                        + R"(,"lng":)" + std::to_string(place->longitude) + "}";
                }
                return {200, {}, R"({"stations":[)" + stations + "]}"};
            }
            if (startsWith(target, "/v1/forecast?")) {
                response.body
                    = weathertest::openMeteoReply(Date::fromUnix(std::floor(now.unixTime() / 3600) * 3600), 48, 7);
            } else if (startsWith(target, "/api/prod/datagetter?")) {
                response.body = tidePredictions(now, target.find(seattle.station) != std::string::npos ? 1.0 : 0.0);
            } else if (startsWith(target, "/earthquakes/feed/")) {
                response.body = earthquakes(now);
            } else {
                return {404, {}, "{}"};
            }
            response.held = holding;
            return response;
        });
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1200x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok() && services.listening());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    // The program in a scratch home whose place is Monterey, with the tide and earthquake cards shown and
    // the weather wallpaper over the whole screen; its Settings window opened from the main window.
    std::unique_ptr<Subprocess> start()
    {
        const std::string config = home.file("config") + "/com.quillfen.Halvane";
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        testing::writeFile(config + "/com.quillfen.Halvane.json",
            std::string(R"({"weatherLocationName": ")") + monterey.shown + R"(", "weatherLatitude": )"
                + std::to_string(monterey.latitude) + R"(, "weatherLongitude": )" + std::to_string(monterey.longitude)
                + R"(, "weatherTimeZoneIdentifier": "America/Los_Angeles", "weatherCountryCode": "US",
                   "showsTidesModule": true, "showsEarthquakesModule": true, "desktopWeatherWallpaper": "fullScreen"})");
        auto variables = testing::isolatedProgramEnvironment(home);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        variables["QUILLFEN_UI_TEST_PRESS"] = "settings";
        for (const char* service :
            {"HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL", "HALVANE_JMA_URL", "HALVANE_JMA_DATA_URL",
                "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL", "HALVANE_OPEN_METEO_GEOCODING_URL"}) {
            variables[service] = services.baseUrl();
        }
        return std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log},
            variables);
    }

    // What the showing widgets named `name` say: their text, or with `described` their description.
    std::vector<std::string> said(const std::string& name, bool described = false) const
    {
        std::vector<std::string> texts;
        if (described) {
            const std::string out
                = testing::outputOf({"/usr/bin/python3", QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py",
                                        "Zentrova", "*", name, "--description"},
                    environment());
            std::size_t start = 0;
            while (start < out.size()) {
                const std::size_t end = std::min(out.find('\n', start), out.size());
                const std::string line = out.substr(start, end - start);
                if (const auto tab = line.find('\t'); tab != std::string::npos) {
                    texts.push_back(line.substr(tab + 1));
                }
                start = end + 1;
            }
            return texts;
        }
        for (const auto& [place, text] : testing::shownWidgetTexts(environment(), "*", name)) {
            texts.push_back(text);
        }
        return texts;
    }
    // Whether a showing widget named `name` is there within `timeout`, and (when given) describes
    // itself starting with `description`.
    bool waitFor(const std::string& name, const std::string& description, std::chrono::milliseconds timeout) const
    {
        return serveUntil(
            [&] {
                const auto found = said(name, !description.empty());
                return std::any_of(found.begin(), found.end(),
                    [&](const std::string& text) { return description.empty() || startsWith(text, description); });
            },
            timeout);
    }
    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        return testing::waitForShownWidget(environment(), role, name, timeout);
    }
    // The requests since `from` whose target starts with `path` and holds `part`.
    std::size_t asked(std::size_t from, const std::string& path, const std::string& part = {}) const
    {
        const auto& all = services.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), [&](const auto& request) {
                return startsWith(request.target, path) && request.target.find(part) != std::string::npos;
            }));
    }
    // The index of the first request after `from` whose target starts with `path` and holds `part`.
    std::optional<std::size_t> firstAsked(std::size_t from, const std::string& path, const std::string& part) const
    {
        const auto& all = services.requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (startsWith(all[i].target, path) && all[i].target.find(part) != std::string::npos) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::string widgetList() const { return testing::shownWidgetList(environment()); }
    void click(const QRect& place) const { testing::clickAt(environment(), place); }
    void type(const std::string& text) const { testing::typeText(environment(), text); }
    void key(const std::string& keys) const { testing::pressKeys(environment(), keys); }
    void keepPicture(const std::string& name) const
    {
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(*display, findProgram("import"), "root", artifacts + "/" + name));
    }

    TemporaryDirectory home;
    std::string log = home.file("program.log");
    testing::LoopbackHttpPeer services;
    bool holding = false;
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
};

TEST_F(PlaceChangeJourneyTest, APlaceChangedTwiceWhileTheServicesHoldTheirAnswersShowsTheLastPlaceEverywhere)
{
    auto program = start();
    ASSERT_TRUE(serveUntil([&] { return !program->running() || waitForWidget("push button", "Quit", 1s); }, 120s)
        && program->running())
        << readFile(log);

    // Monterey, as the cards show it.
    const std::string tides = std::string("Tide forecast for ") + monterey.shown;
    ASSERT_TRUE(waitFor(tides, "NOAA CO-OPS \u00B7 Monterey", 90s)) << widgetList() << readFile(log);
    ASSERT_TRUE(waitFor("Recent earthquakes", "MONTEREY, UNITED STATES \u00B7 ", 60s)) << widgetList();
    ASSERT_TRUE(waitFor(std::string("Local weather forecast for ") + monterey.shown, "", 60s)) << widgetList();
    keepPicture("place-change-journey-monterey.png");

    // Settings' place field (the Settings window opened at the start).
    const auto desktop = waitForWidget("page tab", "Desktop", 30s);
    ASSERT_TRUE(desktop.has_value()) << widgetList();
    click(*desktop);
    const auto modules = waitForWidget("*", "Modules", 30s);
    ASSERT_TRUE(modules.has_value()) << widgetList();
    click(*modules);
    // The field lies below the visible part of the page: the keyboard's focus, moved on with Tab as a
    // user does, brings it into view.
    serveUntil([] { return false; }, 1s);
    // In view: within the height of the scroll bar nearest to its right (the page's own; another window's
    // bar further right may happen to span the same height).
    const auto inView = [this]() -> std::optional<QRect> {
        const auto fields = testing::shownWidgets(environment(), "text", "City or place");
        const auto bars = testing::shownWidgets(environment(), "scroll bar", "*");
        for (const QRect& field : fields) {
            std::optional<QRect> nearest;
            for (const QRect& bar : bars) {
                if (bar.left() > field.right() && (!nearest || bar.left() < nearest->left())) {
                    nearest = bar;
                }
            }
            if (nearest && nearest->top() <= field.top() && field.bottom() <= nearest->bottom()) {
                return field;
            }
        }
        return std::nullopt;
    };
    std::optional<QRect> field = inView();
    for (int presses = 0; presses < 80 && !field; ++presses) {
        key("Tab");
        field = inView();
    }
    ASSERT_TRUE(field.has_value()) << widgetList();

    // Boston, and at once Seattle, while the services hold their answers.
    holding = true;
    const std::size_t before = services.requests().size();
    // Each name is typed over what the field holds and given with Return once the field shows it, typed
    // once more when keys were lost (the window manager may not have moved the focus yet).
    // The second name follows the first at once, the focus still in the field, as a user corrects a
    // place: nothing is waited for between them.
    const auto enter = [&](const std::string& name, bool focused) {
        const auto shows = [&] {
            for (const auto& [place, text] : testing::shownWidgetTexts(environment(), "text", "City or place")) {
                if (text == name) {
                    return true;
                }
            }
            return false;
        };
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!focused || attempt > 0) {
                // Where the field is once the page has ended its scroll to the focus.
                serveUntil([] { return false; }, 500ms);
                if (const auto settled = inView()) {
                    field = settled;
                }
                click(*field);
            }
            key("ctrl+a");
            type(name);
            if (serveUntil(shows, attempt == 0 && focused ? 3s : 10s)) {
                key("Return");
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(enter("Boston", false)) << widgetList();
    ASSERT_TRUE(enter("Seattle", true)) << widgetList();
    ASSERT_TRUE(serveUntil([&] { return asked(before, "/v1/search?", "name=Seattle&") == 1; }, 30s)) << widgetList();
    const std::size_t seattleAsked = *firstAsked(before, "/v1/search?", "name=Seattle&");
    // Every card has asked for Seattle's data (and waits for it) before any answer is let go.
    ASSERT_TRUE(serveUntil(
        [&] {
            return asked(seattleAsked, "/api/prod/datagetter?", std::string("station=") + seattle.station) >= 1
                && asked(seattleAsked, "/v1/forecast?", "latitude=47.61") >= 1
                && asked(seattleAsked, "/earthquakes/feed/") >= 1;
        },
        60s))
        << widgetList() << readFile(log);
    keepPicture("place-change-journey-waiting.png");
    holding = false;
    services.releaseHeld();

    // Seattle everywhere, with Seattle's data.
    const std::string seattleTides = std::string("Tide forecast for ") + seattle.shown;
    EXPECT_TRUE(waitFor(seattleTides, "NOAA CO-OPS \u00B7 Seattle", 60s)) << widgetList();
    EXPECT_TRUE(waitFor("Recent earthquakes", "SEATTLE, UNITED STATES \u00B7 ", 60s)) << widgetList();
    EXPECT_TRUE(waitFor(std::string("Local weather forecast for ") + seattle.shown, "", 60s)) << widgetList();
    // The wallpaper's map (the size of the screen) and the card's each asked for Seattle's wind, over
    // boxes of their own sizes, and neither for Boston's.
    const auto windBoxes = [&] {
        std::vector<std::pair<double, double>> widths; // (west, east) of each box that holds Seattle
        const auto& all = services.requests();
        for (std::size_t i = before; i < all.size(); ++i) {
            const std::string& target = all[i].target;
            if (!startsWith(target, "/cgi-bin/filter_gfs_0p25.pl?")) {
                continue;
            }
            const auto value = [&target](const std::string& name) {
                const auto at = target.find("&" + name + "=");
                return at == std::string::npos ? NAN : std::atof(target.c_str() + at + name.size() + 2);
            };
            const double longitude = seattle.longitude + 360;
            const bool holdsSeattle = value("bottomlat") <= seattle.latitude && seattle.latitude <= value("toplat")
                && value("leftlon") <= longitude && longitude <= value("rightlon");
            EXPECT_TRUE(holdsSeattle) << target;
            if (holdsSeattle) {
                widths.emplace_back(value("leftlon"), value("rightlon"));
            }
        }
        return widths;
    };
    EXPECT_TRUE(serveUntil([&] { return windBoxes().size() >= 2; }, 60s));
    serveUntil([] { return false; }, 1s);
    keepPicture("place-change-journey-seattle.png");
    for (const std::string& name : {tides, std::string("Tide forecast for ") + boston.shown}) {
        EXPECT_TRUE(said(name).empty()) << name << " still shows";
    }

    // One request a service for Seattle.
    EXPECT_EQ(asked(seattleAsked, "/api/prod/datagetter?", std::string("station=") + seattle.station), 1U);
    EXPECT_EQ(asked(seattleAsked, "/v1/forecast?", "latitude=47.61"), 1U);
    // The feed's address is the same for every place: one request at most for each of the two places.
    EXPECT_LE(asked(before, "/earthquakes/feed/"), 2U);
    EXPECT_EQ(asked(before, "/v1/search?"), 2U) << "each place searched once";
    const auto boxes = windBoxes();
    EXPECT_EQ(boxes.size(), 2U) << "the card's map and the wallpaper's";
    EXPECT_TRUE(boxes.size() == 2 && boxes[0] != boxes[1]);

    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace place_change_journey
} // namespace quillfen
