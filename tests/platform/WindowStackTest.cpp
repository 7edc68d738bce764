#include "platform/WindowStack/WindowStack.h"

#include "tests/support/HeapPeak.h"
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

// Another program on the display: `count` mapped windows of 200 x 200, each `step` pixels right of and
// below the one before, and the root window's _NET_CLIENT_LIST_STACKING, which it sets.
class RestackingClient {
public:
    RestackingClient(const std::string& display, int count, int step)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t window = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, static_cast<std::int16_t>(step * i),
                static_cast<std::int16_t>(step * i), 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                nullptr);
            xcb_map_window(m_connection, window);
            m_windows.push_back(window);
        }
        const char* name = "_NET_CLIENT_LIST_STACKING";
        auto* interned = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        if (interned != nullptr)
            m_list = interned->atom;
        std::free(interned);
    }
    ~RestackingClient() { xcb_disconnect(m_connection); }
    RestackingClient(const RestackingClient&) = delete;
    RestackingClient& operator=(const RestackingClient&) = delete;

    bool ready() const { return xcb_connection_has_error(m_connection) == 0 && m_list != XCB_ATOM_NONE; }
    const std::vector<xcb_window_t>& windows() const { return m_windows; }
    void setList(const std::vector<xcb_window_t>& order)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_list, XCB_ATOM_WINDOW, 32,
            static_cast<std::uint32_t>(order.size()), order.data());
    }
    void flush() { xcb_flush(m_connection); }
    // Returns once the server has handled every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_list = XCB_ATOM_NONE;
    std::vector<xcb_window_t> m_windows;
};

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
    RestackingClient client(display.name(), 3, 20);
    ASSERT_TRUE(client.ready());
    const std::vector<xcb_window_t> windows = client.windows();
    client.setList(windows);
    client.sync();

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
            client.setList(order);
        }
        client.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const std::vector<xcb_window_t> final{windows[2], windows[0]};
    client.setList(final);
    client.sync();
    const qint64 flooded = flood.elapsed();
    const std::vector<std::uint32_t> expected(final.begin(), final.end());
    testing::runEventsWhile([&] { return !last || idsOf(*last) != expected; });
    testing::runEventsFor(std::chrono::milliseconds(300)); // no reading is still to come

    std::cout << reads << " readings of " << changes << " changes in " << flooded << " ms" << std::endl;
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(idsOf(*last), expected) << "the stack the changes left";
    EXPECT_GT(changes, 1000);
    // One reading for each half second of changes and one after them; for each 50 ms, as it was, would be
    // ten times as many.
    EXPECT_LE(reads, flooded / 500 + 3) << changes << " changes in " << flooded << " ms";
    EXPECT_GE(reads, 2);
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
    RestackingClient client(display.name(), 20, 30);
    ASSERT_TRUE(client.ready());
    std::vector<xcb_window_t> order = client.windows();
    std::vector<std::uint32_t> shown; // the last reading's windows
    const auto flood = [&](int changes) {
        for (int change = 0; change < changes; ++change) {
            std::rotate(order.begin(), order.begin() + 1, order.end());
            client.setList(order);
            if (change % 16 == 15) {
                client.flush();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        }
        // The reading of the last change; set again while none comes (on a busy server the reader's
        // request for the changes may be taken after a burst of them).
        const std::vector<std::uint32_t> last(order.begin(), order.end());
        for (int again = 0; again < 100 && shown != last; ++again) {
            client.setList(order);
            client.sync();
            testing::runEventsFor(std::chrono::milliseconds(100));
        }
    };

    auto source = makeX11WindowStackSource(display.name().c_str());
    ASSERT_NE(source, nullptr);
    int reads = 0;
    source->changed = [&] {
        ++reads;
        const auto stack = source->stack();
        shown = stack ? idsOf(*stack) : std::vector<std::uint32_t>{};
    };
    flood(200); // the first readings' one-time costs
    ASSERT_EQ(shown.size(), 20u);
    const std::size_t before = testing::heapInUse();
    flood(13000);
    const std::size_t after = testing::heapInUse();
    const double grown = static_cast<double>(after) - static_cast<double>(before);
    std::cout << "After 13,000 changes (" << reads << " readings) the heap holds " << grown << " bytes more"
              << std::endl;
    EXPECT_LT(grown, 64 * 1024);
}

} // namespace
} // namespace quillfen
