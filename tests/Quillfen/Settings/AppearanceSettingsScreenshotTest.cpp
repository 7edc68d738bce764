// The Settings window's Desktop tab on a virtual X display, scrolled to the "Appearance" section after
// a dark grey wallpaper was applied (to a fake desktop) and a dark tint chosen. The picture is kept
// under the build folder's test-artifacts.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::appearancesettingsscreenshottest {

using namespace std::chrono_literals;

// Two tests of one program work as parent and child, told apart by this environment variable. The
// parent test names the child test, the variable and the picture to take; the child builds the
// window, prints its id and keeps it open until it is told to go on. The variable's value is also
// the beginning of the name the child waits on, so it has to be set for the child to do anything.
constexpr const char* childVariable = "QUILLFEN_APPEARANCE_SETTINGS_SCREENSHOT_CHILD";

TEST(AppearanceSettingsScreenshot, ChildShowsTheSection)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of SectionOnAVirtualDisplay";
    }
    testing::ensureWidgetApplication("settings_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory scratch;
    auto clock = std::make_shared<ManualClock>();
    // The scratch folder and clock are declared outside the inner block, so they outlive the model
    // and the drain at the end.
    AppModelServices services = testing::isolatedModelServices(clock, scratch.file("data"));
    {
        AppModel model(std::move(services));
        SettingsView window(model, {});
        window.resize(760, 820);
        window.show();
        window.tabs()->setCurrentIndex(1);
        window.state().desktopSettingsCategory.set(DesktopSettingsCategory::layout);
        auto* section = window.findChild<QGroupBox*>(QStringLiteral("section.Appearance"));
        ASSERT_NE(section, nullptr);
        section->findChild<QPushButton*>(QStringLiteral("solidWallpaper.darkGray"))->click();
        // The wallpaper's outcome arrives through the event loop, so the label is read only once
        // there is feedback.
        testing::runEventsWhile([&] { return !window.state().wallpaperFeedback.peek().has_value(); });
        EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("wallpaperFeedback"))->text(),
            "Zentrova applied the Dark Gray wallpaper.");
        model.desktopWallpaperTintStyle.set(DesktopWallpaperTintStyle::dark);
        testing::runEventsFor(300ms);
        // Climbs from the section to the nearest enclosing scroll area, the one that can bring it
        // into view.
        for (QWidget* parent = section->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(section, 0, 0);
                break;
            }
        }
        // Leaves time for the scrolled window to repaint before it is announced as ready.
        testing::runEventsFor(700ms);
        // std::endl flushes the line; left in the buffer, it would not get out while the child
        // sits waiting below.
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");
        window.close();
    }
    // Runs after the window and model are gone, giving tasks still under way up to five seconds to
    // finish before the scratch folder is removed.
    TaskHandle::drain(5s);
}

TEST(AppearanceSettingsScreenshot, SectionOnAVirtualDisplay)
{
    // Inside a child this test steps aside, so a child never starts another.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "AppearanceSettingsScreenshot.ChildShowsTheSection", childVariable, {std::string("settings-appearance.png")});
}

} // namespace quillfen::appearancesettingsscreenshottest
