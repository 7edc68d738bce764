// The dashboard's columns under a window manager that answers late: a virtual X server whose window
// manager is this test's child itself. It takes a window in as a reparenting manager does, into a
// frame of its own that starts in the screen's corner (so the window first reports its place from
// there), and it places the frame where the window asked to be only when told, or never (it places the
// window itself). Whatever comes between, the columns end in their corner spots, and those are the
// origins kept for the next start.
#include "DashboardModelFixture.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>
#include <clocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace latewindowmanagercolumns {

using namespace std::chrono_literals;
using M = DesktopModule;

constexpr const char* childVariable = "QUILLFEN_LATE_WINDOW_MANAGER_CHILD";
constexpr int screenWidth = 1600;
constexpr int screenHeight = 1400;

// The window manager: it holds the root window's substructure redirect on a connection of its own, so
// every map and configure request of the program's windows comes to it.
class LateWindowManager {
public:
    enum class Placing {
        late, // the frame is moved to where its window asked to be when `placeTakenIn` is called
        itsOwn, // the frame stays in the corner, and the window is told it is there
    };

    LateWindowManager()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_ready = error == nullptr;
        std::free(error);
    }
    ~LateWindowManager() { xcb_disconnect(m_connection); }
    LateWindowManager(const LateWindowManager&) = delete;
    LateWindowManager& operator=(const LateWindowManager&) = delete;

    bool ready() const { return m_ready; }
    Placing placing = Placing::late;

    // Answers what has come; true when anything had.
    bool serve()
    {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            any = true;
            const auto type = event->response_type & ~0x80;
            if (type == XCB_MAP_REQUEST) {
                takeIn(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                const auto& request = *reinterpret_cast<xcb_configure_request_event_t*>(event);
                const auto client = m_clients.find(request.window);
                if (client == m_clients.end()) {
                    configureDirectly(request);
                } else if (!client->second.placed) {
                    client->second.requests.push_back(request); // answered once the frame is placed
                } else {
                    answer(request.window, client->second, request);
                }
            }
            std::free(event);
        }
        xcb_flush(m_connection);
        return any;
    }

    // The late half of taking the windows in: each frame moved to where its window was when it asked to
    // be mapped and the window told so, then what the window asked for meanwhile answered in order.
    void placeTakenIn()
    {
        for (auto& [window, client] : m_clients) {
            if (client.placed) {
                continue;
            }
            client.placed = true;
            place(window, client);
            for (const xcb_configure_request_event_t& request : client.requests) {
                answer(window, client, request);
            }
            client.requests.clear();
        }
        xcb_flush(m_connection);
    }

    std::size_t takenIn() const { return m_clients.size(); }

    // The frames go (their windows went with the case that made them).
    void forgetWindows()
    {
        for (const auto& [window, client] : m_clients) {
            xcb_destroy_window(m_connection, client.frame);
        }
        m_clients.clear();
        xcb_flush(m_connection);
    }

private:
    struct Client {
        xcb_window_t frame = XCB_NONE;
        QRect frameGeometry;
        bool placed = false;
        std::vector<xcb_configure_request_event_t> requests;
    };

    void configureDirectly(const xcb_configure_request_event_t& request)
    {
        std::vector<std::uint32_t> values;
        const std::uint16_t mask = request.value_mask;
        if (mask & XCB_CONFIG_WINDOW_X)
            values.push_back(static_cast<std::uint32_t>(request.x));
        if (mask & XCB_CONFIG_WINDOW_Y)
            values.push_back(static_cast<std::uint32_t>(request.y));
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values.push_back(request.width);
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values.push_back(request.height);
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
            values.push_back(request.border_width);
        if (mask & XCB_CONFIG_WINDOW_SIBLING)
            values.push_back(request.sibling);
        if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
            values.push_back(request.stack_mode);
        xcb_configure_window(m_connection, request.window, mask, values.data());
    }

    void takeIn(xcb_window_t window)
    {
        if (m_clients.contains(window)) {
            xcb_map_window(m_connection, window);
            return;
        }
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry) {
            return;
        }
        Client client;
        client.frame = xcb_generate_id(m_connection);
        // The frame starts in the screen's corner, and holds the redirect of its window's requests. The
        // window is put into it and then moved to its spot there (the top left corner: no decorations),
        // which it hears as a real ConfigureNotify whose place it asks the server to translate.
        client.frameGeometry = QRect(0, 0, geometry->width, geometry->height);
        const std::uint32_t frameEvents = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, client.frame, m_root, 0, 0, geometry->width,
            geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &frameEvents);
        xcb_reparent_window(m_connection, window, client.frame, 1, 1);
        const std::uint32_t inFrame[] = {0, 0, 0};
        xcb_configure_window(
            m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_BORDER_WIDTH, inFrame);
        xcb_map_window(m_connection, window);
        xcb_map_window(m_connection, client.frame);
        client.placed = placing == Placing::itsOwn;
        if (client.placed) {
            tell(window, client.frameGeometry);
        } else {
            // Where the window is to go once placed.
            client.frameGeometry.moveTo(geometry->x, geometry->y);
        }
        m_clients.emplace(window, std::move(client));
    }

    void place(xcb_window_t window, const Client& client)
    {
        const QRect& at = client.frameGeometry;
        const std::uint32_t values[] = {static_cast<std::uint32_t>(at.x()), static_cast<std::uint32_t>(at.y()),
            static_cast<std::uint32_t>(at.width()), static_cast<std::uint32_t>(at.height())};
        xcb_configure_window(m_connection, client.frame,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values + 2);
        tell(window, at);
    }

    // A request of a window taken in: its frame goes where the window asks (on the root window, as a
    // window that placed itself is placed) and takes the size it asks for.
    void answer(xcb_window_t window, Client& client, const xcb_configure_request_event_t& request)
    {
        QRect& at = client.frameGeometry;
        if (request.value_mask & XCB_CONFIG_WINDOW_X)
            at.moveLeft(request.x);
        if (request.value_mask & XCB_CONFIG_WINDOW_Y)
            at.moveTop(request.y);
        if (request.value_mask & XCB_CONFIG_WINDOW_WIDTH)
            at.setWidth(request.width);
        if (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT)
            at.setHeight(request.height);
        place(window, client);
    }

    // The synthetic ConfigureNotify by which a manager tells a window where it is on the root window.
    void tell(xcb_window_t window, const QRect& at)
    {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = window;
        event.window = window;
        event.above_sibling = XCB_NONE;
        event.x = static_cast<std::int16_t>(at.x());
        event.y = static_cast<std::int16_t>(at.y());
        event.width = static_cast<std::uint16_t>(at.width());
        event.height = static_cast<std::uint16_t>(at.height());
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    bool m_ready = false;
    std::map<xcb_window_t, Client> m_clients;
};

// The manager and the program answer each other until neither has had anything to do for a while.
void settle(LateWindowManager& manager)
{
    QElapsedTimer timer;
    timer.start();
    for (int quietTurns = 0; quietTurns < 10 && timer.elapsed() < 30000;) {
        const bool served = manager.serve();
        quillfen::testing::runEventsOnce();
        quietTurns = served ? 0 : quietTurns + 1;
    }
}

// Notes which of the columns' windows heard of the corner: a move there reported by the window system.
class CornerReports final : public QObject {
public:
    // A report equal to where the window was made moves nothing the window knows of, so its widget
    // hears nothing; the window holds it all the same.
    bool heardBy(const QWindow* window) const { return m_heard.contains(window) || window->position() == QPoint(0, 0); }
    void watch(QWindow& window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window != nullptr && event->type() == QEvent::Move && window->position() == QPoint(0, 0)) {
            m_heard.insert(window);
        }
        return false;
    }

private:
    std::set<const QWindow*> m_heard;
};

enum class Relayout { afterTheCornerReport, none };

struct LateCase {
    const char* name;
    LateWindowManager::Placing placing;
    Relayout relayout;
};

constexpr LateCase lateCases[] = {
    // The cards change (a module moves over) after both columns heard of the corner, before the
    // manager placed their frames.
    {"relayoutAfterTheCornerReport", LateWindowManager::Placing::late, Relayout::afterTheCornerReport},
    // The manager places the windows itself, in the corner, and tells them so.
    {"managerPlacesThemItself", LateWindowManager::Placing::itsOwn, Relayout::none},
};

// The child: each case's columns shown under the late manager, then one line per column with where the
// X server has it, its size and the origin kept for it, and "READY".
TEST(LateWindowManagerColumnsX11, ChildShowsTheColumns)
{
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs as the child of TheColumnsEndInTheirCorner";
    }
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    LateWindowManager manager;
    if (!manager.ready()) {
        std::cout << "NO MANAGER" << std::endl;
        return;
    }
    for (const LateCase& lateCase : lateCases) {
        manager.placing = lateCase.placing;
        {
            testing::DashboardModelFixture f;
            f.arrange({{M::clock, DesktopSide::left}, {M::calculator, DesktopSide::left},
                {M::weather, DesktopSide::right}, {M::moon, DesktopSide::right}, {M::tides, DesktopSide::right}});
            f.model->showsDesktopTemperaturePanel.set(true);
            QtScreenProvider screens;
            DesktopDashboardPanels panels(*f.model, screens);
            panels.setVisible(true);
            panels.updatePanels();
            const auto keys = panels.keys();
            const auto relayout = [&] {
                f.model->moveModule(M::tides, std::nullopt, DesktopSide::left, DesktopDisplayContext::primary);
                panels.updatePanels();
            };
            CornerReports reports;
            for (const auto& key : keys) {
                reports.watch(*panels.panel(key)->windowHandle());
            }
            const auto allHeard = [&] {
                bool heard = true;
                for (const auto& key : keys) {
                    heard = heard && reports.heardBy(panels.panel(key)->windowHandle());
                }
                return heard;
            };
            quillfen::testing::runEventsWhile([&] {
                manager.serve();
                return manager.takenIn() < keys.size();
            });
            if (lateCase.placing == LateWindowManager::Placing::late) {
                // Both columns hear of the corner before the manager places their frames.
                quillfen::testing::runEventsWhile([&] {
                    manager.serve();
                    return !allHeard();
                });
                std::cout << "CORNER " << lateCase.name << ' ' << allHeard() << std::endl;
                if (lateCase.relayout == Relayout::afterTheCornerReport) {
                    relayout();
                }
                manager.serve();
                manager.placeTakenIn();
            }
            settle(manager);
            for (const auto& key : keys) {
                const QRect at = testing::rootGeometry(panels.panel(key)->windowHandle());
                std::cout << "COLUMN " << lateCase.name << ' ' << (key.side == DesktopSide::left ? "left" : "right")
                          << ' ' << at.x() << ' ' << at.y() << ' ' << at.width() << ' ' << at.height() << ' '
                          << f.defaults->stringValue(columnOriginKey(key.screenID, key.side)).value_or("none")
                          << std::endl;
            }
        }
        settle(manager);
        manager.forgetWindows();
    }
    std::cout << "READY" << std::endl;
}

struct ColumnLine {
    int x = 0, y = 0, width = 0, height = 0;
    std::string saved;
};

TEST(LateWindowManagerColumnsX11, TheColumnsEndInTheirCorner)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    if (!testing::fileExists("/usr/bin/Xvfb")) {
        SKIP_WITHOUT_PEER() << "Xvfb is not installed";
    }
    testing::VirtualDisplaySetup setup;
    setup.screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    setup.windowManager = false; // the child is the window manager
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    testing::Subprocess child({"/proc/self/exe", "--gtest_filter=LateWindowManagerColumnsX11.ChildShowsTheColumns"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, "1"}}, true);
    std::map<std::string, std::map<std::string, ColumnLine>> columns;
    std::map<std::string, bool> cornerHeard;
    std::string output;
    bool ready = false;
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
        std::istringstream in(*line);
        std::string word;
        in >> word;
        if (word == "COLUMN") {
            std::string caseName;
            std::string side;
            ColumnLine read;
            in >> caseName >> side >> read.x >> read.y >> read.width >> read.height >> std::ws;
            std::getline(in, read.saved);
            columns[caseName][side] = read;
        } else if (word == "CORNER") {
            std::string caseName;
            int heard = 0;
            in >> caseName >> heard;
            cornerHeard[caseName] = heard == 1;
        } else if (*line == "READY") {
            ready = true;
            break;
        }
    }
    ASSERT_TRUE(ready) << output;
    // The default corner is the top right, on the grid: 40 points in from the screen's sides and top.
    const std::map<std::string, int> expectedLeft{{"left", 40}, {"right", screenWidth - 358 - 40}};
    for (const LateCase& lateCase : lateCases) {
        SCOPED_TRACE(lateCase.name);
        if (lateCase.placing == LateWindowManager::Placing::late) {
            EXPECT_TRUE(cornerHeard[lateCase.name]) << "the columns never heard of the corner\n" << output;
        }
        ASSERT_EQ(columns[lateCase.name].size(), 2U) << output;
        for (const auto& [side, shown] : columns[lateCase.name]) {
            SCOPED_TRACE(side);
            EXPECT_EQ(shown.x, expectedLeft.at(side)) << output;
            EXPECT_EQ(shown.y, 40) << output;
            EXPECT_EQ(shown.width, 358);
            EXPECT_EQ(shown.saved,
                "{" + std::to_string(shown.x) + ", " + std::to_string(screenHeight - shown.y - shown.height) + "}");
        }
    }
    child.kill(SIGTERM);
    child.waitForExit(5s);
}

} // namespace latewindowmanagercolumns
} // namespace quillfen
