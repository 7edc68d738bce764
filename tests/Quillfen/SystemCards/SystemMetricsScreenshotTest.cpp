// The system metrics card and the temperature history window on a virtual X display, with a
// screenshot of each kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/SystemCards/Views/SystemMetricsCard.h"
#include "Quillfen/SystemCards/Views/TemperatureHistoryView.h"
#include "tests/support/QtEventLoopWaits.h"

#include "SystemCardsTestSupport.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace system_metrics_screenshot_test {

// Unset in an ordinary run. When set, it marks the process as the child, and its value is the
// prefix of the files the parent uses to say that a picture has been taken.
constexpr const char* childVariable = "QUILLFEN_SYSTEM_METRICS_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The fill covers the whole widget, then white at 13 of 255 opacity draws the card. Its
        // inset of 10 pixels matches the side and bottom margins of the layout that holds the real
        // content.
        painter.fillRect(rect(), QColor(28, 36, 48));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
    }
};

// Thirty days of one sample a minute: a daily swing, a few sessions with the lid open and one closed.
TemperatureHistory thirtyDays(double now)
{
    TemperatureHistoryBuilder builder;
    constexpr int minutes = 30 * 24 * 60;
    for (int minute = 0; minute < minutes; ++minute) {
        // Samples are appended oldest first: minute 0 lies 43,199 minutes before now and the last
        // one falls exactly on now.
        const double t = now - (minutes - 1 - minute) * 60.0;
        const double hours = minute / 60.0;
        const int day = minute / (24 * 60);
        const double hourOfDay = std::fmod(hours, 24.0);
        // Sessions run from 9 to 17 hours on days 2, 7, 12, 17, 22 and 27, counted from 0; the lid
        // is closed on days 7, 17 and 27.
        const bool session = day % 5 == 2 && hourOfDay >= 9 && hourOfDay < 17;
        const bool lidClosed = session && day % 10 == 7;
        const double celsius = 31 + 4 * std::sin(hours / 24 * 2 * M_PI) + (session ? 6 + 0.5 * std::sin(hours * 3) : 0)
            + 0.4 * std::sin(minute * 0.7);
        // Every 997th minute, starting with minute 0, has no reading, which leaves gaps in the
        // line. The final minute, 43,199, is not one of them, so the newest sample has a
        // temperature.
        builder.append(quillfen::testing::temperatureSample(
            t, minute % 997 == 0 ? std::nullopt : std::optional(celsius), session, lidClosed));
    }
    return builder.history();
}

TEST(SystemMetricsScreenshot, ChildShowsTheCardAndTheWindow)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardAndWindowOnAVirtualDisplay";
    }
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    const double now = fixture.clock->now().unixTime();
    model.systemMetrics = quillfen::testing::metricsReading(
        0.37, SystemMemoryPressure::warning, 0.72, 0.93, 9'000'000'000, 500'000'000'000);
    model.halvaneResourceUsage = HalvaneResourceUsage{0.0123, 1'073'741'824, 52'428'800};
    model.showsHalvaneCPU = true;
    model.showsHalvaneMemory = true;
    model.showsHalvaneStorage = true;
    const TemperatureHistory history = thirtyDays(now);
    model.samples = history;
    model.latestSample = history.back();

    // Registration comes before the content is made below, so that the module's content is this
    // card.
    registerSystemMetricsCard();
    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("System metrics card"));
    backdrop.resize(360, 200);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(10, 30, 10, 10);
    const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), 1.0};
    layout->addWidget(makeDesktopModuleContent(DesktopModule::systemMetrics, context, &backdrop));

    TemperatureHistoryView window(model);
    window.setWindowTitle(QStringLiteral("Temperature History"));
    window.resize(980, 680);
    window.setRange(TemperatureHistoryRange::month);

    // One window at a time, each until the parent has its picture; last, the window over a history
    // that could not be read.
    TemperatureHistoryView empty(model);
    // This window starts over the same thirty days as the other one and turns empty only when its
    // step replaces the model's samples. That step must stay last, because the model is shared and
    // the other window would lose its history too.
    empty.setWindowTitle(QStringLiteral("Temperature History"));
    empty.resize(980, 680);
    const std::vector<std::pair<QWidget*, std::function<void()>>> steps{
        {&backdrop, [] {}},
        {&window, [] {}},
        // The last hour: few enough points for the spline.
        {&window, [&window] { window.setRange(TemperatureHistoryRange::hour); }},
        {&empty,
            [&model] {
                TemperatureHistory damaged;
                damaged.setNotice(TemperatureHistoryError::corruptFile("temperature-history.json"));
                model.samples = damaged;
            }},
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step].first;
        // The step's change is applied before the window is shown, and the 800 ms of events give
        // it time to be laid out and painted before the parent is told.
        steps[step].second();
        shown->show();
        quillfen::testing::runEventsFor(std::chrono::milliseconds(800));
        // The parent learns from this line which window to capture. std::endl flushes it; left in
        // a buffer, it could keep both processes waiting for each other.
        std::cout << "READY " << shown->winId() << std::endl;
        const std::string taken = std::string(done) + "." + std::to_string(step + 1);
        quillfen::testing::waitForParent(taken);
        // A window stays visible when the next step uses it again, as steps two and three do. The
        // first condition also keeps the last step from reading past the end of the list.
        if (step + 1 == static_cast<int>(steps.size()) || steps[step + 1].first != shown) {
            shown->hide();
        }
    }
}

TEST(SystemMetricsScreenshot, CardAndWindowOnAVirtualDisplay)
{
    // The child must not start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The names follow the order of the child's steps, one picture for each READY line.
    quillfen::testing::captureChildPictures("SystemMetricsScreenshot.ChildShowsTheCardAndTheWindow", childVariable,
        {std::string("system-metrics-card.png"), std::string("temperature-history-window.png"),
            std::string("temperature-history-hour.png"), std::string("temperature-history-empty.png")});
}

} // namespace system_metrics_screenshot_test
