/*
 * Gives the beat analysis sound whose clicks are known and compares tempo, onsets, beat grid and
 * outline with them. Tests that go through a path write generated click tracks as WAV files; tests
 * of reading, failing and cancelling pass an opened file with a counting decoder behind it. The
 * last tests call the single steps with hand-made envelopes and onset positions. The analysis
 * works in hops of 1024 frames, so times from real audio are compared within a hop or two.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorBeatAnalysis.h"
#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "Quillfen/VideoEditor/Analysis/VideoEditorBeatAnalysisTask.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace quillfen::beat_analysis_test {

namespace {

// A click track: a 6 ms burst of a decaying 2 kHz tone every 60 / bpm seconds from `firstClick`, over
// white noise of `noise` amplitude (seeded, so every run hears the same).
struct ClickTrack {
    double bpm = 120;
    int sampleRate = 48000;
    int channels = 1;
    float noise = 0;
    double seconds = 12;
    double firstClick = 0.25;

    // The default track of 12 s at 120 bpm has 24 clicks, from 0.25 s to 11.75 s.
    std::vector<double> clicks() const
    {
        std::vector<double> times;
        for (double t = firstClick; t < seconds; t += 60 / bpm)
            times.push_back(t);
        return times;
    }

    std::vector<float> samples() const
    {
        const auto frames = static_cast<std::size_t>(seconds * sampleRate);
        std::vector<float> out(frames * static_cast<std::size_t>(channels), 0.0F);
        // A new generator with the same seed on each call, so repeated calls return identical
        // samples.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(-1, 1);
        // Drawn for each sample, so the channels carry different noise but the same clicks; a
        // noise of 0 leaves silence.
        for (float& sample : out)
            sample = noise * uniform(random);
        const auto burst = static_cast<std::size_t>(0.006 * sampleRate);
        for (const double click : clicks()) {
            const auto at = static_cast<std::size_t>(click * sampleRate);
            // The second condition cuts off a burst that would run past the end of the track.
            for (std::size_t k = 0; k < burst && at + k < frames; ++k) {
                // Falls in a straight line from 1 at the first frame towards 0 at the end of the
                // burst, so the sharp edge is at the click's time.
                const double decay = 1.0 - static_cast<double>(k) / static_cast<double>(burst);
                const auto value = static_cast<float>(0.8 * decay * std::sin(2 * M_PI * 2000 * k / sampleRate));
                // Added on top of the noise. The burst stays within 0.8 and the loudest noise used
                // here is 0.2, so the sum does not exceed 1.
                for (int c = 0; c < channels; ++c)
                    out[(at + k) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] += value;
            }
        }
        return out;
    }

    // A failed ASSERT leaves only this method; the failure is recorded and the calling test
    // carries on.
    void write(const std::string& path) const
    {
        auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, sampleRate, channels);
        ASSERT_TRUE(writer.ok()) << writer.error();
        const std::vector<float> all = samples();
        // The writer counts frames, not samples, hence the division by the channels.
        ASSERT_TRUE(writer.value()->write(all.data(), all.size() / static_cast<std::size_t>(channels)).ok());
        ASSERT_TRUE(writer.value()->close().ok());
    }
};

// A decoder of generated audio that counts what is read from it, and fails or stops where told.
class GeneratedDecoder final : public AudioFileDecoder {
public:
    // Shared with the test, because the decoder itself moves into the opened file and can no
    // longer be asked. A firstFrame of -1 means that nothing has been read.
    struct Log {
        std::int64_t framesRead = 0;
        int reads = 0;
        std::int64_t firstFrame = -1;
    };

    GeneratedDecoder(int rate, std::int64_t frames, std::shared_ptr<Log> log)
        : m_rate(rate)
        , m_frames(frames)
        , m_log(std::move(log))
    {
    }
    // The number of reads that succeed before the failure: with 5, the sixth read fails.
    std::optional<int> failAtRead;

    double duration() const override { return static_cast<double>(m_frames) / m_rate; }
    int sampleRate() const override { return m_rate; }
    int channels() const override { return 1; }
    bool seek(double seconds) override
    {
        // Rounded, so that a time that is a hair under a whole frame does not land one frame
        // early.
        m_position = static_cast<std::int64_t>(std::llround(seconds * m_rate));
        return true;
    }
    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        // Tested before anything is counted, so the log holds successful reads only.
        if (failAtRead && m_log->reads == *failAtRead)
            return Failure(std::string("The file could not be read."));
        // Recorded at the first read and not at a seek, so it shows where reading really began.
        if (m_log->firstFrame < 0)
            m_log->firstFrame = m_position;
        ++m_log->reads;
        // Signed arithmetic lets the clamp turn a position past the end into 0 frames.
        const auto count = static_cast<std::size_t>(
            std::clamp<std::int64_t>(m_frames - m_position, 0, static_cast<std::int64_t>(frames)));
        for (std::size_t k = 0; k < count; ++k) {
            // A click in the first 64 frames of every half second.
            const std::int64_t frame = m_position + static_cast<std::int64_t>(k);
            // At 8000 Hz the pattern repeats after 4000 frames, which is 120 bpm, with the first
            // click at frame 0. It depends on the absolute frame, so block borders do not matter.
            interleaved[k] = frame % (m_rate / 2) < 64 ? 0.5F : 0.0F;
        }
        m_position += static_cast<std::int64_t>(count);
        m_log->framesRead += static_cast<std::int64_t>(count);
        return count;
    }

private:
    int m_rate;
    std::int64_t m_frames;
    std::int64_t m_position = 0;
    std::shared_ptr<Log> m_log;
};

// Rate and length are given to the decoder and to the file's own fields alike, since either may be
// asked for them.
OpenedAudioFile generatedFile(int rate, double seconds, const std::shared_ptr<GeneratedDecoder::Log>& log,
    std::optional<int> failAtRead = std::nullopt)
{
    OpenedAudioFile file;
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    auto decoder = std::make_unique<GeneratedDecoder>(rate, frames, log);
    // Set while the concrete type is still at hand; after the move only the base class is visible.
    decoder->failAtRead = failAtRead;
    file.decoder = std::move(decoder);
    file.sampleRate = rate;
    file.channels = 1;
    file.frames = frames;
    return file;
}

// Brings a tempo into 70 to 180 by doubling or halving, as the analysis does: 60 becomes 120 and
// 240 becomes 120. It needs a positive value, since doubling 0 would never end.
double folded(double bpm)
{
    while (bpm < 70)
        bpm *= 2;
    while (bpm > 180)
        bpm /= 2;
    return bpm;
}

} // namespace

TEST(VideoEditorBeatAnalysis, ClickTracksGiveTheirTempoOnsetsAndGrid)
{
    testing::TemporaryDirectory folder;
    struct Case {
        double bpm;
        int rate;
        int channels;
        float noise;
    };
    for (const Case& c : {Case{120, 48000, 1, 0}, Case{90, 44100, 1, 0}, Case{128, 48000, 2, 0.1F},
             Case{150, 44100, 1, 0.2F}, Case{174, 48000, 1, 0.05F}, Case{60, 48000, 1, 0.1F}, Case{100, 22050, 2, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.bpm << " bpm at " << c.rate << " Hz, noise " << c.noise);
        ClickTrack track{c.bpm, c.rate, c.channels, c.noise};
        const std::string path = folder.file("clicks.wav");
        track.write(path);
        // Stands for the clip's start on the timeline. It is added to each reported time, so the
        // checks below add it to the clicks.
        const double offset = 5;
        auto result = analyzeBeats(path, std::nullopt, 0, 0, offset);
        ASSERT_TRUE(result.ok()) << result.error().message;
        const VideoEditorBeatAnalysis& analysis = result.value();
        const double hop = 1024.0 / c.rate;

        // The tempo is read from whole hops between onsets, so its beat length is within a hop.
        ASSERT_TRUE(analysis.bpm.has_value());
        // Beat lengths are compared because the error is a fixed time, not a fixed number of bpm.
        // At 48000 Hz a beat of 0.5 s is 23.4 hops; reading it as 23 or 24 hops gives 122.3 or
        // 117.2 bpm.
        EXPECT_NEAR(60 / *analysis.bpm, 60 / folded(c.bpm), hop * 1.01);
        const std::vector<double> clicks = track.clicks();
        // The confidence is the number of intervals over 12, at most 1. The 60 bpm track has 12
        // clicks and so gets 11/12; 24 clicks already reach 1.
        EXPECT_DOUBLE_EQ(analysis.confidence, std::min(static_cast<double>(clicks.size() - 1) / 12, 1.0));

        // One onset per click, each within two hops before it.
        ASSERT_EQ(analysis.transientTimes.size(), std::min<std::size_t>(clicks.size(), 128));
        for (std::size_t k = 0; k < analysis.transientTimes.size(); ++k) {
            // A hundredth of a hop is allowed for rounding; otherwise an onset may not come after
            // its click.
            EXPECT_LE(analysis.transientTimes[k], offset + clicks[k] + hop * 0.01) << k;
            EXPECT_GE(analysis.transientTimes[k], offset + clicks[k] - 2 * hop) << k;
        }

        // The grid: from the first onset at the tempo, up to the end of the window.
        ASSERT_FALSE(analysis.beatTimes.empty());
        EXPECT_EQ(analysis.beatTimes.front(), analysis.transientTimes.front());
        for (std::size_t k = 1; k < analysis.beatTimes.size(); ++k)
            EXPECT_NEAR(analysis.beatTimes[k] - analysis.beatTimes[k - 1], 60 / *analysis.bpm, 1e-9);
        EXPECT_LE(analysis.beatTimes.back(), offset + track.seconds);
        // One more beat would pass the end of the window, so the grid is not cut short.
        EXPECT_GT(analysis.beatTimes.back() + 60 / *analysis.bpm, offset + track.seconds);

        ASSERT_EQ(analysis.waveformPeaks.size(), 160U);
        // The outline is scaled to its loudest value, which therefore comes out as exactly 1.
        EXPECT_EQ(*std::max_element(analysis.waveformPeaks.begin(), analysis.waveformPeaks.end()), 1.0F);
        EXPECT_GE(*std::min_element(analysis.waveformPeaks.begin(), analysis.waveformPeaks.end()), 0.0F);
    }
}

TEST(VideoEditorBeatAnalysis, TheTrimmedWindowIsAnalysedAndAnEmptyOneGivesNothing)
{
    testing::TemporaryDirectory folder;
    ClickTrack track{120, 48000, 1, 0, 10};
    const std::string path = folder.file("clicks.wav");
    track.write(path);

    // Trimming 4 s at the head and 2 s at the tail: onsets from the click at 4.25 s, placed from the
    // clip's timeline start.
    auto trimmed = analyzeBeats(path, std::nullopt, 4, 2, 1);
    ASSERT_TRUE(trimmed.ok());
    const double hop = 1024.0 / 48000;
    // The window from 4 s to 8 s holds the clicks from 4.25 s to 7.75 s, eight of them.
    ASSERT_EQ(trimmed.value().transientTimes.size(), 8U);
    // The tolerance of one hop around one hop before the click allows the range from two hops
    // before it up to the click itself.
    EXPECT_NEAR(trimmed.value().transientTimes.front(), 1 + 0.25 - hop, hop);
    EXPECT_LE(trimmed.value().beatTimes.back(), 1 + 4.0);

    // Trims past the end, trims that meet exactly (6 + 4 of 10 s) and a NaN all leave no window.
    // That is a successful, empty result and not an error.
    for (const auto& [head, tail] :
        std::initializer_list<std::pair<double, double>>{{11, 0}, {10, 0}, {0, 10}, {0, 12}, {6, 4}, {NAN, 0}}) {
        auto result = analyzeBeats(path, std::nullopt, head, tail, 0);
        ASSERT_TRUE(result.ok()) << head << " " << tail;
        EXPECT_EQ(result.value(), VideoEditorBeatAnalysis{}) << head << " " << tail;
    }
}

TEST(VideoEditorBeatAnalysis, ASpeedMappedClipReportsOnTheTimeline)
{
    testing::TemporaryDirectory folder;
    ClickTrack track{120, 48000, 1, 0, 12};
    const std::string path = folder.file("clicks.wav");
    track.write(path);
    const double start = 3;
    auto plain = analyzeBeats(path, std::nullopt, 0, 0, start);
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(plain.value().bpm.has_value());

    // The whole file at double speed: twice the tempo, times halved from the clip's start.
    VideoEditorTimeMap doubled;
    // The four numbers are source start, source length, timeline start and timeline length: 12 s
    // of source played in 6 s.
    doubled.segments = {{0, 12, 0, 6}};
    doubled.fullSegments = doubled.segments;
    auto fast = analyzeBeats(path, doubled, 0, 0, start);
    ASSERT_TRUE(fast.ok());
    ASSERT_TRUE(fast.value().bpm.has_value());
    EXPECT_DOUBLE_EQ(*fast.value().bpm, 2 * *plain.value().bpm);
    ASSERT_EQ(fast.value().transientTimes.size(), plain.value().transientTimes.size());
    // Only the distance from the clip's start is halved: an onset at 3.25 s moves to 3.125 s when
    // the clip starts at 3 s.
    for (std::size_t k = 0; k < plain.value().transientTimes.size(); ++k)
        EXPECT_NEAR(fast.value().transientTimes[k], start + (plain.value().transientTimes[k] - start) / 2, 1e-9);
    EXPECT_EQ(fast.value().confidence, plain.value().confidence);
    EXPECT_EQ(fast.value().waveformPeaks.size(), 160U);

    // Normal speed up to source second 6, double speed after it; only the first 8 source seconds are kept.
    VideoEditorTimeMap curve;
    curve.segments = {{0, 6, 0, 6}, {6, 6, 6, 3}};
    curve.fullSegments = curve.segments;
    // Source second 7 is one second into the fast part and plays at 6.5 s, that is at 9.5 s on the
    // timeline with the start of 3.
    const auto onTimeline
        = [&](double sourceTime) { return start + (sourceTime < 6 ? sourceTime : 6 + (sourceTime - 6) / 2); };
    auto mapped = analyzeBeats(path, curve, 0, 4, start);
    ASSERT_TRUE(mapped.ok());
    // The same trims without a map give the reference. Less the clip's start, its times are source
    // times, which the function above then places.
    auto window = analyzeBeats(path, std::nullopt, 0, 4, start);
    ASSERT_TRUE(window.ok());
    // The unmapped window does have a tempo, so its absence in the mapped result comes from the
    // speed change and not from a lack of onsets.
    ASSERT_TRUE(window.value().bpm.has_value());
    EXPECT_FALSE(mapped.value().bpm.has_value()) << "no single tempo holds across a speed change";
    ASSERT_EQ(mapped.value().transientTimes.size(), window.value().transientTimes.size());
    for (std::size_t k = 0; k < window.value().transientTimes.size(); ++k)
        EXPECT_NEAR(mapped.value().transientTimes[k], onTimeline(window.value().transientTimes[k] - start), 1e-9) << k;
    ASSERT_EQ(mapped.value().beatTimes.size(), window.value().beatTimes.size());
    for (std::size_t k = 0; k < window.value().beatTimes.size(); ++k)
        EXPECT_NEAR(mapped.value().beatTimes[k], onTimeline(window.value().beatTimes[k] - start), 1e-9) << k;
    // The outline follows the timeline: past timeline second 7 the source is beyond the analysed 8 s.
    const std::vector<float>& outline = mapped.value().waveformPeaks;
    ASSERT_EQ(outline.size(), 160U);
    for (std::size_t i = 0; i < 160; ++i) {
        // The 160 points cover the map's whole 9 s. Source second 8 plays at timeline second 7, so
        // from index 124 (7.02 s) on the outline must be empty.
        if (9.0 * static_cast<double>(i) / 159 > 7.0 + 1e-9) {
            EXPECT_EQ(outline[i], 0.0F) << i;
        }
    }
    // The first 120 points end at about 6.7 s, within the analysed part. An outline of zeros
    // throughout would pass the loop above but not this.
    EXPECT_GT(*std::max_element(outline.begin(), outline.begin() + 120), 0.5F);
}

TEST(VideoEditorBeatAnalysis, TheBackgroundTaskGivesTheSameAnalysisAndStopsWhenCancelled)
{
    // Waiting for the coroutine below runs a Qt event loop, which needs an application.
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::TemporaryDirectory folder;
    ClickTrack track{128, 44100, 1, 0, 6};
    const std::string path = folder.file("clicks.wav");
    track.write(path);
    const auto inBackground = [&](const CancellationToken& token) {
        std::optional<Result<VideoEditorBeatAnalysis, AudioEditorError>> result;
        // The lambda object lasts until the end of this whole statement, so its captures are still
        // there while the coroutine is suspended; waitFor returns only when it has finished and
        // the result is filled in.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            result = co_await analyzeBeatsInBackground(path, std::nullopt, 0.5, 0.5, 2, token);
        }());
        return std::move(*result);
    };
    auto background = inBackground({});
    ASSERT_TRUE(background.ok());
    auto direct = analyzeBeats(path, std::nullopt, 0.5, 0.5, 2);
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(background.value(), direct.value());
    EXPECT_TRUE(background.value().bpm.has_value());

    CancellationSource source;
    // Cancelled before the task is started, so the outcome does not depend on timing.
    source.cancel();
    auto cancelled = inBackground(source.token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancellation());
}

TEST(VideoEditorBeatAnalysis, AFileThatCannotBeOpenedGivesTheOpenersError)
{
    testing::TemporaryDirectory folder;
    testing::writeFile(folder.file("notes.wav"), "not a sound file");
    for (const std::string& path : {folder.file("missing.wav"), folder.file("notes.wav")}) {
        auto result = analyzeBeats(path, std::nullopt, 0, 0, 0);
        ASSERT_FALSE(result.ok()) << path;
        // The opener's error is passed on unchanged, so opening the same path directly must give
        // an equal one.
        EXPECT_EQ(result.error(), openAudioFileForReading(path).error()) << path;
        EXPECT_FALSE(result.error().message.empty());
    }
}

TEST(VideoEditorBeatAnalysis, OnlyTheFirstTenMinutesAfterTheHeadAreRead)
{
    // A 20-minute file with a click every half second.
    auto log = std::make_shared<GeneratedDecoder::Log>();
    OpenedAudioFile file = generatedFile(8000, 1200, log);
    auto result = analyzeBeats(file, std::nullopt, 30, 0, 2);
    ASSERT_TRUE(result.ok());
    // Reading starts at the end of the head trim, frame 240000, and does not decode the skipped
    // part.
    EXPECT_EQ(log->firstFrame, 30 * 8000);
    EXPECT_EQ(log->framesRead, 600 * 8000);
    // The division rounds up: 4,800,000 frames are 4687.5 blocks of 1024, so 4688 reads.
    EXPECT_EQ(log->reads, (600 * 8000 + 1023) / 1024);
    const VideoEditorBeatAnalysis& analysis = result.value();
    ASSERT_TRUE(analysis.bpm.has_value());
    // A hop lasts 0.128 s here and a beat is 3.9 hops. Read as 4 hops it is 0.512 s or 117.2 bpm,
    // hence the wide tolerance.
    EXPECT_NEAR(*analysis.bpm, 120, 4);
    // There are about 1200 clicks in the window, but the onsets stop at 128.
    EXPECT_EQ(analysis.transientTimes.size(), 128U);
    // 600 s of beats at about 120 bpm would be about 1200: the grid stops at 512 values.
    EXPECT_EQ(analysis.beatTimes.size(), 512U);
    EXPECT_LE(analysis.beatTimes.back(), 2 + 600.0);
}

TEST(VideoEditorBeatAnalysis, AReadFailureOrCancellationReturnsNothingPartial)
{
    auto log = std::make_shared<GeneratedDecoder::Log>();
    OpenedAudioFile failing = generatedFile(8000, 20, log, 5);
    auto failed = analyzeBeats(failing, std::nullopt, 0, 0, 0);
    ASSERT_FALSE(failed.ok());
    // The decoder's text arrives as a platform error.
    EXPECT_EQ(failed.error(), AudioEditorError::platformError("The file could not be read."));

    // Cancelled while the fourth block is due: three blocks were read.
    log = std::make_shared<GeneratedDecoder::Log>();
    OpenedAudioFile file = generatedFile(8000, 20, log);
    int asked = 0;
    // The predicate is asked once before each block. It answers no three times, then yes, so the
    // fourth block is not read.
    auto cancelled = analyzeBeats(file, std::nullopt, 0, 0, 0, [&] { return ++asked > 3; });
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().isCancellation());
    EXPECT_EQ(log->reads, 3);

    // Cancelled after the last block: the whole file was read and still nothing is returned.
    log = std::make_shared<GeneratedDecoder::Log>();
    OpenedAudioFile whole = generatedFile(8000, 1, log);
    const int blocks = (8000 + 1023) / 1024;
    asked = 0;
    // The 8000 frames take 8 blocks, so the ninth question comes after the last read and is the
    // one answered with yes.
    auto late = analyzeBeats(whole, std::nullopt, 0, 0, 0, [&] { return ++asked > blocks; });
    ASSERT_FALSE(late.ok());
    EXPECT_TRUE(late.error().isCancellation());
    EXPECT_EQ(log->reads, blocks);
}

TEST(VideoEditorBeatAnalysis, DetectionOfShortSilentAndSparseEnvelopes)
{
    const double hop = 1024.0 / 48000;

    // Fewer than three values: nothing picked, but an outline.
    const VideoEditorBeatAnalysis shortOne = detectBeats({0.2F, 0.9F}, std::nullopt, hop, 0);
    EXPECT_FALSE(shortOne.bpm);
    EXPECT_EQ(shortOne.confidence, 0);
    EXPECT_TRUE(shortOne.transientTimes.empty());
    EXPECT_TRUE(shortOne.beatTimes.empty());
    EXPECT_EQ(shortOne.waveformPeaks.size(), 160U);
    // An empty envelope has no outline either, and a hop length of 0 gives the empty result even
    // with values present.
    EXPECT_EQ(detectBeats({}, 1.0, hop, 0), VideoEditorBeatAnalysis{});
    EXPECT_EQ(detectBeats({0.5F, 0.5F, 0.5F}, 1.0, 0, 0), VideoEditorBeatAnalysis{});

    // Digital silence: every gap-th position from 1 on, 128 at most, no tempo.
    const VideoEditorBeatAnalysis silence = detectBeats(std::vector<float>(3000, 0.0F), std::nullopt, hop, 10);
    // Positions 1, 9, 17 and so on qualify, 8 hops apart. That is 0.17 s, below the 0.2 s an
    // interval needs to count for the tempo.
    ASSERT_EQ(silence.transientTimes.size(), 128U);
    EXPECT_DOUBLE_EQ(silence.transientTimes[0], 10 + hop);
    EXPECT_DOUBLE_EQ(silence.transientTimes[1], 10 + 9 * hop);
    EXPECT_FALSE(silence.bpm);
    // Without a tempo there is no grid to build, and the onsets themselves serve as beats.
    EXPECT_EQ(silence.beatTimes, silence.transientTimes);
    // 127 intervals over 12, held at 1: the confidence counts onsets and says nothing about a
    // tempo having been found.
    EXPECT_EQ(silence.confidence, 1);
    EXPECT_EQ(silence.waveformPeaks, std::vector<float>(160, 0.0F));

    // Exactly two onsets, and a cluster: a rise 4 positions after one is inside the gap of 8.
    std::vector<float> envelope(200, 0.0F);
    envelope[20] = envelope[24] = envelope[120] = 1;
    const VideoEditorBeatAnalysis two = detectBeats(envelope, std::nullopt, hop, 0);
    ASSERT_EQ(two.transientTimes.size(), 2U);
    // The rise into position 20 is reported one position earlier, at 19. The value at 24 is
    // dropped for being too close to it.
    EXPECT_DOUBLE_EQ(two.transientTimes[0], 19 * hop);
    EXPECT_DOUBLE_EQ(two.transientTimes[1], 119 * hop);
    // Two onsets make a single interval, which is not enough for a tempo.
    EXPECT_FALSE(two.bpm);
    EXPECT_EQ(two.beatTimes, two.transientTimes);
    EXPECT_DOUBLE_EQ(two.confidence, 1.0 / 12);
}

TEST(VideoEditorBeatAnalysis, TempoFromOnsetIntervals)
{
    const double hop = 0.01;
    struct Case {
        std::vector<int> peaks;
        std::optional<double> bpm;
        const char* what;
    };
    // The loop only compares whether a tempo is found; the values are checked after it.
    for (const Case& c : std::initializer_list<Case>{
             {{0, 133, 266, 399}, 60 / 1.33 * 2, "45 bpm raw, folded up"},
             {{0, 25, 50, 75}, 120, "240 bpm raw, folded down"},
             {{0, 250, 500, 750}, std::nullopt, "2.5 s apart: ignored"},
             {{0, 10, 20, 30}, std::nullopt, "under 0.2 s: ignored"},
             {{0, 50}, std::nullopt, "two peaks"},
             {{0, 60, 115, 165, 211}, 60 / 0.5, "100, 109.1, 120, 130.4: the upper median"},
             {{0, 50, 300, 350}, 120, "the 2.5 s interval between them is skipped"},
         })
        EXPECT_EQ(estimateTempo(c.peaks, hop).has_value(), c.bpm.has_value()) << c.what;
    // Intervals of 1.33 s are 45.1 bpm, which is below the range and doubled to 90.2.
    EXPECT_NEAR(*estimateTempo({0, 133, 266, 399}, hop), 90.2, 0.1);
    EXPECT_DOUBLE_EQ(*estimateTempo({0, 25, 50, 75}, hop), 120);
    // The intervals 0.6, 0.55, 0.5 and 0.46 s give four tempos. The upper of the two middle ones
    // is taken; their mean would be 114.5.
    EXPECT_DOUBLE_EQ(*estimateTempo({0, 60, 115, 165, 211}, hop), 120);
    // Only the two intervals of 0.5 s remain, which is still enough for a tempo.
    EXPECT_DOUBLE_EQ(*estimateTempo({0, 50, 300, 350}, hop), 120);
}

TEST(VideoEditorBeatAnalysis, BeatGridOnDemand)
{
    const std::vector<double> grid = makeBeatGrid(120, 0, 10);
    // Both ends are included: 0 to 10 s in steps of 0.5 s makes 21 beats.
    ASSERT_EQ(grid.size(), 21U);
    EXPECT_DOUBLE_EQ(grid[1], 0.5);
    EXPECT_DOUBLE_EQ(grid.back(), 10);
    // A negative start is moved to 0 and the grid counts from there; keeping the phase of -2.5
    // would give 0.5 and 1.5.
    EXPECT_EQ(makeBeatGrid(60, -2.5, 2), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(makeBeatGrid(20, 0, 1e6).size(), 512U);
    // The tempos lie just outside 20 to 300 bpm. The range from -5 to -1 is empty because its
    // start is moved to 0, after its end.
    for (const auto& [bpm, start, end] : std::initializer_list<std::tuple<double, double, double>>{
             {19.9, 0, 10}, {300.1, 0, 10}, {120, 5, 4}, {NAN, 0, 10}, {INFINITY, 0, 10}, {120, -5, -1}, {120, 0, NAN}})
        EXPECT_TRUE(makeBeatGrid(bpm, start, end).empty()) << bpm << " " << start << " " << end;
}

TEST(VideoEditorBeatAnalysis, OutlineBucketsAreRelativeToTheLoudestValue)
{
    // Each bucket takes its largest value, divides it by the loudest of all and shows the square
    // root: the second bucket has 0.0625, which becomes 0.25.
    EXPECT_EQ(downsamplePeaks({0.25F, 1.0F, 0.0F, 0.0625F}, 2), (std::vector<float>{1.0F, 0.25F}));
    // Fewer values than buckets: neighbours repeat a value.
    EXPECT_EQ(downsamplePeaks({0.25F, 1.0F}, 4), (std::vector<float>{0.5F, 0.5F, 1.0F, 1.0F}));
    // A quiet run is measured against 0.0001, not against itself.
    const std::vector<float> quiet = downsamplePeaks({0.0F, 0.000025F}, 2);
    ASSERT_EQ(quiet.size(), 2U);
    EXPECT_EQ(quiet[0], 0.0F);
    // 0.000025 / 0.0001 is 0.25, whose root is 0.5. Measured against itself it would be 1, and
    // near silence would look loud.
    EXPECT_NEAR(quiet[1], 0.5F, 1e-6);
    // No values, or no buckets to fill, give an empty outline.
    EXPECT_TRUE(downsamplePeaks({}, 160).empty());
    EXPECT_TRUE(downsamplePeaks({1.0F}, 0).empty());
}

} // namespace quillfen::beat_analysis_test
