/*
 * Checks the tray icon from its plain state up to the popover on a display: first the tooltip text
 * and the redraw decision, then the painted icon, then the controller that ties both to a model.
 * The controller tests change the model and read back the redraw count, the tooltip and the dot's
 * colour, so each expected count builds on the steps before it. The last two tests work as a pair:
 * one runs this program's other test as a child process, which opens the popover, announces its
 * window and waits while a picture is taken.
 */
#include "Quillfen/Shell/HalvaneStatusItemState.h"
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace quillfen {
namespace {

TEST(HalvaneStatusItemStateTest, TooltipTexts)
{
    EXPECT_EQ(HalvaneStatusItemState::tooltipText(false, false), "Zentrova, No keep-awake session active");
    EXPECT_EQ(HalvaneStatusItemState::tooltipText(true, false), "Zentrova, Keep-awake session active");
    EXPECT_EQ(
        HalvaneStatusItemState::tooltipText(false, true), "Zentrova, No keep-awake session active, Recording audio");
    EXPECT_EQ(HalvaneStatusItemState::tooltipText(true, true), "Zentrova, Keep-awake session active, Recording audio");
}

// The arguments are the force flag, the session and the recording, in that order. Each call also
// remembers the values it was given, so the steps depend on one another: the same pair asked twice
// gives true, then false.
TEST(HalvaneStatusItemStateTest, RedrawsOnlyWhenForcedOrChanged)
{
    HalvaneStatusItemState state;
    EXPECT_TRUE(state.needsRedraw(false, false, false)); // unknown at first
    EXPECT_FALSE(state.needsRedraw(false, false, false));
    // Forced, so true although neither value differs from the previous call.
    EXPECT_TRUE(state.needsRedraw(true, false, false));
    EXPECT_TRUE(state.needsRedraw(false, true, false));
    EXPECT_EQ(state.lastSessionIsActive(), true);
    EXPECT_FALSE(state.needsRedraw(false, true, false));
    EXPECT_TRUE(state.needsRedraw(false, true, true));
    EXPECT_EQ(state.lastRecordingIsActive(), true);
    EXPECT_FALSE(state.needsRedraw(false, true, true));
}

// The colour at the dot's centre (lower right corner) of a 16 x 16 icon.
QColor dotPixel(const QImage& icon)
{
    // The position is scaled with the image's width: at 16 pixels the sample is pixel 13 (13.5
    // rounded down), at 32 pixels it is pixel 27.
    const QImage plain = icon.convertToFormat(QImage::Format_ARGB32);
    const double scale = plain.width() / 16.0;
    return plain.pixelColor(qFloor(13.5 * scale), qFloor(13.5 * scale));
}

TEST(HalvaneBrandIconTest, DrawsTheSymbolWithADotInTheLowerRightCorner)
{
    testing::ensureShellTestApplication();
    EXPECT_TRUE(HalvaneBrandIcon::hasBrandSymbol());
    const QImage plain = HalvaneBrandIcon::statusItemIcon(true, std::nullopt);
    EXPECT_EQ(plain.size(), QSize(16, 16));
    const QImage dotted = HalvaneBrandIcon::statusItemIcon(true, QColor(Qt::cyan));
    const QColor dot = dotPixel(dotted);
    EXPECT_EQ(dot.red(), 0);
    EXPECT_GT(dot.green(), 200);
    EXPECT_GT(dot.blue(), 200);
    // On a dark bar the symbol is white: every opaque pixel away from the dot is light.
    const QImage symbol = plain.convertToFormat(QImage::Format_ARGB32);
    // Counted because the lightness check in the loop would pass on an empty picture too; the
    // count afterwards proves that a symbol was drawn.
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor c = symbol.pixelColor(x, y);
            // Fainter pixels are passed over, so the soft edges of the symbol do not count.
            if (c.alpha() > 200) {
                ++opaque;
                EXPECT_GT(c.lightness(), 200);
            }
        }
    }
    EXPECT_GT(opaque, 10);
}

TEST(HalvaneStatusItemControllerTest, RedrawsWhenTheSessionStartsAndNotOtherwise)
{
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    HalvaneStatusItemController controller(false);
    EXPECT_EQ(controller.redrawCount(), 0);
    controller.configure(*model, {});
    EXPECT_EQ(controller.redrawCount(), 1);
    EXPECT_TRUE(controller.isFollowingModel());
    EXPECT_EQ(controller.toolTip(), "Zentrova, No keep-awake session active");
    EXPECT_NE(controller.content(), nullptr);

    controller.refreshIcon(false);
    controller.refreshIcon(false);
    EXPECT_EQ(controller.redrawCount(), 1);

    // No refresh is asked for between this and the next count: the redraw has to come from the
    // controller following the model.
    model->startSession(60);
    ASSERT_TRUE(model->isSessionActive());
    EXPECT_EQ(controller.redrawCount(), 2) << "redrawn when the session starts";
    controller.refreshIcon(false);
    EXPECT_EQ(controller.redrawCount(), 2);
    EXPECT_EQ(controller.toolTip(), "Zentrova, Keep-awake session active");
    const QColor dot = dotPixel(controller.iconImage());
    // QColor::rgb() gives an opaque value, so the comparison is of red, green and blue alone.
    EXPECT_EQ(dot.rgb(), SystemColor::cyan.rgb());

    // A second configure with the same model changes nothing.
    TrayPopoverView* content = controller.content();
    controller.configure(*model, {});
    EXPECT_EQ(controller.content(), content);
    EXPECT_EQ(controller.redrawCount(), 2);
    controller.refreshIcon(true);
    EXPECT_EQ(controller.redrawCount(), 3);

    controller.teardown();
    EXPECT_FALSE(controller.isFollowingModel());
    EXPECT_EQ(controller.popover(), nullptr);
    // The session from above is still running, so this is a real change of the model, and the
    // unchanged count of 3 shows that the controller no longer listens.
    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    EXPECT_EQ(controller.redrawCount(), 3) << "no redraw after the teardown";
}

// The count runs 1 after configuring, 2 with the session, 3 with the recording, 4 when the
// recording stops and 5 when the session ends. No events are run in between, so each redraw must
// happen within the model's own call.
TEST(HalvaneStatusItemControllerTest, FollowsTheSessionAndTheRecorderAtOnceWithoutATimer)
{
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    HalvaneStatusItemController controller(false);
    controller.configure(*model, {});
    // findChildren searches the whole tree below the controller, so a timer owned by one of its
    // child objects would be found as well.
    EXPECT_EQ(controller.findChildren<QTimer*>().size(), 0u);

    model->startSession(std::nullopt);
    EXPECT_EQ(controller.redrawCount(), 2);
    EXPECT_EQ(controller.toolTip(), "Zentrova, Keep-awake session active");

    model->isRecordingAudio.set(true);
    EXPECT_EQ(controller.redrawCount(), 3);
    // The session is still active here: red for the recording takes the place of the session's
    // cyan, while the tooltip names both.
    EXPECT_EQ(dotPixel(controller.iconImage()).rgb(), SystemColor::red.rgb());
    EXPECT_EQ(controller.toolTip(), "Zentrova, Keep-awake session active, Recording audio");

    model->isRecordingAudio.set(false);
    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    EXPECT_EQ(controller.redrawCount(), 5);
    EXPECT_EQ(controller.toolTip(), "Zentrova, No keep-awake session active");
}

TEST(HalvaneStatusItemControllerTest, PopoverOpensAndClosesWithTheToggle)
{
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    HalvaneStatusItemController controller(false);
    controller.configure(*model, {});
    controller.togglePopover();
    EXPECT_TRUE(controller.isPopoverShown());
    // Its standard size, wider only as far as the start button's whole title needs.
    EXPECT_EQ(controller.popover()->height(), 650);
    EXPECT_GE(controller.popover()->width(), 390);
    EXPECT_LE(controller.popover()->width(), 390 + 40);
    EXPECT_EQ(controller.popover()->width(), controller.content()->width());
    controller.togglePopover();
    EXPECT_FALSE(controller.isPopoverShown());
    // Closed by the toggle (or the program), it opens again at once.
    controller.togglePopover();
    EXPECT_TRUE(controller.isPopoverShown());
    // Closed by a press outside it (on the tray icon, say), the icon's click that follows does not open it.
    const QPointF outside(-10, -10);
    // The event is sent straight to the popover with a point 10 pixels beyond its top left corner,
    // so the test needs no real pointer and the popover has handled it when sendEvent returns.
    QMouseEvent press(QEvent::MouseButtonPress, outside, controller.popover()->mapToGlobal(outside), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(controller.popover(), &press);
    EXPECT_FALSE(controller.isPopoverShown());
    controller.togglePopover();
    EXPECT_FALSE(controller.isPopoverShown());
}

// The popover opened on its start page at the Large text size (taller than its standard height), then a
// session started from it: the popover takes the height the session needs (at least its standard one),
// and the session's card starts with its heading, with no empty band above it.
TEST(HalvaneStatusItemPopoverScreenshot, ChildStartsASessionAtLargeText)
{
    const char* handshake = std::getenv("QUILLFEN_SHELL_SCREENSHOT_CHILD");
    // Without the variable there is no parent to answer, and the wait further down would have
    // nobody to end it.
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ASessionStartedInThePopoverFitsIt";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    // Set before the popover is built and opened, so that its start page is already laid out with
    // the large text.
    model->appFontSize = AppFontSize::large;
    HalvaneStatusItemController controller(false);
    controller.configure(*model, {});
    controller.togglePopover();
    testing::runEventsFor(std::chrono::milliseconds(500));
    const int startHeight = controller.popover()->height();
    controller.content()->startButton()->click();
    testing::runEventsFor(std::chrono::milliseconds(800));
    ASSERT_TRUE(controller.content()->showsRunningSession());
    QFrame* popover = controller.popover();
    // With a standard height of 650, a size hint of 720 must give 720 and one of 600 must give
    // 650. A popover that kept its start page's height fails when the two pages differ.
    EXPECT_EQ(
        popover->height(), std::max(HalvaneStatusItemController::popoverStandardHeight, popover->sizeHint().height()))
        << "started at " << startHeight;
    QLabel* heading = nullptr;
    for (QLabel* label : controller.content()->findChildren<QLabel*>()) {
        // Hidden labels are skipped, since pages not on show can hold text too, and the match on
        // the ending lets something stand before the words.
        if (label->isVisible() && label->text().endsWith(QStringLiteral("Current Session"))) {
            heading = label;
        }
    }
    ASSERT_NE(heading, nullptr);
    // The heading's page, in the session's stack, in its card (14 points of padding).
    QWidget* card = heading->parentWidget()->parentWidget()->parentWidget();
    // The 14 points of padding plus 2 to spare.
    EXPECT_LE(heading->mapTo(card, QPoint(0, 0)).y(), 16) << "an empty band above the heading";
    // std::endl flushes the line, which has to leave this process before it blocks in the wait
    // below.
    std::cout << "READY " << popover->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    // Comes after the wait, because the teardown takes away the popover that is being pictured.
    controller.teardown();
}

TEST(HalvaneStatusItemPopoverScreenshot, ASessionStartedInThePopoverFitsIt)
{
    if (std::getenv("QUILLFEN_SHELL_SCREENSHOT_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    // The first text must match the child test's full name, and the one file name stands for the
    // one window the child announces.
    testing::captureChildPictures("HalvaneStatusItemPopoverScreenshot.ChildStartsASessionAtLargeText",
        "QUILLFEN_SHELL_SCREENSHOT_CHILD", {std::string("popover-large-text-session.png")});
}

} // namespace
} // namespace quillfen
