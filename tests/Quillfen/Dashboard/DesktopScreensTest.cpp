/*
 * Checks which screens show the desktop, in what role and under which identifier, using fake
 * providers so that no real display is needed. The tests build on one another: first the
 * identifier of a single screen, then the split into one primary screen and the others, then the
 * targets for each display mode. Identifiers tie these together, since they decide whether two
 * screens count as the same display and they label the targets.
 */
#include "Quillfen/Dashboard/DesktopScreens.h"
#include "platform/Screens/FakeScreenProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen {
namespace {

using Mode = DesktopDisplayMode;
using Context = DesktopDisplayContext;

// The expectations below rely on this screen being named eDP-1 and on its UUID, which is spelled
// out again where targets are compared.
ScreenDescription builtIn()
{
    return FakeScreenProvider::builtInScreen();
}

// Only the horizontal position varies, so screens can be set side by side. The UUID is built from
// the name, which lets a test write the identifier directly: "HDMI-1" becomes
// "display-UUID-HDMI-1". Two screens made with one name would share an identifier.
ScreenDescription external(std::string name, std::uint32_t number, double x)
{
    auto screen = FakeScreenProvider::screen(name, {x, 0, 1920, 1080}, 25);
    screen.displayNumber = number;
    screen.displayUuid = "UUID-" + name;
    return screen;
}

// The targets as "identifier/context" texts, in order.
std::vector<std::string> describe(const std::vector<DesktopScreenTarget>& targets)
{
    std::vector<std::string> texts;
    for (const DesktopScreenTarget& target : targets) {
        // Checks on the way that each target carries its own screen's identifier. EXPECT is needed
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(target.id, desktopScreenIdentifier(target.screen));
        texts.push_back(target.id + "/" + std::string(rawValue(target.context)));
    }
    return texts;
}

TEST(DesktopScreenIdentifier, PrefersTheUuidThenTheNumberThenTheName)
{
    // Begins with neither number nor UUID and adds them one at a time, so each step shows which
    // source outranks the previous one. The fallback is the localized name, not the connector name
    // HDMI-1.
    auto screen = FakeScreenProvider::screen("HDMI-1", {0, 0, 800, 600});
    screen.localizedName = "DELL U2720Q";
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-DELL U2720Q");

    screen.displayNumber = 1;
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-1");
    // An empty UUID counts as none, so the number still decides.
    screen.displayUuid = "";
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-1");

    screen.displayUuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-37D8832A-2D66-02CA-B9F7-8F30A301B230");

    // A UUID without a display number is never asked for: the screen is named.
    screen.displayNumber.reset();
    EXPECT_EQ(desktopScreenIdentifier(screen), "display-DELL U2720Q");
}

TEST(DesktopScreenIdentifier, StaysWithTheDisplayWhenTheArrangementChanges)
{
    // Position, connector name and number all change while the UUID stays. An identifier built
    // from the number would go from 7 to 9 and lose the display.
    auto before = external("DP-1", 7, 1440);
    auto after = before;
    after.frame = {-1920, 200, 1920, 1080};
    after.visibleFrame = after.frame;
    after.name = "DP-2"; // plugged into another port
    after.displayNumber = 9;
    EXPECT_EQ(desktopScreenIdentifier(before), desktopScreenIdentifier(after));
}

TEST(DesktopScreens, ChoosesTheBuiltInDisplayThenTheMainScreenThenTheFirst)
{
    struct Case {
        const char* name;
        FakeScreenProvider screens;
        std::string primary;
        std::vector<std::string> others;
    };
    // Keeps its built-in flag and the name eDP-1 but has no number, so it cannot win the primary
    // place from A. Without a number its identifier comes from the localized name,
    // "display-Panel", which differs from A's and keeps it among the others.
    auto builtInWithoutNumber = builtIn();
    builtInWithoutNumber.displayNumber.reset();
    builtInWithoutNumber.localizedName = "Panel";
    // The provider's second argument is the index of the main screen, and std::nullopt means there
    // is none. It is set against the list order in the second case, where B at index 1 wins over
    // A.
    const Case cases[] = {
        {"external is main, built-in listed second", FakeScreenProvider({external("HDMI-1", 2, 0), builtIn()}, 0),
            "eDP-1", {"HDMI-1"}},
        {"no built-in: the main screen", FakeScreenProvider({external("A", 2, 0), external("B", 3, 1920)}, 1), "B",
            {"A"}},
        {"no built-in, no main screen: the first",
            FakeScreenProvider({external("A", 2, 0), external("B", 3, 1920)}, std::nullopt), "A", {"B"}},
        {"a built-in flag without display number is not asked",
            FakeScreenProvider({external("A", 2, 0), builtInWithoutNumber}, 0), "A", {"eDP-1"}},
        {"one screen", FakeScreenProvider({builtIn()}), "eDP-1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopScreenSplit split = splitDesktopScreens(c.screens);
        // The lines below read through primary, so the test must stop if there is none.
        ASSERT_TRUE(split.primary);
        EXPECT_EQ(split.primary->name, c.primary);
        std::vector<std::string> others;
        for (const auto& screen : split.others) {
            others.push_back(screen.name);
        }
        EXPECT_EQ(others, c.others);
    }
}

TEST(DesktopScreens, ScreensSharingThePrimaryIdentifierAreNotOthers)
{
    // The copy keeps the number and UUID and changes only name and frame, so the two screens have
    // one identifier. The split compares identifiers, not names or positions.
    auto twin = builtIn();
    twin.name = "eDP-2";
    twin.frame = {1440, 0, 1440, 900};
    const FakeScreenProvider screens({builtIn(), twin, external("HDMI-1", 2, 2880)});
    const DesktopScreenSplit split = splitDesktopScreens(screens);
    // Stops before front(), which is undefined on an empty vector.
    ASSERT_EQ(split.others.size(), 1u);
    EXPECT_EQ(split.others.front().name, "HDMI-1");
}

TEST(DesktopScreenTargets, FollowTheDisplayMode)
{
    const std::string laptop = "display-37D8832A-2D66-02CA-B9F7-8F30A301B230";
    const FakeScreenProvider none;
    const FakeScreenProvider onlyBuiltIn({builtIn()});
    // The main screen is HDMI-1 at index 1, yet the built-in panel stays primary: the main screen
    // counts only when no built-in display is found, as in desktopPair.
    const FakeScreenProvider twoExternals({builtIn(), external("HDMI-1", 2, 1440), external("DP-1", 3, 3360)}, 1);
    const FakeScreenProvider desktopPair({external("HDMI-1", 2, 0), external("DP-1", 3, 1920)}, 0);

    struct Case {
        const FakeScreenProvider* screens;
        Mode mode;
        std::vector<std::string> targets;
    };
    // No screens give no targets in any mode. externalOnly leaves out the primary screen when
    // there are others, but falls back to it when it is the only one, so a lone laptop still shows
    // the desktop. mirror and separate pick the same targets where both are listed.
    const Case cases[] = {
        {&none, Mode::builtInOnly, {}},
        {&none, Mode::mirror, {}},
        {&none, Mode::externalOnly, {}},
        {&none, Mode::separate, {}},
        {&onlyBuiltIn, Mode::builtInOnly, {laptop + "/primary"}},
        {&onlyBuiltIn, Mode::mirror, {laptop + "/primary"}},
        {&onlyBuiltIn, Mode::externalOnly, {laptop + "/primary"}},
        {&onlyBuiltIn, Mode::separate, {laptop + "/primary"}},
        {&twoExternals, Mode::builtInOnly, {laptop + "/primary"}},
        {&twoExternals, Mode::mirror,
            {laptop + "/primary", "display-UUID-HDMI-1/external", "display-UUID-DP-1/external"}},
        {&twoExternals, Mode::separate,
            {laptop + "/primary", "display-UUID-HDMI-1/external", "display-UUID-DP-1/external"}},
        {&twoExternals, Mode::externalOnly, {"display-UUID-HDMI-1/external", "display-UUID-DP-1/external"}},
        {&desktopPair, Mode::builtInOnly, {"display-UUID-HDMI-1/primary"}},
        {&desktopPair, Mode::mirror, {"display-UUID-HDMI-1/primary", "display-UUID-DP-1/external"}},
        {&desktopPair, Mode::externalOnly, {"display-UUID-DP-1/external"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)));
        EXPECT_EQ(describe(desktopScreenTargets(*c.screens, c.mode)), c.targets);
    }
}

} // namespace
} // namespace quillfen
