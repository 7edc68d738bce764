// The wind map in a see-through desktop column, covered by another program's maximised window, on a
// virtual X server with openbox, without and with a compositing manager (xcompmgr). One child run of this
// test program shows the column as the dashboard marks its columns, the map moving in it; a second shows
// an ordinary window maximised over it, then moves it aside, maximises it again and hides it. The parent
// has the first count the map's frames after each step and takes a picture of the screen, kept under the
// build folder's test-artifacts: the map stands still while it is covered whole and moves otherwise.
#include "Quillfen/Dashboard/Views/WindowCoverage.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "WeatherMapsTestSupport.h"
#include "tests/support/PaintCounter.h"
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

// Shows the column with the map and, for each step the parent writes (`<handshake>.<n>`, holding whether
// the column is to be covered then), counts the map's frames in a second once the coverage has come to
// that answer (or ten seconds have passed).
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
    testing::PaintCounter frames;
    map->installEventFilter(&frames);
    column.winId();
    applyDesktopWindowHints(column.windowHandle());
    column.show();
    testing::runEventsWhile([&] { return !column.windowHandle()->isExposed(); });

    // As the weather card does: the map moves while its window is not covered whole.
    WindowCoverage& coverage = WindowCoverage::shared();
    const auto follow = [&] { map->setActive(!coverage.isCovered(column.windowHandle())); };
    QObject::connect(&coverage, &WindowCoverage::changed, map, follow);
    coverage.watch(column.windowHandle());
    follow();
    std::cout << "READY " << column.winId() << std::endl;

    for (int step = 1;; ++step) {
        const std::string file = std::string(handshake) + "." + std::to_string(step);
        testing::waitForParent(file);
        if (testing::readFile(file) == "quit") {
            break;
        }
        // The step's news reaches the window manager, then the program: a loaded machine may take a while.
        const bool covered = testing::readFile(file) == "covered";
        QElapsedTimer waited;
        waited.start();
        while (coverage.isCovered(column.windowHandle()) != covered && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        testing::runEventsFor(300ms);
        const int before = frames.paints;
        testing::runEventsFor(1000ms);
        std::cout << "FRAMES " << step << ' ' << frames.paints - before << ' ' << map->isAnimating() << ' '
                  << coverage.isCovered(column.windowHandle()) << std::endl;
    }
}

// An ordinary window of another program: maximised at first, then as the parent says (`<handshake>.<n>`
// holding "aside", "maximise", "hide" or "quit").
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
    testing::runEventsWhile([&] { return !cover.windowHandle()->isExposed(); });
    testing::runEventsFor(300ms);
    std::cout << "READY " << cover.winId() << std::endl;
    for (int step = 1;; ++step) {
        const std::string file = std::string(handshake) + "." + std::to_string(step);
        testing::waitForParent(file);
        const std::string command = testing::readFile(file);
        if (command == "quit") {
            break;
        }
        if (command == "aside") {
            cover.showNormal();
            cover.setGeometry(700, 200, 500, 400);
        } else if (command == "maximise") {
            cover.showMaximized();
        } else if (command == "hide") {
            cover.hide();
        }
        testing::runEventsFor(500ms);
        const QRect frame = cover.frameGeometry();
        std::cout << "DONE " << step << ' ' << cover.isVisible() << ' ' << frame.x() << ' ' << frame.y() << ' '
                  << frame.width() << ' ' << frame.height() << std::endl;
    }
}

struct CoverageCase {
    const char* name;
    bool compositor;
};

// The line of `child` that starts with `word`; empty when none comes within a minute.
std::string lineStarting(Subprocess& child, const std::string& word, std::string& output)
{
    while (auto line = child.readLine(60s)) {
        output += *line + "\n";
        if (line->rfind(word, 0) == 0) {
            return *line;
        }
    }
    return {};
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
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {mapChildVariable, mapHandshake}}, true);
    std::string mapOutput;
    const std::string columnLine = lineStarting(mapChild, "READY", mapOutput);
    ASSERT_FALSE(columnLine.empty()) << mapOutput;

    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int mapStep = 0;
    // The map's frames in a second after a step, whether it animates and whether its window counts as
    // covered; a picture of the screen beside.
    const auto frames = [&](const std::string& picture, bool coveredThen) {
        ++mapStep;
        testing::writeFile(mapHandshake + "." + std::to_string(mapStep), coveredThen ? "covered" : "seen");
        const std::string line = lineStarting(mapChild, "FRAMES", mapOutput);
        const auto shot = artifacts / ("wind-map-coverage-" + std::string(coverageCase.name) + "-" + picture + ".png");
        std::filesystem::remove(shot);
        commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, env);
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
        std::istringstream in(line);
        std::string word;
        int step = 0;
        int count = -1;
        int animating = -1;
        int covered = -1;
        in >> word >> step >> count >> animating >> covered;
        return std::tuple{count, animating, covered};
    };
    const auto expectMoving = [](std::tuple<int, int, int> seen, const char* what) {
        const auto [count, animating, covered] = seen;
        EXPECT_GE(count, 3) << what;
        EXPECT_EQ(animating, 1) << what;
        EXPECT_EQ(covered, 0) << what;
    };
    const auto expectStill = [](std::tuple<int, int, int> seen, const char* what) {
        const auto [count, animating, covered] = seen;
        EXPECT_EQ(count, 0) << what;
        EXPECT_EQ(animating, 0) << what;
        EXPECT_EQ(covered, 1) << what;
    };

    expectMoving(frames("1-shown", false), "the column alone");

    Subprocess coverChild({"/proc/self/exe", "--gtest_filter=WindMapCoverageX11.ChildCoversTheColumn"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {coverChildVariable, coverHandshake}}, true);
    std::string coverOutput;
    const std::string coverLine = lineStarting(coverChild, "READY", coverOutput);
    ASSERT_FALSE(coverLine.empty()) << coverOutput;
    int coverStep = 0;
    const auto tellCover = [&](const std::string& command) {
        ++coverStep;
        testing::writeFile(coverHandshake + "." + std::to_string(coverStep), command);
        if (command != "quit") {
            EXPECT_FALSE(lineStarting(coverChild, "DONE", coverOutput).empty()) << coverOutput;
        }
    };
    // Stacked above the column, as the window manager keeps any ordinary window.
    const auto stacking = testing::clientStackingOrder(env);
    const auto at = [&stacking](const std::string& line) {
        return std::find(stacking.begin(), stacking.end(), std::stoul(line.substr(line.find(' ') + 1)));
    };
    ASSERT_NE(at(columnLine), stacking.end());
    ASSERT_NE(at(coverLine), stacking.end());
    EXPECT_LT(at(columnLine), at(coverLine));

    expectStill(frames("2-covered", true), "under the maximised window");
    tellCover("aside");
    expectMoving(frames("3-aside", false), "with the window moved aside");
    tellCover("maximise");
    expectStill(frames("4-covered-again", true), "under the window maximised again");
    tellCover("hide");
    expectMoving(frames("5-unmapped", false), "with the window hidden");

    tellCover("quit");
    testing::writeFile(mapHandshake + "." + std::to_string(mapStep + 1), "quit");
    EXPECT_EQ(coverChild.waitForExit(30s), 0) << coverOutput;
    EXPECT_EQ(mapChild.waitForExit(30s), 0) << mapOutput;
}

// Both cases are off until their fixture is steady: under openbox a maximised window that Qt has hidden
// now and then stays mapped and on the screen, and on a loaded machine the covering child at times does
// not end. Run them with --gtest_also_run_disabled_tests.
TEST(WindMapCoverageX11, DISABLED_UnderOpenboxTheMapStandsStillWhileAMaximisedWindowCoversItsColumn)
{
    if (std::getenv(mapChildVariable) != nullptr || std::getenv(coverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    runCoverageCase({"openbox", false});
}

TEST(WindMapCoverageX11, DISABLED_UnderACompositingManagerTheMapStandsStillWhileAMaximisedWindowCoversItsColumn)
{
    if (std::getenv(mapChildVariable) != nullptr || std::getenv(coverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    runCoverageCase({"xcompmgr", true});
}

} // namespace quillfen::windmapcoveragex11test
