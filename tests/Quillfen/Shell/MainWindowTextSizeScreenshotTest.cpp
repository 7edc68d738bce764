// The main window at the Extra Large text size on a virtual X display: every one-line text and every
// button is shown whole, and the picture is kept under the build folder's test-artifacts.
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen {
namespace mainwindowtextsizetest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

TEST(MainWindowTextSizeScreenshot, ChildShowsTheWindow)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ExtraLargeTextShowsWholeWords";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    model->appFontSize = AppFontSize::extraLarge;
    // Built as the program builds its main window: the window follows its content's size.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zentrova"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new TrayPopoverView(*model, TrayPopoverActions{}, &window);
    layout->addWidget(content);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    applyAppFontSize(*content, model->appFontSize.peek());
    window.show();
    testing::runEventsWhile([&window] { return !window.isVisible(); });
    testing::runEventsFor(800ms);
    testing::expectWholeWords(window);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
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
