/*
 * Exercises the deck player on top of a fixture that supplies its decoder, audio output and clock,
 * so the test decides when sound is drawn and when time passes. A load is a coroutine that
 * QCoro::waitFor runs to its end. Pulling frames from the fake audio system moves the renderer's
 * transport, but the published currentTime and isPlaying follow only when the clock's next 33 ms
 * tick wakes the progress task; liveTime and the renderer show the position straight away. Tests
 * that set openDecoder to null decode real files through the audio layer instead.
 */
#include "DJDeckTestDecks.h"
#include "DJDeckTestTracks.h"

#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

namespace quillfen::dj_deck_player_test {

using namespace std::chrono_literals;

using djdeck_decks::DeckFixture;

TEST(DJDeckPlayerTest, ALoadedTrackStartsPausedWithItsAnalysisAndDefaults)
{
    DeckFixture fixture;
    djdeck_tracks::DrumPattern pattern;
    pattern.sampleRate = 48000;
    pattern.seconds = 12;
    fixture.mono = djdeck_tracks::drumPattern(pattern);
    DJDeckPlayer deck(fixture.services);
    // These four are set while the deck is still empty and differ from the defaults, so the values
    // checked after the load show that loading resets them.
    deck.setOutputGain(0.3);
    deck.setPlaybackRate(1.5);
    deck.setHighPassFilterAmount(0.7);
    deck.toggleLowPassFilter();

    const std::string path = fixture.file();
    ASSERT_TRUE(QCoro::waitFor(deck.load(path)).ok());
    EXPECT_TRUE(deck.hasTrack());
    EXPECT_EQ(deck.trackTitle.peek(), std::optional<std::string>("Track One"));
    // The title drops the extension, while the URL keeps it and percent-encodes the space.
    EXPECT_EQ(
        deck.sourceURL.peek(), std::optional<std::string>("file://" + fixture.folder.path() + "/Track%20One.mp3"));
    EXPECT_DOUBLE_EQ(deck.duration.peek(), 12.0);
    ASSERT_TRUE(deck.detectedBPM.peek().has_value());
    EXPECT_NEAR(*deck.detectedBPM.peek(), 120, 1.5);
    // The number of peaks does not depend on the length: the two-hour mix further down yields 180
    // as well.
    EXPECT_EQ(deck.trackAnalysis.peek().waveformPeaks.size(), 180U);
    EXPECT_FALSE(deck.trackAnalysis.peek().snareTimes.empty());
    EXPECT_FALSE(deck.isPlaying.peek());
    EXPECT_EQ(deck.outputGain.peek(), 1.0);
    EXPECT_EQ(deck.playbackRate.peek(), 1.0);
    EXPECT_EQ(deck.highPassFilterAmount.peek(), 0.0);
    EXPECT_FALSE(deck.lowPassFilterEnabled.peek());
    EXPECT_EQ(fixture.audio->runningStreams(), 0) << "nothing is sent until the track plays";
    deck.togglePlayback();
    EXPECT_EQ(fixture.audio->runningStreams(), 1);
    deck.pause();
    EXPECT_EQ(fixture.audio->runningStreams(), 0) << "a paused deck sends nothing";
}

TEST(DJDeckPlayerTest, AFileThatDoesNotLoadKeepsTheLoadedTrackAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(DeckFixture&)> script;
        std::string description;
    };
    // Names the file by its last path component, so the text holds only for the fixture's default
    // file name.
    const std::string corrupt
        = "The file \u201CTrack One.mp3\u201D couldn\u2019t be opened because it isn\u2019t in the "
          "correct format.";
    // The frame limit is reached by three routes: a file of 2000 samples, the same file announcing
    // only 1 ms, and one of 500 samples announcing 1e6 seconds. A check of the announced length
    // alone would let the second through, and a count of decoded frames alone would let the third
    // start.
    const Case cases[] = {
        {"undecodable", [](DeckFixture& f) { f.decoderFailure = "Invalid data found when processing input"; },
            "Invalid data found when processing input"},
        {"no frames", [](DeckFixture& f) { f.mono.clear(); }, corrupt},
        {"longer than memory allows", [](DeckFixture& f) { f.mono.assign(2000, 0.5f); }, corrupt},
        {"longer than it said",
            [](DeckFixture& f) {
                f.mono.assign(2000, 0.5f);
                // 0.001 s is about 48 frames at 48 kHz, well below the limit of 1000, so this file
                // can be refused only while its samples are being read.
                f.reportedDuration = 0.001;
            },
            corrupt},
        {"announced as too long", [](DeckFixture& f) { f.reportedDuration = 1e6; }, corrupt},
        {"no sound output", [](DeckFixture& f) { f.audio->setStartFailure("The sound server cannot be reached."); },
            "The sound server cannot be reached."},
    };
    for (const Case& c : cases) {
        DeckFixture fixture;
        // The earlier track's 500 frames fit below this limit and the scripted 2000 do not, which
        // keeps the test small.
        fixture.services.maximumFrames = 1000;
        fixture.mono.assign(500, 0.5f);
        DJDeckPlayer deck(fixture.services);
        ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file("Earlier.wav"))).ok());
        // Runs after the first load has succeeded, so only the second load meets the failure. The
        // deck already exists by then, so the change reaches it through the fixture's decoder and
        // audio system, not through new services.
        c.script(fixture);
        const auto loaded = QCoro::waitFor(deck.load(fixture.file()));
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error(), c.description) << c.name;
        EXPECT_EQ(deck.errorMessage.peek(), "Zentrova could not load that audio file: " + c.description);
        EXPECT_TRUE(deck.hasTrack()) << c.name << ": the earlier track stays";
        EXPECT_EQ(deck.trackTitle.peek(), std::optional<std::string>("Earlier")) << c.name;
        // The title alone could be restored while the sound was lost; the old length shows that
        // the renderer still holds the earlier samples.
        EXPECT_EQ(deck.renderer()->frameLength(), 500) << c.name;
        EXPECT_EQ(fixture.audio->runningStreams(), 0) << c.name << ": the refused file started no stream";
    }
    // A fresh fixture without the small frame limit, for paths that fail before any decoding and
    // for the recovery after them.
    DeckFixture fixture;
    DJDeckPlayer deck(fixture.services);
    EXPECT_FALSE(QCoro::waitFor(deck.load(fixture.folder.file("missing.mp3"))).ok());
    EXPECT_FALSE(QCoro::waitFor(deck.load("https://example.invalid/track.mp3")).ok()) << "only local files";
    ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file())).ok());
    EXPECT_EQ(deck.errorMessage.peek(), std::nullopt) << "a later load clears the message";
}

TEST(DJDeckPlayerTest, ABadFileOnOneDeckLeavesTheOtherPlaying)
{
    DeckFixture fixture;
    DJDeckPlayer playing(fixture.services);
    ASSERT_TRUE(QCoro::waitFor(playing.load(fixture.file("Good.wav"))).ok());
    playing.togglePlayback();
    // The other deck decodes through the audio layer, which refuses a file that is not audio.
    DJDeckPlayerServices real = fixture.services;
    real.openDecoder = nullptr;
    DJDeckPlayer other(real);
    const std::string garbage = fixture.folder.file("Broken.mp3");
    testing::writeFile(garbage, std::string(4096, 'x'));
    EXPECT_FALSE(QCoro::waitFor(other.load(garbage)).ok());
    ASSERT_TRUE(other.errorMessage.peek().has_value());
    EXPECT_EQ(other.errorMessage.peek()->rfind("Zentrova could not load that audio file: ", 0), 0U);
    // 0.1 s at 48 kHz. The spin-up costs about 285 of the 4800 frames, which leaves roughly 0.094
    // s, so the bound of 0.05 asks only that the deck really moved.
    fixture.audio->pull(4800);
    EXPECT_TRUE(playing.isPlaying.peek());
    EXPECT_GT(playing.liveTime(), 0.05);
}

TEST(DJDeckPlayerTest, DecodesAWAVFileThroughTheAudioLayer)
{
    DeckFixture fixture;
    DJDeckPlayerServices real = fixture.services;
    real.openDecoder = nullptr;
    DJDeckPlayer deck(real);
    djdeck_tracks::DrumPattern pattern;
    pattern.bpm = 128;
    pattern.seconds = 10;
    const std::string path = fixture.folder.file("pattern.wav");
    djdeck_tracks::writeWAV(path, djdeck_tracks::drumPattern(pattern), 44100);
    // load takes a file URL as well as the plain paths used elsewhere.
    ASSERT_TRUE(QCoro::waitFor(deck.load("file://" + path)).ok()) << deck.errorMessage.peek().value_or("");
    EXPECT_NEAR(deck.duration.peek(), 10.0, 0.01);
    EXPECT_EQ(deck.renderer()->sampleRate(), 44100) << "kept at the file's own rate";
    EXPECT_EQ(deck.renderer()->buffer().channelCount, 1) << "a mono file is kept in one channel";
    ASSERT_TRUE(deck.detectedBPM.peek().has_value());
    EXPECT_NEAR(*deck.detectedBPM.peek(), 128, 1.7);

    // The mono track plays on both sides of the stereo output.
    deck.togglePlayback();
    // One second at the file's own rate, long enough for the gain to rise and for several beats of
    // the pattern to come past.
    fixture.audio->pull(44100);
    const std::vector<float>& left = fixture.audio->lastLeft();
    const std::vector<float>& right = fixture.audio->lastRight();
    ASSERT_EQ(left.size(), right.size());
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.1f);
    // Compared exactly, because both sides must carry the same samples of the one channel and not
    // two separately computed versions.
    EXPECT_EQ(left, right);
}

TEST(DJDeckPlayerTest, SettersClampAndPlaybackSeekAndEndFollowTheTransport)
{
    DeckFixture fixture;
    DJDeckPlayer deck(fixture.services);
    ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file())).ok());
    deck.setPlaybackRate(3);
    EXPECT_EQ(deck.playbackRate.peek(), 2.0);
    deck.setPlaybackRate(0.1);
    EXPECT_EQ(deck.playbackRate.peek(), 0.5);
    deck.setOutputGain(-1);
    EXPECT_EQ(deck.outputGain.peek(), 0.0);
    // The amount is stored as given, but the filter counts as enabled only above a small
    // threshold, which lies between 0.0005 and 0.002.
    deck.setHighPassFilterAmount(0.0005);
    EXPECT_EQ(deck.highPassFilterAmount.peek(), 0.0005);
    EXPECT_FALSE(deck.highPassFilterEnabled.peek());
    deck.setHighPassFilterAmount(0.002);
    EXPECT_TRUE(deck.highPassFilterEnabled.peek());
    // The setters must hand the clamped values on to the renderer too; otherwise the controls
    // would show 0.5 while the sound ran at 0.1.
    const auto transport = deck.renderer()->transport();
    EXPECT_EQ(transport.playbackRate, 0.5);
    EXPECT_EQ(transport.outputGain, 0.0);
    EXPECT_EQ(transport.highPassAmount, 0.002);

    // The two positions are clamped differently: the published time stops at the duration, 1.0 s,
    // while the frame must be one that exists, and the last of 48,000 is 47,999.
    deck.seek(5);
    EXPECT_EQ(deck.currentTime.peek(), 1.0) << "at most the duration";
    EXPECT_EQ(deck.renderer()->position().frame, 47999.0) << "the last frame";
    deck.seek(-3);
    EXPECT_EQ(deck.currentTime.peek(), 0.0);

    deck.setPlaybackRate(1);
    deck.seek(1);
    deck.togglePlayback();
    EXPECT_TRUE(deck.isPlaying.peek());
    EXPECT_LT(deck.liveTime(), 0.001) << "at the last frame playing starts from the top";
    // Leaves 4800 frames to the end, so the pull of 48,000 runs past it even with the spin-up. The
    // renderer pauses itself during that pull, and the deck finds out only when its progress task
    // looks.
    deck.seek(0.9);
    fixture.audio->pull(48000);
    EXPECT_TRUE(deck.isPlaying.peek()) << "published at the next tick";
    fixture.clock->advance(33ms);
    EXPECT_FALSE(deck.isPlaying.peek());
    EXPECT_DOUBLE_EQ(deck.currentTime.peek(), 47999.0 / 48000);
    // With no sleeper left the progress task has ended, and an idle deck no longer wakes the
    // application.
    EXPECT_EQ(fixture.clock->sleeperCount(), 0) << "a paused deck costs nothing";
}

TEST(DJDeckPlayerTest, TheProgressTaskPublishesWhileTheTransportMoves)
{
    DeckFixture fixture;
    fixture.mono = std::vector<float>(48000 * 10, 0.1f);
    DJDeckPlayer deck(fixture.services);
    ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file())).ok());
    deck.togglePlayback();
    // One second of sound, of which the spin-up costs about 285 frames, so the position is near
    // 0.994 s. It is not published yet because the clock has not moved.
    fixture.audio->pull(48000);
    EXPECT_EQ(deck.currentTime.peek(), 0.0);
    fixture.clock->advance(33ms);
    EXPECT_GT(deck.currentTime.peek(), 0.9);
    deck.pause();
    EXPECT_FALSE(deck.isPlaying.peek());
    // Pausing publishes the position itself. Without that the display would stay at the last
    // tick's value, since no further tick comes.
    EXPECT_EQ(deck.currentTime.peek(), deck.liveTime());
    // Moves no time; it only gives the stopped progress task a turn to leave the clock before the
    // sleepers are counted.
    fixture.clock->advance(0s);
    EXPECT_EQ(fixture.clock->sleeperCount(), 0);
}

TEST(DJDeckPlayerTest, TheScratchGestureTurnsTranslationIntoTargetAndSpeed)
{
    DeckFixture fixture;
    fixture.mono = std::vector<float>(48000 * 10, 0.1f);
    DJDeckPlayer deck(fixture.services);
    deck.beginScratch(fixture.clock->now());
    EXPECT_FALSE(deck.isScratching.peek()) << "nothing without a track";
    ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file())).ok());
    deck.seek(2);
    deck.scratch(10, 1, fixture.clock->now());
    EXPECT_EQ(deck.currentTime.peek(), 2.0) << "no gesture: ignored";

    // The gesture's times are handed in by the caller, so the speeds below depend on these dates
    // alone and not on how fast the test runs.
    const Date start = fixture.clock->now();
    deck.beginScratch(start);
    EXPECT_TRUE(deck.isPlaying.peek());
    EXPECT_TRUE(deck.isScratching.peek());
    // isPlaying is true during a gesture even on a paused deck, so the restart state has to use
    // what was remembered when the gesture began.
    EXPECT_FALSE(deck.restartState()->wasPlaying) << "a deck caught mid-gesture restores paused";
    struct Step {
        double translation;
        double sensitivity;
        double after; // seconds since the previous update
        double target; // seconds
        double speed;
    };
    // A unit of translation is worth 0.02 s and counts from the start of the gesture at 2 s, not
    // from the previous step. In the second step 20 x 0.35 = 7 units give 2 + 0.14 = 2.14 s, and
    // (2.14 - 2.2) / 0.1 = -0.6. In the third, 0.42 s in 1/240 s would be a speed of 100.8, so 4
    // is used.
    const Step steps[] = {
        {10, 1, 0.1, 2.2, 2.0}, // 0.2 s of track in 0.1 s
        {20, 0.1, 0.1, 2.14, -0.6}, // 0.1 counts as 0.35: 7 units, from 10 back to 7
        {20, 3, 0.001, 2.56, 4.0}, // 3 counts as 1.4: 28 units; 1 ms counts as 1/240 s; at most 4
        {-200, 1, 0.01, 0, -4.0}, // not before the start, and at least -4
    };
    Date at = start;
    for (const Step& step : steps) {
        // Step times accumulate, because the speed is taken from the interval since the previous
        // update.
        at = at + step.after;
        deck.scratch(step.translation, step.sensitivity, at);
        EXPECT_NEAR(deck.currentTime.peek(), step.target, 1e-9) << step.translation;
        const auto transport = deck.renderer()->transport();
        EXPECT_NEAR(transport.targetFrame, step.target * 48000, 1e-6);
        // The tolerance is wider than for the target since the speed is divided by a difference of
        // two dates, where rounding shows.
        EXPECT_NEAR(transport.commandedScratchStep, step.speed, 1e-5) << "event times are dates: " << step.translation;
    }
    // Were this begin accepted, it would reset the speed and remember the deck as playing, and the
    // end of the gesture would then start a deck that had been paused.
    deck.beginScratch(at);
    EXPECT_EQ(deck.renderer()->transport().commandedScratchStep, -4.0) << "a second begin is ignored";
    deck.endScratch();
    EXPECT_FALSE(deck.isScratching.peek());
    EXPECT_FALSE(deck.isPlaying.peek()) << "it was paused when the gesture began";
    EXPECT_EQ(deck.renderer()->position().mode, DJDeckPCMRenderer::Mode::paused);

    // The same gesture on a playing deck: what endScratch does depends on the state at the begin,
    // not on anything the gesture did.
    deck.togglePlayback();
    deck.beginScratch(at);
    deck.endScratch();
    EXPECT_TRUE(deck.isPlaying.peek());
    EXPECT_EQ(deck.renderer()->position().mode, DJDeckPCMRenderer::Mode::playing);
}

TEST(DJDeckPlayerTest, TempoRestartStateAndUnload)
{
    DeckFixture fixture;
    DJDeckPlayer deck(fixture.services);
    EXPECT_EQ(deck.effectiveBPM(), std::nullopt);
    EXPECT_EQ(deck.restartState(), std::nullopt) << "nothing for an empty deck";
    ASSERT_TRUE(QCoro::waitFor(deck.load(fixture.file())).ok());
    deck.detectedBPM.set(128);
    deck.setPlaybackRate(1.05);
    // The tempo heard is the detected one times the playback rate: 128 x 1.05 = 134.4. The
    // detected value is set by hand to make that product exact.
    EXPECT_NEAR(*deck.effectiveBPM(), 134.4, 1e-9);
    deck.setOutputGain(0.8);
    deck.toggleLowPassFilter();
    deck.seek(0.5);
    deck.togglePlayback();
    // Taken before any sound is pulled, so the time is still exactly the 0.5 s of the seek
    // although the deck is playing.
    const auto state = deck.restartState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->sourceURL, *deck.sourceURL.peek());
    EXPECT_EQ(state->currentTime, 0.5);
    EXPECT_EQ(state->playbackRate, 1.05);
    EXPECT_EQ(state->outputGain, 0.8);
    EXPECT_TRUE(state->lowPassEnabled);
    EXPECT_TRUE(state->wasPlaying);

    deck.unload();
    EXPECT_FALSE(deck.hasTrack());
    EXPECT_EQ(fixture.audio->runningStreams(), 0);
    EXPECT_FALSE(deck.isPlaying.peek());
    EXPECT_EQ(deck.playbackRate.peek(), 1.0);
    EXPECT_EQ(deck.trackAnalysis.peek(), DJDeckTrackAnalysis::empty());
    EXPECT_TRUE(deck.sourceURL.peek().has_value()) << "kept by an unload";
    deck.togglePlayback();
    EXPECT_FALSE(deck.isPlaying.peek()) << "nothing to play";
}

// Hands out one second of silence a read, each read only once the test lets it through.
class GatedDecoder final : public AudioFileDecoder {
public:
    // The player owns the decoder, so the counter and the gate are shared pointers the test keeps
    // a hold on. They are atomic because the reads happen off the test's thread.
    explicit GatedDecoder(std::shared_ptr<std::atomic<int>> reads, std::shared_ptr<std::atomic<bool>> open)
        : m_reads(std::move(reads))
        , m_open(std::move(open))
    {
    }
    double duration() const override { return 600; }
    int sampleRate() const override { return DJDeckPlayer::outputSampleRate; }
    int channels() const override { return 2; }
    bool seek(double) override { return false; }
    // Delivers the full number of frames at each call and so does not signal an end: only the
    // announced ten minutes or a cancelled load stops the decoding.
    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        // Counted before the wait, so the test can tell that a read has begun while it is still
        // held back.
        ++*m_reads;
        while (!m_open->load())
            std::this_thread::sleep_for(1ms);
        std::fill_n(interleaved, frames * 2, 0.0f);
        return frames;
    }

private:
    std::shared_ptr<std::atomic<int>> m_reads;
    std::shared_ptr<std::atomic<bool>> m_open;
};

TEST(DJDeckPlayerTest, AnUnloadWhileAFileDecodesDropsThatFile)
{
    // The assistant removes a track whose ten-minute file is still decoding: the file never becomes the
    // deck's track, the loaded one is gone as the unload says, and the decode stops early.
    for (const bool hadTrack : {false, true}) {
        SCOPED_TRACE(hadTrack ? "over a loaded track" : "on an empty deck");
        DeckFixture fixture;
        auto reads = std::make_shared<std::atomic<int>>(0);
        auto open = std::make_shared<std::atomic<bool>>(false);
        auto gate = std::make_shared<bool>(false);
        DJDeckPlayerServices services = fixture.services;
        // Until the gate is set, files open through the fixture's own decoder, which lets the
        // earlier track load normally. The test sets it between the two loads, so only the long
        // file gets the held-back decoder.
        services.openDecoder = [reads, open, gate, plain = fixture.services.openDecoder](const std::string& path,
                                   int rate, int channels) -> Result<std::unique_ptr<AudioFileDecoder>, std::string> {
            if (!*gate)
                return plain(path, rate, channels);
            return std::unique_ptr<AudioFileDecoder>(std::make_unique<GatedDecoder>(reads, open));
        };
        DJDeckPlayer player(services);
        if (hadTrack) {
            ASSERT_TRUE(QCoro::waitFor(player.load(fixture.file())).ok());
        }
        *gate = true;
        auto loading = player.load(fixture.file("Long Mix.mp3"));
        EXPECT_TRUE(player.isLoading.peek());
        // The unload must hit a decode in progress. Without this wait it could come before the
        // first read and would test only the cancelling of a load that had not begun.
        while (reads->load() == 0)
            std::this_thread::sleep_for(1ms);
        player.unload();
        EXPECT_FALSE(player.isLoading.peek()) << "an unload ends the loading state";
        // Opened only after the unload, so the held read returns to a load that is already
        // dropped. It must be opened before the wait below, which would otherwise not end.
        open->store(true);
        const auto loaded = QCoro::waitFor(std::move(loading));
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(player.hasTrack());
        EXPECT_EQ(player.trackTitle.peek(), std::nullopt);
        EXPECT_EQ(player.errorMessage.peek(), std::nullopt) << "nothing failed that the user must be told";
        // Reading all 600 seconds, one second a read, would take about 600 reads; a few are
        // allowed for those already under way.
        EXPECT_LT(reads->load(), 5) << "the decode stopped at the next chunk, not at the file's end";
    }
}

// The process's peak resident memory since the last reset, in bytes.
std::int64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Linux gives the value in kB after some blanks, which stoll skips, stopping at the unit:
        // 2048 kB becomes 2,097,152 bytes. If the line is absent the result is -1, which the
        // caller's check for a positive value catches.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

TEST(DJDeckPlayerTest, ATwoHourMixLoadsOffTheMainThreadWithinMemory)
{
    // A 64 kbit/s stereo MP3 at 44,100 Hz: one minute made with ffmpeg, repeated to two hours (57.6 MB).
    DeckFixture fixture;
    const std::string minute = fixture.folder.file("minute.mp3");
    const auto [made, output] = testing::run("ffmpeg -nostdin -v error -f lavfi -i "
                                             "'sine=frequency=220:sample_rate=44100:duration=60' -ac 2 -c:a libmp3lame "
                                             "-b:a 64k -write_xing 0 -id3v2_version 0 '"
        + minute + "'");
    ASSERT_TRUE(made) << "ffmpeg could not make the test file: " << output;
    const std::string frames = testing::readFile(minute);
    const std::string path = fixture.folder.file("Two Hour Mix.mp3");
    {
        // The block closes the stream, and so writes out its last bytes, before the deck opens the
        // file. MP3 frames can simply be joined; the ffmpeg options leave out the tag and the
        // header frame, which would otherwise recur in every minute and announce a single minute's
        // length.
        std::ofstream mix(path, std::ios::binary);
        for (int i = 0; i < 120; ++i)
            mix << frames;
    }
    DJDeckPlayerServices real = fixture.services;
    real.openDecoder = nullptr;
    DJDeckPlayer deck(real);

    // With the address sanitizer, its shadow of every allocation and its quarantine of freed ones add
    // about half a gigabyte to the resident memory: the deck's own memory is then what it allocates.
    const testing::HeapPeak heap;
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from what is resident now
    // Read after the reset above, whose temporary stream is flushed and closed at the end of its
    // own statement, so the baseline excludes the peaks of earlier tests and of building the mix.
    const std::int64_t before = peakResidentBytes();
    ASSERT_GT(before, 0);
    auto loading = deck.load(path);
    EXPECT_TRUE(deck.isLoading.peek()) << "the call came back while the file decodes";
    const auto loaded = QCoro::waitFor(std::move(loading));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const long long growth
        = testing::HeapPeak::available() ? heap.bytes() : static_cast<long long>(peakResidentBytes() - before);
    // Two hours of stereo at 44,100 Hz as 32-bit floats would be 7200 x 44100 x 2 x 4 bytes, about
    // 2.54 GB, so the limit can be met only if the track takes less room than that, also while it
    // loads.
    EXPECT_LT(growth, 1'500'000'000) << "peak growth " << growth / 1'000'000 << " MB";
    EXPECT_FALSE(deck.isLoading.peek());
    // Each of the joined minutes brings its encoder's delay and padding (about 30 ms).
    EXPECT_NEAR(deck.duration.peek(), 7200, 5);
    // Both channels must survive: mixing down to one would halve the memory and pass the limit
    // above.
    EXPECT_EQ(deck.renderer()->buffer().channelCount, 2);
    EXPECT_EQ(deck.trackAnalysis.peek().waveformPeaks.size(), 180U);
    // 180 peaks over 7200 s are 40 s each, so the last one is loud only if the analysis reached
    // the end of the mix.
    EXPECT_GT(deck.trackAnalysis.peek().waveformPeaks.back(), 0.5f) << "the overview covers the whole mix";
}

} // namespace quillfen::dj_deck_player_test
