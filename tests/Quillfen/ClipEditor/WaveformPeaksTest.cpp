/*
 * Checks waveform peaks on generated sound files, mostly silence broken by single loud frames at
 * known places, so that the value of each window can be worked out by hand. Most tests read the
 * peaks directly; the last goes through the loader's coroutine, where the main thread has to keep
 * processing events for the answer to arrive.
 */
#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "Quillfen/ClipEditor/WaveformPeakLoader.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

namespace {

constexpr std::size_t peakFileFrames = 180 * 1000;

// The frame at the centre of the i-th of 180 slices of the peak test files.
std::size_t sliceCentre(std::size_t i)
{
    // Slices are 1000 frames long, so slice 10 has its centre at about (10 + 0.5) * 1000 = 10,500.
    return static_cast<std::size_t>((static_cast<double>(i) + 0.5) / 180 * peakFileFrames);
}

} // namespace

TEST(WaveformPeaks, TheLoudestWindowIsOneAndOthersFollowTheSquareRoot)
{
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("peaks.wav");
    writeSound(path, 44100, 1, peakFileFrames, [](std::size_t frame, int) {
        // The clicks sit off the centre, so a reader that looked at the centre frame alone would
        // miss them.
        if (frame == sliceCentre(10) + 100)
            return 0.25F;
        if (frame == sliceCentre(50) - 200)
            return -0.0625F;
        return 0.0F;
    });
    auto peaks = readWaveformPeaks(path, 180);
    ASSERT_TRUE(peaks.ok()) << peaks.error().message;
    ASSERT_EQ(peaks.value().size(), 180U);
    for (std::size_t i = 0; i < 180; ++i) {
        // Each window is taken relative to the loudest, then rooted: 0.0625 / 0.25 = 0.25, whose
        // square root is 0.5. The sign of the click plays no part.
        const float want = i == 10 ? 1.0F : i == 50 ? 0.5F : 0.0F;
        EXPECT_NEAR(peaks.value()[i], want, 1e-6) << i;
    }
}

TEST(WaveformPeaks, SilenceGivesZerosAndStereoShowsEitherChannel)
{
    testing::TemporaryDirectory folder;
    writeSound(folder.file("silent.wav"), 44100, 2, peakFileFrames, [](std::size_t, int) { return 0.0F; });
    auto silent = readWaveformPeaks(folder.file("silent.wav"), 180);
    ASSERT_TRUE(silent.ok());
    // The loudest window is zero here, so scaling by it must not divide 0 by 0; a NaN would fail
    // this comparison.
    EXPECT_EQ(silent.value(), std::vector<float>(180, 0.0F));

    writeSound(folder.file("right.wav"), 44100, 2, peakFileFrames,
        [](std::size_t frame, int channel) { return channel == 1 && frame == sliceCentre(3) ? 0.5F : 0.0F; });
    auto right = readWaveformPeaks(folder.file("right.wav"), 180);
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(right.value()[3], 1.0F);
    EXPECT_EQ(right.value()[4], 0.0F);
}

TEST(WaveformPeaks, TimesPlaceTheirWindowsAndAreHeldInsideTheFile)
{
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("clicks.wav");
    constexpr std::size_t length = 44100;
    // Clicks inside the first 512 frames and the last 257, and a louder one just before the last window.
    writeSound(path, 44100, 1, length, [](std::size_t frame, int) {
        if (frame == 300 || frame == length - 200)
            return 0.5F;
        return frame == length - 300 ? 1.0F : 0.0F;
    });
    auto peaks = readWaveformPeaks(path, 1, std::vector<double>{0.0, 1e9});
    ASSERT_TRUE(peaks.ok());
    // Only the windows read count for the scale. Both hold a 0.5 click and so give 1; were the 1.0
    // click at length - 300 included, the first would drop to sqrt(0.5) = 0.71.
    EXPECT_EQ(peaks.value(), (std::vector<float>{1.0F, 1.0F}));

    // An empty list asks for no windows and succeeds, unlike std::nullopt, which gives evenly
    // spread slices.
    auto none = readWaveformPeaks(path, 1, std::vector<double>{});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

TEST(WaveformPeaks, UnreadableFilesAndCancellationFail)
{
    testing::TemporaryDirectory folder;
    testing::writeFile(folder.file("notes.wav"), "not audio at all");
    auto unreadable = readWaveformPeaks(folder.file("notes.wav"), 180);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_FALSE(unreadable.error().isCancellation());

    writeSound(folder.file("a.wav"), 44100, 1, 1000, [](std::size_t, int) { return 0.1F; });
    auto cancelled = readWaveformPeaks(folder.file("a.wav"), 180, std::nullopt, [] { return true; });
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancellation());
}

TEST(WaveformPeaks, TheLoaderReadsOnAWorkerAndAnswersOnTheMainThread)
{
    application();
    testing::TemporaryDirectory folder;
    writeSound(folder.file("a.wav"), 44100, 1, peakFileFrames,
        [](std::size_t frame, int) { return frame == sliceCentre(7) ? 0.5F : 0.0F; });
    std::optional<Result<std::vector<float>, AudioEditorError>> result;
    const std::string path = folder.file("a.wav");
    const std::optional<std::vector<double>> everywhere;
    const CancellationToken token;
    // The closure outlives its coroutine, which refers to what it captured.
    auto load = [&]() -> QCoro::Task<> { result = co_await loadWaveformPeaks(path, 180, everywhere, token); };
    auto task = load();
    // The wait has to process events: the answer comes through this thread's event loop, and
    // merely blocking would hold it back until the 20 s limit.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return result.has_value();
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(result->ok());
    EXPECT_EQ(result->value()[7], 1.0F);
}

} // namespace quillfen::clipeditor_test
