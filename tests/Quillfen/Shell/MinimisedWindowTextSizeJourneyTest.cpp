// A journey through the built program (the test build, under the sanitizers) on a virtual display with
// openbox: the user minimises the main window, changes the text size in Settings, and the main window
// stays minimised (it used to come back, unpainted until it was moved). Brought back, it shows the new
// text size, painted. The pictures are kept under the build folder's test-artifacts.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"

#include <QRect>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace minimised_window_text_size_journey {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";

class MinimisedWindowTextSizeJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "xprop", "xwininfo"}) {
            ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
        }
        ASSERT_TRUE(fileExists("/usr/libexec/at-spi-bus-launcher")) << "at-spi2-core is missing";
        testing::ensureShellTestApplication();
        display = std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplaySetup{"1600x1200x24", {}, true});
        ASSERT_TRUE(display->ready() && bus.ok());
        accessibility = std::make_unique<testing::AccessibilityBus>(bus.address(), display->name());
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DISPLAY", display->name()}};
    }

    // The program with its Settings window opened from the main window.
    std::unique_ptr<Subprocess> start()
    {
        auto variables = testing::isolatedProgramEnvironment(home);
        for (const auto& [name, value] : environment()) {
            variables[name] = value;
        }
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        variables["QUILLFEN_UI_TEST_PRESS"] = "settings";
        return std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log},
            variables);
    }

    std::optional<QRect> waitForWidget(
        const std::string& role, const std::string& name, std::chrono::milliseconds timeout) const
    {
        return testing::waitForShownWidget(environment(), role, name, timeout);
    }
    std::string run(const std::vector<std::string>& arguments) const
    {
        return testing::outputOf(arguments, environment());
    }
    // The program's window titled "Zentrova" that holds `inside` (a point of one of its widgets).
    std::string windowAt(QPoint inside) const
    {
        std::istringstream ids(run({findProgram("xdotool"), "search", "--name", "^Zentrova$"}));
        std::string id;
        while (ids >> id) {
            std::istringstream geometry(run({findProgram("xdotool"), "getwindowgeometry", "--shell", id}));
            std::map<std::string, int> values;
            std::string line;
            while (std::getline(geometry, line)) {
                if (const auto equals = line.find('='); equals != std::string::npos) {
                    values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
                }
            }
            if (QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]).contains(inside)) {
                return id;
            }
        }
        return {};
    }
    // The window's ICCCM state as its manager set it ("Normal", "Iconic"), empty when it has none.
    std::string windowState(const std::string& id) const
    {
        const std::string out = run({findProgram("xprop"), "-id", id, "WM_STATE"});
        const auto at = out.find("window state: ");
        return at == std::string::npos ? std::string() : out.substr(at + 14, out.find('\n', at) - at - 14);
    }
    int windowWidth(const std::string& id) const
    {
        const std::string out = run({findProgram("xwininfo"), "-id", id});
        const auto at = out.find("Width: ");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
    }

    std::string widgetList() const { return testing::shownWidgetList(environment()); }
    void click(const QRect& place) const { testing::clickAt(environment(), place); }
    void keepPicture(const std::string& name, const std::string& window = "root") const
    {
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(*display, findProgram("import"), window, artifacts + "/" + name));
    }

    TemporaryDirectory home;
    std::string log = home.file("program.log");
    testing::PrivateBus bus;
    std::unique_ptr<testing::VirtualDisplay> display;
    std::unique_ptr<testing::AccessibilityBus> accessibility;
};

TEST_F(MinimisedWindowTextSizeJourneyTest, AMinimisedMainWindowStaysMinimisedWhenTheTextSizeChanges)
{
    auto program = start();
    const auto quit = waitForWidget("push button", "Quit", 120s);
    ASSERT_TRUE(quit.has_value() && program->running()) << readFile(log);
    const std::string main = windowAt(quit->center());
    ASSERT_FALSE(main.empty()) << run({findProgram("xwininfo"), "-root", "-tree"});
    const int standardWidth = windowWidth(main);
    ASSERT_TRUE(serveUntil([&] { return windowState(main) == "Normal"; }, 30s)) << windowState(main);

    // The user minimises the main window and picks Large in Settings' General page.
    run({findProgram("xdotool"), "windowminimize", main});
    ASSERT_TRUE(serveUntil([&] { return windowState(main) == "Iconic"; }, 30s)) << windowState(main);
    if (const auto general = waitForWidget("page tab", "General", 10s)) {
        click(*general);
    }
    const auto large = waitForWidget("*", "Large", 30s);
    ASSERT_TRUE(large.has_value()) << widgetList();
    click(*large);
    // What the change would bring about comes at once: a moment is enough to see it.
    serveUntil([] { return false; }, 3s);
    keepPicture("minimised-window-text-size-settings.png");
    EXPECT_EQ(windowState(main), "Iconic") << "the main window came back by itself";

    // Brought back, it shows the larger text, painted.
    run({findProgram("xdotool"), "windowactivate", "--sync", main});
    ASSERT_TRUE(serveUntil([&] { return windowState(main) == "Normal"; }, 30s)) << windowState(main);
    EXPECT_TRUE(serveUntil([&] { return windowWidth(main) > standardWidth; }, 30s))
        << "the window keeps the standard width " << standardWidth;
    serveUntil([] { return false; }, 1s);
    keepPicture("minimised-window-text-size-restored.png", main);
    EXPECT_TRUE(waitForWidget("push button", "Quit", 30s).has_value()) << widgetList();

    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace minimised_window_text_size_journey
} // namespace quillfen
