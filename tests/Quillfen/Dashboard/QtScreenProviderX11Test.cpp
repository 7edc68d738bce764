#include "GuiApplicationForTests.h"

#include "Quillfen/Dashboard/DesktopScreens.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// A virtual X server for this process, started on first use on a free display. It lives until the
// process ends, after the GUI application connected to it is gone.
std::optional<std::string> virtualDisplay()
{
    static std::unique_ptr<testing::Subprocess> server;
    static std::optional<std::string> display;
    if (!server) {
        server = std::make_unique<testing::Subprocess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1",
                                                           "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            std::map<std::string, std::string>{}, true);
        if (const auto number = server->readLine(20s); number && !number->empty()) {
            display = ":" + *number;
        }
    }
    return display;
}

// On X11 the screens are matched to their RandR outputs: the output's id numbers the display. Xvfb's
// output reports no EDID, so the identifier falls back to that number.
TEST(QtScreenProviderX11, NumbersScreensByTheirRandrOutput)
{
    if (QCoreApplication::instance() && QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "this process already runs a GUI application on another platform";
    }
    if (!QCoreApplication::instance()) {
        if (!testing::fileExists("/usr/bin/Xvfb")) {
            SKIP_WITHOUT_PEER() << "Xvfb is not installed";
        }
        const std::optional<std::string> display = virtualDisplay();
        ASSERT_TRUE(display) << "Xvfb did not start";
        const testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
        const testing::ScopedEnvironment x11Display("DISPLAY", *display);
        testing::guiApplication();
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    const QtScreenProvider provider;
    const std::vector<ScreenDescription> screens = provider.screens();
    ASSERT_EQ(screens.size(), 1u);
    const ScreenDescription& screen = screens.front();
    EXPECT_EQ(screen.frame, (ScreenRect{0, 0, 1280, 800}));
    ASSERT_TRUE(screen.displayNumber);
    EXPECT_GT(*screen.displayNumber, 0u);
    EXPECT_FALSE(screen.displayUuid);
    EXPECT_FALSE(screen.isBuiltIn);
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-" + std::to_string(*screen.displayNumber));
    // The same display keeps its identifier from one reading to the next.
    EXPECT_EQ(desktopScreenIdentifier(provider.screens().front()), desktopScreenIdentifier(screen));
    EXPECT_EQ(QtScreenProvider::qtScreen(screen), QGuiApplication::primaryScreen());

    const auto targets = desktopScreenTargets(provider, DesktopDisplayMode::externalOnly);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front().context, DesktopDisplayContext::primary);
}

} // namespace
} // namespace quillfen
