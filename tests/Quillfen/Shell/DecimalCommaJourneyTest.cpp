// A journey through the built program (the test build, under the sanitizers) of a user whose locale
// writes decimals with a comma (de_DE.UTF-8). The program runs on a virtual display with a session bus of
// its own (the accessibility bus, through which the test reads what it shows), a simulated battery and a
// scratch home that holds a place for the weather and a few minutes of temperature history. The weather
// card shows the forecast of the loopback weather service, which was asked for the place's coordinates
// with a full stop; the battery card reads "30.5 °C"; the user opens the temperature history from the
// battery card, exports it as CSV through its file chooser, and the file is read back: five fields on
// every line, the readings with a full stop. The user quits from the main window.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "core/Uuid.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"

#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <locale.h>

namespace quillfen {
namespace decimal_comma_journey {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";
const std::string placeQuery = "latitude=-33.8688&longitude=151.2093&";

// The scratch home: a place in Australia for the weather (outside every JMA forecast area), three
// readings of the last minutes in the temperature history and a battery that reports 30.5 °C.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string data = folder.file("data") + "/com.quillfen.Halvane";
    std::string sysfs = folder.file("sysfs");
    std::string log = folder.file("program.log");

    Home()
    {
        for (const std::string& path : {config, data}) {
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        testing::writeFile(config + "/com.quillfen.Halvane.json",
            R"({"weatherLocationName": "Sydney, Australia", "weatherLatitude": -33.8688, "weatherLongitude": 151.2093,
                "weatherTimeZoneIdentifier": "Australia/Sydney", "weatherCountryCode": "AU"})");
        const double now = std::floor(Date::now().unixTime() / 60) * 60;
        std::string samples;
        for (const auto& [minutesAgo, celsius] : {std::pair{3, "30.5"}, {2, "31.25"}, {1, "29.75"}}) {
            samples += std::string(samples.empty() ? "" : ",") + R"({"id":")" + Uuid::random().toString()
                + R"(","recordedAt":")" + formatIso8601(Date::fromUnix(now - minutesAgo * 60))
                + R"(","batteryCelsius":)" + celsius
                + R"(,"thermalState":"nominal","sessionActive":false,"lidClosed":false})";
        }
        testing::writeFile(data + "/temperature-history.json", "[" + samples + "]");
        testing::writeFile(data + "/temperature-history.json.journal", "");
        const std::string battery = sysfs + "/class/power_supply/BAT0";
        std::filesystem::create_directories(battery);
        testing::writeFile(battery + "/type", "Battery\n");
        testing::writeFile(battery + "/status", "Discharging\n");
        testing::writeFile(battery + "/temp", "305\n");
    }
};

class DecimalCommaJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"}) {
            ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
        }
        ASSERT_TRUE(fileExists("/usr/libexec/at-spi-bus-launcher")) << "at-spi2-core is missing";
        if (const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr))) {
            ::freelocale(german);
        } else {
            SKIP_WITHOUT_PEER() << "de_DE.UTF-8 is not generated (tools/install-deps makes it)";
        }
        testing::ensureShellTestApplication();
        weather.setHandler([](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            if (request.target.rfind("/v1/forecast?", 0) != 0) {
                return {404, {}, "{}"};
            }
            return {200, {}, weathertest::openMeteoReply(Date::fromUnix(std::floor(Date::now().unixTime())), 48, 7)};
        });
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1600x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok() && weather.listening());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    // The program, started in `home` under the German locale.
    std::unique_ptr<Subprocess> start(const Home& home) const
    {
        auto variables = testing::isolatedProgramEnvironment(home.folder);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["LANG"] = "de_DE.UTF-8";
        variables["LC_ALL"] = "de_DE.UTF-8";
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        variables["HALVANE_SYSFS_ROOT"] = home.sysfs;
        for (const char* service : {"HALVANE_OPEN_METEO_URL", "HALVANE_OPEN_METEO_GEOCODING_URL", "HALVANE_JMA_URL",
                 "HALVANE_JMA_DATA_URL", "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL"}) {
            variables[service] = weather.baseUrl();
        }
        return std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, home.log},
            variables);
    }

    // The showing widgets of `role` named `name` ("*": any) with the text each shows.
    std::vector<std::pair<QRect, std::string>> shownTexts(const std::string& role, const std::string& name) const
    {
        auto found = testing::shownWidgetTexts(environment(), role, name);
        std::erase_if(found, [](const auto& widget) { return widget.first.isEmpty(); });
        return found;
    }

    // Whether a showing widget of `role` shows `text` within `timeout`.
    bool waitForText(const std::string& role, const std::string& text, std::chrono::milliseconds timeout) const
    {
        return serveUntil(
            [&] {
                const auto shown = shownTexts(role, "*");
                return std::any_of(shown.begin(), shown.end(),
                    [&](const auto& widget) { return widget.second.find(text) != std::string::npos; });
            },
            timeout);
    }

    // The place of the first showing widget of `role` named `name`, once one shows within `timeout`.
    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        std::vector<std::pair<QRect, std::string>> found;
        serveUntil(
            [&] {
                found = shownTexts(role, name);
                return !found.empty();
            },
            timeout);
        return found.empty() ? std::nullopt : std::optional<QRect>(found.front().first);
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

    testing::LoopbackHttpPeer weather;
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
};

TEST_F(DecimalCommaJourneyTest, ForecastReadingsAndTheCSVExportKeepTheirFullStops)
{
    Home home;
    auto program = start(home);
    ASSERT_TRUE(serveUntil([&] { return !program->running() || waitForWidget("push button", "Quit", 1s); }, 120s)
        && program->running())
        << readFile(home.log);

    // The forecast: asked for the place with a full stop, shown on the weather card.
    ASSERT_TRUE(serveUntil(
        [&] {
            return std::any_of(weather.requests().begin(), weather.requests().end(),
                [](const auto& request) { return request.target.rfind("/v1/forecast?", 0) == 0; });
        },
        60s))
        << "the weather service was not asked for a forecast\n"
        << readFile(home.log);
    for (const auto& request : weather.requests()) {
        if (request.target.rfind("/v1/forecast?", 0) == 0) {
            EXPECT_EQ(request.target.rfind("/v1/forecast?" + placeQuery, 0), 0u) << request.target;
        }
    }
    EXPECT_TRUE(waitForText("label", "Cloudy", 30s)) << "the forecast does not show\n" << widgetList();
    // The battery's reading keeps its fixed format.
    EXPECT_TRUE(waitForText("label", "30.5 °C", 60s)) << widgetList();
    keepPicture("decimal-comma-journey-dashboard.png");

    // The temperature history, exported through its window's file chooser.
    const auto history = waitForWidget("push button", "Temperature History  ›", 10s);
    ASSERT_TRUE(history.has_value()) << widgetList();
    click(*history);
    const auto exportButton = waitForWidget("push button", "Export CSV…", 30s);
    ASSERT_TRUE(exportButton.has_value()) << widgetList();
    click(*exportButton);
    ASSERT_TRUE(waitForWidget("dialog", "*", 30s)) << "no file chooser\n" << widgetList();
    const std::string exported = home.folder.file("exported.csv");
    key("ctrl+a");
    type(exported);
    key("Return");
    ASSERT_TRUE(serveUntil([&] { return fileExists(exported); }, 30s)) << widgetList();
    keepPicture("decimal-comma-journey-history.png");

    std::istringstream lines(readFile(exported));
    std::string line;
    std::vector<std::string> readings;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
    while (std::getline(lines, line)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
        const auto first = line.find(',');
        readings.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
    }
    // The stored readings, then whatever the battery gave since the start (30.5 °C).
    ASSERT_GE(readings.size(), 3u) << readFile(exported);
    EXPECT_EQ(std::vector<std::string>(readings.begin(), readings.begin() + 3),
        (std::vector<std::string>{"30.50", "31.25", "29.75"}));
    for (std::size_t i = 3; i < readings.size(); ++i) {
        EXPECT_EQ(readings[i], "30.50");
    }

    // The history window closes (it covers the main window's foot), and the user quits.
    key("alt+F4");
    EXPECT_TRUE(serveUntil([&] { return shownTexts("push button", "Export CSV…").empty(); }, 30s)) << widgetList();

    const auto quit = waitForWidget("push button", "Quit", 10s);
    ASSERT_TRUE(quit.has_value()) << widgetList();
    click(*quit);
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
}

} // namespace decimal_comma_journey
} // namespace quillfen
