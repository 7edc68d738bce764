// The timeline under its toolbar on a virtual X display: a video track with filmstrips of a movie made
// for the test and a selected clip showing its trim handles and keyframes, a second video track with a
// gap, an audio track with waveforms, text clips and captions; then the context menu of a clip. The
// pictures are kept under the build folder's test-artifacts.
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimeline.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineLane.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace quillfen::timeline_screenshot_test {

using namespace std::chrono_literals;
using testing::VideoEditorProjectBuilder;

namespace {

// Holds the path prefix of the handshake files in the child. The two tests below test it in
// opposite ways, so in either process just one of them does its work.
constexpr const char* childVariable = "QUILLFEN_VIDEO_TIMELINE_SCREENSHOT_CHILD";

// Six seconds of a sky turning from dawn to dusk, one frame a second.
std::string writeSkyMovie(VideoMedia& media, const std::string& path)
{
    // The result is the error's text, and an empty string means success, so the caller can compare
    // it with "" and have the reason printed on failure.
    VideoWriterSettings settings;
    settings.width = 256;
    settings.height = 144;
    auto writer = media.createWriter(path, settings);
    if (!writer.ok())
        return writer.error();
    for (int second = 0; second < 6; ++second) {
        QImage image(256, 144, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 144);
        sky.setColorAt(0, QColor::fromHsv(200 + second * 25, 200, 230));
        sky.setColorAt(1, QColor::fromHsv(30 + second * 10, 220, 250));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(250, 230, 120));
        painter.setPen(Qt::NoPen);
        // The sun moves from (40, 100) to (215, 40) over the six frames, so neighbouring pictures
        // of a filmstrip can be told apart and their order seen.
        painter.drawEllipse(QPointF(40 + second * 35, 100 - second * 12), 18, 18);
        // The painter has to let go of the image before the pixels are read for the movie, since
        // drawing may be unfinished until then.
        painter.end();
        // The frame starts at its second and lasts one. An engaged result is the error's text and
        // ends the writing at once.
        if (auto failed = writer.value()->addFrame(toVideoImage(image), second, 1))
            return *failed;
    }
    return writer.value()->finish().value_or("");
}

std::vector<float> peaks(int count, double phase)
{
    // The product of sine and cosine stays within -1 and 1, so a peak lies between 0.2 and 0.95
    // and the waveform never vanishes or overflows.
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<float>(0.2 + 0.75 * std::abs(std::sin(i * 0.21 + phase) * std::cos(i * 0.05))));
    return values;
}

} // namespace

TEST(VideoEditorTimelineScreenshot, ChildShowsTheTimeline)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of TimelineOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    // Declared before the media and the cache, so it is destroyed after them: the movie's folder
    // still exists while either may have the file open.
    testing::TemporaryDirectory folder;
    std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    const std::string movie = folder.file("sky.mov");
    ASSERT_EQ(writeSkyMovie(*media, movie), "");
    VideoEditorThumbnailCache cache(media);

    VideoEditorProjectBuilder builder;
    const Uuid video = builder.track();
    const Uuid broll = builder.track();
    const Uuid music = builder.track(VideoEditorMediaKind::audio);
    const Uuid opening = builder.clip(video, 6, std::nullopt, {.hasAudio = true});
    const Uuid selected = builder.clip(video, 6, std::nullopt, {.trimStart = 1});
    builder.clip(broll, 6, 4);
    // The score ends at 9 s and the voice is placed at 10 s, which leaves a gap of a second on the
    // audio lane as well.
    const Uuid score = builder.clip(music, 9);
    // The score's level shows in the picture of its badge.
    const Uuid voice = builder.clip(music, 2, 10);
    // The builder's clips are edited here, ahead of build(), so the model starts with the titles,
    // movie and waveforms in place.
    for (auto& clip : builder.clips()) {
        if (clip.kind == VideoEditorMediaKind::video)
            clip.url = movie;
        // The clip's length serves as the phase, so clips of different lengths get different
        // waveforms from the same formula.
        clip.waveformPeaks = peaks(180, clip.sourceDuration);
        clip.title = clip.id == opening ? "Opening shot"
            : clip.id == selected       ? "Harbour at dusk"
            : clip.id == score          ? "Score"
            : clip.id == voice          ? "Voice-over"
                                        : "B-roll";
        if (clip.id == opening)
            clip.fadeIn = 0.5;
        if (clip.id == score)
            clip.volume = 0.8;
    }
    builder.text(0.5, 3, "Zentrova");
    builder.text(6, 2.5, "The harbour");
    builder.caption(1, 3.5);
    builder.caption(4, 6);
    VideoEditorModel& editor = builder.build();
    // The playhead shows only with a duration above 0, so one is set by hand for it to be in the
    // picture.
    editor.duration = 12;
    editor.seek(3.2);
    editor.selectClip(selected);
    editor.addKeyframe(VideoEditorKeyframeProperty::cropPan, selected, 1.0);
    editor.addKeyframe(VideoEditorKeyframeProperty::cropPan, selected, 3.0);
    // Selected again so that the handles and the keyframe diamonds show on this clip, whatever the
    // two calls above left selected.
    editor.selectClip(selected);

    const VideoEditorTimelineColors colors{QColor(236, 240, 246), QColor(61, 185, 220), QColor(46, 52, 62)};
    VideoEditorWorkbenchState state(false);
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Media editor timeline"));
        window.setObjectName(QStringLiteral("timelineWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#timelineWindow { background: #1b2230; }"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto* toolbar = new VideoEditorTimelineToolbar(editor, colors, state);
        // The timeline runs on the builder's manual clock, and its filmstrips load nothing until
        // that clock is advanced.
        auto* timeline = new VideoEditorTimeline(editor, colors, state, &cache, *builder.clock);
        column->addWidget(toolbar);
        column->addWidget(timeline);
        window.resize(1100, timeline->contentHeight() + 70);
        window.show();
        // Comes before the clock is advanced: the layout must first place the lanes and create
        // their strips, or there would be no waiting load for the clock to release.
        QCoreApplication::processEvents();
        builder.clock->advance(200ms);
        // Every filmstrip on screen has its frames.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                // Advanced on each poll, because strips that appear or change during the wait set
                // their own delay on the manual clock.
                builder.clock->advance(200ms);
                for (auto* lane : timeline->lanes()) {
                    for (auto* strip : lane->findChildren<VideoEditorTimelineThumbnails*>()) {
                        for (int b = 0; b < strip->batchCount(); ++b) {
                            // A batch is complete when it holds as many frames as its request has
                            // times. A partly filled one keeps the wait going, so no half-loaded
                            // strip gets into the picture.
                            if (strip->batch(b).frames.size() != strip->batch(b).request.times.size())
                                return false;
                        }
                    }
                }
                return true;
            },
            30s));
        EXPECT_EQ(timeline->lanes()[0]->thumbnailStripCount(), 2);
        EXPECT_EQ(timeline->lanes()[2]->thumbnailStripCount(), 0);
        EXPECT_NE(timeline->lanes()[0]->keyframes(), nullptr);
        testing::runEventsFor(300ms);
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");

        VideoEditorTimelineLane* lane = timeline->lanes()[0];
        // The pointer returned owns the menu and has to live until the second picture is taken.
        // popup() returns at once, where exec() would block before the line that announces the
        // menu.
        auto menu = lane->contextMenuAt(lane->clipRect(selected).center());
        ASSERT_TRUE(menu);
        menu->popup(lane->mapToGlobal(lane->clipRect(selected).center().toPoint()));
        testing::runEventsFor(300ms);
        // The menu is a window of its own, so it is announced with its own id and its picture is
        // taken apart from the timeline's.
        std::cout << "READY " << menu->winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".2");
    }
    // The window is gone by now, but frame loads may still run in the background. They are waited
    // for before the cache, the media and the folder go out of scope.
    TaskHandle::drain(5s);
}

TEST(VideoEditorTimelineScreenshot, TimelineOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // Two file names for the two READY lines of the child, in the order it prints them: first the
    // window, then the menu.
    testing::captureChildPictures("VideoEditorTimelineScreenshot.ChildShowsTheTimeline", childVariable,
        {std::string("video-editor-timeline.png"), std::string("video-editor-timeline-clip-menu.png")}, 3000);
}

} // namespace quillfen::timeline_screenshot_test
