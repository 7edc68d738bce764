// The main window at the Extra Large text size on a virtual X display: every one-line text and every
// button is shown whole, and the picture is kept under the build folder's test-artifacts.
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen {
namespace mainwindowtextsizetest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

// Built as the program builds its main window: the window follows its content's size.
TrayPopoverView* buildMainWindow(QWidget& window, AppModel& model)
{
    window.setWindowTitle(QStringLiteral("Zentrova"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new TrayPopoverView(model, TrayPopoverActions{}, &window);
    layout->addWidget(content);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return content;
}

TEST(MainWindowTextSizeScreenshot, ChildShowsTheWindow)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ExtraLargeTextShowsWholeWords";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    model->appFontSize = AppFontSize::extraLarge;
    QWidget window;
    auto* content = buildMainWindow(window, *model);
    applyAppFontSize(*content, model->appFontSize.peek());
    window.show();
    testing::runEventsWhile([&window] { return !window.isVisible(); });
    testing::runEventsFor(800ms);
    testing::expectWholeWords(window);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

// The window at the Large text size, built at the Standard size as the program starts, then a session
// started: the session's card is as tall as what it shows, with nothing empty above its heading or
// below its last button.
TEST(MainWindowTextSizeScreenshot, ChildShowsASessionAtLargeText)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ASessionAtLargeTextFitsItsCard";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    QWidget window;
    auto* content = buildMainWindow(window, *model);
    window.show();
    testing::runEventsWhile([&window] { return !window.isVisible(); });
    model->appFontSize = AppFontSize::large;
    applyAppFontSize(*content, model->appFontSize.peek());
    testing::runEventsFor(300ms);
    content->startButton()->click();
    testing::runEventsFor(800ms);
    ASSERT_TRUE(content->showsRunningSession());
    QLabel* heading = nullptr;
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().endsWith(QStringLiteral("Current Session"))) {
            heading = label;
        }
    }
    ASSERT_NE(heading, nullptr);
    auto* end = content->findChild<QPushButton*>(QStringLiteral("endSession"));
    ASSERT_NE(end, nullptr);
    QWidget* page = heading->parentWidget();
    EXPECT_LE(heading->y(), 2) << "an empty band above the heading";
    EXPECT_GE(end->geometry().bottom(), page->height() - 3) << "an empty band below the last button";
    testing::expectWholeWords(window);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(MainWindowTextSizeScreenshot, ASessionAtLargeTextFitsItsCard)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("MainWindowTextSizeScreenshot.ChildShowsASessionAtLargeText", childVariable,
        {std::string("main-window-large-text-session.png")});
}

TEST(MainWindowTextSizeScreenshot, ExtraLargeTextShowsWholeWords)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("MainWindowTextSizeScreenshot.ChildShowsTheWindow", childVariable,
        {std::string("main-window-extra-large-text.png")});
}

} // namespace mainwindowtextsizetest
} // namespace quillfen
