/*
 * Checks the track analysis on sound generated in the test: tempo, waveform peaks, snare times and
 * the rates for tempo matching and nudging. Most inputs come from the drum and click generators,
 * whose beat times follow from the pattern, so results are compared with known values rather than
 * with recordings. The tempo test also writes each click track to a WAV file and runs the aubio
 * program on it, for a table of both estimates. The snare limits are tested with bursts placed one
 * by one at 8,000 Hz, passed straight to the snare analysis. Random noise has fixed seeds, so a
 * run repeats the same samples.
 */
#include "DJDeckTestTracks.h"

#include "Quillfen/DJDeck/DJDeckTrackAnalysis.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numbers>

namespace quillfen::dj_deck_track_analysis_test {

using namespace djdeck_tracks;

// What Debian's aubio-tools make of a file: the tempo `aubio tempo` prints, or nothing.
std::optional<double> aubioTempo(const std::string& path)
{
    QProcess aubio;
    aubio.start(QStringLiteral("aubio"), {QStringLiteral("tempo"), QString::fromStdString(path)});
    // A program that does not start, runs over two minutes or exits with an error gives no tempo.
    if (!aubio.waitForFinished(120000) || aubio.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    // Only the text before the first space is parsed, so "120.00 bpm" gives 120. Empty output
    // leaves an empty string, which fails to convert and gives nothing.
    const double bpm = QString::fromUtf8(aubio.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble(&ok);
    return ok ? std::optional<double>(bpm) : std::nullopt;
}

// The detector refines the tempo between its 5 ms frames: well within one frame's step of its lag
// (1.4 BPM at 128 BPM), which would read a 128 BPM track as 127.
double tolerance(double)
{
    return 0.3;
}

TEST(DJDeckTrackAnalysisTest, FindsTheTempoOfClickTracksAndComparesWithAubio)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("aubio")).isEmpty())
        << "aubio-tools (tools/install-deps) gives the independent estimate";
    testing::TemporaryDirectory folder;
    // The table is printed after the loop, so a track without a detected tempo, which ends the
    // test at the ASSERT, also ends it before the table appears.
    std::string report = "tempo  noise  detected  aubio\n";
    for (const double bpm : {84.0, 120.0, 128.0, 140.0, 174.0}) {
        for (const double noise : {0.0, 0.08}) {
            DrumPattern pattern;
            pattern.bpm = bpm;
            pattern.noise = noise;
            pattern.sampleRate = 48000; // the rate a deck decodes to
            const std::vector<float> samples = clickTrack(pattern);
            const std::optional<double> detected = detectDJDeckBPM(*pcmBuffer(samples, pattern.sampleRate));
            // Every round overwrites the same file, which works because aubio has finished with it
            // before the next round begins.
            const std::string path = folder.file("pattern.wav");
            writeWAV(path, samples, static_cast<int>(pattern.sampleRate));
            const std::optional<double> aubio = aubioTempo(path);
            char line[128];
            std::snprintf(
                line, sizeof line, "%5.1f  %5.2f  %8.1f  %5.1f\n", bpm, noise, detected.value_or(0), aubio.value_or(0));
            report += line;
            ASSERT_TRUE(detected.has_value()) << bpm << " noise " << noise;
            // Clicks correlate as well at two beats as at one, and the estimate leans towards 120 BPM: a fast
            // click track may read at half its tempo.
            const bool halfTime = bpm / 2 >= 70 && std::abs(*detected - bpm / 2) <= tolerance(bpm / 2);
            // Half tempo is considered from 70 BPM up, which leaves 140 (as 70) and 174 (as 87);
            // 84, 120 and 128 would halve to 42, 60 and 64 and must be read as they are.
            if (!halfTime) {
                EXPECT_NEAR(*detected, bpm, tolerance(bpm)) << "noise " << noise;
            }
            // Of those two, only 174 may really be halved: 140 read as 70 skips the check above
            // and fails here.
            EXPECT_FALSE(halfTime && bpm < 160) << "only a fast track reads at half its tempo: " << bpm;
            // Rounding a value that already has one decimal gives the same double back, so exact
            // equality works; 127.96 would become 128.0 and fail.
            EXPECT_EQ(*detected, std::round(*detected * 10) / 10) << "one decimal";
            EXPECT_TRUE(aubio.has_value()) << "aubio tempo answers for " << bpm;
        }
    }
    std::printf("%s", report.c_str());
    RecordProperty("tempi", report);
}

// Loops at tempi whose beats fall between the 5 ms frames read at their own tempo, so that a deck
// matched to another plays at that one's tempo and does not drift a beat a minute.
TEST(DJDeckTrackAnalysisTest, TempiBetweenTheFramesAreReadAndMatchedExactly)
{
    // Keyed by the very literals of the loop, so the lookups below find their entries. The ASSERT
    // matters for that: a missing key would be inserted as 0.
    std::map<double, double> detected;
    for (const double bpm : {120.0, 128.0, 127.0, 131.5}) {
        DrumPattern pattern;
        pattern.bpm = bpm;
        pattern.sampleRate = 48000;
        const auto tempo = detectDJDeckBPM(*pcmBuffer(clickTrack(pattern), pattern.sampleRate));
        ASSERT_TRUE(tempo.has_value()) << bpm;
        EXPECT_NEAR(*tempo, bpm, 0.1) << bpm;
        detected[bpm] = *tempo;
    }
    // The target comes first and the source second, giving about 128 / 120 = 1.067. Multiplying by
    // the detected source cancels it, so the check really bears on the detected target: 127.9
    // would pass the 0.1 above but miss the 0.05 here.
    const double rate = djDeckTempoMatchRate(detected[128], detected[120]);
    EXPECT_NEAR(detected[120] * rate, 128, 0.05) << "the 120 BPM loop plays at the other's 128 BPM";
}

TEST(DJDeckTrackAnalysisTest, SilenceSteadyTonesAndShortTracksHaveNoTempo)
{
    // Held tones, loud or quiet, at the rates decks decode at: no beat to find.
    for (const double rate : {44100.0, 48000.0}) {
        for (const double frequency : {440.0, 1000.0}) {
            for (const float level : {0.8f, 0.01f}) {
                std::vector<float> tone(static_cast<std::size_t>(rate * 30));
                for (std::size_t i = 0; i < tone.size(); ++i)
                    tone[i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / rate));
                EXPECT_EQ(detectDJDeckBPM(*pcmBuffer(tone, rate)), std::nullopt)
                    << frequency << " Hz at " << rate << " Hz, level " << level;
            }
        }
    }

    // Ten seconds is well over the four that tempo detection needs, so it is the silence and not
    // the length that leaves no tempo. With no peak above zero there is nothing to scale by, and
    // the 180 buckets stay at 0.
    const DJDeckTrackAnalysis silent = analyzeDJDeckTrack(*pcmBuffer(std::vector<float>(48000 * 10, 0.0f), 48000));
    EXPECT_EQ(detectDJDeckBPM(*pcmBuffer(std::vector<float>(48000 * 10, 0.0f), 48000)), std::nullopt);
    EXPECT_EQ(silent.waveformPeaks, std::vector<float>(180, 0.0f)) << "not normalised";
    EXPECT_TRUE(silent.snareTimes.empty());
    EXPECT_EQ(silent.snareConfidence, 0.0);

    DrumPattern pattern;
    // Just under the four-second limit for a tempo. At the default 120 BPM the snares fall at
    // 0.75, 1.75, 2.75 and 3.75 seconds, so there are hits to find.
    pattern.seconds = 3.9;
    const auto short1 = pcmBuffer(drumPattern(pattern), pattern.sampleRate);
    EXPECT_EQ(detectDJDeckBPM(*short1), std::nullopt) << "under 4 seconds";
    EXPECT_FALSE(analyzeDJDeckTrack(*short1).snareTimes.empty()) << "2 seconds are enough for snares";
    // Snares at 0.75 and 1.75 seconds are still in the track, yet under two seconds none may be
    // reported. The waveform has no such minimum and is still scaled to a loudest peak of 1.
    pattern.seconds = 1.9;
    const DJDeckTrackAnalysis shorter = analyzeDJDeckTrack(*pcmBuffer(drumPattern(pattern), pattern.sampleRate));
    EXPECT_TRUE(shorter.snareTimes.empty());
    EXPECT_EQ(shorter.snareConfidence, 0.0);
    EXPECT_EQ(shorter.waveformPeaks.size(), 180U);
    EXPECT_EQ(*std::max_element(shorter.waveformPeaks.begin(), shorter.waveformPeaks.end()), 1.0f);

    // A buffer without channels or frames must give the empty analysis rather than be read.
    EXPECT_EQ(analyzeDJDeckTrack(DJDeckPCMBuffer{}), DJDeckTrackAnalysis::empty());
}

TEST(DJDeckTrackAnalysisTest, PeaksCoverTheWholeTrackAndOverlapOnTinyOnes)
{
    // 90 frames in 180 buckets: each bucket is at least one frame, so neighbours share frames.
    std::vector<float> tiny(90, 0.0f);
    // Negative on purpose: a peak is the size of a sample, not its sign. Bucket i starts at frame
    // i * 90 / 180 rounded down, so 90 and 91 both start at 45, while 89 starts at 44 and 92 at
    // 46.
    tiny[45] = -0.5f;
    const float* channel = tiny.data();
    const std::vector<float> peaks = djDeckWaveformPeaks(&channel, 1, tiny.size(), 180);
    ASSERT_EQ(peaks.size(), 180U);
    EXPECT_EQ(peaks[90], 1.0f) << "frame 45 is bucket 90's (start 45), normalised";
    EXPECT_EQ(peaks[91], 1.0f) << "and bucket 91's (start 45, one frame)";
    EXPECT_EQ(peaks[89], 0.0f);
    EXPECT_EQ(peaks[92], 0.0f);

    // Two channels: the louder one counts; the last bucket ends at the last frame.
    std::vector<float> left(1800, 0.1f);
    std::vector<float> right(1800, 0.0f);
    // Buckets are ten frames wide, so this very last frame belongs to bucket 179. It is the
    // loudest of both channels and becomes 1, which puts the steady 0.1 on the left at 0.1 / 0.4 =
    // 0.25.
    right[1799] = 0.4f;
    const float* channels[] = {left.data(), right.data()};
    const std::vector<float> stereo = djDeckWaveformPeaks(channels, 2, 1800, 180);
    EXPECT_FLOAT_EQ(stereo[0], 0.25f);
    EXPECT_FLOAT_EQ(stereo[179], 1.0f);
}

TEST(DJDeckTrackAnalysisTest, FindsTheSnaresOfAPatternAndNotItsKicks)
{
    for (const double noise : {0.0, 0.03}) {
        DrumPattern pattern;
        // A beat lasts 0.6 seconds, so the snares come at 0.85, 2.05 and so on every 1.2 seconds,
        // 16 in 20 seconds. The nearest kick is 0.6 and the nearest other hi-hat 0.3 seconds away,
        // far outside the 0.03 allowed.
        pattern.bpm = 100;
        pattern.seconds = 20;
        pattern.noise = noise;
        const DJDeckTrackAnalysis analysis = analyzeDJDeckTrack(*pcmBuffer(drumPattern(pattern), pattern.sampleRate));
        const std::vector<double> expected = snareTimes(pattern);
        std::size_t found = 0;
        for (const double time : analysis.snareTimes) {
            const auto nearest = std::min_element(expected.begin(), expected.end(),
                [time](double a, double b) { return std::abs(a - time) < std::abs(b - time); });
            EXPECT_NEAR(time, *nearest, 0.03) << "a kick or a hi-hat taken for a snare, noise " << noise;
            found += std::abs(time - *nearest) < 0.03 ? 1 : 0;
        }
        std::printf("noise %.2f: %zu of %zu snares, confidence %.2f\n", noise, found, expected.size(),
            analysis.snareConfidence);
        // The loop above checks nothing when no snare is reported; this line catches that, asking
        // for at least 8 of the 16.
        EXPECT_GE(found * 2, expected.size()) << "at least half of them, noise " << noise;
        EXPECT_GT(analysis.snareConfidence, 0.0);
        EXPECT_LE(analysis.snareConfidence, 1.0);
    }
}

// Noise bursts at 8,000 Hz: `level` at `at` seconds, decaying within a few milliseconds.
void burst(std::vector<float>& samples, double at, float level)
{
    // Seeded by the position, so a burst at a given time has the same noise in every run, while
    // bursts at different times differ.
    std::mt19937 random(static_cast<unsigned>(at * 1000));
    std::uniform_real_distribution<float> uniform(-1, 1);
    const auto start = static_cast<std::size_t>(at * 8000);
    // 300 samples are 37.5 ms, and the level falls by a factor of e every 60 samples (7.5 ms), so
    // under 1 % is left at the cut. Bursts are added to what is there and stop at the end of the
    // track.
    for (std::size_t k = 0; k < 300 && start + k < samples.size(); ++k)
        samples[start + k] += level * std::exp(-static_cast<float>(k) / 60) * uniform(random);
}

TEST(DJDeckTrackAnalysisTest, HitsWithin170MillisecondsCollapseIntoTheStrongerOne)
{
    struct Case {
        double gap;
        std::size_t hits;
    };
    // One gap on each side of the 170 ms limit: hits 0.15 seconds apart must merge into one, hits
    // 0.30 apart must both stay.
    for (const Case c : {Case{0.15, 1}, Case{0.30, 2}}) {
        std::vector<float> samples(8000 * 12, 0.0f);
        for (int second = 0; second < 10; ++second) {
            // Quiet ticks, as music has them, keep the threshold below the hits.
            for (int tick = 0; tick < 8; ++tick)
                burst(samples, second + 0.05 * tick, 0.1f);
            burst(samples, second + 0.5, 0.9f);
            // The later hit is the louder one, so a detector that simply kept the first of a pair
            // would be found out: at a gap of 0.15 the first time must be 0.65, not 0.5.
            burst(samples, second + 0.5 + c.gap, 1.0f);
        }
        const DJDeckSnareAnalysis analysis = djDeckSnareAnalysis(samples.data(), samples.size(), 8000);
        ASSERT_EQ(analysis.snareTimes.size(), 10 * c.hits) << c.gap;
        EXPECT_NEAR(analysis.snareTimes[0], c.hits == 1 ? 0.5 + c.gap : 0.5, 0.02) << "the stronger one stays";
    }
}

TEST(DJDeckTrackAnalysisTest, KeepsTheStrongest2048SnaresInTimeOrder)
{
    // 52 more than are kept. They are 0.25 seconds apart, beyond the 170 ms within which hits
    // merge, so only the limit on their number can remove any.
    const std::size_t hits = 2100;
    std::vector<float> samples(static_cast<std::size_t>(8000 * (hits * 0.25 + 1)), 0.0f);
    std::vector<double> quiet;
    for (std::size_t i = 0; i < hits; ++i) {
        const double at = 0.5 + 0.25 * static_cast<double>(i);
        const bool isQuiet = i % 40 == 7; // 53 of them, the weakest that still count
        if (isQuiet)
            quiet.push_back(at);
        burst(samples, at, isQuiet ? 0.7f : 1.0f);
        for (const double tick : {0.05, 0.10, 0.15, 0.20})
            burst(samples, at + tick, 0.1f);
    }
    const DJDeckSnareAnalysis analysis = djDeckSnareAnalysis(samples.data(), samples.size(), 8000);
    ASSERT_EQ(analysis.snareTimes.size(), 2048U);
    EXPECT_TRUE(std::is_sorted(analysis.snareTimes.begin(), analysis.snareTimes.end()));
    std::size_t quietKept = 0;
    for (const double time : analysis.snareTimes) {
        // The 0.05 window is much narrower than the 0.25 seconds between hits, so a reported time
        // matches one quiet hit at most.
        for (const double at : quiet)
            quietKept += std::abs(time - at) < 0.05 ? 1 : 0;
    }
    // 53 quiet hits less the 52 dropped leaves exactly one. A cut by time instead of strength
    // would keep far more of them.
    EXPECT_EQ(quietKept, quiet.size() - (hits - 2048)) << "the dropped ones are the quiet ones";
}

TEST(DJDeckTrackAnalysisTest, TempoMatchAndNudgeRates)
{
    struct Match {
        double target;
        double source;
        double rate;
    };
    // A target at twice the source expects 1, not 2, since the beats already line up. Ratios of 20
    // and 0.05 stop at the limits 2 and 0.5, a tempo of 0 on either side leaves the speed alone,
    // and 128 from 174 stays at about 0.74.
    for (const Match m : {Match{140, 70, 1}, Match{200, 10, 2}, Match{10, 200, 0.5}, Match{120, 0, 1}, Match{0, 120, 1},
             Match{126, 120, 1.05}, Match{128, 174, 128.0 / 174}}) {
        EXPECT_DOUBLE_EQ(djDeckTempoMatchRate(m.target, m.source), m.rate) << m.target << " from " << m.source;
    }
    struct Nudge {
        double bpm;
        double rate;
        double delta;
        std::optional<double> result;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The change is in beats per minute at the current speed: (120 * 1 + 6) / 120 = 1.05. From
    // 1.9, 248 / 120 is about 2.07 and stops at 2; from 0.6, 12 / 120 = 0.1 stops at 0.5. An
    // unknown tempo or an infinite change gives no rate.
    for (const Nudge n : {Nudge{120, 1, 6, 1.05}, Nudge{120, 1.9, 20, 2.0}, Nudge{120, 0.6, -60, 0.5},
             Nudge{0, 1, 6, std::nullopt}, Nudge{120, 1, infinity, std::nullopt}}) {
        const auto rate = djDeckPlaybackRate(n.bpm, n.rate, n.delta);
        // Must be an ASSERT: once both sides agree, the check on `rate` alone is enough to
        // dereference the expected value too.
        ASSERT_EQ(rate.has_value(), n.result.has_value()) << n.bpm << " " << n.delta;
        if (rate) {
            EXPECT_DOUBLE_EQ(*rate, *n.result);
        }
    }
}

} // namespace quillfen::dj_deck_track_analysis_test
