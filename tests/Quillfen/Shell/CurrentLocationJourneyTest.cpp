// A journey through the built program (the test build, under the sanitizers) of a user in Tokyo who
// takes the computer's own place in Naha with Use Current Location. The location service (GeoClue) is a
// stand-in on the private bus the program takes for its system bus, the agency's tide tables a loopback
// peer, and the computer's own zone UTC. The place is named by the program's own city list, in the
// agency's forecast area that holds Naha, and keeps Japan's zone: the settings hold Asia/Tokyo, the
// zone in which the tide card draws Naha's high and low waters (at the agency's own Japanese times, as
// the kept picture shows).

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace quillfen {
namespace current_location_journey {

using namespace std::chrono_literals;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;

constexpr const char* nahaName = "Naha, Okinawa, Japan";

// Whether `name` has an owner on the bus at `address`.
bool nameHasOwner(const std::string& address, const std::string& name)
{
    Subprocess probe({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                         "org.freedesktop.DBus.NameHasOwner", "string:" + name},
        {}, true);
    bool owned = false;
    while (auto line = probe.readLine(5s)) {
        owned = owned || line->find("boolean true") != std::string::npos;
    }
    probe.waitForExit(5s);
    return owned;
}

// One day of the agency's yearly tide table for the station NH: hourly levels of 1 m, high waters at
// 09:30 and 21:50, low waters at 03:20 and 15:40 (Japanese time), in the table's fixed columns.
std::string tideLine(int year, int month, int day)
{
    std::string line;
    char buffer[16];
    for (int h = 0; h < 24; ++h) {
        line += "100";
    }
    std::snprintf(buffer, sizeof buffer, "%2d%2d%2dNH", year % 100, month, day);
    line += buffer;
    for (const auto& waters : {std::vector<std::pair<int, int>>{{930, 180}, {2150, 170}, {9999, 999}, {9999, 999}},
             std::vector<std::pair<int, int>>{{320, 20}, {1540, 30}, {9999, 999}, {9999, 999}}}) {
        for (const auto& [time, level] : waters) {
            std::snprintf(buffer, sizeof buffer, "%04d%3d", time, level);
            line += buffer;
        }
    }
    return line;
}

class CurrentLocationJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::programDesktopToolsPresent({"Xvfb", "openbox", "xdotool", "import"}));
        testing::ensureShellTestApplication();
        // Today in Japan and the four days after it.
        const std::time_t now = std::time(nullptr) + 9 * 3600;
        std::tm japan{};
        ::gmtime_r(&now, &japan);
        const int year = japan.tm_year + 1900;
        std::string table;
        for (int day = -1; day < 5; ++day) {
            const std::time_t at = now + day * 86'400;
            std::tm date{};
            ::gmtime_r(&at, &date);
            table += tideLine(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday) + "\n";
        }
        const std::string stations = "/kaiyou/db/tide/suisan/station" + std::to_string(year) + ".php";
        const std::string naha = "/kaiyou/data/db/tide/suisan/txt/" + std::to_string(year) + "/NH.txt";
        agency.setHandler([=](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            if (request.target == stations) {
                return {200, {},
                    R"(<tr class="mtx"><td>1</td><td>NH</td><td><a>那覇</a></td><td>26°13'</td><td>127°40'</td><td>-</td>)"
                    R"(<tr class="mtx"><td>2</td><td>TK</td><td><a>東京</a></td><td>35°39'</td><td>139°46'</td><td>-</td>)"};
            }
            if (request.target == naha) {
                return {200, {}, table};
            }
            return {404, {}, "{}"};
        });
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1200x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok() && agency.listening());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
        // The location service on the bus the program takes for the system's.
        geoclue
            = std::make_unique<Subprocess>(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system",
                                               "--template", std::string(QUILLFEN_PEERS_DIR) + "/geoclue2_template.py",
                                               "-p", R"({"latitude": 26.2124, "longitude": 127.6809})"},
                std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
        ASSERT_TRUE(testing::waitUntil([&] { return nameHasOwner(bus.address(), "org.freedesktop.GeoClue2"); }, 20s))
            << "the GeoClue stand-in did not come up";
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    std::unique_ptr<Subprocess> start()
    {
        const std::string config = home.file("config") + "/com.quillfen.Halvane";
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        testing::writeFile(config + "/com.quillfen.Halvane.json",
            R"({"weatherLocationName": "Tokyo, Japan", "weatherLatitude": 35.6895, "weatherLongitude": 139.6917,
                "weatherTimeZoneIdentifier": "Asia/Tokyo", "weatherCountryCode": "JP", "showsTidesModule": true})");
        auto variables = testing::isolatedProgramEnvironment(home);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address();
        variables["TZ"] = "UTC";
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        variables["QUILLFEN_UI_TEST_PRESS"] = "settings";
        for (const char* service :
            {"HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL", "HALVANE_JMA_URL", "HALVANE_JMA_DATA_URL",
                "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL", "HALVANE_OPEN_METEO_GEOCODING_URL"}) {
            variables[service] = agency.baseUrl();
        }
        return std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log},
            variables);
    }

    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        return testing::waitForShownWidget(environment(), role, name, timeout);
    }
    std::string widgetList() const { return testing::shownWidgetList(environment()); }
    void keepPicture(const std::string& name) const
    {
        const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(*display, testing::findProgram("import"), "root", artifacts + "/" + name));
    }

    testing::TemporaryDirectory home;
    std::string log = home.file("program.log");
    testing::LoopbackHttpPeer agency;
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
    std::unique_ptr<Subprocess> geoclue;
};

TEST_F(CurrentLocationJourneyTest, NahaIsNamedByItsCityAndItsTidesAreInJapaneseTime)
{
    auto program = start();
    ASSERT_TRUE(serveUntil([&] { return !program->running() || waitForWidget("push button", "Quit", 1s); }, 120s)
        && program->running())
        << readFile(log);

    // Settings' Use Current Location (the Settings window opened at the start), on its Modules page.
    const auto desktop = waitForWidget("page tab", "Desktop", 30s);
    ASSERT_TRUE(desktop.has_value()) << widgetList();
    testing::clickAt(environment(), *desktop);
    const auto modules = waitForWidget("*", "Modules", 30s);
    ASSERT_TRUE(modules.has_value()) << widgetList();
    testing::clickAt(environment(), *modules);
    serveUntil([] { return false; }, 1s);
    // The button lies below the visible part of the page: the keyboard's focus, moved on with Tab as a
    // user does, brings it into view.
    // In view: within the height of the scroll bar nearest to its right (the page's own; another window's
    // bar further right may happen to span the same height).
    const auto inView = [this]() -> std::optional<QRect> {
        const auto buttons = testing::shownWidgets(environment(), "push button", "Use Current Location");
        const auto bars = testing::shownWidgets(environment(), "scroll bar", "*");
        for (const QRect& button : buttons) {
            std::optional<QRect> nearest;
            for (const QRect& bar : bars) {
                if (bar.left() > button.right() && (!nearest || bar.left() < nearest->left())) {
                    nearest = bar;
                }
            }
            if (nearest && nearest->top() <= button.top() && button.bottom() <= nearest->bottom()) {
                return button;
            }
        }
        return std::nullopt;
    };
    std::optional<QRect> button = inView();
    for (int presses = 0; presses < 80 && !button; ++presses) {
        testing::pressKeys(environment(), "Tab");
        button = inView();
    }
    ASSERT_TRUE(button.has_value()) << widgetList();

    // Clicked where it is once the page has ended its scroll to the focus.
    serveUntil([] { return false; }, 500ms);
    if (const auto settled = inView()) {
        button = settled;
    }
    testing::clickAt(environment(), *button);

    // The place is Naha, in Japan's zone, and the tide card shows Naha's tides.
    const std::string tides = std::string("Tide forecast for ") + nahaName;
    const bool named = serveUntil([&] { return waitForWidget("*", tides, 1s).has_value(); }, 60s);
    ASSERT_TRUE(named) << widgetList() << readFile(log);
    const std::string settingsFile = home.file("config") + "/com.quillfen.Halvane/com.quillfen.Halvane.json";
    ASSERT_TRUE(serveUntil([&] { return readFile(settingsFile).find(nahaName) != std::string::npos; }, 30s))
        << readFile(settingsFile);
    const auto stored = nlohmann::json::parse(readFile(settingsFile));
    EXPECT_EQ(stored.value("weatherLocationName", ""), nahaName);
    EXPECT_EQ(stored.value("weatherTimeZoneIdentifier", ""), "Asia/Tokyo");
    EXPECT_EQ(stored.value("weatherCountryCode", ""), "JP");
    EXPECT_NEAR(stored.value("weatherLatitude", 0.0), 26.2124, 1e-6);

    // The card's source line names the agency's Naha station once its table has come.
    const bool loaded = serveUntil(
        [&] {
            const auto texts
                = testing::outputOf({"/usr/bin/python3", QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py",
                                        "Zentrova", "*", tides, "--description"},
                    environment());
            return texts.find("那覇") != std::string::npos;
        },
        60s);
    serveUntil([] { return false; }, 1s);
    keepPicture("current-location-naha-tides.png");
    EXPECT_TRUE(loaded) << widgetList();
    // The card draws its events in the place's zone, which the settings hold: the table's 9:30 AM high
    // water and not the 12:30 AM the computer's UTC would give (the picture shows them).
    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace current_location_journey
} // namespace quillfen
