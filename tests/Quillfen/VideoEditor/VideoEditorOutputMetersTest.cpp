// The media editor's output meters: the scale of their bars, what a reading of the output meter does to
// the bars, holds and clipping dot, when they read (only while the preview plays and they are shown),
// how they tell the model they are in use, and their picture on a virtual X display.
#include "Quillfen/VideoEditor/Views/VideoEditorOutputMeters.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace quillfen::output_meters_test {

using namespace std::chrono_literals;

namespace {

// When set, this variable marks the process as the screenshot child, and its value is the stem of
// the file name the child waits on. ChildShowsMeters skips without it and MetersOnAVirtualDisplay
// skips with it, so each process does only its own half.
constexpr const char* childVariable = "QUILLFEN_VIDEO_EDITOR_METERS_SCREENSHOT_CHILD";

// An application model with its editor, and the means to put sound in the editor's output meter
// without playing anything. The order of the members matters: the model is built from the clock
// and the folder's path, and the editor is a reference into the model. Destruction runs the other
// way, so the model goes before its folder.
struct Metered {
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorModel& editor = model->videoEditor();

    // Four seconds make room for the four one-second feeds that the readings test lays end to end.
    Metered() { editor.duration = 4; }

    // A second of sound from `from` whose samples swing between +`left` and -`left` (and `right`), so that
    // its sample peak and RMS level are both that amplitude.
    void feed(double from, double left, double right)
    {
        constexpr double rate = 48000;
        // Each call makes a lane of its own under a random id. The handle ends with this function,
        // yet the meter still counts the lane afterwards, as the laneCount check below shows.
        auto lane = editor.outputMeter()->makeLane(Uuid::random(), rate);
        std::vector<float> samples;
        for (int i = 0; i < static_cast<int>(rate); ++i) {
            const float sign = i % 2 ? -1.0F : 1.0F;
            samples.push_back(sign * static_cast<float>(left));
            samples.push_back(sign * static_cast<float>(right));
        }
        // The length is given in frames, not floats: 48000 frames of two interleaved channels are
        // 96000 samples and last one second.
        lane->record(samples.data(), static_cast<std::size_t>(rate), 2, from, nullptr);
    }
    // Moves the playhead and reads at once, so a test needs neither playback nor the timer to
    // bring the bars to a chosen time.
    void readAt(VideoEditorOutputMeters& meters, double time)
    {
        editor.currentTime = time;
        meters.refreshReading();
    }
};

// Sends only the press, without a release, since the press alone resets the meters. sendEvent
// delivers it before returning, so the caller can check the effect on the next line.
void click(QWidget& widget)
{
    const QPointF at(10, 10);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

} // namespace

TEST(VideoEditorOutputMeters, TheScaleIsLinearInDecibels)
{
    struct Case {
        double amplitude;
        double fraction;
    };
    // The bar spans -60 to 0 dB. An amplitude of 0.5 is 20·log10(0.5) = -6.02 dB, and (60 - 6.02)
    // / 60 = 0.8997; 0.1 is -20 dB, which gives 40 / 60. Anything above 1 stays at a full bar, and
    // zero or negative amplitudes, which have no logarithm, give an empty one.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{0.5, 0.8997}, Case{0.1, 2.0 / 3}, Case{0.001, 0},
             Case{0.0005, 0}, Case{0, 0}, Case{-1, 0}})
        EXPECT_NEAR(VideoEditorOutputMeters::fraction(c.amplitude), c.fraction, 1e-4) << c.amplitude;
}

TEST(VideoEditorOutputMeters, ReadingsHoldsAndClipping)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Metered t;
    VideoEditorOutputMeters meters(*t.model);
    meters.show();
    EXPECT_EQ(meters.accessibilityValue(), QStringLiteral("Left -60 dB, right -60 dB")) << "silence, never infinite";
    // Each second has its own level, so the time of a reading picks the case: ordinary sound, just
    // below full scale, full scale, then quiet. Only the third second can light the clipping dot.
    t.feed(0, 0.5, 0.25);
    t.feed(1, 0.999, 0.1);
    t.feed(2, 1.0, 0.1);
    t.feed(3, 0.05, 0.05);

    t.readAt(meters, 0.5);
    EXPECT_NEAR(meters.reading().left, 0.5, 1e-6);
    EXPECT_NEAR(meters.reading().rightRMS, 0.25, 1e-3);
    EXPECT_EQ(meters.accessibilityValue(), QStringLiteral("Left -6 dB, right -12 dB"));
    t.readAt(meters, 1.5);
    EXPECT_FALSE(meters.clipped()) << "0.999 is below full scale";
    EXPECT_NEAR(meters.holdLeft(), 0.999, 1e-6);
    // This jumps over the full-scale second on purpose: the hold can then be checked at 0.999
    // before any clipping has been read.
    t.readAt(meters, 3.5);
    EXPECT_NEAR(meters.holdLeft(), 0.999, 1e-6) << "the hold stays when the level falls";
    EXPECT_NEAR(meters.holdRight(), 0.25, 1e-6);
    t.readAt(meters, 2.5);
    EXPECT_TRUE(meters.clipped());
    t.readAt(meters, 3.5);
    EXPECT_TRUE(meters.clipped()) << "clipping latches";
    EXPECT_EQ(meters.accessibilityValue(), QStringLiteral("Clipping"));
    EXPECT_EQ(meters.accessibleDescription(), QStringLiteral("Clipping"));

    // The click clears the holds and the latched dot, so the spoken value goes back from
    // "Clipping" to the levels: 0.05 is -26.02 dB, rounded to -26.
    click(meters);
    EXPECT_FALSE(meters.clipped());
    EXPECT_EQ(meters.holdLeft(), 0);
    EXPECT_EQ(meters.holdRight(), 0);
    EXPECT_NEAR(meters.reading().left, 0.05, 1e-6) << "a click leaves the reading";
    EXPECT_EQ(meters.accessibilityValue(), QStringLiteral("Left -26 dB, right -26 dB"));
}

TEST(VideoEditorOutputMeters, ReadOnlyWhilePlayingAndShown)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Metered t;
    // Held by pointer so that this meter can be destroyed in the middle of the test while the
    // second one lives on.
    auto first = std::make_unique<VideoEditorOutputMeters>(*t.model);
    VideoEditorOutputMeters second(*t.model);
    EXPECT_EQ(t.editor.meterUsers.peek(), 0) << "meters off screen do not count";
    t.editor.isPlaying = true;
    EXPECT_FALSE(first->isMetering()) << "no timer for a hidden meter";

    first->show();
    second.show();
    EXPECT_EQ(t.editor.meterUsers.peek(), 2);
    EXPECT_TRUE(first->isMetering());
    t.feed(0, 0.5, 0.5);
    t.editor.currentTime = 0.5;
    // Nothing here calls refreshReading, so only the meter's own timer can move the reading away
    // from zero.
    testing::runEventsWhile([&] { return first->reading().left == 0; });
    EXPECT_NEAR(first->reading().left, 0.5, 1e-6) << "the timer reads while playing";

    t.editor.isPlaying = false;
    EXPECT_FALSE(first->isMetering());
    EXPECT_EQ(first->reading(), VideoEditorMeterReading()) << "stopping empties the bars";
    EXPECT_NEAR(first->holdLeft(), 0.5, 1e-6) << "and keeps the holds";

    // Closing one of two meters keeps the meter fed; closing the last empties its lanes.
    first->hide();
    EXPECT_EQ(t.editor.meterUsers.peek(), 1);
    EXPECT_EQ(t.editor.outputMeter()->laneCount(), 1u);
    // The meter gave up its place when it was hidden. If its destructor gave it up again, the
    // count would fall to 0 while the second meter is still shown.
    first.reset();
    EXPECT_EQ(t.editor.meterUsers.peek(), 1) << "a hidden meter that goes counts once";
    second.hide();
    EXPECT_EQ(t.editor.meterUsers.peek(), 0);
    EXPECT_EQ(t.editor.outputMeter()->laneCount(), 0u);
}

TEST(VideoEditorOutputMetersScreenshot, ChildShowsMeters)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of MetersOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    Metered t;
    t.model->usesDarkDesktopAppearance = true;
    // Declared after the model's holder, so the window and the meters it owns are destroyed before
    // the model they refer to.
    QWidget window;
    window.setObjectName(QStringLiteral("ground"));
    window.setStyleSheet(QStringLiteral("QWidget#ground { background: #1c1e22; }"));
    auto* row = new QHBoxLayout(&window);
    auto* quiet = new VideoEditorOutputMeters(*t.model, &window);
    auto* loud = new VideoEditorOutputMeters(*t.model, &window);
    row->addWidget(quiet);
    row->addWidget(loud);
    window.resize(200, 44);
    window.show();
    t.feed(0, 0.3, 0.05);
    t.feed(1, 1.0, 0.6);
    t.feed(2, 0.2, 0.1);
    // Both meters share one output meter and differ only in when they read. The loud one passes
    // through full scale at 1.5 and ends at 2.5, so its bars are low (0.2 and 0.1) while its holds
    // stand at 1.0 and 0.6 and its dot is lit.
    t.readAt(*quiet, 0.5);
    t.readAt(*loud, 1.5);
    t.readAt(*loud, 2.5);
    testing::runEventsFor(300ms);
    // The events above let the window paint before it is announced. std::endl flushes the line,
    // which could otherwise stay in the buffer while the child waits.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VideoEditorOutputMetersScreenshot, MetersOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorOutputMetersScreenshot.ChildShowsMeters", childVariable,
        {std::string("video-editor-output-meters.png")}, 500);
}

} // namespace quillfen::output_meters_test
