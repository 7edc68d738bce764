// The composer bar on a virtual X display, with a screenshot kept under the build folder's
// test-artifacts: above, the hosted assistant with a draft ready to send; below, a chosen provider's
// model with the context gauge in the footer.
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"

#include "AIChatComposerTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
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
    while (!quillfen::testing::fileExists(std::string(done) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

constexpr const char* noKeyChildVariable = "QUILLFEN_COMPOSER_NO_KEY_SCREENSHOT_CHILD";

// Without a key or the hosted service, at the Standard and the Large text size in a card's width: the
// field says the whole sentence of what is missing, on as many lines as it takes, in the bar.
TEST_F(ComposerScreenshotChild, ShowsTheComposerWithoutAKey)
{
    const char* done = std::getenv(noKeyChildVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of ComposerScreenshot.WithoutAKeyTheWholeSentenceShows";
    }
    DarkBackdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Composer without a key"));
    backdrop.resize(330, 300);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(18);
    std::vector<AIChatComposerBar*> bars;
    for (const double scale : {1.0, 1.18}) {
        auto* bar = new AIChatComposerBar(*session, {}, &backdrop);
        AIChatComposerEnvironment environment;
        environment.fontScale = scale;
        bar->setEnvironment(environment);
        layout->addWidget(bar);
        bars.push_back(bar);
    }
    layout->addStretch(1);
    backdrop.show();
    quillfen::testing::runEventsFor(800ms);
    const QString sentence = QStringLiteral(
        "AI connection unavailable. Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");
    for (AIChatComposerBar* bar : bars) {
        PersistentAIChatComposer* field = bar->messageField();
        EXPECT_EQ(field->placeholderText(), sentence);
        const QRectF needed = QFontMetricsF(field->font())
                                  .boundingRect(QRectF(0, 0, field->viewport()->width(), 1e6),
                                      Qt::AlignTop | Qt::TextWordWrap, sentence);
        EXPECT_GT(needed.height(), QFontMetricsF(field->font()).height()) << "the sentence takes more than a line";
        EXPECT_GE(field->viewport()->height(), std::ceil(needed.height())) << "the sentence is cut";
        EXPECT_TRUE(bar->rect().contains(QRect(field->mapTo(bar, QPoint(0, 0)), field->size())));
    }
    std::cout << "READY " << backdrop.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(done) + ".1");
}

TEST(ComposerScreenshot, WithoutAKeyTheWholeSentenceShows)
{
    if (std::getenv(noKeyChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("ComposerScreenshotChild.ShowsTheComposerWithoutAKey", noKeyChildVariable,
        {std::string("chat-composer-without-a-key.png")});
}

TEST(ComposerScreenshot, BarOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures(
        "ComposerScreenshotChild.ShowsTheComposerBars", childVariable, {std::string("chat-composer-bar.png")});
}

} // namespace composer_screenshot_test
