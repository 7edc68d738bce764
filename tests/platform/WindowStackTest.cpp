#include "platform/WindowStack/WindowStack.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

constexpr std::uint32_t column = 10;

StackedWindow window(std::uint32_t id, QRect frame)
{
    StackedWindow entry;
    entry.id = id;
    entry.frame = frame;
    entry.desktop = 0;
    return entry;
}

// The column at (40, 40) 300 x 500 on a 1280 x 800 screen, with `above` stacked over it (bottom first).
WindowStack columnUnder(std::vector<StackedWindow> above, QRect columnFrame = QRect(40, 40, 300, 500))
{
    WindowStack stack;
    stack.screen = QRect(0, 0, 1280, 800);
    stack.currentDesktop = 0;
    StackedWindow own = window(column, columnFrame);
    own.desktop = everyDesktop;
    stack.windows.push_back(own);
    for (StackedWindow& entry : above) {
        stack.windows.push_back(entry);
    }
    return stack;
}

TEST(WindowStack, AWindowIsCoveredOnlyByShownOpaqueWindowsAboveItOnTheWorkspaceShown)
{
    const QRect whole(0, 0, 1280, 800);
    StackedWindow hidden = window(20, whole);
    hidden.shown = false;
    StackedWindow elsewhere = window(20, whole);
    elsewhere.desktop = 1;
    StackedWindow everywhere = window(20, whole);
    everywhere.desktop = everyDesktop;
    StackedWindow unnamed = window(20, whole);
    unnamed.desktop.reset();
    StackedWindow seeThrough = window(20, whole);
    seeThrough.seeThrough = true;
    struct Case {
        const char* name;
        WindowStack stack;
        bool composited;
        bool covered;
    };
    WindowStack below = columnUnder({});
    below.windows.insert(below.windows.begin(), window(20, whole));
    const std::vector<Case> cases{
        {"a window over the whole screen", columnUnder({window(20, whole)}), false, true},
        {"the same under a compositing manager", columnUnder({window(20, whole)}), true, true},
        {"nothing above", columnUnder({}), false, false},
        {"the whole-screen window below the column", below, false, false},
        {"one that leaves a strip of the column", columnUnder({window(20, QRect(0, 0, 1280, 539))}), false, false},
        {"two that cover it together",
            columnUnder({window(20, QRect(0, 0, 200, 800)), window(21, QRect(200, 0, 1080, 800))}), false, true},
        {"minimised or unmapped", columnUnder({hidden}), false, false},
        {"on another workspace", columnUnder({elsewhere}), false, false},
        {"on every workspace", columnUnder({everywhere}), false, true},
        {"naming no workspace", columnUnder({unnamed}), false, true},
        {"see-through, blended by a compositing manager", columnUnder({seeThrough}), true, false},
        {"see-through without one (drawn opaque)", columnUnder({seeThrough}), false, true},
        // Only what lies on the screen can be seen: the part of the column beyond its edge needs no cover.
        {"a column partly off the screen",
            columnUnder({window(20, QRect(1000, 0, 280, 800))}, QRect(1000, 100, 400, 300)), false, true},
        {"a column wholly off the screen", columnUnder({}, QRect(1400, 100, 300, 300)), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCoveredWhole(c.stack, column, c.composited), c.covered) << c.name;
    }
    EXPECT_FALSE(isCoveredWhole(columnUnder({window(20, whole)}), 99, false)) << "a window not listed";
}

} // namespace
} // namespace quillfen
