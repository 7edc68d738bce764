// The Desktop tab's notepad and DJ deck sections on a virtual X display, with a note typed and the scratch
// sensitivity moved. The picture is kept under the build folder's test-artifacts.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::productivityandmediasettingsscreenshottest {

using namespace std::chrono_literals;

// Takes a picture of two settings sections by running this test program a second time as a child.
// The parent test passes the child's test name and this environment variable to
// captureChildPictures. The child finds the variable set, opens the window, prints a READY line
// with the window's id and waits for the parent before it closes. Each of the two tests skips
// itself in the other's process, so an ordinary run does not open the window and the child does
// not start another child.
constexpr const char* childVariable = "QUILLFEN_PRODUCTIVITY_SETTINGS_SCREENSHOT_CHILD";

TEST(ProductivityAndMediaSettingsScreenshot, ChildShowsTheSections)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of SectionsOnAVirtualDisplay";
    }
    testing::ensureWidgetApplication("settings_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory scratch;
    auto clock = std::make_shared<ManualClock>();
    {
        // The inner scope destroys the window and then the model before the tasks are drained
        // below.
        AppModel model(testing::isolatedModelServices(clock, scratch.file("data")));
        SettingsView window(model, {});
        window.resize(760, 820);
        window.show();
        window.tabs()->setCurrentIndex(1);
        window.state().desktopSettingsCategory.set(DesktopSettingsCategory::modules);
        auto* notepad = window.findChild<QGroupBox*>(QStringLiteral("section.Notepad Text"));
        ASSERT_NE(notepad, nullptr);
        notepad->findChild<QPlainTextEdit*>(QStringLiteral("desktopNote"))->setPlainText("Ideas for today");
        window.findChild<QSlider*>(QStringLiteral("scratchSensitivity"))->setValue(120);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("scratchSensitivityValue"))->text(), "120%");
        testing::runEventsFor(300ms);
        auto* deck = window.findChild<QGroupBox*>(QStringLiteral("section.DJ Deck"));
        ASSERT_NE(deck, nullptr);
        // Walks up from the section to the nearest scroll area around it and scrolls that one,
        // since the section may lie below the visible part.
        for (QWidget* parent = deck->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(deck, 0, 0);
                break;
            }
        }
        // Gives the scrolled window time to paint before the READY line announces it.
        testing::runEventsFor(700ms);
        // std::endl flushes the line. Without the flush it could sit in the buffer while this
        // process waits for the parent.
        std::cout << "READY " << window.winId() << std::endl;
        // The variable's value is the base of a path-like name, and the suffix .1 belongs to the
        // first and only picture.
        testing::waitForParent(std::string(handshake) + ".1");
        window.close();
    }
    TaskHandle::drain(5s);
}

TEST(ProductivityAndMediaSettingsScreenshot, SectionsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("ProductivityAndMediaSettingsScreenshot.ChildShowsTheSections", childVariable,
        {std::string("settings-notepad-and-dj-deck.png")});
}

} // namespace quillfen::productivityandmediasettingsscreenshottest
