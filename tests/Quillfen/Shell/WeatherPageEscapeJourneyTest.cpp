// A journey through the built program (the test build, under the sanitizers) of a user who opens the
// weather in Dera Dovodov and leaves it with Escape. The program runs on a virtual display with openbox
// and a session bus of its own (the accessibility bus, through which the test finds what it shows), its
// place in Tokyo with the forecast areas installed and the agency's forecast, warnings, the hourly
// forecast and the wind field served by a loopback service. The user opens the page from the weather
// card's button, puts the keyboard focus into the page as a hand does (a click on the map, a click on
// the interval picker, Tab), presses Escape and is back at the dashboard; with the day popup open the
// first Escape closes the popup and the second leaves the page.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSkips.h"

#include <QLocale>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {
namespace weather_page_escape_journey {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";

class WeatherPageEscapeJourneyTest : public ::testing::Test {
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
        weather.setHandler([wind](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            const std::string& target = request.target;
            if (target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
                return {200, {{"Content-Type", "application/octet-stream"}}, wind};
            }
            if (const auto agency = weathertest::tokyoAgencyFixture(target)) {
                return {200, {}, *agency};
            }
            if (target.rfind("/v1/forecast?", 0) == 0) {
                return {200, {},
                    weathertest::openMeteoReply(
                        Date::fromUnix(std::floor(Date::now().unixTime() / 3600) * 3600), 48, 7)};
            }
            return {404, {}, "{}"};
        });
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1200x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok() && weather.listening());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    // The program in a scratch home whose place is Tokyo, inside the installed forecast areas.
    std::unique_ptr<Subprocess> start()
    {
        const std::string config = home.file("config") + "/com.quillfen.Halvane";
        const std::string data = home.file("data") + "/com.quillfen.Halvane";
        for (const std::string& path : {config, data}) {
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        testing::writeFile(config + "/com.quillfen.Halvane.json",
            R"({"weatherLocationName": "Tokyo, Japan", "weatherLatitude": 35.8, "weatherLongitude": 139.6,
                "weatherTimeZoneIdentifier": "Asia/Tokyo", "weatherCountryCode": "JP"})");
        std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"), data + "/JMAForecastAreas.json");
        auto variables = testing::isolatedProgramEnvironment(home);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        for (const char* service :
            {"HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL", "HALVANE_JMA_URL", "HALVANE_JMA_DATA_URL",
                "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL", "HALVANE_OPEN_METEO_GEOCODING_URL"}) {
            variables[service] = weather.baseUrl();
        }
        return std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log},
            variables);
    }

    // The place of the first showing widget of `role` named `name`, once one shows within `timeout`.
    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        return testing::waitForShownWidget(environment(), role, name, timeout);
    }
    bool pageShows() const { return !testing::shownWidgets(environment(), "push button", exitName).empty(); }
    bool waitForPageToGo(std::chrono::milliseconds timeout) const
    {
        return serveUntil([&] { return !pageShows(); }, timeout);
    }

    std::string widgetList() const { return testing::shownWidgetList(environment()); }
    void click(const QRect& place) const { testing::clickAt(environment(), place); }
    void key(const std::string& keys) const { testing::pressKeys(environment(), keys); }
    void keepPicture(const std::string& name) const
    {
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(*display, findProgram("import"), "root", artifacts + "/" + name));
    }

    // The page, opened from the weather card's button; the place of its way out.
    std::optional<QRect> openPage() const
    {
        const auto open = waitForWidget("push button", "Open weather in Dera Dovodov", 60s);
        if (!open) {
            ADD_FAILURE() << "the weather card has no Dera Dovodov button\n" << widgetList();
            return std::nullopt;
        }
        // The pointer away first: a click where it already is would wait for a move that never comes.
        Subprocess away({findProgram("xdotool"), "mousemove", "0", "600"}, environment());
        EXPECT_EQ(away.waitForExit(10s), 0);
        click(*open);
        const auto exit = waitForWidget("push button", exitName, 30s);
        if (!exit) {
            ADD_FAILURE() << "the weather page did not open\n" << widgetList();
        }
        return exit;
    }

    static constexpr const char* exitName = "⤡ Exit Dera Dovodov";
    TemporaryDirectory home;
    std::string log = home.file("program.log");
    testing::LoopbackHttpPeer weather;
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
};

TEST_F(WeatherPageEscapeJourneyTest, EscapeLeavesTheWeatherPageFromWhereverTheUserPutTheFocus)
{
    auto program = start();
    ASSERT_TRUE(serveUntil([&] { return !program->running() || waitForWidget("push button", "Quit", 1s); }, 120s)
        && program->running())
        << readFile(log);

    // The card shows the agency's forecast and its warnings.
    ASSERT_FALSE(findProgram("xwininfo").empty());
    // Saturday's row, headed in the user's language as the program heads it ("SAT", "SA." in German).
    const std::string saturday = QLocale::system().dayName(6, QLocale::ShortFormat).toUpper().toStdString();
    ASSERT_TRUE(waitForWidget("filler", saturday, 60s).has_value()) << widgetList();
    ASSERT_TRUE(waitForWidget("label", "Warnings & advisories", 60s).has_value()) << widgetList();

    // Where the user's hand puts the focus before Escape: on the map (the middle of the screen), on the
    // page's interval picker, or by Tab from the page's start.
    struct Focus {
        const char* how;
        std::function<void()> give;
    };
    const std::vector<Focus> ways{
        {"a click on the map", [&] { click(QRect(795, 795, 10, 10)); }},
        {"a click on the interval picker",
            [&] {
                const auto picker = waitForWidget("check box", "3 hours", 10s);
                ASSERT_TRUE(picker.has_value()) << widgetList();
                click(*picker);
            }},
        {"Tab",
            [&] {
                for (int press = 0; press < 3; ++press) {
                    key("Tab");
                }
            }},
    };
    for (const Focus& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(openPage().has_value());
        way.give();
        ASSERT_TRUE(pageShows()) << "the page stays while the focus is given";
        keepPicture(std::string("weather-page-escape-focus-") + std::to_string(&way - ways.data() + 1) + ".png");
        key("Escape");
        EXPECT_TRUE(waitForPageToGo(20s)) << "Escape did not leave the page\n" << widgetList();
        if (pageShows()) {
            click(*waitForWidget("push button", exitName, 1s));
            ASSERT_TRUE(waitForPageToGo(20s));
        }
    }

    // The day popup uses Escape itself: the first closes it, the second leaves the page.
    ASSERT_TRUE(openPage().has_value());
    const auto day = waitForWidget("filler", saturday, 10s);
    ASSERT_TRUE(day.has_value()) << widgetList();
    click(*day);
    // The popup is a window of its own that the window manager does not frame: a child of the root window
    // with the program's title (the program's other windows hang below openbox's frames).
    const auto popupShows = [&] {
        const std::string windows = testing::outputOf({findProgram("xwininfo"), "-root", "-children"}, environment());
        return windows.find("\"Zentrova\": (\"quillfen\"") != std::string::npos;
    };
    const bool opened = serveUntil(popupShows, 20s);
    keepPicture("weather-page-escape-popup.png");
    ASSERT_TRUE(opened) << "the day's popup did not open\n" << widgetList();
    key("Escape");
    EXPECT_TRUE(serveUntil([&] { return !popupShows(); }, 20s)) << widgetList();
    EXPECT_TRUE(pageShows()) << "the first Escape closes the popup only";
    key("Escape");
    EXPECT_TRUE(waitForPageToGo(20s)) << widgetList();
    keepPicture("weather-page-escape-left.png");

    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace weather_page_escape_journey
} // namespace quillfen
