// White balance from a picked grey patch: the patch average on small generated frames, the frame of the
// selected clip under the playhead, the pick written as one undo step, and the popover on a virtual X
// display (its picture kept under the build folder's test-artifacts).
#include "Quillfen/VideoEditor/WhiteBalance/VideoEditorWhiteBalance.h"

#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWhiteBalancePicker.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace quillfen::videoeditor_white_balance_test {

using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

// Its presence decides which of the two screenshot tests at the end runs: the child skips without
// it, the parent skips with it. Its value is the stem of the names the child waits on.
constexpr const char* childVariable = "QUILLFEN_VIDEO_WHITE_BALANCE_SCREENSHOT_CHILD";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// RGBA8888 stores the alpha as given, so a fill with alpha 252 reaches `averageColor` as not quite
// opaque.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Runs `task` on the event loop to its end.
template <typename T> T await(QCoro::Task<T> task)
{
    // Empty until the task ends, so it serves both as the end condition of the event loop and as a
    // place for a `T` that need not be default-constructible.
    std::optional<T> result;
    // The lambda outlives its coroutine, which reaches `result` and `task` through it.
    auto body = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    // A QCoro task starts at the call: `body()` runs to its first suspension here, and a task that
    // never suspends has filled `result` before the wait begins. `waiting` holds the coroutine
    // while the events run.
    auto waiting = body();
    testing::runEventsWhile([&] { return !result; });
    return std::move(*result);
}

// An editor with one selected video clip of 4 s at the start of the timeline, whose media shows
// `colourAt(second)` at 1280 × 720.
struct Picking {
    // Colours are 0xAARRGGBB. The default is a warm grey (red 138, green 122, blue 102), so a pick
    // on it has a cast to correct and must move the blue gain away from 1.
    Picking(std::function<std::uint32_t(double)> colourAt = [](double) { return 0xff8a7a66u; })
    {
        testing::ensureWidgetApplication("videoeditor_tests");
        clipID = f.addClip(4);
        VideoMediaInfo info;
        info.duration = 4;
        info.videoTracks = 1;
        info.width = 1280;
        info.height = 720;
        // Registered under the clip's own URL, with the clip's length of 4 s, so that a frame
        // asked for this clip is drawn by `colourAt`.
        f.builder.media->addMedia(f.clip(clipID).url, info, colourAt);
        // Selected, with the playhead inside the clip: a fresh `Picking` can load a frame as it
        // stands, and a test spoils one condition at a time.
        f.model.selectedClipID = clipID;
        f.model.currentTime = 1;
    }
    // Stands in for a loaded frame, with a picture of the test's choice. The clip and project are
    // recorded as they are at this call; a pick made after either has changed is refused as
    // `changed`.
    VideoEditorWhiteBalanceFrame frame(QImage image)
    {
        return {std::move(image), f.clip(clipID), f.model.currentProjectID.peek()};
    }

    VideoEditorEditing f;
    Uuid clipID;
};

} // namespace

TEST(VideoEditorWhiteBalanceSampling, ThePatchMeanIsTakenInLinearLightAndEncodedBack)
{
    testing::ensureWidgetApplication("videoeditor_tests");
    // Columns of red 255 and 0 in turn: the linear mean of the 7 × 7 patch (three red columns of seven)
    // is 3/7, encoded back; a mean of the codes would be far darker.
    QImage stripes = filled(12, 9, Qt::black);
    // The even columns are red, so columns 3 ... 9 hold three of them: 4, 6 and 8.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; x += 2)
            stripes.setPixelColor(x, y, QColor(255, 0, 0));
    const auto average = averageColor(stripes, 6.5 / 12, 4.5 / 9); // centre pixel (6, 4): columns 3 ... 9
    ASSERT_TRUE(average);
    // 3/7 is about 0.43 in linear light and about 0.69 once encoded; a mean of the codes would
    // stay at 0.43.
    EXPECT_NEAR((*average)[0], linearToSrgb(3.0 / 7), 1e-6);
    EXPECT_EQ((*average)[1], 0);

    // Near the edges the patch keeps only what lies inside: a 4 × 4 corner, the last column and row at 1.
    QImage corners = filled(20, 16, QColor(30, 30, 30));
    // The patch reaches three pixels each way, so around pixel (0, 0) just columns and rows 0 ...
    // 3 remain: exactly this block. The second colour is its mirror image in columns 16 ... 19 and
    // rows 12 ... 15.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            corners.setPixelColor(x, y, QColor(200, 100, 50));
            corners.setPixelColor(19 - x, 15 - y, QColor(60, 120, 180));
        }
    // `want` is in codes of 0 ... 255. The point (0.04, 0.05) falls at 0.8 pixels both ways, still
    // in pixel (0, 0), and so gives the same corner as (0, 0).
    const struct {
        double x, y;
        double want[3];
    } cases[] = {{0, 0, {200, 100, 50}}, {1, 1, {60, 120, 180}}, {0.04, 0.05, {200, 100, 50}}};
    for (const auto& c : cases) {
        const auto got = averageColor(corners, c.x, c.y);
        ASSERT_TRUE(got) << c.x << " " << c.y;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR((*got)[static_cast<std::size_t>(ch)], c.want[ch] / 255, 1e-6) << c.x << " " << ch;
    }
    // A point one pixel further in takes in the grey around the corner.
    EXPECT_GT((*averageColor(corners, 4.5 / 20, 0))[0], 30.0 / 255);
    // Pixel 4 reaches columns 1 ... 7, three of the corner's colour and four of grey, so red must
    // lie strictly between the two.
    EXPECT_LT((*averageColor(corners, 4.5 / 20, 0))[0], 200.0 / 255);

    // The edges 0 and 1 themselves are valid, as the cases above show. NaN needs its own case
    // because it compares false with everything: a test for `x < 0 || x > 1` alone would let it
    // through.
    for (const auto& [x, y] : {std::pair{-0.01, 0.5}, {0.5, 1.01}, {nan, 0.5}, {0.5, INFINITY}})
        EXPECT_FALSE(averageColor(corners, x, y)) << x << " " << y;
    // Not quite opaque: no average.
    EXPECT_FALSE(averageColor(filled(8, 8, QColor(128, 128, 128, 252)), 0.5, 0.5));
    // The same grey at full alpha has an average, so the refusal above comes from the alpha alone.
    EXPECT_TRUE(averageColor(filled(8, 8, QColor(128, 128, 128, 255)), 0.5, 0.5));
}

TEST(VideoEditorWhiteBalancePicking, APickWritesOnlyTheNeutralGainsAsOneUndoStep)
{
    Picking p;
    // The grade starts with values other than the defaults, a blue gain among them, to show that a
    // pick builds on the gains already there and leaves the other settings as they were.
    p.f.model.setColor(
        [] {
            VideoEditorColor color;
            color.temperature = 400;
            color.contrast = 1.2;
            color.neutralBlue = 1.1;
            return color;
        }(),
        p.clipID);
    // Drops the step of the `setColor` above, so that a depth of 1 later counts the pick alone.
    p.f.model.clearUndoHistory();
    const VideoEditorColor before = p.f.clip(p.clipID).color;
    const auto frame = p.frame(filled(64, 36, QColor(153, 128, 102)));

    ASSERT_TRUE(await(applyWhiteBalanceSample(frame, {0.5, 0.5}, p.f.model, {})));
    const VideoEditorColor after = p.f.clip(p.clipID).color;
    VideoEditorColor want = before;
    // The expected gains come from the same starting grade and the patch's exact codes. The
    // comparisons allow 1e-5 because the pick's average has gone through linear light and back.
    ASSERT_TRUE(want.applyNeutralSample(153 / 255.0, 128 / 255.0, 102 / 255.0));
    EXPECT_NEAR(after.neutralRed, want.neutralRed, 1e-5);
    EXPECT_NEAR(after.neutralGreen, want.neutralGreen, 1e-5);
    EXPECT_NEAR(after.neutralBlue, want.neutralBlue, 1e-5);
    // The patch has more red than green and less blue, so neutralising it lowers the red gain
    // below 1 and raises the blue one above its former 1.1.
    EXPECT_LT(after.neutralRed, 1);
    EXPECT_GT(after.neutralBlue, before.neutralBlue);
    // With the three gains put back, equality with `before` covers all the other settings at once,
    // including ones this test does not name.
    VideoEditorColor others = after;
    others.neutralRed = before.neutralRed;
    others.neutralGreen = before.neutralGreen;
    others.neutralBlue = before.neutralBlue;
    EXPECT_EQ(others, before);
    EXPECT_EQ(p.f.model.undoDepth(), 1);
    ASSERT_TRUE(p.f.model.previewColorState().settings(p.clipID));
    EXPECT_EQ(p.f.model.previewColorState().settings(p.clipID)->color, after);

    // The next colour edit, however soon, is a step of its own; undo brings back the grade before.
    VideoEditorColor next = after;
    next.tint = 10;
    p.f.model.setColor(next, p.clipID);
    EXPECT_EQ(p.f.model.undoDepth(), 2);
    // The first undo takes back the tint, the second the pick.
    p.f.model.undo();
    p.f.model.undo();
    EXPECT_EQ(p.f.clip(p.clipID).color, before);
}

TEST(VideoEditorWhiteBalancePicking, PicksThatCannotBeUsedWriteNothing)
{
    using E = VideoEditorWhiteBalanceError;
    // `meanwhile` runs between the taking of the frame and the pick. It is empty where the point
    // or the patch itself is the reason for the refusal.
    const struct {
        const char* name;
        std::array<double, 2> point;
        QColor colour;
        std::function<void(Picking&)> meanwhile;
        E want;
    } cases[] = {
        {"outside the frame", {1.2, 0.5}, QColor(120, 120, 110), {}, E::unsuitable},
        {"black patch", {0.5, 0.5}, QColor(3, 3, 3), {}, E::unsuitable},
        {"clipped patch", {0.5, 0.5}, QColor(255, 254, 252), {}, E::unsuitable},
        {"clip edited", {0.5, 0.5}, QColor(120, 120, 110), [](Picking& p) { p.f.model.setBrightness(0.2, p.clipID); },
            E::changed},
        {"another clip selected", {0.5, 0.5}, QColor(120, 120, 110),
            [](Picking& p) { p.f.model.selectedClipID = p.f.addClip(2); }, E::changed},
        {"project switched", {0.5, 0.5}, QColor(120, 120, 110),
            [](Picking& p) { p.f.model.currentProjectID = Uuid::random(); }, E::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picking p;
        const auto frame = p.frame(filled(32, 18, c.colour));
        if (c.meanwhile)
            c.meanwhile(p);
        // Read after `meanwhile`, so that a step or grade change made by that edit is not blamed
        // on the pick.
        const int depth = p.f.model.undoDepth();
        const VideoEditorColor before = p.f.clip(p.clipID).color;
        const auto result = await(applyWhiteBalanceSample(frame, c.point, p.f.model, {}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), VideoEditorWhiteBalanceFailure::of(c.want));
        EXPECT_EQ(p.f.clip(p.clipID).color, before);
        EXPECT_EQ(p.f.model.undoDepth(), depth);
    }
    EXPECT_EQ(description(E::unsuitable), "Choose a midtone gray patch, away from black or clipped highlights.");
}

TEST(VideoEditorWhiteBalancePicking, TheFrameIsTheSelectedClipsSourceUnderThePlayheadWithItsGrade)
{
    // Second s of the source shows red s × 50: the frame at the playhead is the source second the time
    // map gives there.
    Picking p([](double s) { return 0xff000000u | static_cast<std::uint32_t>(std::lround(s * 50)) << 16 | 0x4040u; });
    // The clip starts at 0, so the playhead stands at source second 1.5, whose red is 1.5 × 50 =
    // 75.
    p.f.model.currentTime = 1.5;
    auto loaded = await(loadWhiteBalanceFrame(p.clipID, p.f.model, {}));
    ASSERT_TRUE(loaded) << loaded.error().description();
    // The 1280 × 720 source comes back at three quarters of its size, while the 640 × 360 movie
    // further down keeps its own.
    EXPECT_EQ(loaded.value().image.width(), 960);
    EXPECT_EQ(loaded.value().image.height(), 540);
    EXPECT_EQ(loaded.value().image.pixelColor(480, 270), QColor(75, 0x40, 0x40));
    EXPECT_EQ(loaded.value().clip, p.f.clip(p.clipID));
    EXPECT_GE(p.f.model.pauseCount(), 1);

    // Drawn with the clip's grade: twice the red gain.
    VideoEditorColor color;
    color.neutralRed = 2;
    p.f.model.setColor(color, p.clipID);
    loaded = await(loadWhiteBalanceFrame(p.clipID, p.f.model, {}));
    ASSERT_TRUE(loaded);
    const int red = loaded.value().image.pixelColor(10, 10).red();
    // The gain works in linear light: code 75 is about 0.070, doubled 0.141, which encodes to
    // about 105. Doubling the code itself would give 150.
    EXPECT_NEAR(red, 255 * linearToSrgb(2 * srgbToLinear(75.0 / 255)), 1);

    // A clip with a rendered movie is drawn from that movie.
    VideoMediaInfo info;
    info.duration = 4;
    info.videoTracks = 1;
    info.width = 640;
    info.height = 360;
    p.f.builder.media->addMedia("/media/rendered.mov", info, [](double) { return 0xff102030u; });
    // `clips[0]` is the one clip `Picking` added. Its own media stays registered, so the size and
    // colour below tell which of the two movies was drawn.
    p.f.model.clips.mutate([&](auto& clips) { clips[0].renderedURL = "/media/rendered.mov"; });
    loaded = await(loadWhiteBalanceFrame(p.clipID, p.f.model, {}));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.value().image.size(), QSize(640, 360));
    // Green is compared because the clip still carries the doubled red gain, which changes red but
    // not green.
    EXPECT_EQ(loaded.value().image.pixelColor(5, 5).green(), 0x20);
}

TEST(VideoEditorWhiteBalancePicking, TheFrameLoadNeedsThePlayheadInTheSelectedVideoClip)
{
    using E = VideoEditorWhiteBalanceError;
    // Each `shape` changes one thing in a `Picking` that would load. The first two cases fix the
    // range: a clip of 4 s from 0 holds the playhead at 0 but no longer at 4.
    const struct {
        const char* name;
        std::function<void(Picking&)> shape;
        bool loads;
    } cases[] = {
        {"at the clip's start", [](Picking& p) { p.f.model.currentTime = 0; }, true},
        {"at the clip's end", [](Picking& p) { p.f.model.currentTime = 4; }, false},
        {"nothing selected", [](Picking& p) { p.f.model.selectedClipID = std::nullopt; }, false},
        {"another clip selected", [](Picking& p) { p.f.model.selectedClipID = p.f.addClip(3); }, false},
        {"rebuilding", [](Picking& p) { p.f.model.isRebuilding = true; }, false},
        {"importing", [](Picking& p) { p.f.model.isImporting = true; }, false},
        {"an empty time map",
            [](Picking& p) { p.f.model.clips.mutate([](auto& clips) { clips[0].timeMap = VideoEditorTimeMap(); }); },
            false},
        {"an audio clip",
            [](Picking& p) {
                p.f.model.clips.mutate([](auto& clips) { clips[0].kind = VideoEditorMediaKind::audio; });
            },
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picking p;
        c.shape(p);
        const int pauses = p.f.model.pauseCount();
        const auto loaded = await(loadWhiteBalanceFrame(p.clipID, p.f.model, {}));
        EXPECT_EQ(static_cast<bool>(loaded), c.loads);
        if (!c.loads) {
            EXPECT_EQ(loaded.error(), VideoEditorWhiteBalanceFailure::of(E::selectFrame));
            EXPECT_EQ(loaded.error().description(), "Move the playhead inside the selected video clip.");
            EXPECT_EQ(p.f.model.pauseCount(), pauses) << "nothing is paused for a refused load";
        }
    }

    // An edit while the frame is drawn makes the frame stale; a cancelled load reports a cancellation.
    Picking edited;
    // The load has begun when this call returns, so the edit on the next line falls between its
    // reading of the clip and its result.
    auto task = loadWhiteBalanceFrame(edited.clipID, edited.f.model, {});
    edited.f.model.setSaturation(0.5, edited.clipID);
    const auto stale = await(std::move(task));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), VideoEditorWhiteBalanceFailure::of(E::changed));
    Picking cancelled;
    CancellationSource source;
    auto running = loadWhiteBalanceFrame(cancelled.clipID, cancelled.f.model, source.token());
    source.cancel();
    const auto dropped = await(std::move(running));
    ASSERT_FALSE(dropped);
    // A cancellation is told by its own flag and has no words for the user, unlike the other
    // failures.
    EXPECT_TRUE(dropped.error().cancelled);
    EXPECT_EQ(dropped.error().description(), "");
}

TEST(VideoEditorWhiteBalancePicker, ArrowKeysStepAPatchAndAClickPicksAndCloses)
{
    Picking p;
    VideoEditorWhiteBalancePicker picker(p.f.model, p.clipID);
    bool dismissed = false;
    QObject::connect(&picker, &VideoEditorWhiteBalancePicker::dismissed, [&] { dismissed = true; });
    picker.show();
    // Ends on either outcome, so a refused load reaches the assertion below with its text instead
    // of waiting for a frame that will not come.
    testing::runEventsWhile([&] { return !picker.frame() && picker.errorText().isEmpty(); });
    ASSERT_TRUE(picker.frame()) << picker.errorText().toStdString();

    // 960 × 540: a step is 7 pixels; the point stops at the edges.
    EXPECT_TRUE(picker.handleKeyPress(Qt::Key_Right));
    // The step equals the width of the averaged patch, so the patches of neighbouring steps touch
    // without overlapping.
    EXPECT_NEAR(picker.samplePoint()[0], 0.5 + 7.0 / 960, 1e-12);
    // 100 steps are 700 pixels, far more than the 270 from the centre to the top edge, so the
    // point must have been held at exactly 0.
    for (int i = 0; i < 100; ++i)
        picker.handleKeyPress(Qt::Key_Up);
    EXPECT_EQ(picker.samplePoint()[1], 0);
    EXPECT_FALSE(picker.handleKeyPress(Qt::Key_A));

    // Return picks; a second Return during the pick is dropped; success closes the popover.
    EXPECT_TRUE(picker.handleKeyPress(Qt::Key_Return));
    ASSERT_TRUE(picker.isSampling());
    // The key still counts as handled though it starts no pick; the undo depth of 1 below shows
    // that just one was written.
    EXPECT_TRUE(picker.handleKeyPress(Qt::Key_Return));
    testing::runEventsWhile([&] { return picker.isSampling(); });
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(p.f.model.undoDepth(), 1);
    EXPECT_NE(p.f.clip(p.clipID).color.neutralBlue, 1);
}

TEST(VideoEditorWhiteBalancePickerScreenshot, ChildShowsThePicker)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of PickerOnAVirtualDisplay";
    // Must come before `Picking`, whose constructor asks for the application without naming a
    // platform: a process has one QApplication, and its platform is fixed when it is made.
    testing::ensureWidgetApplication("videoeditor_tests", testing::screenOrOffscreenPlatform());
    Picking p([](double) { return 0xff9a8466u; });
    VideoEditorWhiteBalancePicker picker(p.f.model, p.clipID);
    picker.setWindowTitle(QStringLiteral("White balance"));
    picker.show();
    testing::runEventsWhile([&] { return !picker.frame() && picker.errorText().isEmpty(); });
    picker.setSamplePoint({0.3, 0.4});
    testing::runEventsFor(300ms);
    // `std::endl` flushes, so the line is out before the child stops to wait with its window still
    // on the screen.
    std::cout << "READY " << picker.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    // The refusal of a playhead outside the clip, under an empty frame area.
    p.f.model.currentTime = 10;
    // The clip ends at 4 s, so this picker's load is refused. The first picker is still open under
    // the same title, and the window id in the READY line tells the two apart.
    VideoEditorWhiteBalancePicker refused(p.f.model, p.clipID);
    refused.setWindowTitle(QStringLiteral("White balance"));
    refused.show();
    testing::runEventsWhile([&] { return refused.errorText().isEmpty(); });
    testing::runEventsFor(300ms);
    std::cout << "READY " << refused.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
}

TEST(VideoEditorWhiteBalancePickerScreenshot, PickerOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // The first argument must match the child test's suite and name. The pictures are named in the
    // order in which the child shows its two windows.
    testing::captureChildPictures("VideoEditorWhiteBalancePickerScreenshot.ChildShowsThePicker", childVariable,
        {std::string("video-editor-white-balance-picker.png"), std::string("video-editor-white-balance-refused.png")},
        2000);
}

} // namespace quillfen::videoeditor_white_balance_test
