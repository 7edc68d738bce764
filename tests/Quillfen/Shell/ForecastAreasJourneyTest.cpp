// A journey through the built program (the test build, under the sanitizers) of a user in Tokyo and then
// in Paris, with nothing in the data folder but what the program makes: the forecast areas the program
// ships (found in the build folder, as an installed program finds them in its prefix) send Tokyo to the
// Japan Meteorological Agency and Paris to Open-Meteo. Both services are loopback peers; the card is
// read through the accessibility tree and kept as a picture. A user who puts a 60 MB list of their own
// in the data folder (one outline of 3.6 million points) starts as fast and in as little memory, the
// card naming the list it cannot use.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace quillfen {
namespace forecast_areas_journey {

using namespace std::chrono_literals;
using testing::readFile;
using testing::serveUntil;

class ForecastAreasJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::programDesktopToolsPresent({"Xvfb", "openbox", "import"}));
        testing::ensureShellTestApplication();
        // The agency's Tokyo documents and Open-Meteo's forecast; nothing else is known here.
        agency.setHandler([](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            if (const auto document = weathertest::tokyoAgencyFixture(request.target)) {
                return {200, {}, *document};
            }
            return {404, {}, "{}"};
        });
        openMeteo.setHandler([](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
            if (request.target.rfind("/v1/forecast?", 0) == 0) {
                return {200, {},
                    weathertest::openMeteoReply(
                        Date::fromUnix(std::floor(Date::now().unixTime() / 3600) * 3600), 48, 7)};
            }
            return {404, {}, "{}"};
        });
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1200x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok() && agency.listening() && openMeteo.listening());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    // The program in the scratch home, its place `settings`, once its main window shows; the agency's
    // services and the tides and earthquakes at the agency's peer, Open-Meteo's forecast and place search
    // at the other.
    std::unique_ptr<testing::Subprocess> start(const std::string& settings)
    {
        const std::string config = home.file("config") + "/com.quillfen.Halvane";
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        testing::writeFile(config + "/com.quillfen.Halvane.json", settings);
        auto variables = testing::isolatedProgramEnvironment(home);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        for (const char* service : {"HALVANE_JMA_URL", "HALVANE_JMA_DATA_URL", "HALVANE_GFS_URL",
                 "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL"}) {
            variables[service] = agency.baseUrl();
        }
        for (const char* service : {"HALVANE_OPEN_METEO_URL", "HALVANE_OPEN_METEO_GEOCODING_URL"}) {
            variables[service] = openMeteo.baseUrl();
        }
        auto program = std::make_unique<testing::Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log},
            variables);
        const bool shown = serveUntil([&] { return !program->running() || shows("push button", "Quit", 1s); }, 120s);
        EXPECT_TRUE(shown && program->running()) << "the main window did not show\n" << readFile(log);
        return program;
    }

    bool shows(const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        return serveUntil([&] { return !testing::shownWidgets(environment(), role, name).empty(); }, timeout);
    }
    std::string widgetList() const { return testing::shownWidgetList(environment()); }
    void keepPicture(const std::string& name) const
    {
        const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(*display, testing::findProgram("import"), "root", artifacts + "/" + name));
    }

    // What `peer` was asked, from its `from`th request on.
    static std::vector<std::string> targets(const testing::LoopbackHttpPeer& peer, std::size_t from = 0)
    {
        std::vector<std::string> asked;
        for (std::size_t i = from; i < peer.requests().size(); ++i) {
            asked.push_back(peer.requests()[i].target);
        }
        return asked;
    }
    static bool asked(const std::vector<std::string>& targets, const std::string& prefix)
    {
        return std::any_of(
            targets.begin(), targets.end(), [&](const std::string& target) { return target.rfind(prefix, 0) == 0; });
    }

    void stop(testing::Subprocess& program) const
    {
        program.kill(SIGTERM);
        EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
    }

    testing::TemporaryDirectory home;
    std::string log = home.file("program.log");
    testing::LoopbackHttpPeer agency;
    testing::LoopbackHttpPeer openMeteo;
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
};

TEST_F(ForecastAreasJourneyTest, TokyoGetsTheAgencysForecastAndParisOpenMeteos)
{
    {
        auto program = start(R"({"weatherLocationName": "Tokyo, Japan", "weatherLatitude": 35.6895,
            "weatherLongitude": 139.6917, "weatherTimeZoneIdentifier": "Asia/Tokyo", "weatherCountryCode": "JP"})");
        ASSERT_TRUE(program->running());
        ASSERT_FALSE(testing::fileExists(home.file("data") + "/com.quillfen.Halvane/JMAForecastAreas.json"));
        // The card heads the agency's forecast with the name of the area the shipped list gives Tokyo
        // (the agency's document names no English area), with the warnings in force below.
        const bool shown = shows("label", "TOKYO REGION", 60s);
        EXPECT_TRUE(shows("label", "Warnings & advisories", 30s)) << widgetList();
        keepPicture("forecast-areas-tokyo.png");
        ASSERT_TRUE(shown) << widgetList() << "\n" << readFile(log);
        const auto fromTheAgency = targets(agency);
        for (const char* document : {"/bosai/forecast/data/forecast/130000.json",
                 "/bosai/jmatile/data/wdist/VPFD/130010.json", "/bosai/warning/data/warning/130000.json"}) {
            EXPECT_TRUE(asked(fromTheAgency, document)) << document << " was not asked for\n"
                                                        << ::testing::PrintToString(fromTheAgency);
        }
        EXPECT_FALSE(asked(targets(openMeteo), "/v1/forecast?")) << "Open-Meteo was asked for Tokyo's forecast\n"
                                                                 << ::testing::PrintToString(targets(openMeteo));
        stop(*program);
    }

    // The user moves to Paris: the next start asks Open-Meteo, and the agency is asked for no forecast.
    const std::size_t askedInTokyo = agency.requests().size();
    {
        auto program = start(R"({"weatherLocationName": "Paris, France", "weatherLatitude": 48.8566,
            "weatherLongitude": 2.3522, "weatherTimeZoneIdentifier": "Europe/Paris", "weatherCountryCode": "FR"})");
        ASSERT_TRUE(program->running());
        const bool shown = shows("label", "Cloudy", 60s);
        keepPicture("forecast-areas-paris.png");
        EXPECT_TRUE(shown) << "the Open-Meteo forecast does not show\n" << widgetList();
        EXPECT_TRUE(asked(targets(openMeteo), "/v1/forecast?latitude=48.8566&longitude=2.3522&"))
            << ::testing::PrintToString(targets(openMeteo));
        const auto fromTheAgency = targets(agency, askedInTokyo);
        EXPECT_FALSE(asked(fromTheAgency, "/bosai/forecast/") || asked(fromTheAgency, "/bosai/warning/"))
            << ::testing::PrintToString(fromTheAgency);
        stop(*program);
    }
}

// The program's largest resident size so far, in bytes (0 when it cannot be read).
std::uint64_t peakResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// One area whose outline holds `points` points: about 17 bytes each in the file.
void writeHugeAreaList(const std::string& path, std::size_t points)
{
    std::ofstream file(path, std::ios::binary);
    file << R"([{"code":"130010","officeCode":"130000","name":"東京地方","englishName":"Tokyo Region",)"
         << R"("bounds":[1380000,340000,1420000,370000],"rings":[[)";
    std::string chunk;
    for (std::size_t i = 0; i < points; ++i) {
        chunk += (i == 0 ? "[" : ",[") + std::to_string(1380000 + (i * 7919) % 40000) + ","
            + std::to_string(340000 + (i * 104729) % 30000) + "]";
        if (chunk.size() > (1u << 20)) {
            file << chunk;
            chunk.clear();
        }
    }
    file << chunk << "]]}]";
}

TEST_F(ForecastAreasJourneyTest, AHugeListInTheDataFolderCostsTheStartNoTimeAndNoMemory)
{
    const std::string settings = R"({"weatherLocationName": "Tokyo, Japan", "weatherLatitude": 35.6895,
        "weatherLongitude": 139.6917, "weatherTimeZoneIdentifier": "Asia/Tokyo", "weatherCountryCode": "JP"})";
    // From the start to the weather card's answer (the forecast, or the refusal), and the memory then.
    const auto run = [&](const std::string& answer, const std::string& picture) {
        const auto started = std::chrono::steady_clock::now();
        auto program = start(settings);
        EXPECT_TRUE(program->running());
        const bool answered = shows("*", answer, 90s);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        serveUntil([] { return false; }, 2s);
        const std::uint64_t memory = peakResidentBytes(program->pid());
        keepPicture(picture);
        EXPECT_TRUE(answered) << answer << " did not show\n" << widgetList() << "\n" << readFile(log);
        stop(*program);
        return std::make_pair(seconds, memory);
    };
    // The list is written before either start (its writing is not timed) and put in place for the starts
    // that have it; the starts alternate, and each kind's best is compared.
    const std::string folder = home.file("data") + "/com.quillfen.Halvane";
    const std::string own = folder + "/JMAForecastAreas.json";
    const std::string aside = home.file("JMAForecastAreas.json");
    std::filesystem::create_directories(folder);
    writeHugeAreaList(aside, 3'600'000);
    ASSERT_GT(std::filesystem::file_size(aside), 60'000'000u);
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", static_cast<double>(std::filesystem::file_size(aside)) / 1e6);
    const std::string refusal = std::string("Forecast unavailable · The forecast area list is too large to use "
                                            "(JMAForecastAreas.json: ")
        + size + " MB, more than 16.8 MB).";
    double plainSeconds = 1e9;
    double hugeSeconds = 1e9;
    std::uint64_t plainMemory = 0;
    std::uint64_t hugeMemory = 0;
    for (int round = 0; round < 2; ++round) {
        const auto plain = run("TOKYO REGION", "forecast-areas-plain-start.png");
        std::filesystem::rename(aside, own);
        const auto huge = run(refusal, "forecast-areas-huge-list.png");
        std::filesystem::rename(own, aside);
        plainSeconds = std::min(plainSeconds, plain.first);
        hugeSeconds = std::min(hugeSeconds, huge.first);
        plainMemory = std::max(plainMemory, plain.second);
        hugeMemory = std::max(hugeMemory, huge.second);
    }
    EXPECT_LT(hugeSeconds, 1.5 * plainSeconds) << plainSeconds << " s without the list";
    EXPECT_LT(hugeMemory, plainMemory + 100u * 1024 * 1024) << plainMemory << " bytes without the list";
    std::cout << "start " << plainSeconds << " s, " << plainMemory / 1'000'000 << " MB; with the list " << hugeSeconds
              << " s, " << hugeMemory / 1'000'000 << " MB\n";
}

} // namespace forecast_areas_journey
} // namespace quillfen
