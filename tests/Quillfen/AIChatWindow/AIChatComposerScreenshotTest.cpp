// The composer bar on a virtual X display, with a screenshot kept under the build folder's
// test-artifacts: above, the hosted assistant with a draft ready to send; below, a chosen provider's
// model with the context gauge in the footer.
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"

#include "AIChatComposerTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace composer_screenshot_test {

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

class ComposerScreenshotChild : public quillfen::aichatwindowtesting::RelaySessionFixture { };

TEST_F(ComposerScreenshotChild, ShowsTheComposerBars)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ComposerScreenshot.BarOnAVirtualDisplay";
    }
    session->draft = "Draft a packing list for the trip,\nwith the weather for Friday.";
    session->contextUsage = AIContextUsageSnapshot{AIProvider::openAI, "gpt-5.6", 892500, 1050000, false};

    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Composer"));
    backdrop.resize(440, 190);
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
    while (timer.elapsed() < 800) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::cout << "READY " << backdrop.winId() << std::endl;
    timer.restart();
    while (!quillfen::testing::fileExists(done) && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(ComposerScreenshot, BarOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string import = quillfen::testing::findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshots";
    const quillfen::testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());
    const quillfen::testing::TemporaryDirectory scratch;
    const std::string done = scratch.file("done");
    quillfen::testing::Subprocess child(
        {"/proc/self/exe", "--gtest_filter=ComposerScreenshotChild.ShowsTheComposerBars"},
        {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {childVariable, done}}, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const auto shot = artifacts / "chat-composer-bar.png";
    const std::string window = quillfen::testing::readyWindow(child);
    ASSERT_FALSE(window.empty()) << "no window came up";
    EXPECT_TRUE(quillfen::testing::captureWindow(display, import, window, shot));
    quillfen::testing::writeFile(done, "taken");
    EXPECT_EQ(child.waitForExit(30s), 0);
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 3000u);
}

} // namespace composer_screenshot_test
