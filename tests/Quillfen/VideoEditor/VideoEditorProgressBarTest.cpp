// The playhead's seek bar: presses and drags seek to the time under the pointer, an empty timeline
// seeks nowhere, and the played part and knob follow the playhead.
#include "Quillfen/VideoEditor/Views/VideoEditorProgressBar.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace quillfen::progress_bar_test {

namespace {

// Delivers the event synchronously through sendEvent, so the widget's handler has run, and a seek
// is recorded, by the time this returns. `buttons` is the state held during the event and is what
// tells a drag from a hover; the changed button is given as the left one even for moves.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(VideoEditorProgressBar, PressesAndDragsSeekToThePointer)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    VideoEditorProgressBar bar;
    bar.resize(200, 14);
    std::vector<double> seeks;
    bar.onSeek = [&](double seconds) { seeks.push_back(seconds); };

    // Runs before a real duration is set, so a seek made here would also show up in the exact list
    // compared at the end.
    bar.setTimes(0, 0);
    mouse(bar, QEvent::MouseButtonPress, {100, 7}, Qt::LeftButton);
    EXPECT_TRUE(seeks.empty()) << "an empty timeline seeks nowhere";

    bar.setTimes(3, 40);
    mouse(bar, QEvent::MouseButtonPress, {100, 7}, Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, {150, 7}, Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, {260, 7}, Qt::LeftButton); // past the end
    mouse(bar, QEvent::MouseMove, {-30, 7}, Qt::LeftButton); // before the start
    mouse(bar, QEvent::MouseButtonRelease, {-30, 7}, Qt::NoButton);
    mouse(bar, QEvent::MouseMove, {50, 7}, Qt::NoButton); // hovering after the drag
    // On a bar 200 wide for 40 seconds, x 100 gives 100 / 200 × 40 = 20 and x 150 gives 30. The
    // positions outside the bar are held to 40 and 0, and neither the release nor the hover adds
    // an entry.
    EXPECT_EQ(seeks, (std::vector<double>{20, 30, 40, 0}));
}

TEST(VideoEditorProgressBar, FractionAndAccessibleValue)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    struct Case {
        double current, duration, fraction;
        const char* value;
    };
    for (const Case& c : {Case{0, 0, 0, "0 percent"}, Case{5, 0, 0, "0 percent"}, Case{10, 40, 0.25, "25 percent"},
             Case{50, 40, 1, "100 percent"}, Case{-3, 40, 0, "0 percent"}, Case{13.33, 40, 0.33325, "33 percent"}}) {
        VideoEditorProgressBar bar;
        bar.setTimes(c.current, c.duration);
        EXPECT_DOUBLE_EQ(VideoEditorProgressBar::fraction(c.current, c.duration), c.fraction) << c.current;
        EXPECT_EQ(bar.accessibleDescription().toStdString(), c.value) << c.current << " of " << c.duration;
    }
}

TEST(VideoEditorProgressBar, PlayedPartAndKnobFollowThePlayhead)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    VideoEditorProgressBar bar;
    bar.resize(200, 14);
    bar.setColors(QColor(255, 255, 255), QColor(255, 0, 0));
    bar.setTimes(10, 40); // a quarter played: the knob's centre at x 50
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is filled before the bar is drawn.
    image.fill(Qt::black);
    bar.render(&image);
    const auto redAt = [&](int x, int y) { return qRed(image.pixel(x, y)) > 150 && qGreen(image.pixel(x, y)) < 100; };
    const auto red = [&](int x) { return redAt(x, 7); };
    EXPECT_TRUE(red(20)) << "the played part";
    EXPECT_TRUE(red(50)) << "the knob";
    // The played part ends at x 50, so only the knob can make x 53 red.
    EXPECT_TRUE(red(53)) << "the knob's right half";
    EXPECT_FALSE(red(120)) << "the part still to play";
    // Ten points centred in a height of 14 leave two free rows above the knob.
    EXPECT_FALSE(redAt(50, 0)) << "the knob stays 10 points high";
}

} // namespace quillfen::progress_bar_test
