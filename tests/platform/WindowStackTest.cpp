#include "platform/WindowStack/WindowStack.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes allocated and not yet freed (its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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

// The ids of the stack's windows, bottom first.
std::vector<std::uint32_t> idsOf(const WindowStack& stack)
{
    std::vector<std::uint32_t> ids;
    for (const StackedWindow& entry : stack.windows) {
        ids.push_back(entry.id);
    }
    return ids;
}

// A program that restacks its windows without end: _NET_CLIENT_LIST_STACKING on the root window changed
// thousands of times is read a few times a second, not for each burst of changes, and the last reading
// is the stack the changes left.
TEST(X11WindowStack, AFloodOfStackChangesIsReadAFewTimesAndTheLastStackIsRead)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplaySetup bare;
    bare.windowManager = false;
    testing::VirtualDisplay display(bare);
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 3; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(20 * i), 0, 200, 200,
            0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        windows.push_back(window);
    }
    const char* name = "_NET_CLIENT_LIST_STACKING";
    auto* interned
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(interned, nullptr);
    const xcb_atom_t list = interned->atom;
    std::free(interned);
    const auto setList = [&](const std::vector<xcb_window_t>& order) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, list, XCB_ATOM_WINDOW, 32,
            static_cast<std::uint32_t>(order.size()), order.data());
    };
    setList(windows);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    auto source = makeX11WindowStackSource(display.name().c_str());
    ASSERT_NE(source, nullptr);
    int reads = 0;
    std::optional<WindowStack> last;
    source->changed = [&] {
        ++reads;
        last = source->stack();
    };

    // About three seconds of changes, a few every millisecond, the order turning each time.
    QElapsedTimer flood;
    flood.start();
    int changes = 0;
    std::vector<xcb_window_t> order = windows;
    while (flood.elapsed() < 3000) {
        for (int burst = 0; burst < 8; ++burst, ++changes) {
            std::rotate(order.begin(), order.begin() + 1, order.end());
            setList(order);
        }
        xcb_flush(c);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const std::vector<xcb_window_t> final{windows[2], windows[0]};
    setList(final);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const qint64 flooded = flood.elapsed();
    const std::vector<std::uint32_t> expected(final.begin(), final.end());
    testing::runEventsWhile([&] { return !last || idsOf(*last) != expected; });
    testing::runEventsFor(std::chrono::milliseconds(300)); // no reading is still to come
    xcb_disconnect(c);

    std::cout << reads << " readings of " << changes << " changes in " << flooded << " ms" << std::endl;
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(idsOf(*last), expected) << "the stack the changes left";
    EXPECT_GT(changes, 1000);
    // One reading for each half second of changes and one after them; for each 50 ms, as it was, would be
    // ten times as many.
    EXPECT_LE(reads, flooded / 500 + 3) << changes << " changes in " << flooded << " ms";
    EXPECT_GE(reads, 2);
}

std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// After a flood of 13,000 stack changes over twenty windows, the reader holds no more memory than
// before it: no events, replies or listings of its own are kept, and xcb keeps none for it.
TEST(X11WindowStack, AFloodOfStackChangesLeavesNoMemoryBehind)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplaySetup bare;
    bare.windowManager = false;
    testing::VirtualDisplay display(bare);
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<xcb_window_t> order;
    for (int i = 0; i < 20; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(30 * i),
            static_cast<std::int16_t>(20 * i), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
            nullptr);
        xcb_map_window(c, window);
        order.push_back(window);
    }
    const char* name = "_NET_CLIENT_LIST_STACKING";
    auto* interned
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(interned, nullptr);
    const xcb_atom_t list = interned->atom;
    std::free(interned);
    const auto flood = [&](int changes) {
        for (int change = 0; change < changes; ++change) {
            std::rotate(order.begin(), order.begin() + 1, order.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, list, XCB_ATOM_WINDOW, 32,
                static_cast<std::uint32_t>(order.size()), order.data());
            if (change % 16 == 15) {
                xcb_flush(c);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        testing::runEventsFor(std::chrono::milliseconds(700)); // the last reading comes
    };

    auto source = makeX11WindowStackSource(display.name().c_str());
    ASSERT_NE(source, nullptr);
    int reads = 0;
    std::size_t windows = 0;
    source->changed = [&] {
        ++reads;
        const auto stack = source->stack();
        windows = stack ? stack->windows.size() : 0;
    };
    flood(200); // the first readings' one-time costs
    ASSERT_EQ(windows, 20u);
    const std::size_t before = heapInUse();
    flood(13000);
    const std::size_t after = heapInUse();
    xcb_disconnect(c);
    const double grown = static_cast<double>(after) - static_cast<double>(before);
    std::cout << "After 13,000 changes (" << reads << " readings) the heap holds " << grown << " bytes more"
              << std::endl;
    EXPECT_LT(grown, 64 * 1024);
}

} // namespace
} // namespace quillfen
