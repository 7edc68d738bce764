// The visualizer card and the detached visualizer panel on a virtual X display, with a screenshot of
// each kept under the build folder's test-artifacts.
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include "VisualizerTestSupport.h"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace quillfen;

namespace visualizer_screenshot_test {

constexpr const char* childVariable = "QUILLFEN_VISUALIZER_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper, with its title row.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
        QFont font;
        font.setPointSizeF(9);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 143));
        painter.drawText(QRectF(28, 12, 200, 20), Qt::AlignVCenter, QStringLiteral("SYSTEM AUDIO"));
    }
};

// A spectrum as music gives it: strong low bands falling off, with a few peaks.
std::vector<double> musicLevels()
{
    std::vector<double> levels(28);
    for (int i = 0; i < 28; ++i) {
        levels[i] = std::clamp(0.85 * std::exp(-i / 14.0) + 0.18 * std::sin(i * 1.3) * std::sin(i * 1.3), 0.0, 1.0);
    }
    return levels;
}

TEST(VisualizerScreenshot, ChildShowsTheCardAndThePanel)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardAndPanelOnAVirtualDisplay";
    }
    visualizertesting::VisualizerAppModel app;
    AppModel& model = *app.model;
    SystemAudioVisualizerService& service = app.service();
    model.showsDesktopTemperaturePanel = true;
    model.showsAudioVisualizerModule = true;
    model.audioVisualizerPreset = AudioVisualizerPreset::columns;
    model.audioVisualizerColorMode = AudioVisualizerColorMode::colors;
    service.state = SystemAudioVisualizerState{SystemAudioVisualizerState::Kind::capturing, {}};
    service.levels = musicLevels();
    service.outputVolume.volume = 0.62;
    service.outputVolume.canSetVolume = true;
    service.nowPlaying.item = SystemNowPlayingItem{"Windowlicker", "Aphex Twin", "Windowlicker EP", std::nullopt, true};

    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("System audio card"));
    backdrop.resize(350, 20 + 163 + 20);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(10, 32, 10, 10);
    layout->addWidget(new DesktopAudioVisualizerModule(
        model, service, false, DesktopDashboardPalette::darkWallpaper(), 1.0, &backdrop));

    const FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", {0, 0, 1280, 800})});
    DesktopAudioVisualizerPanelController controller(screens);
    controller.showPanel(model);
    controller.setDashboardIsVisible(true);

    const std::vector<std::function<QWidget*()>> steps{
        [&backdrop] { return &backdrop; },
        [&] {
            model.audioVisualizerPreset = AudioVisualizerPreset::halo;
            model.audioVisualizerColorMode = AudioVisualizerColorMode::monochrome;
            model.audioVisualizerIsDetached = true;
            controller.updateVisibility();
            return static_cast<QWidget*>(controller.panel());
        },
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step]();
        shown->show();
        // A few level changes so that the smoothed levels of the animated presets settle.
        for (int round = 0; round < 12; ++round) {
            std::vector<double> levels = musicLevels();
            levels[round % 28] = std::min(levels[round % 28] + 0.02, 1.0);
            service.levels = levels;
            quillfen::testing::runEventsFor(std::chrono::milliseconds(60));
        }
        std::cout << "READY " << shown->winId() << std::endl;
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(step + 1));
        shown->hide();
    }
}

TEST(VisualizerScreenshot, CardAndPanelOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("VisualizerScreenshot.ChildShowsTheCardAndThePanel", childVariable,
        {std::string("visualizer-card.png"), std::string("visualizer-panel.png")});
}

} // namespace visualizer_screenshot_test
