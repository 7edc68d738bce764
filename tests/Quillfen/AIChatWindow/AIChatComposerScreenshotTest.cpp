// The composer bar on a virtual X display, with a screenshot kept under the build folder's
// test-artifacts: above, the hosted assistant with a draft ready to send; below, a chosen provider's
// model with the context gauge in the footer.
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"

#include "AIChatComposerTestSupport.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace composer_screenshot_test {

// Does two jobs: being set marks the process as the child, and its value is the path to which ".1"
// is added for the file that ends the child's wait.
constexpr const char* childVariable = "QUILLFEN_COMPOSER_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
    }
};

// Adds nothing to the fixture but a suite name of its own, by which the parent test picks out the
// child.
class ComposerScreenshotChild : public quillfen::aichatwindowtesting::RelaySessionFixture { };

TEST_F(ComposerScreenshotChild, ShowsTheComposerBars)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ComposerScreenshot.BarOnAVirtualDisplay";
    }
    session->draft = "Draft a packing list for the trip,\nwith the weather for Friday.";
    // 892,500 of 1,050,000 tokens leaves 157,500, or 15%, which lies between the 20% and 5% marks
    // and so in the gauge's orange range.
    session->contextUsage = AIContextUsageSnapshot{AIProvider::openAI, "gpt-5.6", 892500, 1050000, false};

    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Composer"));
    backdrop.resize(440, 190);
    // The layout and both bars belong to the backdrop, which leaves the stack at the end of the
    // test, before TearDown destroys the session they show.
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(18);
    auto* hosted = new AIChatComposerBar(*session, {}, &backdrop);
    AIChatComposerEnvironment hostedEnvironment;
    hostedEnvironment.hostedServiceAvailable = true;
    hosted->setEnvironment(hostedEnvironment);
    auto* direct = new AIChatComposerBar(*session, {}, &backdrop);
    AIChatComposerEnvironment directEnvironment;
    directEnvironment.chatModel = "gpt-5.6";
    directEnvironment.reasoningLevel = AIReasoningLevel::medium;
    direct->setEnvironment(directEnvironment);
    layout->addWidget(hosted);
    layout->addWidget(direct);
    layout->addStretch(1);
    backdrop.show();

    QElapsedTimer timer;
    timer.start();
    // Gives the window time to be mapped, laid out and painted before it is announced as ready.
    while (timer.elapsed() < 800) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The line names the window to be captured. std::endl flushes it at once; otherwise it could
    // sit in the buffer during the wait below.
    std::cout << "READY " << backdrop.winId() << std::endl;
    timer.restart();
    // Keeps the window painted until the file appears, and gives up after 30 seconds so that the
    // child cannot hang.
    while (!quillfen::testing::fileExists(std::string(done) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(ComposerScreenshot, BarOnAVirtualDisplay)
{
    // The child must not start a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures(
        "ComposerScreenshotChild.ShowsTheComposerBars", childVariable, {std::string("chat-composer-bar.png")});
}

} // namespace composer_screenshot_test
