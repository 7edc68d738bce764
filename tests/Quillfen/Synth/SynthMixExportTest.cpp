/*
 * Exports small synth sessions to real audio files and checks the decoded samples, the container
 * and the folder afterwards. Sessions are built in memory from constant loops or a few notes, so
 * the expected samples follow from simple arithmetic or from a second renderer run beside the
 * export. A session with loops alone gives a mix one loop long, while one with notes is rendered
 * as a song with a tail. Failures are provoked through fake sound files, an over-long song or a
 * cancel callback, and the temporary folder is then compared with what it held before.
 */
#include "Quillfen/Synth/SynthMixExport.h"

#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace quillfen::synth_mix_export_test {

namespace fs = std::filesystem;

// The buffer is interleaved stereo, so `frames` frames take 2 * frames floats. A constant value
// makes any gain, fade or compression readable from a single sample.
std::shared_ptr<SynthLoopAudio> constantLoop(std::int64_t frames, float value)
{
    auto loop = std::make_shared<SynthLoopAudio>(frames);
    std::fill_n(loop->samples(), 2 * frames, value);
    return loop;
}

// A session of four empty tracks at 120 bpm and 4 bars.
SynthStudioSnapshot emptySession()
{
    SynthStudioSnapshot snapshot;
    snapshot.document.tracks.resize(4);
    snapshot.document.songMode = false;
    return snapshot;
}

// One beat at 120 bpm is 0.5 s or 24,000 frames at 48 kHz; 4 bars of 4 beats give 16 * 24,000 =
// 384,000. Loops must have this length to fill the session's cycle.
constexpr std::int64_t loopFrames = 384000; // 120 bpm, 4 bars

// Every frame of a written file, read with FFmpeg's decoder (not the writer's library).
std::vector<float> readBack(const std::string& path)
{
    // Asks for 48 kHz stereo, so indices into the result are 2 * frame for left and 2 * frame + 1
    // for right.
    auto decoder = AudioFileDecoder::open(path, 48000, 2);
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error());
    if (!decoder)
        return {};
    std::vector<float> samples;
    std::vector<float> block(8192);
    for (;;) {
        // The decoder counts frames and the block holds floats: 4,096 stereo frames fill its 8,192
        // values. A read of 0 frames is the end of the file; a failed read marks the test failed
        // and returns what was gathered so far.
        const auto read = decoder.value()->read(block.data(), 4096);
        EXPECT_TRUE(read);
        if (!read || read.value() == 0)
            return samples;
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read.value() * 2));
    }
}

// A set makes the comparison independent of the order in which the directory is walked, and hidden
// files are included, so a forgotten temporary file shows up.
std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SynthMixExportTest : public ::testing::Test {
protected:
    // Export errors are reported without stopping the test, so a caller that indexes into the
    // result relies on the export having worked. Calls with the same name replace the earlier
    // file.
    std::vector<float> exported(const SynthStudioSnapshot& snapshot, const std::string& name = "Synth Mix.wav")
    {
        const auto result = SynthMixExport::exportMix(snapshot, folder.file(name), SoundFiles::system());
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return readBack(folder.file(name));
    }
    testing::TemporaryDirectory folder;
};

TEST_F(SynthMixExportTest, ALoopMixIsOneCycleFadedAtBothEnds)
{
    auto session = emptySession();
    session.audio[0] = constantLoop(loopFrames, 0.5f);
    const auto mix = exported(session);
    ASSERT_EQ(mix.size(), 2u * loopFrames);
    // The gain is q squared, q being the distance to the nearer end over 96, at most 1. Frame 48
    // would give q = 0.5 and 0.5 * 0.25 = 0.125; from frame 96 on the loop's 0.5 is unchanged.
    const auto expected = [](std::int64_t n) {
        const double q = std::min(static_cast<double>(std::min(n, loopFrames - 1 - n)) / 96, 1.0);
        return static_cast<float>(0.5 * q * q);
    };
    // The frames lie on both sides of each fade's edge: 95 is the last faded one at the start, and
    // loopFrames - 97 is 96 frames from the last frame, so it is at full level again.
    for (const std::int64_t n : {0L, 1L, 50L, 95L, 96L, 1000L, loopFrames - 97, loopFrames - 50, loopFrames - 1}) {
        EXPECT_FLOAT_EQ(mix[static_cast<std::size_t>(2 * n)], expected(n)) << n;
        EXPECT_FLOAT_EQ(mix[static_cast<std::size_t>(2 * n + 1)], expected(n)) << n;
    }
    EXPECT_EQ(mix[0], 0.0f);
    EXPECT_EQ(mix.back(), 0.0f);
}

TEST_F(SynthMixExportTest, SoloMuteGainAndTheClampBeforeTheFade)
{
    auto session = emptySession();
    session.audio[0] = constantLoop(loopFrames, 0.5f);
    session.audio[1] = constantLoop(loopFrames, 0.25f);
    session.document.tracks[1].solo = true;
    session.document.tracks[1].gain = 0.5;
    // Value 2000 is the left sample of frame 1,000, well past the 96-frame fade, so it shows the
    // plain track sum: 0.25 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(exported(session)[2000], 0.125f) << "only the soloed track, at its gain";
    session.document.tracks[1].muted = true;
    EXPECT_EQ(exported(session)[2000], 0.0f) << "a muted solo silences the others too";

    auto loud = emptySession();
    loud.audio[0] = constantLoop(loopFrames, 0.8f);
    loud.audio[1] = constantLoop(loopFrames, 0.8f);
    const auto mix = exported(loud);
    EXPECT_FLOAT_EQ(mix[2000], 1.0f);
    // Value 180 is the left sample of frame 90, where q = 0.9375. The sum 1.6 * q = 1.5 is clamped
    // to 1 and then multiplied by q, giving 0.9375; a clamp after both fades would give 1 instead,
    // as 1.6 * q * q is about 1.41.
    const double q = 90.0 / 96;
    EXPECT_FLOAT_EQ(mix[180], static_cast<float>(q)) << "1.6 q clamped to 1, then faded once more";
}

TEST_F(SynthMixExportTest, ASidechainNamingATrackWithoutLoopHearsSilenceNotItsOwnInput)
{
    auto session = emptySession();
    session.audio[0] = constantLoop(loopFrames, 0.9f);
    auto compressor = SynthPedalSettings::newEffect(SynthPedalKind::sidechainCompressor);
    compressor.amount = 0; // the lowest threshold
    // Track 2 has no loop at this point, so the named sidechain source exists in the document but
    // has nothing to play.
    compressor.sidechainTrack = 2;
    session.document.tracks[0].pedals = {compressor};
    const auto silentSidechain = exported(session, "a.wav");
    session.audio[2] = constantLoop(loopFrames, 0.0f);
    EXPECT_EQ(exported(session, "b.wav"), silentSidechain) << "a silent loop and no loop are heard alike";
    session.audio[2].reset();
    // The pedal is changed inside the document, because `compressor` was copied into the list and
    // editing the local would have no effect on the export.
    session.document.tracks[0].pedals[0].sidechainTrack.reset();
    const auto ownInput = exported(session, "c.wav");
    // A frame near the end gives the compressor time to settle, yet 1,000 frames from the end is
    // still clear of the closing fade.
    const std::size_t late = 2 * (loopFrames - 1000);
    EXPECT_LT(std::fabs(ownInput[late]), std::fabs(silentSidechain[late]) - 0.05f) << "its own loud input compresses";
}

TEST_F(SynthMixExportTest, TheContainerFollowsTheExtensionAndNothingIsLeftBehindOnFailure)
{
    auto session = emptySession();
    session.audio[3] = constantLoop(loopFrames, 0.25f);
    // The match ignores case, and anything but CAF, even a missing extension, yields a WAV file
    // under the name given. The first four bytes tell the two containers apart.
    for (const char* name : {"mix.wav", "mix.CAF", "mix.aiff", "mix"}) {
        ASSERT_TRUE(SynthMixExport::exportMix(session, folder.file(name), SoundFiles::system())) << name;
        const std::string head = testing::readFile(folder.file(name)).substr(0, 4);
        EXPECT_EQ(head, std::string(name) == "mix.CAF" ? "caff" : "RIFF") << name;
        EXPECT_EQ(readBack(folder.file(name)).size(), 2u * loopFrames) << name;
    }

    // The earlier good export is the target of the failing one, so its bytes show whether a write
    // error can damage a file that is being replaced.
    const std::string before = testing::readFile(folder.file("mix.wav"));
    FakeSoundFiles failing;
    failing.setWriteFailure(5, "The disk is full.");
    const auto failed = SynthMixExport::exportMix(session, folder.file("mix.wav"), failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "The disk is full.");
    EXPECT_EQ(testing::readFile(folder.file("mix.wav")), before);
    const auto names = entries(folder.path());
    EXPECT_EQ(names, (std::set<std::string>{"mix.wav", "mix.CAF", "mix.aiff", "mix"})) << "no hidden file left";

    FakeSoundFiles unavailable;
    unavailable.setUnavailable(true);
    const auto refused = SynthMixExport::exportMix(session, folder.file("other.wav"), unavailable);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("not available"), std::string::npos);

    // Without loops or notes there is nothing to export. The count of four below then covers the
    // refused and the empty export together: neither created its file.
    const auto nothing = SynthMixExport::exportMix(emptySession(), folder.file("none.wav"), SoundFiles::system());
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind, SynthMixExportError::Kind::noRecordedLoop);
    EXPECT_EQ(entries(folder.path()).size(), 4u);
}

// A session with a few notes on track 0 (and a loop on track 1, which the song render also plays).
SynthStudioSnapshot songSession()
{
    auto session = emptySession();
    // The last note ends at beat 11.5, inside the 16-beat loop. The track's length of 40 beats is
    // deliberately different from both, so a test can tell which of them set the render's length.
    session.notes[0] = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{
        {0, 1, 1, 11, 60, 100, 0, 0}, {2, 1, 2, 12, 64, 90, 0, 0}, {7.5, 4, 3, 13, 67, 110, 0, 0}});
    session.document.tracks[0].noteCount = 3;
    session.document.tracks[0].lengthBeats = 40;
    session.audio[1] = constantLoop(loopFrames, 0.1f);
    session.document.tracks[1].hasAudio = true;
    return session;
}

TEST_F(SynthMixExportTest, ASongIsRenderedLikePlaybackForItsLengthAndEightSeconds)
{
    const auto session = songSession();
    const auto mix = exported(session);
    // 16 beats are 384,000 frames and the eight-second tail is another 8 * 48,000 = 384,000.
    constexpr std::int64_t total = 768000; // 16 beats at 120 bpm, not the notes' end: loop mode
    ASSERT_EQ(mix.size(), 2u * total);

    // The same session played by a renderer of the test's own, in the playback's small blocks.
    SynthDSPRenderer renderer;
    renderer.setAcceptsInput(true);
    {
        std::lock_guard guard(renderer.lock());
        session.apply(renderer.studio());
        // The document is in loop mode, but the export plays the cycle once and lets it ring out;
        // song mode with an end at beat 16 makes this renderer do the same.
        renderer.studio().songMode = true;
        renderer.studio().eventEndBeat = 16;
        renderer.studio().play();
    }
    std::vector<float> left(512);
    std::vector<float> right(512);
    double difference = 0;
    double energy = 0;
    // 768,000 is 1,500 blocks of 512 exactly, so the last block stays within the mix.
    for (std::int64_t done = 0; done < total; done += 512) {
        float* buffers[2] = {left.data(), right.data()};
        renderer.render(512, buffers, 2, 48000);
        for (std::size_t k = 0; k < 512; ++k) {
            const auto frame = static_cast<std::size_t>(done) + k;
            difference = std::max(difference, static_cast<double>(std::fabs(mix[2 * frame] - left[k])));
            difference = std::max(difference, static_cast<double>(std::fabs(mix[2 * frame + 1] - right[k])));
            energy += std::fabs(left[k]);
        }
    }
    // Guards the comparison: two silent renderings would also agree.
    EXPECT_GT(energy, 100.0) << "the song is heard";
    EXPECT_LT(difference, 1e-6);

    auto song = session;
    song.document.songMode = true;
    // The count leaves the tail out: 40 * 24,000 = 960,000 here, and 384,000 for the loop whose
    // file above has 768,000 frames.
    EXPECT_EQ(SynthMixExport::songFrames(song.document), 960000) << "40 beats in song mode";
    EXPECT_EQ(SynthMixExport::songFrames(session.document), 384000);
}

TEST_F(SynthMixExportTest, ASongTooLongForWAVNeedsCAFAndACancelledRenderLeavesNothing)
{
    auto session = songSession();
    // At 60 bpm a beat is one second, so lengthBeats times 48,000 is the song's length in frames.
    session.document.bpm = 60;
    session.document.songMode = true;
    // A song whose render, tail included, is exactly the longest a WAV file can hold.
    const std::int64_t longest = SynthMixExport::wavFrameLimit - SynthMixExport::songTailFrames;
    // The extra half frame keeps rounding in the division from landing one frame short; the
    // assertion below confirms the exact count.
    session.document.tracks[0].lengthBeats = (static_cast<double>(longest) + 0.5) / 48000;
    ASSERT_EQ(SynthMixExport::songFrames(session.document), longest);
    testing::writeFile(folder.file("old.wav"), "old");
    // Cancelling at the first question spares the test an enormous render. It also makes the
    // outcome telling: `cancelled` means the length was accepted, since a song over the limit gets
    // the size error instead.
    const auto cancelAtOnce = [] { return true; };

    const auto fits = SynthMixExport::renderSong(session, folder.file("old.wav"), SoundFiles::system(), cancelAtOnce);
    ASSERT_FALSE(fits);
    EXPECT_EQ(fits.error().kind, SynthMixExportError::Kind::cancelled) << "the longest song may be a WAV file";

    // One frame more than the longest song is enough to be refused as WAV, while the same session
    // passes the length check as CAF.
    session.document.tracks[0].lengthBeats = (static_cast<double>(longest + 1) + 0.5) / 48000;
    const auto tooLong = SynthMixExport::exportMix(session, folder.file("old.wav"), SoundFiles::system());
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().message, "This mix exceeds the WAV size limit. Export as CAF instead.");
    const auto asCAF = SynthMixExport::renderSong(session, folder.file("old.CAF"), SoundFiles::system(), cancelAtOnce);
    ASSERT_FALSE(asCAF);
    EXPECT_EQ(asCAF.error().kind, SynthMixExportError::Kind::cancelled);

    EXPECT_EQ(entries(folder.path()), std::set<std::string>{"old.wav"});
    EXPECT_EQ(testing::readFile(folder.file("old.wav")), "old");
}

TEST_F(SynthMixExportTest, TheImprintSourceIsTheLoopOrTheTrackPlayedAlone)
{
    auto session = songSession();
    const auto fromLoop = SynthMixExport::renderImprintSource(session, 1);
    ASSERT_TRUE(fromLoop);
    // The expected bands come straight from the loop's samples, both channels interleaved, so the
    // loop has to reach the analysis without being rendered first.
    const auto direct = SynthImprint::bandsAnalyzing(
        std::span<const float>(session.audio[1]->samples(), static_cast<std::size_t>(2 * loopFrames)));
    ASSERT_TRUE(direct);
    EXPECT_EQ(fromLoop.value().bands, direct.value());

    // Track 2 has neither loop nor notes, which is reported as an error and not as an empty
    // imprint.
    const auto empty = SynthMixExport::renderImprintSource(session, 2);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), SynthStudioFileError::corrupt());

    const auto played = SynthMixExport::renderImprintSource(session, 0);
    ASSERT_TRUE(played);
    ASSERT_EQ(played.value().bands.size(), 32u);
    // In a mix either of these settings would silence track 0, so equal results show that the
    // imprint ignores both.
    session.document.tracks[0].muted = true;
    session.document.tracks[1].solo = true;
    const auto alone = SynthMixExport::renderImprintSource(session, 0);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone.value(), played.value()) << "played alone whatever its mute and the other solos";
    EXPECT_NE(played.value().bands, direct.value()) << "not the loop of track 1";
}

} // namespace quillfen::synth_mix_export_test
