/*
 * Checks how a physical monitor is recognised: a UUID computed from its EDID bytes, a rule on
 * connector names that tells built-in panels from external ones, and the provider that describes
 * Qt's screens in dashboard coordinates. The identity tests work on plain bytes and strings. The
 * provider test needs a running Qt application and takes its expected values from Qt itself, so it
 * holds on whatever screen the platform offers.
 */
#include "GuiApplicationForTests.h"

#include "Quillfen/Dashboard/DesktopScreens.h"
#include "Quillfen/Dashboard/DisplayIdentity.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillfen {
namespace {

// Builds one 128-byte base block in which only the serial varies, giving two monitors of the same
// model. The final checksum byte stays zero, so a UUID is given even though the block does not add
// up.
std::vector<std::uint8_t> edid(std::uint8_t serial)
{
    std::vector<std::uint8_t> bytes(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    bytes[8] = 0x10; // maker "DEL"
    bytes[9] = 0xAC;
    bytes[10] = 0x2E; // product
    bytes[11] = 0xA1;
    bytes[12] = serial;
    return bytes;
}

TEST(DisplayIdentity, EdidGivesAStableNameBasedUuid)
{
    const auto first = displayUuidFromEdid(edid(1));
    ASSERT_TRUE(first);
    // Guards the fixed positions read below. In the 8-4-4-4-12 layout, index 14 starts the third
    // group and index 19 the fourth.
    ASSERT_EQ(first->size(), 36u);
    EXPECT_EQ((*first)[14], '5'); // version 5
    EXPECT_NE(std::string("89AB").find((*first)[19]), std::string::npos); // RFC 4122 variant
    // c_str() is read up to the first zero byte, so the two are equal only if the text contains
    // none.
    EXPECT_EQ(*first, first->c_str()); // no embedded zero bytes
    EXPECT_EQ(displayUuidFromEdid(edid(1)), first);
    EXPECT_NE(displayUuidFromEdid(edid(2)), first);

    // Extension blocks do not change the identity of the monitor.
    auto extended = edid(1);
    // Appends a second 128-byte block of filler, which must leave the UUID as it was.
    extended.resize(256, 0x5A);
    EXPECT_EQ(displayUuidFromEdid(extended), first);
}

TEST(DisplayIdentity, DataThatIsNoEdidGivesNone)
{
    auto shortData = edid(1);
    // One byte short of a base block.
    shortData.resize(127);
    auto badHeader = edid(1);
    badHeader[0] = 0x01;
    EXPECT_FALSE(displayUuidFromEdid(shortData));
    EXPECT_FALSE(displayUuidFromEdid(badHeader));
    EXPECT_FALSE(displayUuidFromEdid({}));
}

TEST(DisplayIdentity, BuiltInConnectors)
{
    struct Case {
        const char* name;
        bool builtIn;
    };
    // Letter case and the dash do not matter, but the match must be at the start: "DP-1" is
    // external although "eDP-1" contains it. "eD" and the empty name are shorter than any accepted
    // prefix.
    const Case cases[] = {{"eDP-1", true}, {"eDP1", true}, {"edp-2", true}, {"LVDS-1", true}, {"LVDS1", true},
        {"DSI-1", true}, {"HDMI-1", false}, {"DP-1", false}, {"HDMI-A-0", false}, {"screen", false}, {"VGA-1", false},
        {"", false}, {"eD", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isBuiltInConnectorName(c.name), c.builtIn) << c.name;
    }
}

TEST(QtScreenProvider, DescribesQtsScreensInDashboardCoordinates)
{
    // Qt knows its screens only once an application object exists.
    testing::guiApplication();
    const QtScreenProvider provider;
    const auto screens = provider.screens();
    ASSERT_EQ(screens.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());

    const QScreen* primary = QGuiApplication::primaryScreen();
    const ScreenDescription& first = screens.front();
    // The primary screen's bottom-left corner is the origin.
    EXPECT_EQ(
        first.frame, (ScreenRect{0, 0, double(primary->geometry().width()), double(primary->geometry().height())}));
    const QRect available = primary->availableGeometry();
    // Qt measures down from the top and the dashboard up from the bottom. With a bar 40 high at
    // the top of a 1080-high screen, Qt's available area starts at y 40, while the dashboard's
    // starts at 0.
    EXPECT_EQ(first.visibleFrame,
        provider.coordinateSpace().toDashboard(ScreenRect{
            double(available.x()), double(available.y()), double(available.width()), double(available.height())}));
    EXPECT_EQ(first.name, primary->name().toStdString());
    EXPECT_EQ(QtScreenProvider::qtScreen(first), primary);
    EXPECT_EQ(provider.mainScreenIndex(), 0u);

    // Without X11 there is no display number: the screen is known by its name.
    if (QGuiApplication::platformName() != "xcb") {
        EXPECT_FALSE(first.displayNumber);
        EXPECT_EQ(desktopScreenIdentifier(first), "display-" + first.localizedName);
        // An empty name would leave the bare identifier "display-", which could not tell screens
        // apart.
        EXPECT_FALSE(first.localizedName.empty());
    }
}

} // namespace
} // namespace quillfen
