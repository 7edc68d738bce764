// The coverage the views follow, from a window manager's stack the test sets: told once per change, and
// only for the windows it watches.
#include "Quillfen/Dashboard/Views/WindowCoverage.h"
#include "GuiApplicationForTests.h"
#include "platform/WindowStack/FakeWindowStack.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

StackedWindow entry(std::uintptr_t id, QRect frame, bool seeThrough = false)
{
    StackedWindow window;
    window.id = static_cast<std::uint32_t>(id);
    window.frame = frame;
    window.seeThrough = seeThrough;
    return window;
}

TEST(WindowCoverage, FollowsTheWindowManagersStackForTheWindowsItWatches)
{
    testing::guiApplication();
    auto state = std::make_shared<FakeWindowStackSource::State>();
    auto source = std::make_unique<FakeWindowStackSource>(state);
    FakeWindowStackSource* stack = source.get();
    bool composited = false;
    WindowCoverage coverage(std::move(source), [&composited] { return composited; });
    int changes = 0;
    QObject::connect(&coverage, &WindowCoverage::changed, [&changes] { ++changes; });

    QWindow column;
    column.setGeometry(40, 40, 300, 500);
    column.show();
    QWindow other;
    other.setGeometry(500, 100, 200, 200);
    other.show();
    const QRect screen(0, 0, 1280, 800);
    const auto columnUnder = [&](std::vector<StackedWindow> above) {
        WindowStack windows;
        windows.screen = screen;
        windows.windows.push_back(entry(column.winId(), column.geometry()));
        windows.windows.push_back(entry(other.winId(), other.geometry()));
        windows.windows.insert(windows.windows.end(), above.begin(), above.end());
        return windows;
    };

    // Nothing is read before a window is watched; watching one reads the stack at once.
    state->stack = columnUnder({entry(900, screen)});
    stack->announce();
    EXPECT_EQ(state->reads, 0);
    coverage.watch(&column);
    EXPECT_GE(state->reads, 1);
    EXPECT_TRUE(coverage.isCovered(&column));
    EXPECT_FALSE(coverage.isCovered(&other)) << "a window not watched counts as seen";
    EXPECT_EQ(changes, 1);

    // The same stack again tells nothing; the cover moved aside tells once.
    stack->announce();
    EXPECT_EQ(changes, 1);
    state->stack = columnUnder({entry(900, QRect(400, 0, 880, 800))});
    stack->announce();
    EXPECT_FALSE(coverage.isCovered(&column));
    EXPECT_EQ(changes, 2);

    // A see-through cover counts only where no compositing manager blends it.
    state->stack = columnUnder({entry(900, screen, true)});
    stack->announce();
    EXPECT_TRUE(coverage.isCovered(&column));
    composited = true;
    coverage.stackChanged();
    EXPECT_FALSE(coverage.isCovered(&column));
    EXPECT_EQ(changes, 4);

    // A hidden window is not covered; no stack (the window manager gone) leaves nothing covered.
    composited = false;
    stack->announce();
    EXPECT_TRUE(coverage.isCovered(&column));
    column.hide();
    testing::runEventsFor(50ms);
    EXPECT_FALSE(coverage.isCovered(&column));
    column.show();
    testing::runEventsFor(50ms);
    EXPECT_TRUE(coverage.isCovered(&column));
    state->stack.reset();
    stack->announce();
    EXPECT_FALSE(coverage.isCovered(&column));
}

} // namespace
} // namespace quillfen
