// The compression dial: drags, keys, double-clicks and accessibility through the events a user makes,
// its drawing checked in pictures, and the four settings on a virtual X display, kept under the build
// folder's test-artifacts.
#include "Quillfen/VideoEditor/Views/VideoEditorCompressionKnob.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace quillfen::compression_knob_test {

using namespace std::chrono_literals;

namespace {

// Its presence tells a process that it is the screenshot child. Its value is also the prefix of
// the name the child waits on.
constexpr const char* childVariable = "QUILLFEN_COMPRESSION_KNOB_SCREENSHOT_CHILD";
const QColor ink(230, 236, 244);
const QColor accent(255, 140, 40);
const QColor panel(24, 30, 40);

// The dial's centre.
const QPointF centre(18, 18);

// `buttons` is the state after the event, so a release passes NoButton while a press or a move
// passes the held button. sendEvent delivers synchronously, which lets callers check the knob
// right away.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A drag from the dial's centre by (dx, dy) points, in Qt's coordinates (y down).
void dragBy(VideoEditorCompressionKnob& knob, double dx, double dy)
{
    mouse(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // The halfway move shows that the value comes from the total distance since the press: adding
    // up the moves' offsets from the start would count the first half twice.
    mouse(knob, QEvent::MouseMove, centre + QPointF(dx / 2, dy / 2), Qt::LeftButton);
    mouse(knob, QEvent::MouseMove, centre + QPointF(dx, dy), Qt::LeftButton);
    EXPECT_TRUE(knob.dragStart()) << "a drag remembers where it began";
    mouse(knob, QEvent::MouseButtonRelease, centre + QPointF(dx, dy), Qt::NoButton);
    EXPECT_FALSE(knob.dragStart());
}

bool key(VideoEditorCompressionKnob& knob, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    // A new event starts out accepted. Ignoring it first means that true is returned only when the
    // knob itself accepts the key.
    event.ignore();
    QCoreApplication::sendEvent(&knob, &event);
    return event.isAccepted();
}

QImage picture(VideoEditorCompression value)
{
    VideoEditorCompressionKnob knob(ink, accent);
    knob.setSelection(value);
    QImage image(knob.size(), QImage::Format_ARGB32);
    image.fill(panel);
    // DrawChildren without DrawWindowBackground keeps the panel colour filled in above as the
    // backdrop, so pixels the dial leaves alone have a known value. The knob needs no window on
    // screen for this.
    knob.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The limits surround the accent (255, 140, 40) and exclude the other two colours: the ink's green
// of 236 is too high and the panel's red of 24 too low. An edge pixel blended half and half with
// the panel has a red near 140 and fails too, hence the search over a small box.
bool isAccent(QColor colour)
{
    return colour.red() > 200 && colour.green() > 100 && colour.green() < 180 && colour.blue() < 90;
}

// Whether the accent colour covers a pixel of the 3 x 3 box around `at` (strokes are antialiased).
bool accentNear(const QImage& image, QPoint at)
{
    // `at` has to lie at least one pixel inside the image, since pixelColor needs valid
    // coordinates. The ring's top at y = 1 just meets this.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (isAccent(image.pixelColor(at + QPoint(dx, dy))))
                return true;
        }
    }
    return false;
}

// The brightest red of the 3 x 3 box around `at`.
int reddest(const QImage& image, QPoint at)
{
    // Red tells the ink (230) from the panel (24) even when the ink is dimmed, a case the accent
    // test cannot detect.
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
            red = std::max(red, image.pixelColor(at + QPoint(dx, dy)).red());
    }
    return red;
}

} // namespace

TEST(VideoEditorCompressionKnob, DragsMoveOneDetentEveryTwentyPoints)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    struct Case {
        double dx, dy;
        VideoEditorCompression expected;
        const char* what;
    };
    // The steps are (right + up) / 20, rounded with halves away from zero, then added to the
    // starting value and clamped. With gentle one step above off, 50 right gives 1 + 3 = 4, held
    // at strong, and 40 down gives 1 - 2 = -1, held at off.
    for (const Case& c : {Case{25, 0, VideoEditorCompression::balanced, "25 right: 1.25 rounds to 1"},
             Case{50, 0, VideoEditorCompression::strong, "50 right: 2.5 rounds to 3, clamped"},
             Case{10, -10, VideoEditorCompression::balanced, "10 right and 10 up: one step"},
             Case{-9, 0, VideoEditorCompression::gentle, "9 left: -0.45 rounds to 0"},
             Case{-10, 0, VideoEditorCompression::off, "10 left: -0.5 rounds to -1"},
             Case{0, 40, VideoEditorCompression::off, "40 down: clamped at off"}}) {
        VideoEditorCompressionKnob knob(ink, accent);
        // Set before the signal is connected, so `heard` holds only what the drag causes.
        knob.setSelection(VideoEditorCompression::gentle);
        std::vector<VideoEditorCompression> heard;
        QObject::connect(&knob, &VideoEditorCompressionKnob::selectionChanged,
            [&](VideoEditorCompression value) { heard.push_back(value); });
        dragBy(knob, c.dx, c.dy);
        EXPECT_EQ(knob.selection(), c.expected) << c.what;
        // Every change is heard once; the position follows the drag from its start.
        if (c.expected == VideoEditorCompression::gentle)
            EXPECT_TRUE(heard.empty()) << c.what;
        else
            EXPECT_EQ(heard.back(), c.expected) << c.what;
    }

    // A press outside the dial's circle (its corner, or the label) starts nothing.
    VideoEditorCompressionKnob knob(ink, accent);
    // The point (1, 1) is about 24 points from the centre at (18, 18), outside the dial. The move
    // that follows covers 59 points, enough for three steps, so a drag started by mistake would
    // show in the selection.
    mouse(knob, QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton);
    mouse(knob, QEvent::MouseMove, QPointF(60, 1), Qt::LeftButton);
    EXPECT_EQ(knob.selection(), VideoEditorCompression::off);
    EXPECT_FALSE(knob.dragStart());
}

TEST(VideoEditorCompressionKnob, KeysDoubleClickAndAccessibility)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    VideoEditorCompressionKnob knob(ink, accent);
    int heard = 0;
    QObject::connect(&knob, &VideoEditorCompressionKnob::selectionChanged, [&] { ++heard; });
    EXPECT_TRUE(key(knob, Qt::Key_Down)) << "handled even at the end of the range";
    EXPECT_EQ(knob.selection(), VideoEditorCompression::off);
    EXPECT_EQ(heard, 0) << "an unchanged value is not written";
    EXPECT_TRUE(key(knob, Qt::Key_Right));
    EXPECT_TRUE(key(knob, Qt::Key_Up));
    EXPECT_TRUE(key(knob, Qt::Key_Up));
    EXPECT_TRUE(key(knob, Qt::Key_Up));
    EXPECT_EQ(knob.selection(), VideoEditorCompression::strong);
    // Four upward keys give three changes: off to gentle, balanced and strong. The fourth press
    // meets the end of the range and is not reported.
    EXPECT_EQ(heard, 3);
    EXPECT_TRUE(key(knob, Qt::Key_Left));
    EXPECT_EQ(knob.selection(), VideoEditorCompression::balanced);
    // A key the knob has no use for stays unaccepted, so a parent widget can still handle it.
    EXPECT_FALSE(key(knob, Qt::Key_A));

    mouse(knob, QEvent::MouseButtonDblClick, centre, Qt::LeftButton);
    EXPECT_EQ(knob.selection(), VideoEditorCompression::off) << "a double click resets";

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&knob);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Compression"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(knob.selection(), VideoEditorCompression::gentle);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Gentle"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    // The first decrease goes from gentle to off and this second one has to stay there, so the
    // accessible actions are clamped like the keys.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(knob.selection(), VideoEditorCompression::off);
    EXPECT_EQ(knob.toolTip(), QStringLiteral("Drag to adjust compression · Double-click to reset"));
}

TEST(VideoEditorCompressionKnob, ArcAndPointerFollowTheSetting)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // Points on the ring: the lower left (where the arc starts), the top (which the arc reaches from
    // balanced on) and the lower right (where it ends at strong).
    const QPoint top(18, 1);
    // Both lower points are 12 across and 12 down from the centre, a distance of about 17, which
    // is also the distance of the top point. All three therefore lie on the same ring.
    const QPoint lowerRight(30, 30);
    const QPoint lowerLeft(6, 30);
    // The middle of the pointer, 9 points from the centre along its angle (clockwise from straight up).
    const auto pointerMiddle = [](double degrees) {
        // Zero degrees points up and y grows downwards, hence sine for x and a subtracted cosine
        // for y. At -135 degrees this gives 18 - 6.36 and 18 + 6.36, rounded to (12, 24), at the
        // lower left.
        const double radians = degrees * 3.141592653589793 / 180;
        return QPoint(static_cast<int>(std::lround(18 + 9 * std::sin(radians))),
            static_cast<int>(std::lround(18 - 9 * std::cos(radians))));
    };
    const QImage off = picture(VideoEditorCompression::off);
    EXPECT_FALSE(accentNear(off, top));
    EXPECT_FALSE(accentNear(off, lowerLeft)) << "no arc at off";
    EXPECT_FALSE(accentNear(off, pointerMiddle(-135)));
    // The pointer at off is not in the accent colour, so it is recognised by brightness: above 110
    // where it lies, below 90 where only the background and dial face should be.
    EXPECT_GT(reddest(off, pointerMiddle(-135)), 110) << "the dimmed pointer at -135 degrees";
    EXPECT_LT(reddest(off, pointerMiddle(135)), 90) << "nothing at +135 degrees";

    const QImage gentle = picture(VideoEditorCompression::gentle);
    EXPECT_TRUE(accentNear(gentle, lowerLeft)) << "the arc starts at the lower left";
    EXPECT_FALSE(accentNear(gentle, top)) << "a quarter circle does not reach the top";
    EXPECT_TRUE(accentNear(gentle, pointerMiddle(-45)));

    const QImage strong = picture(VideoEditorCompression::strong);
    for (const QPoint& p : {lowerLeft, top, lowerRight})
        EXPECT_TRUE(accentNear(strong, p)) << p.x() << "," << p.y();
    // The sweep runs from -135 to +135 degrees, which leaves 90 degrees open around the bottom.
    // This point is 16 below the centre, in the middle of that gap.
    EXPECT_FALSE(accentNear(strong, QPoint(18, 34))) << "the bottom quarter stays open";
    EXPECT_TRUE(accentNear(strong, pointerMiddle(135)));
}

TEST(VideoEditorCompressionKnobScreenshot, ChildShowsTheFourSettings)
{
    const char* handshake = std::getenv(childVariable);
    // In an ordinary run the variable is not set, so this test skips instead of opening a window
    // and waiting.
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of FourSettingsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Compression"));
    window.setObjectName(QStringLiteral("knobWindow"));
    // The selector names the window's object, so the background rule does not spread to the knobs
    // inside it.
    window.setStyleSheet(QStringLiteral("QWidget#knobWindow { background: %1; }").arg(panel.name()));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);
    for (VideoEditorCompression value : {VideoEditorCompression::off, VideoEditorCompression::gentle,
             VideoEditorCompression::balanced, VideoEditorCompression::strong}) {
        // Adding the knob to the row makes it a child of the window, which deletes it, so no
        // delete is needed here.
        auto* knob = new VideoEditorCompressionKnob(ink, accent);
        knob->setSelection(value);
        row->addWidget(knob);
    }
    window.show();
    // Events have to run before READY is printed, so that the window has had time to be mapped and
    // painted.
    testing::runEventsFor(300ms);
    // std::endl flushes the line, which matters when the output is a pipe: it would otherwise stay
    // in the buffer during the wait below.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VideoEditorCompressionKnobScreenshot, FourSettingsOnAVirtualDisplay)
{
    // Keeps the child from starting a child of its own if this test is selected there too.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The string has to match the suite and name of the child test above, so renaming one means
    // changing both.
    testing::captureChildPictures("VideoEditorCompressionKnobScreenshot.ChildShowsTheFourSettings", childVariable,
        {std::string("video-editor-compression-knob.png")}, 1000, {}, [](const std::filesystem::path& shot) {
            const QImage image(QString::fromStdString(shot.string()));
            ASSERT_FALSE(image.isNull());
            // The strong dial (the fourth) has its arc over the top; the off dial (the first) none.
            const int pitch = 92 + 20;
            // The margin is 16 and dials repeat every 112 points, 20 of them the row's spacing.
            // The fourth dial's centre column is at 16 + 336 + 18 = 370. At y = 18 the 3 x 3 box
            // covers rows 1 to 3 of the dial, where the top of the ring runs.
            EXPECT_TRUE(accentNear(image, QPoint(16 + 3 * pitch + 18, 16 + 2)));
            EXPECT_FALSE(accentNear(image, QPoint(16 + 18, 16 + 2)));
        });
}

} // namespace quillfen::compression_knob_test
