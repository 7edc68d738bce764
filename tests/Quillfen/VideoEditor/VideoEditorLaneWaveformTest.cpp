// A sound clip's waveform in the video editor's timeline against the clip editor's for the same file, on
// a virtual X display: a file of quiet tone with one loud burst a quarter of the way in, shown in the
// clip editor's timeline, in a video editor lane as it is and in a lane with speed keyframes. Both
// editors read detailed peaks from the file (the lanes used to draw only the clip's coarse overview);
// the plain lane puts the burst where the clip editor does, and the lane with keyframes puts it where the
// clip's time map plays it. The picture is kept under the build folder's test-artifacts.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestWAVFile.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace quillfen::lane_waveform_test {

using namespace std::chrono_literals;
using testing::VideoEditorProjectBuilder;

constexpr const char* childVariable = "QUILLFEN_VIDEO_LANE_WAVEFORM_CHILD";
constexpr int rate = 44100;
constexpr double length = 4;
constexpr double burst = 1.0; // the source second of the loud burst

// Where the burst lies along `peaks`, as a fraction of their run: the middle of the bars that read loud
// (the quiet tone reads well below half the loudest).
double burstAt(const std::vector<float>& peaks)
{
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i] >= 0.6F) {
            sum += static_cast<double>(i) + 0.5;
            ++count;
        }
    }
    return count == 0 ? -1 : sum / count / static_cast<double>(peaks.size());
}

TEST(VideoEditorLaneWaveform, ChildShowsBothEditors)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of TheLaneReadsThroughTheTimeMapAsTheClipEditorReads";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory folder;
    const std::string file = folder.file("burst.wav");
    testing::writePCM16WAV(file, rate, 1, static_cast<std::size_t>(rate * length), [](std::size_t frame, int) {
        const double t = static_cast<double>(frame) / rate;
        const double level = std::abs(t - burst) < 0.02 ? 0.9 : 0.08;
        return static_cast<std::int16_t>(std::lround(32767 * level * std::sin(2 * M_PI * 330 * t)));
    });

    // The clip editor's timeline with the file.
    auto clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
    testing::TemporaryDirectory support;
    auto model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    AudioClipEditorModel& clipEditor = model->audioClipEditor();
    for (const AudioTimelineClip& clip : clipEditor.clips.peek())
        clipEditor.removeClip(clip.id);
    ASSERT_TRUE(clipEditor.importAudio({file}).ok());
    ASSERT_EQ(clipEditor.clips.peek().size(), 1U);
    const Uuid edited = clipEditor.clips.peek()[0].id;

    // The video editor's timeline: the file as it is, and with speed keyframes (slow at the start,
    // quick from the middle on), its coarse overview flat so that only a detailed read shows the burst.
    VideoEditorProjectBuilder builder;
    const Uuid plainTrack = builder.track(VideoEditorMediaKind::audio);
    const Uuid speedTrack = builder.track(VideoEditorMediaKind::audio);
    const Uuid plain = builder.clip(plainTrack, length, 0);
    const Uuid sped = builder.clip(speedTrack, length, 0);
    for (VideoEditorClip& clip : builder.clips()) {
        clip.url = file;
        clip.title = clip.id == plain ? "Burst" : "Burst, speed ramp";
        clip.waveformPeaks.assign(180, 0.3F);
        if (clip.id == sped) {
            VideoEditorKeyframe slow;
            slow.id = Uuid::random();
            slow.time = 0;
            slow.value = 0.5;
            VideoEditorKeyframe quick = slow;
            quick.id = Uuid::random();
            quick.time = 2;
            quick.value = 3;
            clip.animation.setKeyframes({slow, quick}, VideoEditorKeyframeProperty::speed);
            clip.rebuildTimeMap();
        }
    }
    const VideoEditorTimeMap map = [&] {
        for (const VideoEditorClip& clip : builder.clips())
            if (clip.id == sped)
                return clip.timeMap;
        return VideoEditorTimeMap{};
    }();
    ASSERT_GE(map.segments.size(), 2U) << "the keyframes make a time map of several pieces";
    VideoEditorModel& videoEditor = builder.build();
    videoEditor.duration = map.end() + 1;

    const VideoEditorTimelineColors colors{QColor(236, 240, 246), QColor(61, 185, 220), QColor(46, 52, 62)};
    VideoEditorWorkbenchState state(false);
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Waveforms"));
        window.setObjectName(QStringLiteral("waveformWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#waveformWindow { background: #1b2230; }"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 12, 14, 12);
        auto* canvas
            = new AudioTimelineCanvas(clipEditor, *clock, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
        canvas->setPointsPerSecond(100);
        auto* timeline = new VideoEditorTimeline(videoEditor, colors, state, nullptr, *builder.clock);
        column->addWidget(canvas);
        column->addWidget(timeline);
        window.resize(1100, canvas->sizeHint().height() + timeline->contentHeight() + 60);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(timeline->lanes().size(), 2U);
        VideoEditorTimelineLane* plainLane = timeline->lanes()[0];
        VideoEditorTimelineLane* speedLane = timeline->lanes()[1];
        EXPECT_TRUE(plainLane->detailedPeaks(plain).empty()) << "not before the delay";
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                clock->advance(150ms);
                builder.clock->advance(150ms);
                return !canvas->detailedPeaks(edited).empty() && !plainLane->detailedPeaks(plain).empty()
                    && !speedLane->detailedPeaks(sped).empty();
            },
            30s));

        // The clip editor and the plain lane find the burst a quarter of the way in; the lane with
        // keyframes where the time map plays the burst's second, far from there.
        const double warped = map.timelineTime(burst) / map.end();
        ASSERT_GT(std::abs(warped - burst / length), 0.05) << "the keyframes move the burst";
        const std::vector<float> edits = canvas->detailedPeaks(edited);
        const std::vector<float> lane = plainLane->detailedPeaks(plain);
        const std::vector<float> ramp = speedLane->detailedPeaks(sped);
        // Within a bar of the clip editor's (a hundredth of the clip).
        EXPECT_NEAR(burstAt(edits), burst / length, 0.01);
        EXPECT_NEAR(burstAt(lane), burstAt(edits), 0.01) << "the lane reads the file as the clip editor reads it";
        EXPECT_NEAR(burstAt(ramp), warped, 0.01) << "the lane reads through the clip's time map";
        EXPECT_FLOAT_EQ(*std::max_element(ramp.begin(), ramp.end()), 1.0F) << "normalised to the loudest";
        EXPECT_LT(*std::min_element(ramp.begin(), ramp.end()), 0.5F) << "the quiet tone reads quieter";

        testing::runEventsFor(300ms);
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");
    }
    model.reset();
    TaskHandle::drain(5s);
}

TEST(VideoEditorLaneWaveform, TheLaneReadsThroughTheTimeMapAsTheClipEditorReads)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorLaneWaveform.ChildShowsBothEditors", childVariable,
        {std::string("video-editor-lane-waveform.png")}, 3000);
}

} // namespace quillfen::lane_waveform_test
