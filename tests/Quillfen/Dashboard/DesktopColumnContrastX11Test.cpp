// The columns' text over the desktop's picture under a compositing manager (xcompmgr), on a virtual X
// server: a child run of this test program shows the dashboard's columns; the parent publishes a dark and
// then a light root picture, takes pictures of the whole screen as it is composed (kept under the build
// folder's test-artifacts) and measures the contrast of the columns' text with the ground it lies on:
// dark ink over Debian's dark teal, dark ink over a light picture, and light ink over the light picture.
#include "DashboardModelFixture.h"
#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/X11RootGeometry.h"

#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

namespace quillfen {
namespace desktopcolumncontrasttest {

using namespace std::chrono_literals;
using M = DesktopModule;
using testing::Subprocess;

constexpr const char* childVariable = "QUILLFEN_COLUMN_CONTRAST_CHILD";

// Tells the parent where each column lies and how strong its glass is, then waits for the parent's
// picture of the screen (the handshake file `<handshake>.<round>`).
void reportAndWait(DesktopDashboardPanels& panels, const std::string& handshake, int round,
    const TopEdgeMovableDesktopPanel* clearWindow = nullptr)
{
    quillfen::testing::runEventsFor(1500ms);
    for (const auto& key : panels.keys()) {
        TopEdgeMovableDesktopPanel* panel = panels.panel(key);
        if (!panel->isVisible()) {
            continue;
        }
        const QRect rect = testing::rootGeometry(panel->windowHandle());
        std::cout << "PANEL " << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << ' '
                  << panels.columnView(key)->legibilityGlassOpacity() << std::endl;
    }
    if (clearWindow != nullptr && clearWindow->isVisible()) {
        const QRect rect = testing::rootGeometry(clearWindow->windowHandle());
        std::cout << "CLEAR " << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << ' '
                  << clearWindow->legibilityGlassOpacity() << std::endl;
    }
    std::cout << "READY" << std::endl;
    const std::string done = handshake + "." + std::to_string(round);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            quillfen::testing::runEventsFor(50ms);
            return testing::fileExists(done);
        },
        60s));
}

TEST(DesktopColumnContrastX11, ChildShowsTheColumns)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheColumnsTextKeepsItsContrastOnDarkAndLightPictures";
    }
    static int argc = 1;
    static char name[] = "dashboard_tests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    testing::DashboardModelFixture f;
    f.arrange({{M::clock, DesktopSide::left}, {M::calculator, DesktopSide::left}, {M::moon, DesktopSide::right}});
    f.model->usesDarkDesktopAppearance.set(false); // a light appearance: dark ink
    f.model->showsDesktopTemperaturePanel.set(true);
    QtScreenProvider screens;
    DesktopDashboardPanels panels(*f.model, screens);
    panels.installModelHandlers();
    panels.setVisible(true);
    panels.updatePanels();
    // The dark picture, then the light one the parent publishes meanwhile, then light ink on it.
    reportAndWait(panels, handshake, 1);
    reportAndWait(panels, handshake, 2);
    f.model->usesDarkDesktopAppearance.set(true);
    reportAndWait(panels, handshake, 3);
    // A clear window beside the columns, the expanded panel, with dark ink on the dark picture the
    // parent publishes again, at Standard and at Large text.
    f.model->usesDarkDesktopAppearance.set(false);
    DesktopExpandedModulePanelController expanded(screens);
    expanded.setDashboardIsVisible(true);
    expanded.install(*f.model);
    f.model->expandModule(M::calculator);
    quillfen::testing::runEventsFor(500ms);
    // Between the columns of the 1280-pixel screen.
    expanded.panel()->resize(520, 420);
    expanded.panel()->setDashboardFrameOrigin({376, 200});
    reportAndWait(panels, handshake, 4, expanded.panel());
    f.model->appFontSize.set(AppFontSize::large);
    reportAndWait(panels, handshake, 5, expanded.panel());
}

struct PanelLine {
    QRect rect;
    double glass = 0;
};

// A picture of the desktop: a vertical gradient between two colours, as wallpapers often are.
std::string wallpaper(const testing::TemporaryDirectory& folder, const char* name, QColor top, QColor bottom)
{
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 400);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const std::string path = folder.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
}

bool publish(const std::string& display, const std::string& picture)
{
    X11RootDesktopPicture desktop({}, display);
    std::optional<DesktopPictureResult> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await desktop.setPicture("screen", picture)); }());
    return result && result->ok();
}

// The contrast of the column's text with its ground in a picture of the screen: the ground is the most
// common colour inside the column (the cards over the glass over the picture), the text the ink's end of
// its pixels (the 60th darkest for dark ink, the 60th lightest for light ink: the cores of the letters
// of the cards' titles, the dimmest text every card shows, and a stray pixel does not count).
struct Measured {
    QColor ground;
    QColor text;
    double contrast = 0;
};

// A clear window's ground in a picture of the screen, where it is hardest for the ink: each row's most
// common colour (the letters are few in a row), the darkest of them for dark ink, the lightest for light
// ink. With it, the window's dimmest text: the ink at the dimmest opacity any of its texts takes over
// that ground, and its contrast with it.
Measured measureClearWindow(const QImage& shot, const QRect& window, bool darkInk)
{
    const QRect inside = window.adjusted(14, 14, -14, -14).intersected(shot.rect());
    Measured measured;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[shot.pixel(x, y) | 0xff000000u];
        }
        const QColor mode
            = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
              })->first);
        if (!measured.ground.isValid()
            || (darkInk ? qGray(mode.rgb()) < qGray(measured.ground.rgb())
                        : qGray(mode.rgb()) > qGray(measured.ground.rgb()))) {
            measured.ground = mode;
        }
    }
    if (!measured.ground.isValid()) {
        return measured;
    }
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(!darkInk);
    measured.text = blendedOver(palette.ink, dimmestTextOpacity, measured.ground);
    measured.contrast = contrastRatio(measured.text, measured.ground);
    return measured;
}

Measured measure(const QImage& shot, const QRect& panel, bool darkInk)
{
    const QRect inside = panel.adjusted(16, 40, -16, -16).intersected(shot.rect());
    std::map<QRgb, int> counts;
    std::vector<std::pair<int, QRgb>> byLuma;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xff000000u;
            ++counts[pixel];
            byLuma.emplace_back(qGray(pixel), pixel);
        }
    }
    Measured measured;
    if (byLuma.empty()) {
        return measured;
    }
    measured.ground = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first);
    std::sort(byLuma.begin(), byLuma.end());
    const std::size_t tail = std::min<std::size_t>(60, byLuma.size() - 1);
    measured.text = QColor::fromRgb(darkInk ? byLuma[tail].second : byLuma[byLuma.size() - 1 - tail].second);
    measured.contrast = contrastRatio(measured.text, measured.ground);
    return measured;
}

TEST(DesktopColumnContrastX11, TheColumnsTextKeepsItsContrastOnDarkAndLightPictures)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            SKIP_WITHOUT_PEER() << tool << " is not installed";
        }
    }
    const std::string xcompmgr = testing::findProgram("xcompmgr");
    if (xcompmgr.empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    testing::ensureCoreApplication("dashboard_tests");
    const testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    testing::TemporaryDirectory scratch;
    // Debian's default dark wallpaper is a dark teal about (7, 73, 89).
    const std::string dark = wallpaper(scratch, "dark.png", QColor(7, 73, 89), QColor(4, 46, 58));
    const std::string light = wallpaper(scratch, "light.png", QColor(236, 238, 232), QColor(214, 220, 224));
    ASSERT_TRUE(publish(display.name(), dark));
    Subprocess compositor({xcompmgr}, display.environment());
    ASSERT_TRUE(compositor.started());

    const std::string handshake = scratch.file("shot");
    Subprocess child({"/proc/self/exe", "--gtest_filter=DesktopColumnContrastX11.ChildShowsTheColumns"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, handshake}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);

    const struct {
        const char* shot;
        bool darkInk;
        bool clearWindow = false;
    } rounds[] = {
        {"column-contrast-dark-picture.png", true},
        {"column-contrast-light-picture.png", true},
        {"column-contrast-light-ink-on-light-picture.png", false},
        {"clear-window-contrast-dark-picture.png", true, true},
        {"clear-window-contrast-dark-picture-large-text.png", true, true},
    };
    std::vector<double> glass;
    std::vector<double> clearGlass;
    int round = 0;
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.shot);
        std::vector<PanelLine> panels;
        std::optional<PanelLine> clear;
        bool ready = false;
        while (auto line = child.readLine(60s)) {
            const bool isClear = line->rfind("CLEAR ", 0) == 0;
            if (line->rfind("PANEL ", 0) == 0 || isClear) {
                std::istringstream in(line->substr(6));
                int x = 0, y = 0, width = 0, height = 0;
                PanelLine panel;
                in >> x >> y >> width >> height >> panel.glass;
                panel.rect = QRect(x, y, width, height);
                (isClear ? clear.emplace() : panels.emplace_back()) = panel;
            } else if (*line == "READY") {
                ready = true;
                break;
            }
        }
        ASSERT_TRUE(ready);
        ASSERT_EQ(panels.size(), 2U);
        const auto shot = artifacts / r.shot;
        std::filesystem::remove(shot);
        testing::commandOutput({"/usr/bin/import", "-window", "root", shot.string()}, display.environment());
        const QImage picture(QString::fromStdString(shot.string()));
        ASSERT_FALSE(picture.isNull());
        for (const PanelLine& panel : panels) {
            if (r.clearWindow) {
                break; // measured in the rounds before
            }
            const Measured measured = measure(picture, panel.rect, r.darkInk);
            std::cout << r.shot << ": column at " << panel.rect.x() << ", glass " << panel.glass << ", ground "
                      << measured.ground.name().toStdString() << ", text " << measured.text.name().toStdString()
                      << ", contrast " << measured.contrast << std::endl;
            EXPECT_GE(measured.contrast, minimumTextContrast) << "the column at " << panel.rect.x();
        }
        if (r.clearWindow) {
            ASSERT_TRUE(clear.has_value()) << "the expanded panel is shown";
            const Measured measured = measureClearWindow(picture, clear->rect, r.darkInk);
            std::cout << r.shot << ": clear window, glass " << clear->glass << ", ground "
                      << measured.ground.name().toStdString() << ", dimmest text " << measured.text.name().toStdString()
                      << ", contrast " << measured.contrast << std::endl;
            EXPECT_GE(measured.contrast, minimumTextContrast) << "the expanded panel";
            // Its title, drawn, is the ink's end of its pixels.
            const Measured title = measure(picture, clear->rect.adjusted(0, -26, 0, 0), r.darkInk);
            EXPECT_GE(contrastRatio(title.text, measured.ground), minimumTextContrast) << "the expanded panel's text";
            clearGlass.push_back(clear->glass);
        }
        glass.push_back(panels.front().glass);
        ++round;
        if (round == 1) {
            ASSERT_TRUE(publish(display.name(), light));
        } else if (round == 3) {
            ASSERT_TRUE(publish(display.name(), dark));
        }
        testing::writeFile(handshake + "." + std::to_string(round), "done");
    }
    // Dark ink needs a strong glass on the dark picture and a lighter one on the light picture (the
    // column noticed the new picture itself); light ink on the light picture needs a dark glass.
    ASSERT_EQ(glass.size(), 5U);
    EXPECT_GT(glass[0], glass[1]);
    EXPECT_GT(glass[2], 0);
    // The clear window lays a glass of its own on the dark picture.
    ASSERT_EQ(clearGlass.size(), 2U);
    EXPECT_GT(clearGlass[0], 0.3);
    EXPECT_EQ(child.waitForExit(60s), 0);
}

} // namespace desktopcolumncontrasttest
} // namespace quillfen
