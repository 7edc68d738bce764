// The wind map in a see-through desktop column, covered by another program's maximised window, on a
// virtual X server with openbox, without and with a compositing manager (xcompmgr). One child run of this
// test program shows the column as the dashboard marks its columns, the map moving in it; a second shows
// an ordinary window maximised over it, then moves it aside, maximises it again and hides it, each time
// until the X server shows the window so. The parent has the first count the map's frames after each step
// and takes a picture of the screen, kept under the build folder's test-artifacts: the map stands still
// while it is covered whole and moves otherwise.
#include "Quillfen/Dashboard/Views/WindowCoverage.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "WeatherMapsTestSupport.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace quillfen::windmapcoveragex11test {

using namespace std::chrono_literals;
using testing::commandOutput;
using testing::Subprocess;

constexpr const char* mapChildVariable = "QUILLFEN_WIND_MAP_COVERAGE_MAP";
constexpr const char* coverChildVariable = "QUILLFEN_WIND_MAP_COVERAGE_COVER";
constexpr const char* compositedVariable = "QUILLFEN_WIND_MAP_COVERAGE_COMPOSITED";

// `base`, what a wait may take on a machine of its own, stretched by this machine's load.
std::chrono::milliseconds loaded(std::chrono::milliseconds base)
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(base.count() * testing::machineLoadFactor()));
}

// Writes a step's file for a child whole: the child takes the file's coming for its being written.
void tellChild(const std::string& handshake, int step, const std::string& text)
{
    const std::string file = handshake + "." + std::to_string(step);
    testing::writeFile(file + ".part", text);
    std::filesystem::rename(file + ".part", file);
}

// Runs the event loop until `condition` holds or `bound` has passed; the last answer.
bool runEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= bound.count()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The column's card backdrop (the column itself is see-through, as the dashboard's are).
class Card final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(24, 30, 40, 220));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

// What the X server holds of a window's pixels in `rect` (a 32-bit window's, as premultiplied ARGB).
QImage windowPixels(const QWidget& window, const QRect& rect)
{
    xcb_connection_t* connection = x11Connection();
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window.winId()),
            static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
            static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()), ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < rect.width() * rect.height() * 4) {
        return {};
    }
    return QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
        QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// Shows the column with the map and, for each step the parent writes (`<handshake>.<n>`, holding whether
// the column is to be covered then), waits for the coverage to come to that answer, then counts the
// map's frames in a second, and how often the coverage changed meanwhile.
TEST(WindMapCoverageX11, ChildShowsTheMapInAColumn)
{
    const char* handshake = std::getenv(mapChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as a child of the coverage tests";
    }
    testing::weatherMapsApplication();
    SystemClock clock;
    QWidget column(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    column.setAttribute(Qt::WA_TranslucentBackground);
    column.setGeometry(40, 40, 380, 290);
    auto* card = new Card(&column);
    card->setGeometry(10, 10, 360, 270);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    GFSWindMapInputs inputs;
    inputs.palette = DesktopDashboardPalette::darkWallpaper();
    inputs.latitude = 35.68;
    inputs.longitude = 139.77;
    inputs.refreshesData = false;
    inputs.initialField = testing::tokyoSwirlField();
    inputs.mapSize = QSizeF(336, 180);
    auto* map = new GFSWindMapView(inputs, {&clock, nullptr, std::nullopt, nullptr, false}, card);
    layout->addWidget(map);
    // A widget above the map, over a part of it: the frames laid on the window leave it as it paints.
    auto* marker = new QWidget(card);
    marker->setAutoFillBackground(true);
    QPalette red = marker->palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    marker->setPalette(red);
    column.winId();
    applyDesktopWindowHints(column.windowHandle());
    column.show();
    ASSERT_TRUE(runEventsUntil([&] { return column.windowHandle()->isExposed(); }, loaded(30s)));
    marker->setGeometry(QRect(map->mapTo(card, QPoint(40, 60)), QSize(16, 16)));
    marker->raise();
    marker->show();

    // As the weather card does: the map moves while its window is not covered whole.
    WindowCoverage& coverage = WindowCoverage::shared();
    int changes = 0;
    const auto follow = [&] {
        ++changes;
        map->setActive(!coverage.isCovered(column.windowHandle()));
    };
    QObject::connect(&coverage, &WindowCoverage::changed, map, follow);
    coverage.watch(column.windowHandle());
    follow();
    // The compositing manager, when the case has one, has taken the screen before anything is counted.
    const bool composited = std::string(std::getenv(compositedVariable) ? std::getenv(compositedVariable) : "") == "1";
    runEventsUntil([&] { return CompositorWatcher::shared().compositing() == composited; }, loaded(30s));
    std::cout << "READY " << column.winId() << ' ' << CompositorWatcher::shared().compositing() << std::endl;

    for (int step = 1;; ++step) {
        const std::string file = std::string(handshake) + "." + std::to_string(step);
        testing::waitForParent(file);
        const std::string command = testing::readFile(file);
        if (command != "covered" && command != "seen") {
            break; // "quit", or the parent gone
        }
        // The window manager's news reaches the program a while after the X server shows the step.
        const bool covered = command == "covered";
        const bool came
            = runEventsUntil([&] { return coverage.isCovered(column.windowHandle()) == covered; }, loaded(20s));
        // A frame asked for before the map stopped is drawn before the count begins.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int framesBefore = map->framesShown();
        const int laidBefore = map->framesLaidOnWindow();
        const int changesBefore = changes;
        testing::runEventsFor(1000ms);
        std::cout << "FRAMES " << step << ' ' << map->framesShown() - framesBefore << ' ' << map->isAnimating() << ' '
                  << coverage.isCovered(column.windowHandle()) << ' ' << came << ' ' << changes - changesBefore << ' '
                  << map->framesLaidOnWindow() - laidBefore << std::endl;
        // What the X server shows: the marker's red kept, and the map's particles moving beside it (a band
        // of the map's middle taken twice, 300 ms apart).
        const QPoint markerCentre = marker->mapTo(&column, QPoint(8, 8));
        const QImage markerPixel = windowPixels(column, QRect(markerCentre, QSize(1, 1)));
        const bool markerKept = !markerPixel.isNull() && markerPixel.pixel(0, 0) == qRgb(255, 0, 0);
        const QRect band(map->mapTo(&column, QPoint(0, 40)), QSize(map->width(), 90));
        const QImage before = windowPixels(column, band);
        testing::runEventsFor(300ms);
        const QImage after = windowPixels(column, band);
        std::cout << "PIXELS " << step << ' ' << markerKept << ' ' << (!before.isNull() && before != after)
                  << std::endl;
    }
}

// What the X server and the window manager show of the covering window.
struct ShownCover {
    bool viewable = false; // mapped, with its parents
    bool managed = false; // in the window manager's stacking order
    QRect window; // the window itself, in root coordinates
    QRect frame; // with the window manager's frame around it

    bool maximised(const QRect& screen) const { return viewable && managed && frame.contains(screen); }
    // Where the covering child puts it aside, clear of the column, at its own size.
    bool aside() const { return viewable && managed && frame.left() >= 600 && window.size() == QSize(500, 400); }
    bool gone() const { return !viewable && !managed; }
};

// The covering window through the application's X connection, as the X server answers now.
class CoverWindow {
public:
    explicit CoverWindow(xcb_window_t window)
        : m_connection(x11Connection())
        , m_window(window)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
        , m_state(internAtom(m_connection, "_NET_WM_STATE"))
        , m_maximisedVertically(internAtom(m_connection, "_NET_WM_STATE_MAXIMIZED_VERT"))
        , m_maximisedHorizontally(internAtom(m_connection, "_NET_WM_STATE_MAXIMIZED_HORZ"))
        , m_extents(internAtom(m_connection, "_NET_FRAME_EXTENTS"))
        , m_stacking(internAtom(m_connection, "_NET_CLIENT_LIST_STACKING"))
    {
    }

    QRect screen() const
    {
        XcbReply<xcb_get_geometry_reply_t> root(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
        return root ? QRect(0, 0, root->width, root->height) : QRect();
    }

    ShownCover shown() const
    {
        const auto attributesCookie = xcb_get_window_attributes(m_connection, m_window);
        const auto geometryCookie = xcb_get_geometry(m_connection, m_window);
        const auto originCookie = xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0);
        const auto extentsCookie = xcb_get_property(m_connection, 0, m_window, m_extents, XCB_ATOM_CARDINAL, 0, 4);
        const auto stackingCookie = xcb_get_property(m_connection, 0, m_root, m_stacking, XCB_ATOM_WINDOW, 0, 16384);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
        XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(m_connection, extentsCookie, nullptr));
        XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(m_connection, stackingCookie, nullptr));
        ShownCover shown;
        shown.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (stacking && stacking->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
            const int count = xcb_get_property_value_length(stacking.get()) / 4;
            shown.managed = std::find(ids, ids + count, m_window) != ids + count;
        }
        if (geometry && origin) {
            shown.window = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            shown.frame = shown.window;
            if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) >= 16) {
                const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
                shown.frame.adjust(-static_cast<int>(sides[0]), -static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                    static_cast<int>(sides[3]));
            }
        }
        return shown;
    }

    // Asks the window manager to maximise the window, or to give it its own size again.
    void setMaximised(bool maximised) const
    {
        constexpr std::uint32_t remove = 0;
        constexpr std::uint32_t add = 1;
        constexpr std::uint32_t fromApplication = 1;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_state;
        event.data.data32[0] = maximised ? add : remove;
        event.data.data32[1] = m_maximisedVertically;
        event.data.data32[2] = m_maximisedHorizontally;
        event.data.data32[3] = fromApplication;
        sendToRoot(reinterpret_cast<const char*>(&event));
    }

    void place(const QRect& where) const
    {
        const std::array<std::uint32_t, 4> values{static_cast<std::uint32_t>(where.x()),
            static_cast<std::uint32_t>(where.y()), static_cast<std::uint32_t>(where.width()),
            static_cast<std::uint32_t>(where.height())};
        xcb_configure_window(m_connection, m_window,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values.data());
        xcb_flush(m_connection);
    }

    // Takes the window off the screen as a program withdraws one: unmapped, and the window manager told.
    void withdraw() const
    {
        xcb_unmap_window(m_connection, m_window);
        xcb_unmap_notify_event_t event{};
        event.response_type = XCB_UNMAP_NOTIFY;
        event.event = m_root;
        event.window = m_window;
        sendToRoot(reinterpret_cast<const char*>(&event));
    }

private:
    void sendToRoot(const char* event) const
    {
        xcb_send_event(
            m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    xcb_window_t m_root;
    xcb_atom_t m_state;
    xcb_atom_t m_maximisedVertically;
    xcb_atom_t m_maximisedHorizontally;
    xcb_atom_t m_extents;
    xcb_atom_t m_stacking;
};

// Asks with `ask` until the X server shows what `reached` waits for, again each few seconds the window
// manager has let pass (a request it took while busy with the one before may come to nothing); whether
// it came within `bound`.
bool askUntil(
    const std::function<void(int attempt)>& ask, const std::function<bool()>& reached, std::chrono::milliseconds bound)
{
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 0;; ++attempt) {
        ask(attempt);
        const auto left = std::chrono::milliseconds(bound.count() - waited.elapsed());
        if (runEventsUntil(reached, std::min(left, bound / 4))) {
            return true;
        }
        if (waited.elapsed() >= bound.count()) {
            return false;
        }
    }
}

// An ordinary window of another program: maximised at first, then as the parent says (`<handshake>.<n>`
// holding "aside", "maximise", "hide" or "quit"). Each step is answered once the X server shows it done
// (or the bound has passed): "DONE <step> <done> <viewable> <managed> <frame>".
TEST(WindMapCoverageX11, ChildCoversTheColumn)
{
    const char* handshake = std::getenv(coverChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as a child of the coverage tests";
    }
    testing::weatherMapsApplication();
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("Covering window"));
    cover.setStyleSheet(QStringLiteral("background: #6a4a8a;"));
    cover.setAutoFillBackground(true);
    cover.resize(500, 400);
    cover.showMaximized();
    const CoverWindow window(static_cast<xcb_window_t>(cover.winId()));
    const QRect screen = window.screen();
    const auto report = [&](const std::string& word, bool done) {
        const ShownCover shown = window.shown();
        std::cout << word << ' ' << done << ' ' << shown.viewable << ' ' << shown.managed << ' ' << shown.frame.x()
                  << ' ' << shown.frame.y() << ' ' << shown.frame.width() << ' ' << shown.frame.height() << std::endl;
    };
    const bool maximised = askUntil(
        [&](int attempt) {
            if (attempt > 0) {
                window.setMaximised(true);
            }
        },
        [&] { return window.shown().maximised(screen); }, loaded(30s));
    report("READY " + std::to_string(cover.winId()), maximised);
    for (int step = 1;; ++step) {
        const std::string file = std::string(handshake) + "." + std::to_string(step);
        testing::waitForParent(file);
        const std::string command = testing::readFile(file);
        bool done = false;
        if (command == "aside") {
            const QRect aside(700, 200, 500, 400);
            done = askUntil(
                [&](int) {
                    // Its own size again, then its place (a maximised window keeps the screen's).
                    window.setMaximised(false);
                    window.place(aside);
                },
                [&] { return window.shown().aside(); }, loaded(30s));
        } else if (command == "maximise") {
            done = askUntil(
                [&](int) { window.setMaximised(true); }, [&] { return window.shown().maximised(screen); }, loaded(30s));
        } else if (command == "hide") {
            // Hidden as the toolkit hides a window; withdrawn through the X server again, and at last
            // destroyed, while the window manager still shows it.
            done = askUntil(
                [&](int attempt) {
                    if (attempt == 0) {
                        cover.hide();
                    } else if (attempt < 3) {
                        window.withdraw();
                    } else {
                        cover.windowHandle()->destroy();
                    }
                },
                [&] { return window.shown().gone(); }, loaded(30s));
        } else {
            std::cout << "BYE " << step << std::endl;
            break; // "quit", or the parent gone
        }
        report("DONE " + std::to_string(step), done);
    }
}

struct CoverageCase {
    const char* name;
    bool compositor;
};

// The line of `child` that starts with `word`; empty when none comes within `bound`.
std::string lineStarting(
    Subprocess& child, const std::string& word, std::string& output, std::chrono::milliseconds bound)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < bound.count()) {
        const auto line = child.readLine(std::chrono::milliseconds(bound.count() - waited.elapsed()));
        if (!line) {
            break;
        }
        output += *line + "\n";
        if (line->rfind(word, 0) == 0) {
            return *line;
        }
    }
    return {};
}

// The numbers of a child's line after its first word.
std::vector<long> numbers(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<long> values;
    for (long value = 0; in >> value;) {
        values.push_back(value);
    }
    return values;
}

// Asks the child to end and waits for it; stopped (SIGTERM, then SIGKILL) when it has not ended in time.
// Its exit status, or nothing when it had to be stopped.
std::optional<int> endChild(Subprocess& child, const std::function<void()>& askToEnd)
{
    askToEnd();
    if (const auto status = child.waitForExit(loaded(60s))) {
        return status;
    }
    child.kill(SIGTERM);
    if (!child.waitForExit(loaded(10s))) {
        child.kill(SIGKILL);
        child.waitForExit(60s);
    }
    return std::nullopt;
}

void runCoverageCase(const CoverageCase& coverageCase)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const std::string xcompmgr = testing::findProgram("xcompmgr");
    if (coverageCase.compositor && xcompmgr.empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const auto env = display.environment();
    std::unique_ptr<Subprocess> compositor;
    if (coverageCase.compositor) {
        compositor = std::make_unique<Subprocess>(std::vector<std::string>{xcompmgr}, env);
        ASSERT_TRUE(compositor->started());
    }
    testing::TemporaryDirectory scratch;
    const std::string mapHandshake = scratch.file("map");
    const std::string coverHandshake = scratch.file("cover");
    Subprocess mapChild({"/proc/self/exe", "--gtest_filter=WindMapCoverageX11.ChildShowsTheMapInAColumn"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {mapChildVariable, mapHandshake},
            {compositedVariable, coverageCase.compositor ? "1" : "0"}},
        true);
    std::string mapOutput;
    const std::string columnLine = lineStarting(mapChild, "READY", mapOutput, loaded(60s));
    ASSERT_FALSE(columnLine.empty()) << mapOutput;
    ASSERT_EQ(numbers(columnLine).at(1), coverageCase.compositor ? 1 : 0) << "compositing: " << columnLine;

    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int mapStep = 0;
    // After a step, the map's frames in a second, whether it animates, whether its window counts as
    // covered, whether the coverage came to the step's answer and how often it changed while counted; a
    // picture of the screen beside.
    const auto frames = [&](const std::string& picture, bool coveredThen) {
        ++mapStep;
        tellChild(mapHandshake, mapStep, coveredThen ? "covered" : "seen");
        const std::string line = lineStarting(mapChild, "FRAMES", mapOutput, loaded(60s));
        const auto shot = artifacts / ("wind-map-coverage-" + std::string(coverageCase.name) + "-" + picture + ".png");
        std::filesystem::remove(shot);
        commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
        std::vector<long> values = numbers(line);
        values.resize(7, -1);
        const std::vector<long> pixels = numbers(lineStarting(mapChild, "PIXELS", mapOutput, loaded(60s)));
        values.insert(values.end(), pixels.begin() + std::min<std::size_t>(1, pixels.size()), pixels.end());
        values.resize(9, -1);
        return values;
    };
    std::string coverOutput;
    const auto expectFrames = [&](const std::vector<long>& seen, bool moving, const char* what) {
        const long count = seen[1];
        if (moving) {
            EXPECT_GE(count, 3) << what << '\n' << mapOutput << coverOutput;
        } else {
            EXPECT_EQ(count, 0) << what << '\n' << mapOutput << coverOutput;
        }
        EXPECT_EQ(seen[2], moving ? 1 : 0) << "animating " << what;
        EXPECT_EQ(seen[3], moving ? 0 : 1) << "covered " << what;
        EXPECT_EQ(seen[4], 1) << "the coverage came to its answer " << what;
        EXPECT_EQ(seen[5], 0) << "the coverage changed while counted " << what;
        if (moving) {
            // The frames are laid straight on the window's pixels (no repaint of the window), around what
            // lies above the map, and the map moves on the screen.
            EXPECT_GE(seen[6], count - 1) << "frames laid on the window " << what;
            EXPECT_EQ(seen[7], 1) << "the widget above the map was drawn over " << what;
            EXPECT_EQ(seen[8], 1) << "the map stood still on the screen " << what;
        }
    };

    expectFrames(frames("1-shown", false), true, "the column alone");

    Subprocess coverChild({"/proc/self/exe", "--gtest_filter=WindMapCoverageX11.ChildCoversTheColumn"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {coverChildVariable, coverHandshake}}, true);
    const std::string coverLine = lineStarting(coverChild, "READY", coverOutput, loaded(60s));
    ASSERT_FALSE(coverLine.empty()) << coverOutput;
    ASSERT_EQ(numbers(coverLine).at(1), 1) << "maximised: " << coverOutput;
    int coverStep = 0;
    // Whether the covering child did the step.
    const auto tellCover = [&](const std::string& command) {
        ++coverStep;
        tellChild(coverHandshake, coverStep, command);
        const std::string line = lineStarting(coverChild, "DONE", coverOutput, loaded(60s));
        return !line.empty() && numbers(line).at(1) == 1;
    };
    // Stacked above the column, as the window manager keeps any ordinary window.
    const auto stacking = testing::clientStackingOrder(env);
    const auto at = [&stacking](const std::string& line) {
        return std::find(stacking.begin(), stacking.end(), static_cast<unsigned long>(numbers(line).at(0)));
    };
    ASSERT_NE(at(columnLine), stacking.end());
    ASSERT_NE(at(coverLine), stacking.end());
    EXPECT_LT(at(columnLine), at(coverLine));

    expectFrames(frames("2-covered", true), false, "under the maximised window");
    ASSERT_TRUE(tellCover("aside")) << coverOutput;
    expectFrames(frames("3-aside", false), true, "with the window moved aside");
    ASSERT_TRUE(tellCover("maximise")) << coverOutput;
    expectFrames(frames("4-covered-again", true), false, "under the window maximised again");
    ASSERT_TRUE(tellCover("hide")) << coverOutput;
    expectFrames(frames("5-unmapped", false), true, "with the window hidden");

    EXPECT_EQ(endChild(coverChild,
                  [&] {
                      tellChild(coverHandshake, coverStep + 1, "quit");
                      EXPECT_FALSE(lineStarting(coverChild, "BYE", coverOutput, loaded(60s)).empty());
                  }),
        0)
        << coverOutput;
    EXPECT_EQ(endChild(mapChild, [&] { tellChild(mapHandshake, mapStep + 1, "quit"); }), 0) << mapOutput;
}

TEST(WindMapCoverageX11, UnderOpenboxTheMapStandsStillWhileAMaximisedWindowCoversItsColumn)
{
    if (std::getenv(mapChildVariable) != nullptr || std::getenv(coverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    runCoverageCase({"openbox", false});
}

TEST(WindMapCoverageX11, UnderACompositingManagerTheMapStandsStillWhileAMaximisedWindowCoversItsColumn)
{
    if (std::getenv(mapChildVariable) != nullptr || std::getenv(coverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    runCoverageCase({"xcompmgr", true});
}

} // namespace quillfen::windmapcoveragex11test
