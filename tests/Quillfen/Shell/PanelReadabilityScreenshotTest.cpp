// The detached chat panel and the expanded to-do list on a virtual X display without a compositor, in
// the light and the dark appearance: each picture is kept under the build folder's test-artifacts. The
// panel's ground is the appearance's (a see-through panel shows black there), and every text on it stands
// out from the ground around it, read from the X server's own pixels.
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "ShellTestSupport.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

namespace quillfen {
namespace panelreadabilitytest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

struct Shot {
    DesktopModule module;
    const char* panel;
    bool dark;
    const char* file;
};

const std::vector<Shot>& shots()
{
    static const std::vector<Shot> all = {
        {DesktopModule::aiChat, "detachedAIChatPanel", false, "panel-ai-chat-light.png"},
        {DesktopModule::aiChat, "detachedAIChatPanel", true, "panel-ai-chat-dark.png"},
        {DesktopModule::todoList, "expandedModulePanel", false, "panel-todo-list-light.png"},
        {DesktopModule::todoList, "expandedModulePanel", true, "panel-todo-list-dark.png"},
    };
    return all;
}

double relativeLuminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrastRatio(QRgb a, QRgb b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The most common colour of `area` of `picture`.
QRgb groundOf(const QImage& picture, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000U];
        }
    }
    if (counts.empty()) {
        return 0;
    }
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
}

// The strongest contrast between a pixel of `area` and `ground`: the cores of the glyphs of a text.
double strongestContrast(const QImage& picture, const QRect& area, QRgb ground)
{
    double strongest = 1;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest = std::max(strongest, contrastRatio(picture.pixel(x, y) | 0xff000000U, ground));
        }
    }
    return strongest;
}

// Every text the panel shows (labels and enabled buttons), with its frame in the panel's coordinates. A
// lone symbol glyph is an icon, not text.
std::vector<std::pair<QString, QRect>> visibleTexts(QWidget& panel)
{
    std::vector<std::pair<QString, QRect>> texts;
    const auto add = [&panel, &texts](const QWidget& widget, const QString& text) {
        const QString words = text.trimmed();
        const bool symbol = words.size() == 1 && !words.front().isLetterOrNumber();
        if (!words.isEmpty() && !symbol && widget.isVisible() && widget.isEnabled() && widget.width() > 0
            && widget.height() > 0) {
            texts.emplace_back(text, QRect(widget.mapTo(&panel, QPoint(0, 0)), widget.size()));
        }
    };
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        add(*label, label->text());
    }
    for (const QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
        add(*button, button->text());
    }
    return texts;
}

// The texts of `panel` that do not stand out from the ground around them in `shown`, each with the
// ground it sits on.
std::vector<std::string> faintTexts(QWidget& panel, const QImage& shown)
{
    std::vector<std::string> faint;
    for (const auto& [text, frame] : visibleTexts(panel)) {
        const QRgb ground = groundOf(shown, frame);
        // WCAG's least contrast for text (large text; the panels' faintest hints are drawn at it).
        if (strongestContrast(shown, frame, ground) < 3.0) {
            faint.push_back("\"" + text.toStdString() + "\" on " + QColor(ground).name().toStdString());
        }
    }
    return faint;
}

TEST(PanelReadabilityScreenshot, ChildShowsThePanels)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of PanelsWithoutACompositor";
    }
    registerPlannerCards();
    int round = 0;
    for (const Shot& shot : shots()) {
        testing::ShellModelFixture fixture;
        auto model = fixture.makeModel();
        model->addTodoItem("Buy milk and eggs");
        model->addTodoItem("Return the blue notebook");
        model->usesDarkDesktopAppearance = shot.dark;
        model->setModule(shot.module, true);
        DashboardDesktopPanels panels;
        panels.install(*model);
        panels.applyVisibility(true, true, true);
        model->expandModule(shot.module);
        TopEdgeMovableDesktopPanel* panel = testing::waitForVisiblePanel(QString::fromLatin1(shot.panel));
        ASSERT_NE(panel, nullptr) << shot.file;
        // Xvfb with openbox has no compositor: the panel draws its opaque ground.
        EXPECT_TRUE(panel->drawsOpaqueBackdrop());
        // What the X server shows of the panel (without a compositor, a see-through pixel is black), read
        // once the window is mapped and painted. A busy machine can leave the window manager and the
        // panel's first paints behind, so the reading is taken again until every text stands out or 10 s
        // have passed; the last reading is the one judged.
        testing::PaintCounter paints;
        panel->installEventFilter(&paints);
        panel->update();
        testing::runEventsWhile([panel, &paints] {
            return panel->windowHandle() == nullptr || !panel->windowHandle()->isExposed() || paints.paints == 0;
        });
        ASSERT_TRUE(panel->windowHandle() != nullptr && panel->windowHandle()->isExposed()) << shot.file;
        std::vector<std::string> faint;
        QElapsedTimer reading;
        reading.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const QImage shown = panel->screen()->grabWindow(panel->winId()).toImage();
            ASSERT_FALSE(shown.isNull()) << shot.file;
            faint = faintTexts(*panel, shown);
        } while (!faint.empty() && reading.elapsed() < 10000);
        panel->removeEventFilter(&paints);
        EXPECT_FALSE(visibleTexts(*panel).empty()) << shot.file;
        for (const std::string& text : faint) {
            ADD_FAILURE() << shot.file << ": " << text;
        }
        std::cout << "READY " << panel->winId() << std::endl;
        testing::waitForParent(std::string(handshake) + "." + std::to_string(++round));
        panels.teardown();
    }
}

TEST(PanelReadabilityScreenshot, PanelsWithoutACompositor)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    std::vector<std::string> names;
    for (const Shot& shot : shots()) {
        names.emplace_back(shot.file);
    }
    std::size_t index = 0;
    testing::captureChildPictures("PanelReadabilityScreenshot.ChildShowsThePanels", childVariable, names, 3000, {},
        [&index](const std::filesystem::path& screenshot) {
            const Shot& shot = shots().at(index++);
            SCOPED_TRACE(shot.file);
            const QImage picture(QString::fromStdString(screenshot.string()));
            ASSERT_FALSE(picture.isNull());
            const QRgb ground = groundOf(picture, picture.rect());
            // The panel's ground is the appearance's, not the black of a see-through window.
            if (shot.dark) {
                EXPECT_LT(qGray(ground), 90) << QColor(ground).name().toStdString();
                EXPECT_GT(qGray(ground), 12) << QColor(ground).name().toStdString();
            } else {
                EXPECT_GT(qGray(ground), 170) << QColor(ground).name().toStdString();
            }
            // No black box: a see-through area shows as pure black without a compositor.
            int black = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    black += (picture.pixel(x, y) & 0xffffffU) == 0 ? 1 : 0;
                }
            }
            EXPECT_LT(black, picture.width() * picture.height() / 100) << "black pixels: " << black;
        });
}

} // namespace panelreadabilitytest
} // namespace quillfen
