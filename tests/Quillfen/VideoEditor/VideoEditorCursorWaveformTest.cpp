#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>

namespace quillfen::cursor_waveform_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_CURSOR_WAVEFORM_SCREENSHOT_CHILD";

VideoEditorTimeMap constantMap(double length, double rate = 1)
{
    VideoEditorTimeMap map;
    map.segments = {{0, length * rate, 0, length}};
    map.fullSegments = map.segments;
    return map;
}

// A clip of `seconds` at normal speed whose overview peaks are all `overview`.
VideoEditorClip clipOf(double seconds, float overview = 0.2f, std::string url = "/media/voice.wav")
{
    VideoEditorClip clip;
    clip.url = std::move(url);
    clip.kind = VideoEditorMediaKind::audio;
    clip.sourceDuration = seconds;
    clip.hasAudio = true;
    clip.includesAudio = true;
    clip.volume = 1;
    clip.timeMap = constantMap(seconds);
    clip.waveformPeaks.assign(180, overview);
    return clip;
}

// A peak reader for tests: records every read, takes `delay` on the manual clock (a cancelled wait
// ends the read) and answers with `answer` (one value per time unless it fails or is empty).
struct ScriptedPeaks {
    explicit ScriptedPeaks(ManualClock& manual)
        : clock(manual)
    {
    }
    struct Read {
        std::string path;
        std::vector<double> times;
    };
    ManualClock& clock;
    std::chrono::milliseconds delay{0};
    std::optional<float> answer = 0.7f;
    bool fails = false;
    std::vector<Read> reads;

    VideoEditorCursorWaveform::PeakLoader loader()
    {
        return [this](std::string path, int, std::optional<std::vector<double>> times,
                   CancellationToken token) -> QCoro::Task<Result<std::vector<float>, AudioEditorError>> {
            reads.push_back({path, times.value_or(std::vector<double>{})});
            const std::size_t count = reads.back().times.size();
            const std::optional<float> value = answer;
            const bool failing = fails;
            if (delay > 0ms && !co_await clock.sleep(delay, token))
                co_return Failure(AudioEditorError::cancelled());
            if (failing)
                co_return Failure(AudioEditorError::platformError("unreadable"));
            co_return value ? std::vector<float>(count, *value) : std::vector<float>{};
        };
    }
};

void application()
{
    testing::ensureWidgetApplication("videoeditor_tests");
}

} // namespace

TEST(VideoEditorCursorWaveform, LabelsWindowsAndBarHeights)
{
    const struct {
        double seconds;
        const char* label;
    } labels[] = {{75.25, "1:15.25"}, {5, "0:05.00"}, {0, "0:00.00"}, {59.999, "0:60.00"}, {72.25, "1:12.25"},
        {3600, "60:00.00"}, {-0.5, "—"}, {std::nan(""), "—"}};
    for (const auto& c : labels)
        EXPECT_EQ(VideoEditorCursorWaveform::timeLabel(c.seconds), QString::fromUtf8(c.label)) << c.seconds;

    const struct {
        double t;
        double start;
    } windows[] = {{4.5, 0}, {6, 3}, {2, -3}, {5.9, 0}, {7.5, 3}, {0, -3}, {-1, -6}};
    for (const auto& c : windows)
        EXPECT_EQ(VideoEditorCursorWaveform::requestStart(c.t), c.start) << c.t;

    // Volume 1: a peak of 0.5 is 42 % of the height. Volume 2 with peaks up to 0.8: the loudest fills
    // 84 % and the others scale with it. No gain: every bar is the 1-point floor.
    // Below 1.2 points of height the top itself is under a point, and every bar is the top.
    const struct {
        std::vector<double> levels;
        double gain;
        double height;
        std::vector<double> heights;
    } bars[] = {
        {{0.5, 1, 0}, 1, 100, {42, 84, 1}},
        {{0.8, 0.4, 0.2}, 2, 100, {84, 42, 21}},
        {{0.8, 0.4}, 0, 100, {1, 1}},
        {{0.8, -1}, -2, 100, {1, 1}},
        {{0.5, 0}, 1, 1, {0.84, 0.84}},
        {{0.5}, 1, -5, {0}},
        {{}, 1, 100, {}},
    };
    for (const auto& c : bars) {
        const std::vector<double> heights = VideoEditorCursorWaveform::barHeights(c.levels, c.gain, c.height);
        ASSERT_EQ(heights.size(), c.heights.size());
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], c.heights[i], 1e-9) << "gain " << c.gain << ", bar " << i;
    }
}

TEST(VideoEditorCursorWaveform, BarsCoverTheClipOnlyAtOneBarPerTwoPoints)
{
    application();
    ManualClock clock;
    ScriptedPeaks peaks(clock);
    {
        // A 20-second clip starting at 10 s on the timeline; playhead at the clip's start.
        VideoEditorCursorWaveform view(clipOf(20), 10, 10, Qt::cyan, clock, peaks.loader());
        const auto wide = view.bars({600, 50});
        ASSERT_EQ(wide.size(), 150u) << "the left half lies before the clip";
        EXPECT_DOUBLE_EQ(wide.front().left(), 300);
        EXPECT_DOUBLE_EQ(wide.front().width(), 1);
        EXPECT_DOUBLE_EQ(wide[1].left(), 302);
        // Overview 0.2 at volume 1: 0.2 × 42 = 8.4 points, centred.
        EXPECT_NEAR(wide.front().height(), 0.2 * 0.84 * 50, 1e-5);
        EXPECT_NEAR(wide.front().top(), (50 - 0.2 * 0.84 * 50) / 2, 1e-5);

        view.setCurrentTime(29); // 1 s before the clip's end: four sixths of the window show bars
        const auto nearEnd = view.bars({600, 50});
        ASSERT_EQ(nearEnd.size(), 200u);
        EXPECT_DOUBLE_EQ(nearEnd.front().left(), 0);
        EXPECT_DOUBLE_EQ(nearEnd.back().left(), 398);

        view.setCurrentTime(15);
        const auto widest = view.bars({1500, 50});
        ASSERT_EQ(widest.size(), 600u);
        EXPECT_DOUBLE_EQ(widest[1].left(), 2.5);
        EXPECT_DOUBLE_EQ(widest[1].width(), 1.5);
        const auto narrow = view.bars({1, 50});
        ASSERT_EQ(narrow.size(), 1u);
        EXPECT_DOUBLE_EQ(narrow.front().width(), 1);

        // Silence, no sound of its own or no overview: a flat 1-point line where the clip is.
        VideoEditorClip muted = clipOf(20);
        muted.includesAudio = false;
        view.setClip(muted, 10);
        for (const QRectF& bar : view.bars({600, 50}))
            ASSERT_DOUBLE_EQ(bar.height(), 1);
        VideoEditorClip bare = clipOf(20);
        bare.waveformPeaks.clear();
        view.setClip(bare, 10);
        EXPECT_EQ(view.bars({600, 50}).size(), 300u);
        EXPECT_DOUBLE_EQ(view.bars({600, 50}).front().height(), 1);
        // A clip without a speed map has no bars at all.
        bare.timeMap = {};
        view.setClip(bare, 10);
        EXPECT_TRUE(view.bars({600, 50}).empty());
    }
    TaskHandle::drain(5s);
}

TEST(VideoEditorCursorWaveform, FinePeaksLoadAfterTheyRestAndOnlyWhenTheWindowMoves)
{
    application();
    ManualClock clock;
    ScriptedPeaks peaks(clock);
    {
        VideoEditorClip clip = clipOf(20);
        clip.timeMap = constantMap(20, 2); // double speed: clip time t is source second 2t
        clip.sourceDuration = 40;
        VideoEditorCursorWaveform view(clip, 0, 1.5, Qt::cyan, clock, peaks.loader());
        clock.advance(1s);
        EXPECT_TRUE(peaks.reads.empty()) << "nothing loads while the view is hidden";

        view.show();
        clock.advance(119ms);
        EXPECT_TRUE(peaks.reads.empty());
        clock.advance(1ms);
        ASSERT_TRUE(testing::waitUntil([&] { return view.completedRequest().has_value(); }, 5s));
        ASSERT_EQ(peaks.reads.size(), 1u);
        EXPECT_EQ(peaks.reads[0].path, "/media/voice.wav");
        // 900 centres of 10-ms steps from −3 s, clamped to the clip, at double speed.
        const std::vector<double>& times = peaks.reads[0].times;
        ASSERT_EQ(times.size(), 900u);
        EXPECT_DOUBLE_EQ(times[0], 0);
        EXPECT_DOUBLE_EQ(times[299], 0);
        EXPECT_NEAR(times[300], 0.01, 1e-9);
        EXPECT_NEAR(times[899], 2 * 5.995, 1e-9);
        EXPECT_EQ(view.completedRequest()->start, -3);
        EXPECT_EQ(view.detailedPeaks().size(), 900u);
        EXPECT_FLOAT_EQ(view.level(1), 0.7f);

        // Within the same 3-second step: no read.
        view.setCurrentTime(2.9);
        clock.advance(1s);
        QCoreApplication::processEvents();
        EXPECT_EQ(peaks.reads.size(), 1u);

        // Into the next step: a read 0.12 s later. While it runs, the old fine peaks serve their window
        // (up to 6 s) and the overview the rest.
        peaks.delay = 1s;
        peaks.answer = 0.4f;
        view.setCurrentTime(6.5);
        clock.advance(120ms);
        ASSERT_EQ(peaks.reads.size(), 2u);
        EXPECT_FLOAT_EQ(view.level(5.9), 0.7f);
        EXPECT_FLOAT_EQ(view.level(6.1), 0.2f);
        clock.advance(1s);
        ASSERT_TRUE(testing::waitUntil([&] { return view.completedRequest()->start == 3; }, 5s));
        EXPECT_FLOAT_EQ(view.level(6.1), 0.4f);
        EXPECT_FLOAT_EQ(view.level(2), 0.2f);

        // A new speed map: the held peaks no longer count, and a new read starts.
        VideoEditorClip faster = clip;
        faster.timeMap = constantMap(10, 4);
        view.setClip(faster, 0);
        EXPECT_FLOAT_EQ(view.level(6.1), 0.2f);
        peaks.delay = 0ms;
        peaks.answer = 0.9f;
        clock.advance(120ms);
        ASSERT_TRUE(testing::waitUntil([&] { return view.level(6.1) > 0.8; }, 5s));
        EXPECT_EQ(peaks.reads.size(), 3u);
    }
    TaskHandle::drain(5s);
}

TEST(VideoEditorCursorWaveform, ScrubbingHidingAndFailedReadsChangeNothing)
{
    application();
    ManualClock clock;
    ScriptedPeaks peaks(clock);
    {
        VideoEditorCursorWaveform view(clipOf(30), 0, 4.5, Qt::cyan, clock, peaks.loader());
        view.show();
        // Scrubbing across steps faster than 0.12 s reads only where the playhead rests.
        for (const double t : {7.0, 10.0, 13.0, 16.0}) {
            clock.advance(60ms);
            view.setCurrentTime(t);
        }
        clock.advance(119ms);
        EXPECT_TRUE(peaks.reads.empty());
        clock.advance(1ms);
        ASSERT_TRUE(testing::waitUntil([&] { return view.completedRequest().has_value(); }, 5s));
        ASSERT_EQ(peaks.reads.size(), 1u);
        EXPECT_EQ(view.completedRequest()->start, 12);

        // Hidden during the wait: nothing is read.
        view.setCurrentTime(20);
        clock.advance(60ms);
        view.hide();
        clock.advance(1s);
        QCoreApplication::processEvents();
        EXPECT_EQ(peaks.reads.size(), 1u);

        // A failed read and an empty one leave the held peaks as they were.
        view.show();
        peaks.fails = true;
        clock.advance(120ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(peaks.reads.size(), 2u);
        EXPECT_EQ(view.completedRequest()->start, 12);
        peaks.fails = false;
        peaks.answer = std::nullopt;
        view.setCurrentTime(24);
        clock.advance(120ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(peaks.reads.size(), 3u);
        EXPECT_EQ(view.completedRequest()->start, 12);
        EXPECT_FLOAT_EQ(view.detailedPeaks().front(), 0.7f);

        // A read under way when the view goes is cancelled and never writes.
        peaks.answer = 0.1f;
        peaks.delay = 1s;
        view.setCurrentTime(27);
        clock.advance(120ms);
        ASSERT_EQ(peaks.reads.size(), 4u);
        view.hide();
        clock.advance(2s);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.completedRequest()->start, 12);
    }
    TaskHandle::drain(5s);
}

namespace {

// A mono 16-bit WAV of `seconds`: a 220 Hz tone whose loudness swells and fades every 1.5 s, with a
// short silence every 4 s.
void writeSwellingTone(const std::string& path, double seconds)
{
    constexpr int rate = 44100;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double swell = 0.15 + 0.85 * std::pow(std::sin(M_PI * t / 1.5), 2);
        const double gate = std::fmod(t, 4.0) > 3.6 ? 0.02 : 1.0;
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(30000 * swell * gate * std::sin(2 * M_PI * 220 * t))));
    }
}

} // namespace

TEST(VideoEditorCursorWaveformScreenshot, ChildShowsWaveforms)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of WaveformsOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("swell.wav");
    writeSwellingTone(path, 20);
    ManualClock clock;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Cursor waveform"));
        window.setObjectName(QStringLiteral("waveformWindow"));
        window.setStyleSheet(
            QStringLiteral("QWidget#waveformWindow { background: #1d2b3a; } QLabel, QWidget { color: #c8d4e0; }"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        // The clip starts at 2 s on the timeline. Fine peaks read through the media layer at 7.25 s, the
        // overview only (a flat coarse shape) at the clip's start, and half volume near the clip's end.
        VideoEditorClip clip = clipOf(20, 0.5f, path);
        for (std::size_t i = 0; i < clip.waveformPeaks.size(); ++i)
            clip.waveformPeaks[i] = static_cast<float>(0.3 + 0.6 * std::pow(std::sin(M_PI * i / 13.5), 2));
        VideoEditorClip quiet = clip;
        quiet.volume = 0.5;
        std::vector<VideoEditorCursorWaveform*> views;
        for (const auto& [title, shown, time, fine] :
            std::initializer_list<std::tuple<const char*, const VideoEditorClip*, double, bool>>{
                {"fine peaks around 0:07.25", &clip, 7.25, true}, {"overview at the clip's start", &clip, 2, false},
                {"half volume, 1 s before the end", &quiet, 21, true}}) {
            auto* caption = new QLabel(QString::fromUtf8(title));
            caption->setTextFormat(Qt::PlainText);
            column->addWidget(caption);
            using Loader = VideoEditorCursorWaveform::PeakLoader;
            auto* view = new VideoEditorCursorWaveform(*shown, 2, time, QColor(0x4f, 0xc3, 0xf7), clock,
                fine ? Loader{}
                     : Loader([](std::string, int, std::optional<std::vector<double>>,
                                  CancellationToken) -> QCoro::Task<Result<std::vector<float>, AudioEditorError>> {
                           co_return Failure(AudioEditorError::platformError("not read"));
                       }));
            view->setFixedSize(600, 90);
            views.push_back(view);
            column->addWidget(view);
        }
        window.resize(632, 420);
        window.show();
        QCoreApplication::processEvents();
        clock.advance(120ms);
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return views[0]->completedRequest() && views[2]->completedRequest();
            },
            30s));
        EXPECT_EQ(views[0]->completedRequest()->start, 0);
        EXPECT_EQ(views[0]->detailedPeaks().size(), 900u);
        // The swell is loudest 0.75 s into the clip and quietest at 1.5 s (peaks are shown as square roots).
        EXPECT_GT(views[0]->level(0.75), 0.9);
        EXPECT_LT(views[0]->level(1.5), 0.5);
        EXPECT_FALSE(views[1]->completedRequest());
        window.update();
        testing::runEventsFor(300ms);
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");
    }
    TaskHandle::drain(5s);
}

TEST(VideoEditorCursorWaveformScreenshot, WaveformsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorCursorWaveformScreenshot.ChildShowsWaveforms", childVariable,
        {std::string("video-editor-cursor-waveform.png")}, 5000);
}

} // namespace quillfen::cursor_waveform_test
