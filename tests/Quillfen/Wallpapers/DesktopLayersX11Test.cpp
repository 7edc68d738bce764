// The program's desktop layers as real windows under the dashboard's columns, on a virtual X server: with
// openbox and no compositing manager, with openbox and xcompmgr (which then stops), and with no window
// manager at all. A child run of this test program shows a column (a desktop panel as the dashboard marks
// its columns), then a wallpaper (a picture layer drawing a rectangle in the middle) and the white tint;
// the parent reads the stacking order and takes pictures of the screen, kept under the build folder's
// test-artifacts, and reads their pixels: the column is never veiled, the wallpaper is opaque where no
// compositor blends it, and the tint (a click-through veil over the whole screen) is there only while one
// does.
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintController.h"
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace quillfen::desktoplayersx11test {

using namespace std::chrono_literals;
using testing::commandOutput;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_DESKTOP_LAYERS_CHILD";
constexpr const char* compositorVariable = "QUILLFEN_DESKTOP_LAYERS_COMPOSITOR";

const QRect columnFrame(40, 40, 300, 200);
const QColor columnColor(0x20, 0x30, 0x40);
const QRect pictureFrame(400, 250, 500, 400);
const QColor pictureColor(0xa0, 0x20, 0x20);
const QColor backdropColor(0x10, 0x18, 0x20);

bool viewable(xcb_connection_t* connection, xcb_window_t window)
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The root's shown children as the X server stacks them, bottom first (without a window manager the
// program's windows are among them).
std::string shownRootChildren()
{
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    std::string text;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (viewable(connection, children[i])) {
                text += ' ' + std::to_string(children[i]);
            }
        }
    }
    return text;
}

QWidget* tintWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Zentrova Wallpaper Tint")) {
            return widget;
        }
    }
    return nullptr;
}

TEST(DesktopLayersX11, ChildShowsAColumnAndTheLayers)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of the stacking tests";
    }
    testing::ensureWidgetApplication("wallpapers_tests");
    const bool withCompositor = std::getenv(compositorVariable) != nullptr;
    testing::runEventsWhile([&] { return CompositorWatcher::shared().compositing() != withCompositor; });
    ASSERT_EQ(CompositorWatcher::shared().compositing(), withCompositor);

    // The column first, as at a start where the dashboard comes before the layers.
    QLabel column(QStringLiteral("Column"));
    column.setTextFormat(Qt::PlainText);
    column.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    column.setStyleSheet(QStringLiteral("background: #203040; color: #203040;"));
    column.setGeometry(columnFrame);
    column.winId();
    applyDesktopWindowHints(column.windowHandle());
    column.show();
    testing::runEventsWhile([&] { return !column.windowHandle()->isExposed(); });

    const ScreenDescription screen = QtScreenProvider().screens().front();
    DesktopLayerWidget wallpaper(QStringLiteral("Test Wallpaper"), Qt::transparent, 0, DesktopLayerContent::picture);
    wallpaper.setBackdrop(backdropColor);
    auto* picture = new QWidget(&wallpaper);
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, pictureColor);
    picture->setPalette(palette);
    picture->setGeometry(pictureFrame);
    wallpaper.showLayer(screen, wallpaperWindowLevel);

    DesktopWallpaperTintController tint(
        std::make_shared<QtDesktopLayerWindows>(), std::make_shared<QtScreenProvider>());
    tint.isDashboardVisible = true;
    tint.update(DesktopWallpaperTintStyle::white, DesktopWallpaperTintScope::fullScreen, 0.22);
    ASSERT_EQ(tint.panelCount(), 1u);
    testing::runEventsFor(1500ms);

    QWidget* veil = tintWindow();
    ASSERT_NE(veil, nullptr);
    // The veil covers the screen, lets clicks through, and is the tint's colour at its opacity.
    EXPECT_EQ(veil->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(veil->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_NEAR(dynamic_cast<DesktopLayerWidget*>(veil)->fill().alphaF(), 0.22, 0.01);
    std::cout << "WINDOWS " << column.winId() << ' ' << wallpaper.winId() << ' ' << veil->winId() << ' '
              << readWindowType(wallpaper.windowHandle()).value_or("none") << ' '
              << readWindowType(veil->windowHandle()).value_or("none") << std::endl;
    std::cout << "TINT " << veil->isVisible() << std::endl;
    std::cout << "TREE" << shownRootChildren() << std::endl;
    std::cout << "SHOT 1" << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");

    if (withCompositor) {
        // The parent has stopped the compositing manager: the tint leaves, the wallpaper turns opaque.
        testing::runEventsWhile([] { return CompositorWatcher::shared().compositing(); });
        testing::runEventsFor(1000ms);
        std::cout << "TINT " << tintWindow()->isVisible() << std::endl;
        std::cout << "SHOT 2" << std::endl;
        testing::waitForParent(std::string(handshake) + ".2");
    }
    QPointer<QWidget> shown(veil);
    tint.hideAll();
    EXPECT_TRUE(shown.isNull()) << "a removed veil is gone";
    std::cout << "DONE" << std::endl;
}

struct LayersCase {
    const char* name;
    bool windowManager;
    bool compositor;
};

struct ChildWindows {
    unsigned long column = 0;
    unsigned long wallpaper = 0;
    unsigned long tint = 0;
    std::string wallpaperType;
    std::string tintType;
};

// The colour at `point` of a picture, as read back.
QColor pixelAt(const std::filesystem::path& shot, QPoint point)
{
    const QImage image(QString::fromStdString(shot.string()));
    return image.isNull() ? QColor() : image.pixelColor(point);
}

void expectColor(const QColor& seen, const QColor& expected, const char* what)
{
    EXPECT_LE(std::abs(seen.red() - expected.red()), 3) << what << ": " << seen.name().toStdString();
    EXPECT_LE(std::abs(seen.green() - expected.green()), 3) << what << ": " << seen.name().toStdString();
    EXPECT_LE(std::abs(seen.blue() - expected.blue()), 3) << what << ": " << seen.name().toStdString();
}

// `colour` under a white veil at 22 %, as a compositing manager blends it.
QColor veiled(const QColor& colour)
{
    const auto blend = [](int channel) { return int(std::lround(channel * 0.78 + 255 * 0.22)); };
    return QColor(blend(colour.red()), blend(colour.green()), blend(colour.blue()));
}

void runLayersCase(const LayersCase& layersCase)
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const std::string xcompmgr = testing::findProgram("xcompmgr");
    if (layersCase.compositor && xcompmgr.empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    testing::VirtualDisplaySetup setup;
    setup.windowManager = layersCase.windowManager;
    const testing::VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    const auto env = display.environment();
    std::unique_ptr<Subprocess> compositor;
    if (layersCase.compositor) {
        compositor = std::make_unique<Subprocess>(std::vector<std::string>{xcompmgr}, env);
        ASSERT_TRUE(compositor->started());
    }
    testing::TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    std::map<std::string, std::string> childEnv{
        {"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}};
    if (layersCase.compositor) {
        childEnv[compositorVariable] = "1";
    }
    Subprocess child(
        {"/proc/self/exe", "--gtest_filter=DesktopLayersX11.ChildShowsAColumnAndTheLayers"}, childEnv, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);

    ChildWindows windows;
    std::vector<std::string> tintShown;
    std::vector<unsigned long> tree;
    bool done = false;
    std::string output;
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
        std::istringstream in(*line);
        std::string word;
        in >> word;
        if (word == "WINDOWS") {
            in >> windows.column >> windows.wallpaper >> windows.tint >> windows.wallpaperType >> windows.tintType;
        } else if (word == "TINT") {
            std::string shown;
            in >> shown;
            tintShown.push_back(shown);
        } else if (word == "TREE") {
            unsigned long window = 0;
            while (in >> window) {
                tree.push_back(window);
            }
        } else if (word == "SHOT") {
            int number = 0;
            in >> number;
            SCOPED_TRACE("picture " + std::to_string(number));
            const bool compositing = layersCase.compositor && number == 1;
            if (layersCase.windowManager) {
                // Bottom first: the wallpaper, the tint (while a compositor shows it), then the column.
                const auto stacking = testing::clientStackingOrder(env);
                const auto at
                    = [&stacking](unsigned long window) { return std::find(stacking.begin(), stacking.end(), window); };
                ASSERT_NE(at(windows.column), stacking.end()) << output;
                ASSERT_NE(at(windows.wallpaper), stacking.end()) << output;
                EXPECT_LT(at(windows.wallpaper), at(windows.column));
                if (compositing) {
                    ASSERT_NE(at(windows.tint), stacking.end());
                    EXPECT_LT(at(windows.wallpaper), at(windows.tint));
                    EXPECT_LT(at(windows.tint), at(windows.column));
                } else {
                    EXPECT_EQ(at(windows.tint), stacking.end()) << "no tint without a compositor";
                }
            }
            const auto shot = artifacts
                / (std::string("desktop-layers-") + layersCase.name + "-" + std::to_string(number) + ".png");
            std::filesystem::remove(shot);
            commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
            ASSERT_TRUE(std::filesystem::exists(shot));
            // The column as it draws itself, never veiled.
            expectColor(pixelAt(shot, columnFrame.center()), columnColor, "the column");
            if (compositing) {
                expectColor(pixelAt(shot, pictureFrame.center()), veiled(pictureColor), "the veiled wallpaper");
            } else {
                expectColor(pixelAt(shot, pictureFrame.center()), pictureColor, "the wallpaper");
                // Opaque all over: the backdrop where the picture leaves the desktop, not black.
                expectColor(pixelAt(shot, QPoint(1200, 760)), backdropColor, "the wallpaper's backdrop");
            }
            if (layersCase.compositor && number == 1) {
                compositor->kill(SIGTERM);
                compositor->waitForExit(5s);
            }
            testing::writeFile(handshake + "." + std::to_string(number), "done");
        } else if (word == "DONE") {
            done = true;
            break;
        }
    }
    ASSERT_TRUE(done) << output;
    EXPECT_EQ(windows.wallpaperType, "_NET_WM_WINDOW_TYPE_DESKTOP");
    EXPECT_EQ(windows.tintType, "_NET_WM_WINDOW_TYPE_DESKTOP");
    if (layersCase.compositor) {
        EXPECT_EQ(tintShown, (std::vector<std::string>{"1", "0"})) << "shown, then gone with the compositor";
    } else {
        EXPECT_EQ(tintShown, std::vector<std::string>{"0"});
    }
    if (!layersCase.windowManager) {
        // The X server's own order: the wallpaper is the lowest shown window, the column above it.
        ASSERT_FALSE(tree.empty()) << output;
        EXPECT_EQ(tree.front(), windows.wallpaper);
        EXPECT_NE(std::find(tree.begin(), tree.end(), windows.column), tree.end());
    }
    EXPECT_EQ(child.waitForExit(30s), 0) << output;
}

TEST(DesktopLayersX11, WithoutACompositorTheWallpaperIsOpaqueBelowTheColumnsAndNoTintIsShown)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    runLayersCase({"openbox", true, false});
}

TEST(DesktopLayersX11, WithACompositorTheTintLiesBetweenTheWallpaperAndTheColumnsUntilItStops)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    runLayersCase({"xcompmgr", true, true});
}

TEST(DesktopLayersX11, WithoutAWindowManagerTheLayersStayBelowTheColumn)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    runLayersCase({"bare", false, false});
}

} // namespace quillfen::desktoplayersx11test
