// Where a newly made detached chat panel goes, from the two saved keys and the screens there are.
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/FakeScreenProvider.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace chat_panel_placement_test {

using Kind = DesktopAIChatPanelPlacement::Kind;

struct PlacementCase {
    const char* name;
    // An unset key passes to the next choice, while a stored text that can't be read still counts
    // as a saved frame.
    std::optional<std::string> frame;
    std::optional<std::string> origin;
    DesktopAIChatPanelPlacement expected;
};

TEST(ChatPanelPlacement, SavedFrameThenSavedOriginThenTheCentreOfTheMainScreen)
{
    // The built-in screen's visible frame is (0, 70, 1440, 805).
    const FakeScreenProvider screens({FakeScreenProvider::builtInScreen()});
    const ScreenSize minimum = desktopAIChatPanelMinimumSize;
    // This size serves wherever no saved frame is used: the origin {40, 90} alone gives (40, 90,
    // 430, 520).
    const ScreenSize current = desktopAIChatPanelInitialSize;
    // Centring uses the visible frame: x is (1440 - 430) / 2 = 505 and y is 70 + (805 - 520) / 2 =
    // 212.5. A frame partly on a screen is kept unmoved: the one at x 1300 has 140 of its 430
    // points there. Garbage becomes a zero rectangle, grown to 320 by 340 at (0, 0).
    const std::vector<PlacementCase> cases{
        {"nothing saved", std::nullopt, std::nullopt, {Kind::centered, {505, 212.5, 430, 520}}},
        {"a saved frame", "{{100, 200}, {500, 600}}", "{100, 200}", {Kind::savedFrame, {100, 200, 500, 600}}},
        {"a small frame grows to the minimum", "{{100, 200}, {200, 200}}", std::nullopt,
            {Kind::savedFrame, {100, 200, 320, 340}}},
        {"a frame half off the screen is kept", "{{1300, 300}, {430, 520}}", std::nullopt,
            {Kind::savedFrame, {1300, 300, 430, 520}}},
        {"a frame on a screen that is gone falls to the origin", "{{3000, 200}, {430, 520}}", "{600, 100}",
            {Kind::savedOrigin, {600, 100, 430, 520}}},
        {"only the origin", std::nullopt, "{40, 90}", {Kind::savedOrigin, {40, 90, 430, 520}}},
        {"frame and origin off every screen", "{{3000, 200}, {430, 520}}", "{3000, 200}",
            {Kind::centered, {505, 212.5, 430, 520}}},
        {"unreadable texts read as zero", "garbage", "nonsense", {Kind::savedFrame, {0, 0, 320, 340}}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A fresh store keeps one case's keys from answering for the next.
        auto defaults = SettingsStore::inMemory();
        if (entry.frame) {
            defaults->setValue(desktopAIChatPanelFrameKey, *entry.frame);
        }
        if (entry.origin) {
            defaults->setValue(desktopAIChatPanelOriginKey, *entry.origin);
        }
        EXPECT_EQ(restoreChatPanelFrame(*defaults, screens, minimum, current), entry.expected);
    }
}

TEST(ChatPanelPlacement, WithoutScreensTheWindowSystemCentresThePanel)
{
    const FakeScreenProvider none;
    auto defaults = SettingsStore::inMemory();
    // With the built-in screen this origin would be used; with no screen it is passed over.
    defaults->setValue(desktopAIChatPanelOriginKey, "{40, 90}");
    EXPECT_EQ(restoreChatPanelFrame(*defaults, none, desktopAIChatPanelMinimumSize, desktopAIChatPanelInitialSize).kind,
        Kind::systemCentered);
    EXPECT_FALSE(desktopAIChatPanelMaximumSize(none));
}

TEST(ChatPanelPlacement, SavingWritesBothKeysAndTheLargestSizeNeverFallsBelowTheFirst)
{
    auto defaults = SettingsStore::inMemory();
    saveChatPanelFrame(*defaults, {120.5, 300, 450, 610});
    EXPECT_EQ(defaults->stringValue(desktopAIChatPanelFrameKey), "{{120.5, 300}, {450, 610}}");
    EXPECT_EQ(defaults->stringValue(desktopAIChatPanelOriginKey), "{120.5, 300}");

    const FakeScreenProvider large({FakeScreenProvider::builtInScreen()});
    // The visible frame less 48 each way: 1440 - 48 = 1392 and 805 - 48 = 757.
    EXPECT_EQ(desktopAIChatPanelMaximumSize(large), (ScreenSize{1392, 757}));
    const FakeScreenProvider small({FakeScreenProvider::screen("small", {0, 0, 470, 560})});
    // Here 470 - 48 = 422 and 560 - 48 = 512 are both under the initial size, which becomes the
    // limit.
    EXPECT_EQ(desktopAIChatPanelMaximumSize(small), (ScreenSize{430, 520}));
}

} // namespace chat_panel_placement_test
