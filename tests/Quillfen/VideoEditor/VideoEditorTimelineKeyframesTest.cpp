// The keyframe diamonds over a selected clip: where they sit, what they say and what a click reports,
// and their picture on a virtual X display (kept under the build folder's test-artifacts).
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineKeyframes.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimelineKeyframeMarks.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::timeline_keyframes_test {

using namespace std::chrono_literals;

namespace {

// Set only in the child process. Its value is the path prefix of the handshake files, and its mere
// presence decides which of the two screenshot tests below runs and which skips.
constexpr const char* childVariable = "QUILLFEN_VIDEO_KEYFRAMES_SCREENSHOT_CHILD";
using P = VideoEditorKeyframeProperty;

// The identifier is random, so a test compares a mark's id with the keyframe stored in the clip
// and never with a literal.
VideoEditorKeyframe at(double time, double value = 1)
{
    return {Uuid::random(), time, value, 0, {}};
}

// A clip of `sourceDuration` seconds with the given keyframes, trims and base rate.
VideoEditorClip clip(double sourceDuration, std::vector<VideoEditorKeyframe> pan,
    std::vector<VideoEditorKeyframe> speed, double trimStart = 0, double trimEnd = 0, double rate = 1)
{
    VideoEditorClip made;
    made.sourceDuration = sourceDuration;
    made.trimStart = trimStart;
    made.trimEnd = trimEnd;
    made.animation.rate = rate;
    made.animation.setKeyframes(std::move(pan), P::cropPan);
    made.animation.setKeyframes(std::move(speed), P::speed);
    // Comes last: where a keyframe falls on the timeline depends on the trims, the base rate and
    // the speed keyframes, so the time map has to be built after all of them are set.
    made.rebuildTimeMap();
    return made;
}

} // namespace

TEST(VideoEditorTimelineKeyframeMarks, MarksFollowTheClipsTimelineWithinItsUsedRange)
{
    EXPECT_TRUE(videoEditorTimelineKeyframeMarks(clip(8, {}, {}), 200, false).empty());

    // Source 0...8 at speed 2 lasts 4 s: source 4 is halfway along the bar.
    const VideoEditorClip fast = clip(8, {at(0), at(4), at(8)}, {}, 0, 0, 2);
    const auto marks = videoEditorTimelineKeyframeMarks(fast, 200, false);
    ASSERT_EQ(marks.size(), 3U);
    struct Want {
        double clipTime, x, y;
    };
    // The bar is 200 points wide, and a mark's x is its share of the 4 s, held half a diamond (7
    // points) inside either end. Clip time 0 gives 0 and moves in to 7, 2 s gives 100, and 4 s
    // gives 200 and moves in to 193.
    const Want wants[] = {{0, 7, 7}, {2, 100, 7}, {4, 193, 7}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].keyframeID, fast.animation.pan[i].id) << i;
        EXPECT_EQ(marks[i].property, P::cropPan) << i;
        EXPECT_NEAR(marks[i].clipTime, wants[i].clipTime, 1e-9) << i;
        EXPECT_NEAR(marks[i].x, wants[i].x, 1e-9) << i;
        EXPECT_EQ(marks[i].y, wants[i].y) << i;
    }
    // On a bar narrower than a diamond every mark sits at 7.
    for (const auto& mark : videoEditorTimelineKeyframeMarks(fast, 10, false))
        EXPECT_EQ(mark.x, 7) << mark.clipTime;

    // Used range 1...8 of a 10 s source: its ends are drawn, a hair outside them not. The speed row
    // comes after the pan row, at the bottom; audio mode shows only the speed row.
    const VideoEditorClip trimmed
        = clip(10, {at(0.999, 0), at(1, 0), at(8, 0), at(8.001, 0)}, {at(1, 1), at(9, 1)}, 1, 2);
    // The trims leave source 1 to 8. Of the pan keyframes 0.999 and 8.001 drop out, and of the
    // speed keyframes the one at 9 does, so three of six remain. Source 8 is the end of the
    // 70-point bar, hence x 63 and not 70.
    const auto all = videoEditorTimelineKeyframeMarks(trimmed, 70, false);
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0].keyframeID, trimmed.animation.pan[1].id);
    EXPECT_EQ(all[1].keyframeID, trimmed.animation.pan[2].id);
    EXPECT_EQ(all[2].keyframeID, trimmed.animation.speed[0].id);
    // The row height is 66 points, so a diamond 7 points from the bottom is centred on 59.
    EXPECT_EQ(all[2].y, 59);
    EXPECT_NEAR(all[1].x, 63, 1e-9);
    const auto audio = videoEditorTimelineKeyframeMarks(trimmed, 70, true);
    ASSERT_EQ(audio.size(), 1U);
    EXPECT_EQ(audio[0].property, P::speed);

    EXPECT_EQ(videoEditorKeyframeMarkHelp(videoEditorKeyframeTitle(P::cropPan), 0.5), "Crop View Pan \u00b7 0.50 s");
    EXPECT_EQ(videoEditorKeyframeMarkHelp(videoEditorKeyframeTitle(P::speed), 1.25), "Playback Speed \u00b7 1.25 s");
}

TEST(VideoEditorTimelineKeyframes, DiamondsSayWhatTheyAreAndReportTheirKeyframe)
{
    testing::ensureWidgetApplication("videoeditor_tests");
    // The base rate stays 1. The single speed keyframe of value 2 holds for the whole clip, so the
    // pan keyframe at source 1 s is reached after 0.50 s.
    const VideoEditorClip fast = clip(8, {at(1)}, {at(5, 2)}, 0, 0);
    std::vector<std::pair<Uuid, P>> selected;
    VideoEditorTimelineKeyframes view(
        fast, 300, QColor(80, 160, 255), [&](const Uuid& id, P property) { selected.emplace_back(id, property); },
        false);
    EXPECT_EQ(view.size(), QSize(300, 66));
    ASSERT_EQ(view.diamonds().size(), 2U);
    const QAbstractButton* pan = view.diamonds()[0];
    EXPECT_EQ(pan->accessibleName(), "Crop View Pan keyframe");
    EXPECT_EQ(pan->toolTip(), QString::fromUtf8("Crop View Pan \u00b7 0.50 s")); // source 1 s at speed 2
    // Converted to QRectF first, because the centre of an integer QRect rounds down: for a
    // 14-point diamond at the top it would give 6.
    EXPECT_EQ(QRectF(pan->geometry()).center().y(), 7);
    EXPECT_EQ(view.diamonds()[1]->accessibleName(), "Playback Speed keyframe");

    // Clicked in the reverse of the order they are stored in, so a diamond that reported its
    // neighbour's keyframe or property would show in the two comparisons below.
    view.diamonds()[1]->click();
    view.diamonds()[0]->click();
    ASSERT_EQ(selected.size(), 2U);
    EXPECT_EQ(selected[0], std::make_pair(fast.animation.speed[0].id, P::speed));
    EXPECT_EQ(selected[1], std::make_pair(fast.animation.pan[0].id, P::cropPan));
}

TEST(VideoEditorTimelineKeyframesScreenshot, ChildShowsDiamonds)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of DiamondsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Timeline keyframes"));
    window.setObjectName(QStringLiteral("keyframesWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#keyframesWindow { background: #1d2b3a; } QLabel { color: #c8d4e0; }"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const VideoEditorClip ramp = clip(8, {at(0, 0), at(2, 0), at(6, 0), at(8, 0)}, {at(0, 1), at(4, 3), at(8, 1)});
    // Trimmed by a second at both ends, so the pan keyframe at 0.5 and the speed keyframe at 9.5
    // lie outside the used range, and one diamond is left in each row, both at source 3 s.
    const VideoEditorClip trimmed = clip(10, {at(0.5, 0), at(3, 0)}, {at(3, 1), at(9.5, 1)}, 1, 1, 1);
    for (const auto& [title, shown, audioOnly] : std::initializer_list<std::tuple<const char*, VideoEditorClip, bool>>{
             {"speed ramp, pan and speed rows", ramp, false}, {"audio mode: speed only", ramp, true},
             {"trimmed to 1...9 s", trimmed, false}}) {
        auto* caption = new QLabel(QString::fromUtf8(title));
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
        auto* bar = new QWidget;
        bar->setStyleSheet(QStringLiteral("background: #3a4d63; border-radius: 6px;"));
        bar->setFixedSize(480, 66);
        // The bar is the parent and deletes the view. The callback is empty because nothing clicks
        // a diamond here, and 480 has to equal the bar's fixed width for the marks to span it.
        new VideoEditorTimelineKeyframes(shown, 480, QColor(90, 170, 255), {}, audioOnly, bar);
        column->addWidget(bar);
    }
    column->addStretch(1);
    window.resize(512, 320);
    window.show();
    // The window needs time to be mapped and painted before the line below announces it, or the
    // picture could be taken of an empty window.
    testing::runEventsFor(300ms);
    // std::endl flushes, which matters when the output is a pipe: a buffered line would leave the
    // reader waiting while this process waits for the reader.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VideoEditorTimelineKeyframesScreenshot, DiamondsOnAVirtualDisplay)
{
    // Without the skip, a child that ran this test would start a child of its own.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorTimelineKeyframesScreenshot.ChildShowsDiamonds", childVariable,
        {std::string("video-editor-timeline-keyframes.png")}, 3000);
}

} // namespace quillfen::timeline_keyframes_test
