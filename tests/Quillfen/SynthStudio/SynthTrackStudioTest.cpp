/*
 * Drives a track studio frame by frame without a sound device and checks what it plays, records
 * and mixes. `Driver` repeats the renderer's order for each frame: hand out due events, then mix,
 * which moves the transport on. Times are worked out in frames at 48,000 a second, so at the usual
 * 120 bpm a beat is 24,000 frames and a tick of 1/960 beat is 25. Loop mode repeats a fixed number
 * of bars, while song mode runs on and halts some way after the content. Several tests set studio
 * fields directly to reach a state without playing up to it.
 */
#include "Quillfen/SynthStudio/SynthTrackStudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen::synth_track_studio_test {

using Message = SynthMIDIMessage;

// A studio driven frame by frame as the renderer drives it, with silent voices, keeping what it
// hands out and the frame at which it did.
struct Driver {
    // `frame` is the driver's own count since it was made. It runs on when the loop wraps, unlike
    // `studio.position`, so notes of later passes can be told apart.
    struct Played {
        std::int64_t frame;
        int track;
        SynthTrackNote note;
    };
    struct Moved {
        std::int64_t frame;
        int track;
        SynthMIDIControllerEvent event;
    };

    // Events must be handed out before mixing, because `mixFrame` moves the playhead: a note due
    // at the current position would otherwise be logged a frame late. The counter goes up last, so
    // what is handed out carries the frame it sounds in.
    std::pair<double, double> step(double liveLeft = 0, double liveRight = 0, const std::array<double, 4>& left = {},
        const std::array<double, 4>& right = {})
    {
        studio.dispatchEvents(
            [&](int track, const SynthTrackNote& note) {
                played.push_back({frame, track, note});
            },
            [&](int track, std::uint8_t channel, std::uint8_t controller, int value) {
                // The event is logged with the beat at which it was handed out, not the beat at
                // which it was recorded.
                moved.push_back({frame, track, {studio.currentBeat(), channel, controller, value}});
            });
        const auto out = studio.mixFrame(liveLeft, liveRight, left, right);
        ++frame;
        return out;
    }
    void run(std::int64_t frames)
    {
        for (std::int64_t i = 0; i < frames; ++i)
            step();
    }
    // Stops at the first frame at or after `beat`. The transport must be running and the beat must
    // lie before the loop end or the song's halt, or the loop never ends.
    void runTo(double beat)
    {
        while (studio.currentBeat() < beat)
            step();
    }
    // Notes and content end are set together, as the studio keeps the end beat in a field of its
    // own.
    void giveNotes(int track, std::vector<SynthTrackNote> notes)
    {
        studio.track(track).notes = std::make_shared<SynthNoteStorage>(std::move(notes));
        studio.track(track).contentEndBeat = studio.track(track).notes->maximumEnd();
    }

    SynthTrackStudio studio;
    std::vector<Played> played;
    std::vector<Moved> moved;
    std::int64_t frame = 0;
};

// The id is also the seed and sets the pitch (60 + id), so a test can tell from any of them which
// note it was given.
SynthTrackNote note(double beat, std::uint32_t id, double duration = 0.5)
{
    return {beat, duration, id, id, static_cast<std::uint8_t>(60 + id), 100, 0, 0};
}

TEST(SynthTrackStudioTest, TempoAndSeekingAreClampedAndRefusedWhereTheRulesSay)
{
    SynthTrackStudio studio;
    // Out of range values are not refused as a whole: 200 bpm becomes 180, and 3 bars reads as 4.
    studio.setTempo(200, 3);
    EXPECT_EQ(studio.bpm, 180);
    EXPECT_EQ(studio.bars, 4);
    studio.setTempo(70, 1);
    // Four beats at 70 bpm are 4 * 60 / 70 * 48,000 = 164,571.43 frames.
    EXPECT_EQ(studio.loopFrames(), 164571) << "the fraction is dropped";
    studio.setTempo(120, 4);
    EXPECT_EQ(studio.loopFrames(), 384000);

    studio.track(1).audio = std::make_shared<SynthLoopAudio>(100);
    studio.setTempo(90, 2);
    EXPECT_EQ(studio.bpm, 120) << "refused while a track holds loop audio";
    // The audio is removed first, so that the next refusal can only come from the running
    // transport.
    studio.track(1).audio.reset();
    studio.playing = true;
    studio.setTempo(90, 2);
    EXPECT_EQ(studio.bpm, 120) << "refused while running";
    studio.seek(8);
    EXPECT_EQ(studio.position, 0) << "no seek while running";
    studio.playing = false;

    studio.seek(-5);
    EXPECT_EQ(studio.position, 0);
    // NaN compares false with everything and would slip through a plain range check, so it has a
    // case of its own.
    studio.seek(std::nan(""));
    EXPECT_EQ(studio.position, 0);
    studio.seek(1e12);
    // The beat is capped at 1e9 in song mode. That is 2.4e13 frames, which needs a 64-bit
    // position.
    EXPECT_EQ(studio.position, static_cast<std::int64_t>(1e9 * 0.5 * 48000));
    studio.songMode = false;
    studio.seek(100);
    // In loop mode the farthest position is one tick before the end: 16 beats are 384,000 frames,
    // and a tick takes off 25.
    EXPECT_EQ(studio.position, static_cast<std::int64_t>((16 - 1.0 / 960) * 0.5 * 48000));
    // Seeking moves the elapsed count along with the position.
    EXPECT_EQ(studio.elapsedFrames, studio.position);
}

TEST(SynthTrackStudioTest, NotesAreHandedOutAtTheirFrameAndLateOnesAfterASeekAreSkipped)
{
    Driver d;
    d.giveNotes(0, {note(1, 1), note(2, 2), note(2.995, 3), note(3.005, 4)});
    d.studio.play();
    d.runTo(1.5);
    ASSERT_EQ(d.played.size(), 1U);
    // Beat 1 is frame 24,000 at 120 bpm; half a frame early counts as on time.
    EXPECT_EQ(d.played[0].frame, 24000);
    EXPECT_EQ(d.played[0].note.seed, 1U) << "the stored note is handed out";

    // Quantization at strength 0 plays notes where they are but starts the search a grid earlier.
    Driver seeked;
    seeked.giveNotes(0, {note(1, 1), note(2.8, 2), note(2.995, 3), note(3.005, 4)});
    // A sixteenth is 0.25 beats, so from beat 3 the search starts at 2.75 and finds the note at
    // 2.8. Only the check for lateness can then keep that note from playing.
    seeked.studio.track(0).quantization = {true, SynthQuantizeGrid::sixteenth, 0};
    seeked.studio.seek(3.0);
    seeked.studio.play();
    // 1,000 frames reach about beat 3.04, far enough for the note at 3.005, due 120 frames after
    // the start.
    seeked.run(1000);
    ASSERT_EQ(seeked.played.size(), 2U) << "beat 2.8 is 0.2 late and skipped; 2.995 is within 0.01";
    EXPECT_EQ(seeked.played[0].note.id, 3U);
    EXPECT_EQ(seeked.played[0].frame, 0);
    EXPECT_EQ(seeked.played[1].note.id, 4U);
}

TEST(SynthTrackStudioTest, QuantizedNotesPlayOnTheGridAndTheCursorLooksBackOneGrid)
{
    Driver d;
    d.giveNotes(0, {note(0.9, 1)});
    d.studio.track(0).quantization = {true, SynthQuantizeGrid::quarter, 1};
    // The note at 0.9 lies behind the playhead, but its quantized beat 1 is still ahead. A cursor
    // starting at the playhead would miss it.
    d.studio.seek(0.95);
    d.studio.play();
    d.run(2000);
    ASSERT_EQ(d.played.size(), 1U) << "the note stored before the playhead plays at beat 1";
    // Beat 1 is 0.05 beats after the seek, which is 24,000 - 22,800 = 1,200 frames.
    EXPECT_EQ(d.played[0].frame, 24000 - static_cast<std::int64_t>(0.95 * 24000));
    EXPECT_EQ(d.played[0].note.beat, 0.9) << "handed out with its stored beat";
}

TEST(SynthTrackStudioTest, LoopModeNeverPlaysPastTheLoopEndAndWrapsToThePassStart)
{
    Driver d;
    d.studio.songMode = false;
    d.studio.setTempo(120, 1);
    // Rounded to the nearest quarter this note would land on beat 4, the loop end itself, where a
    // pass never arrives.
    auto atEnd = note(3.99, 1);
    d.giveNotes(0, {note(0, 2), atEnd, note(4, 3), note(6, 4)});
    d.studio.track(0).quantization = {true, SynthQuantizeGrid::quarter, 1};
    d.studio.play();
    // One bar of four beats at 120 bpm is 96,000 frames, so this is exactly two passes.
    d.run(2 * 96000);
    ASSERT_EQ(d.played.size(), 4U) << "two passes of two notes; beats 4 and 6 never play";
    EXPECT_EQ(d.played[0].note.id, 2U);
    EXPECT_EQ(d.played[1].note.id, 1U);
    // One tick before beat 4 is frame 95,975. The half-frame tolerance (1/48,000 beat) gives
    // 95,974.5, and the first whole frame from there is 95,975.
    const auto tickFrame = static_cast<std::int64_t>(std::ceil((4 - 1.0 / 960 - 1.0 / 48000) * 24000));
    EXPECT_EQ(d.played[1].frame, tickFrame) << "quantized to the loop end, it plays one tick before";
    EXPECT_EQ(d.played[2].frame, 96000);
    // The position has wrapped at the end of the second pass, while the driver's own count has
    // reached 192,000.
    EXPECT_EQ(d.studio.position, 0);
}

TEST(SynthTrackStudioTest, SongModeHaltsSixteenBeatsAfterTheSongWithThePositionKept)
{
    Driver d;
    d.giveNotes(0, {note(0, 1)});
    d.studio.play();
    // One beat more than the 32 at which the transport should halt: 16 of the song and 16 after
    // it.
    d.run(33 * 24000);
    EXPECT_FALSE(d.studio.playing);
    const auto status = d.studio.snapshot();
    EXPECT_FALSE(status.playing);
    // The halt is noticed only once a frame has passed the limit, hence the two frames of slack.
    EXPECT_NEAR(status.beat, 32, 1.0 / 24000 * 2) << "the song is 16 beats; it stops just past 32";
    EXPECT_GT(d.studio.position, 0);

    // Play after the song has played to its end starts it again from the beginning.
    d.played.clear();
    d.studio.play();
    EXPECT_TRUE(d.studio.playing);
    EXPECT_EQ(d.studio.position, 0);
    d.step();
    ASSERT_EQ(d.played.size(), 1u) << "the first note plays again";
    EXPECT_EQ(d.played[0].note.id, 1u);
    // Play from a position inside the song goes on from there.
    d.studio.stop();
    // Seeking is refused while running, so the studio is stopped first.
    d.studio.seek(8);
    d.studio.play();
    EXPECT_NEAR(d.studio.currentBeat(), 8, 1e-9);
}

TEST(SynthTrackStudioTest, SoloMuteAndTheGainRamp)
{
    Driver d;
    // Track 2 is both soloed and muted, and mute wins; tracks 0 and 3 are silent because others
    // are soloed.
    d.studio.track(1).solo = true;
    d.studio.track(2).solo = true;
    d.studio.track(2).muted = true;
    // The gains glide, so the result is read only after 3,000 frames. With 500 frames to cover 63
    // % of the way, what is left is about e^-6, or 0.25 %.
    for (int i = 0; i < 3000; ++i)
        d.studio.mixFrame(0, 0, {1, 1, 1, 1}, {1, 1, 1, 1});
    const auto [left, right] = d.studio.mixFrame(0, 0, {1, 1, 1, 1}, {1, 1, 1, 1});
    EXPECT_NEAR(left, 1, 0.01) << "only the soloed, unmuted track is heard";
    EXPECT_NEAR(right, 1, 0.01);

    SynthTrackStudio ramp;
    ramp.track(0).gain = 0;
    double out = 0;
    for (int i = 0; i < 500; ++i)
        out = ramp.mixFrame(0, 0, {1, 0, 0, 0}, {1, 0, 0, 0}).first;
    // The gain starts at 1 and heads for 0. After one time constant 1/e of it is left, about
    // 0.368.
    EXPECT_NEAR(out, 1 - 0.632, 0.002) << "63 % of the step after 500 frames";
}

// The renderer mixes a block at a time: a block gives exactly what as many single frames give, with
// loop audio heard and recorded after the loop wraps, a queued take starting at the loop start,
// effects keyed by another track, the space echo, the click, the gain ramp, and in song mode the
// transport halting inside a block.
TEST(SynthTrackStudioTest, ABlockMixesWhatTheFramesOneByOneMix)
{
    // Builds one effect with a partial mix, so both the dry and the processed signal reach the
    // output. The tremolo is also modulated, which brings the key signal of its sidechain track
    // into play.
    const auto effect = [](SynthPedalKind kind, std::optional<int> sidechain = std::nullopt) {
        SynthPedalSettings settings = SynthPedalSettings::newEffect(kind);
        settings.mix = 0.7;
        settings.sidechainTrack = sidechain;
        if (kind == SynthPedalKind::tremolo)
            settings.modulation = SynthEffectModulation{SynthModulationShape::envelope, 0.5, 0.6, std::nullopt};
        return std::make_unique<SynthPedalDSP>(settings);
    };
    // Makes the same studio each time it is called. Both ways of mixing need their own, since
    // effects, gains and the transport all change as they run.
    const auto make = [&](bool songMode) {
        auto studio = std::make_unique<SynthTrackStudio>();
        // One bar at 180 bpm is 64,000 frames, 16,000 a beat. Starting at beat 3.5 therefore
        // leaves 8,000 frames to the wrap.
        studio->setTempo(180, 1);
        studio->songMode = songMode;
        studio->metronome = true;
        studio->selected = 2;
        auto& echo = studio->track(0);
        echo.gain = 0.5;
        echo.pedals.push_back(effect(SynthPedalKind::analogDelay));
        echo.pedals.push_back(effect(SynthPedalKind::sidechainCompressor, 1));
        auto& loop = studio->track(1);
        loop.audio = std::make_shared<SynthLoopAudio>(12000);
        // Twice the 12,000 frames, as the samples hold both channels.
        for (int i = 0; i < 24000; ++i)
            loop.audio->samples()[i] = static_cast<float>(0.4 * std::sin(i * 0.003));
        loop.pedals.push_back(effect(SynthPedalKind::lowpass));
        auto& taking = studio->track(2);
        // The take's audio is much shorter than the 40,000 frames mixed, so the take ends inside
        // the run.
        taking.audio = std::make_shared<SynthLoopAudio>(9000);
        taking.recording = true;
        taking.pedals.push_back(effect(SynthPedalKind::tremolo, 3));
        auto& queued = studio->track(3);
        queued.notes = std::make_shared<SynthNoteStorage>();
        queued.queued = true;
        queued.gain = 0.8;
        queued.prepareEffects();
        // Song mode tests the halt and not the takes, so neither track is left recording or
        // queued.
        if (songMode) {
            taking.recording = false;
            queued.queued = false;
        }
        // Song mode halts past beat 20; the loop wraps after 8,000 frames.
        studio->seek(songMode ? 20 - 0.05 : 3.5);
        studio->play();
        return studio;
    };
    constexpr std::size_t total = 40000;
    std::vector<double> live(total);
    std::array<std::vector<double>, 4> voices;
    for (std::size_t n = 0; n < total; ++n) {
        live[n] = 0.3 * std::sin(static_cast<double>(n) * 0.05);
        // Each track gets its own frequency, so mixing up two tracks would change the result.
        for (std::size_t t = 0; t < voices.size(); ++t)
            voices[t].push_back(0.2 * std::sin(static_cast<double>(n) * 0.01 * static_cast<double>(t + 1)));
    }
    for (const bool songMode : {false, true}) {
        SCOPED_TRACE(songMode ? "song mode" : "loop mode");
        auto byFrame = make(songMode);
        auto byBlock = make(songMode);
        // Makes sure the space echo is really there; without it the comparison would pass and say
        // nothing about it.
        ASSERT_NE(byFrame->track(3).spaceEffect, nullptr);
        std::vector<double> frameLeft(total);
        std::vector<double> frameRight(total);
        for (std::size_t n = 0; n < total; ++n) {
            std::array<double, 4> voice{};
            for (std::size_t t = 0; t < voice.size(); ++t)
                voice[t] = voices[t][n];
            // The right input is the negated left, so swapped channels cannot go unnoticed.
            std::tie(frameLeft[n], frameRight[n]) = byFrame->mixFrame(live[n], -live[n], voice, voice);
        }
        // The block version mixes in place: these buffers hold the live input and are overwritten
        // with the output.
        std::vector<double> blockLeft = live;
        std::vector<double> blockRight(total);
        for (std::size_t n = 0; n < total; ++n)
            blockRight[n] = -live[n];
        // Uneven lengths put block edges at changing places. One round is 1,890 frames, and the
        // loop wrap at frame 8,000 falls inside a block, between 7,861 and 8,373.
        const std::vector<std::size_t> lengths{1, 300, 512, 77, 1000};
        for (std::size_t n = 0, block = 0; n < total; ++block) {
            // The last block is cut to the frames that remain, so neither the buffers nor the
            // transport run past `total`.
            const std::size_t length = std::min(lengths[block % lengths.size()], total - n);
            std::array<const double*, 4> voice{};
            for (std::size_t t = 0; t < voice.size(); ++t)
                voice[t] = voices[t].data() + n;
            byBlock->mixBlock(blockLeft.data() + n, blockRight.data() + n, voice, voice, length, blockLeft.data() + n,
                blockRight.data() + n);
            n += length;
        }
        // Compared exactly, with no tolerance: the block path must do the same arithmetic in the
        // same order as the single frames.
        EXPECT_EQ(blockLeft, frameLeft);
        EXPECT_EQ(blockRight, frameRight);
        EXPECT_EQ(byBlock->position, byFrame->position);
        EXPECT_EQ(byBlock->elapsedFrames, byFrame->elapsedFrames);
        EXPECT_EQ(byBlock->playing, byFrame->playing);
        EXPECT_EQ(byBlock->playing, !songMode) << "song mode halts inside the run";
        for (int t = 0; t < 4; ++t) {
            // Equal sound is not enough. State left different here would only be heard in a later
            // block.
            EXPECT_EQ(byBlock->track(t).smoothedGain, byFrame->track(t).smoothedGain);
            EXPECT_EQ(byBlock->track(t).recording, byFrame->track(t).recording);
            EXPECT_EQ(byBlock->track(t).queued, byFrame->track(t).queued);
            EXPECT_EQ(byBlock->track(t).recordedFrames, byFrame->track(t).recordedFrames);
        }
        if (!songMode) {
            EXPECT_EQ(byBlock->track(2).recordedFrames, 9000) << "the loop take ran to its end";
            EXPECT_TRUE(byBlock->track(3).recording) << "the queued take started at the loop start";
            const float* recorded = byBlock->track(2).audio->samples();
            // 9,000 frames of two channels each.
            EXPECT_TRUE(std::equal(recorded, recorded + 18000, byFrame->track(2).audio->samples()));
        }
    }
}

TEST(SynthTrackStudioTest, LoopAudioFadesAtBothEndsAndIsSilentPastItsLength)
{
    Driver d;
    d.studio.songMode = false;
    auto audio = std::make_shared<SynthLoopAudio>(1000);
    // A constant 1 in both channels makes the output equal to the fade itself.
    for (int i = 0; i < 2000; ++i)
        audio->samples()[i] = 1;
    d.studio.track(0).audio = audio;
    d.studio.play();
    std::vector<double> heard;
    for (int i = 0; i < 1001; ++i)
        heard.push_back(d.step().first);
    EXPECT_EQ(heard[0], 0);
    // The fade has reached half at frame 48, and by symmetry frame 951 is at half on the way down.
    EXPECT_NEAR(heard[48], 0.5, 1e-9);
    EXPECT_NEAR(heard[500], 1, 1e-9);
    EXPECT_NEAR(heard[999 - 48], 0.5, 1e-9);
    EXPECT_EQ(heard[1000], 0) << "past the loop audio";

    // The length is held between 1 frame and 1,536,000, which is 32 seconds. The last sample is
    // read to show that the whole buffer exists and starts out silent.
    SynthLoopAudio small(0);
    EXPECT_EQ(small.frames(), 1);
    SynthLoopAudio large(2000000);
    EXPECT_EQ(large.frames(), 1536000);
    EXPECT_EQ(large.samples()[3071999], 0);
}

TEST(SynthTrackStudioTest, ClearingTheLastTrackWithContentStopsAndEventEndBeatEndsHandingOut)
{
    Driver d;
    d.giveNotes(2, {note(0, 1), note(1, 2)});
    // The end beat is frame 12,000, so the note at beat 1 is not handed out although the run goes
    // on past it to frame 30,000.
    d.studio.eventEndBeat = 0.5;
    d.studio.play();
    d.run(30000);
    EXPECT_EQ(d.played.size(), 1U) << "nothing from the end beat on";
    EXPECT_TRUE(d.studio.playing) << "mixing continues";
    // There is no track 7, and the call must change nothing.
    d.studio.clearTrack(7);
    EXPECT_TRUE(d.studio.playing);
    // Track 2 is the only one with content, so clearing it leaves nothing to play.
    d.studio.clearTrack(2);
    EXPECT_FALSE(d.studio.playing);
    EXPECT_FALSE(d.studio.track(2).notes);
}

TEST(SynthTrackStudioTest, TheMetronomeClicksEveryBeatHighOnTheBar)
{
    Driver d;
    d.giveNotes(0, {note(0, 1)});
    d.studio.metronome = true;
    d.studio.play();
    std::vector<double> out;
    for (int i = 0; i < 5 * 24000; ++i)
        out.push_back(d.step().first);
    // A click is a sine of 1,320 Hz on the first beat of a bar and 880 Hz on the others, dying
    // away by a factor of e every 160 frames. `m` counts frames from the start of the click.
    const auto expected = [](double frequency, int m) {
        return std::sin(frequency * m * 2 * M_PI / 48000) * std::exp(-m / 160.0) * 0.09;
    };
    EXPECT_NEAR(out[10], expected(1320, 10), 1e-12);
    EXPECT_NEAR(out[24000 + 10], expected(880, 10), 1e-12);
    // Beat 4 opens the second bar, so the high click returns.
    EXPECT_NEAR(out[4 * 24000 + 10], expected(1320, 10), 1e-12);
    EXPECT_NEAR(out[24000 + 863], expected(880, 863), 1e-12);
    EXPECT_EQ(out[24000 + 864], 0) << "each click is 864 frames long";
}

TEST(SynthTrackStudioTest, ArmingStartsAtTheLoopStartOrTheSongPositionOrQueuesForTheNextPass)
{
    SynthTrackStudio loop;
    loop.songMode = false;
    // Loop takes begin at the loop start, so arming must undo this seek. In song mode below, the
    // same seek is kept as the start of the take.
    loop.seek(2);
    ASSERT_TRUE(loop.armMIDIRecording(1));
    EXPECT_TRUE(loop.playing);
    EXPECT_TRUE(loop.track(1).recording);
    EXPECT_EQ(loop.position, 0);
    EXPECT_EQ(loop.selected, 1);
    EXPECT_TRUE(loop.midiEnabled);
    // A page holds 1,024 notes, so a fresh take has room for 2,048 before more pages are needed.
    EXPECT_EQ(loop.track(1).notes->pageCount(), 2U);
    EXPECT_FALSE(loop.armMIDIRecording(2)) << "another take runs";

    SynthTrackStudio song;
    song.seek(2);
    ASSERT_TRUE(song.armMIDIRecording(0));
    EXPECT_EQ(song.position, 48000);
    EXPECT_EQ(song.track(0).recordStart, 48000);

    Driver d;
    d.studio.songMode = false;
    d.studio.setTempo(120, 1);
    d.giveNotes(0, {note(0, 1)});
    EXPECT_FALSE(d.studio.armMIDIRecording(0)) << "a track with notes";
    d.studio.play();
    d.run(100);
    ASSERT_TRUE(d.studio.armMIDIRecording(1));
    EXPECT_TRUE(d.studio.track(1).queued);
    // The queued track already has its note storage, but an empty take that has not started must
    // not show as content.
    EXPECT_FALSE(d.studio.snapshot().tracks[1].hasAudio);
    // Completes the pass exactly. The position has wrapped to 0, yet the take starts only when the
    // next frame is processed.
    d.run(96000 - 100);
    EXPECT_TRUE(d.studio.track(1).queued);
    EXPECT_EQ(d.studio.position, 0);
    d.step();
    EXPECT_TRUE(d.studio.track(1).recording) << "at the first frame of the next pass";
    // Counted in elapsed frames, which do not wrap: one full pass is 96,000 although the position
    // is back at the loop start.
    EXPECT_EQ(d.studio.track(1).recordStart, 96000);

    Driver dropped;
    dropped.studio.songMode = false;
    dropped.giveNotes(0, {note(0, 1)});
    dropped.studio.play();
    dropped.run(10);
    ASSERT_TRUE(dropped.studio.armMIDIRecording(1));
    dropped.studio.stop();
    EXPECT_FALSE(dropped.studio.track(1).notes) << "the take that never started is discarded";
    EXPECT_FALSE(dropped.studio.track(1).queued);
}

TEST(SynthTrackStudioTest, LiveNotesAreStoredAndClosedAtTheirNoteOff)
{
    Driver d;
    d.studio.songMode = false;
    d.studio.setTempo(120, 1);
    ASSERT_TRUE(d.studio.armMIDIRecording(0));
    // Half a beat into the take.
    d.run(12000);
    d.studio.recordLive(Message::noteOn(0, 60, 90), 1234);
    d.run(12000);
    // The same key again without a note-off closes the first note at beat 1 and opens a second one
    // there.
    d.studio.recordLive(Message::noteOn(0, 60, 80), 99);
    EXPECT_DOUBLE_EQ(d.studio.track(0).notes->at(0).duration, 0.5) << "closed by the second note-on";
    d.run(48000);
    d.studio.recordLive(Message::noteOn(0, 64, 70), 5);
    // Now at beat 5, one past the end of the one-bar take at beat 4. Keys 60 and 64 are still
    // held.
    d.run(48000);
    EXPECT_FALSE(d.studio.track(0).recording) << "a loop-mode take is one pass";
    EXPECT_TRUE(d.studio.snapshot().tracks[0].isRecording) << "held notes keep the row recording";
    // The releases come at beat 6, so key 60 lasts from 1 to 6 and key 64 from 3 to 6. Key 70 was
    // never pressed and its note-off must leave the notes alone.
    d.run(24000);
    d.studio.recordLive(Message::noteOff(0, 60, 0), 0);
    d.studio.recordLive(Message::noteOff(0, 64, 0), 0);
    d.studio.recordLive(Message::noteOff(0, 70, 0), 0);
    const auto& notes = *d.studio.track(0).notes;
    ASSERT_EQ(notes.count, 3);
    EXPECT_EQ(notes.at(0), (SynthTrackNote{0.5, 0.5, 1, 1234, 60, 90, 0, 0}));
    EXPECT_DOUBLE_EQ(notes.at(1).beat, 1);
    EXPECT_DOUBLE_EQ(notes.at(1).duration, 5) << "the note held across the loop end keeps its full length";
    EXPECT_DOUBLE_EQ(notes.at(2).duration, 3);
    // The content end follows the full length of the held notes, past the four beats of the loop.
    EXPECT_DOUBLE_EQ(d.studio.track(0).contentEndBeat, 6);
    EXPECT_EQ(d.studio.track(0).revision, 6U);
    EXPECT_FALSE(d.studio.snapshot().tracks[0].isRecording);
}

TEST(SynthTrackStudioTest, ANoteOffFindsItsNoteOnAnyTrack)
{
    SynthTrackStudio studio;
    ASSERT_TRUE(studio.armMIDIRecording(0));
    studio.recordLive(Message::noteOn(2, 50, 100), 1);
    studio.recordLive(Message::noteOff(2, 51, 0), 0);
    EXPECT_EQ(studio.track(0).pending.size(), 1U) << "a key that is not held changes nothing";
    // Ending the take by hand and selecting another track leaves the held key only in track 0's
    // pending list, so the note-off has to search beyond the selected and the recording track.
    studio.track(0).recording = false;
    studio.selected = 3;
    studio.recordLive(Message::noteOff(2, 50, 0), 0);
    EXPECT_TRUE(studio.track(0).pending.empty());
    // No frame was mixed between press and release, so the measured length is 0 and is raised to
    // one tick.
    EXPECT_DOUBLE_EQ(studio.track(0).notes->at(0).duration, 1.0 / 960) << "at least a tick";
}

TEST(SynthTrackStudioTest, ControllerMovesAreFoldedIntoTheLoopAndThePedalOutlivesTheTake)
{
    Driver d;
    d.studio.songMode = false;
    d.studio.setTempo(120, 4);
    ASSERT_TRUE(d.studio.armMIDIRecording(0));
    d.runTo(3.5);
    d.studio.recordLive(Message::controlChange(0, 64, 127), 0);
    d.studio.recordLive(Message::pitchBend(0, -300), 0);
    // Beat 3.5 is frame 84,000; running the rest of the 384,000 brings the take to its end with
    // the pedal still down.
    d.run(384000 - 84000);
    EXPECT_FALSE(d.studio.track(0).recording);
    d.run(24000);
    d.studio.recordLive(Message::channelPressure(0, 40), 0);
    // A pedal whose press was recorded must get its release recorded too, or it would stay down on
    // playback. The pressure before it and controller 1 after it have no such claim and are
    // dropped.
    d.studio.recordLive(Message::controlChange(0, 64, 0), 0);
    d.studio.recordLive(Message::controlChange(0, 1, 20), 0);
    const auto& t = d.studio.track(0);
    ASSERT_EQ(t.controllers.size(), 3U) << "pressure outside the take is not recorded; the release is";
    EXPECT_DOUBLE_EQ(t.controllers[2].beat, 17) << "counted from the take start";
    EXPECT_FALSE(t.pedalDown.any());
    ASSERT_EQ(t.controllerPlayback.size(), 3U);
    // Beat 17 of a 16-beat loop is folded to beat 1, so the release now comes before the press at
    // 3.5. The playback list is in order of the folded beats, while `controllers` keeps the beats
    // as recorded.
    EXPECT_DOUBLE_EQ(t.controllerPlayback[0].beat, 1);
    EXPECT_EQ(t.controllerPlayback[0].controller, 64);
    EXPECT_DOUBLE_EQ(t.controllerPlayback[1].beat, 3.5);
    EXPECT_EQ(t.controllerPlayback[2].controller, SynthMIDIControllerEvent::pitchBend);
}

TEST(SynthTrackStudioTest, RecordedControllersPlayBackFromTheLoopStartAfterAReposition)
{
    Driver d;
    d.giveNotes(1, {note(0, 1)});
    // Stored out of order on purpose; playback has to sort them, or the older value 30 would win
    // after the jump.
    d.studio.track(1).controllers = {{2.0, 0, 7, 90}, {0.5, 0, 7, 30}};
    d.studio.seek(3);
    d.studio.play();
    d.step();
    ASSERT_EQ(d.moved.size(), 2U) << "every move up to the playhead catches up at once, in beat order";
    EXPECT_EQ(d.moved[0].event.value, 30);
    EXPECT_EQ(d.moved[1].event.value, 90);
    EXPECT_EQ(d.moved[1].track, 1);
}

TEST(SynthTrackStudioTest, AutomationStepsTheLastPointAtOrBeforeThePlayhead)
{
    Driver d;
    d.giveNotes(0, {note(0, 1)});
    SynthPedalSettings settings;
    // Automation finds its pedal by this id, so the copies made below aim at the same pedal until
    // they are given another id.
    settings.id = Uuid::random();
    d.studio.track(0).pedals.push_back(std::make_unique<SynthPedalDSP>(settings));
    auto first = settings;
    first.amount = 0.1;
    auto second = settings;
    second.amount = 0.9;
    auto other = settings;
    other.id = Uuid::random();
    other.amount = 0.5;
    // Three points share beat 1. The last of them belongs to a pedal the track does not have, and
    // must neither reach this pedal nor hide the point before it.
    d.studio.track(0).automation = {{1, first}, {1, second}, {1, other}, {2, first}};
    d.studio.play();
    d.runTo(1.5);
    EXPECT_EQ(d.studio.track(0).pedals[0]->settings.amount, 0.9) << "the later of two equal points wins";
    d.runTo(2.5);
    EXPECT_EQ(d.studio.track(0).pedals[0]->settings.amount, 0.1);
}

TEST(SynthTrackStudioTest, RecordingLimitsEndTheTakeAndKeepWhatWasRecorded)
{
    SynthTrackStudio full;
    ASSERT_TRUE(full.armMIDIRecording(0));
    // Fills both pages of the new take (2 * 1,024). `maintainNotePages` is not called here, so no
    // page is added. Elapsed frames and position are moved on by hand together, in place of
    // mixing.
    for (int i = 0; i < 2048; ++i) {
        full.recordLive(Message::noteOn(0, static_cast<std::uint8_t>(i % 128), 100), 0);
        full.elapsedFrames += 10;
        full.position += 10;
    }
    ASSERT_TRUE(full.track(0).recording);
    // Note 2,049 finds no room: the take ends with a message, and the 2,048 notes stored before it
    // stay.
    full.recordLive(Message::noteOn(0, 1, 100), 0);
    EXPECT_FALSE(full.playing);
    EXPECT_EQ(full.message, SynthTrackStudio::storageFullMessage);
    EXPECT_EQ(full.track(0).notes->count, 2048);
    EXPECT_TRUE(full.track(0).pending.empty()) << "held notes are closed";

    SynthTrackStudio controllers;
    ASSERT_TRUE(controllers.armMIDIRecording(0));
    // Equal moves in a row are not merged, so each one counts towards the limit.
    for (int i = 0; i < 100000; ++i)
        controllers.recordLive(Message::controlChange(0, 1, 5), 0);
    EXPECT_TRUE(controllers.playing);
    // One move past the limit ends the take; the move itself is not stored.
    controllers.recordLive(Message::controlChange(0, 1, 6), 0);
    EXPECT_FALSE(controllers.playing);
    EXPECT_EQ(controllers.message, SynthTrackStudio::controllerLimitMessage);
    EXPECT_EQ(controllers.track(0).controllers.size(), 100000U);
    EXPECT_EQ(controllers.snapshot().message, SynthTrackStudio::controllerLimitMessage);
}

TEST(SynthTrackStudioTest, PagesAreKeptAheadOfATakeAndTrimmedAfterIt)
{
    SynthTrackStudio studio;
    ASSERT_TRUE(studio.armMIDIRecording(0));
    auto& notes = *studio.track(0).notes;
    // Three pages hold 3,072 notes, so a count of 2,100 leaves 972 free, less than one page. One
    // more page makes that 1,996.
    notes.addPage();
    notes.count = 2100;
    studio.maintainNotePages();
    EXPECT_EQ(notes.pageCount(), 4U);
    studio.maintainNotePages();
    EXPECT_EQ(notes.pageCount(), 4U) << "1,996 free slots are enough";
    studio.track(0).recording = false;
    // With no take running no room is kept ahead, and one page is enough for a single note.
    notes.count = 1;
    studio.maintainNotePages();
    EXPECT_EQ(notes.pageCount(), 1U);
}

TEST(SynthTrackStudioTest, RowsAndTheMemoryEstimate)
{
    SynthStudioTrack track;
    track.audio = std::make_shared<SynthLoopAudio>(384000);
    track.notes = std::make_shared<SynthNoteStorage>();
    track.notes->addPage();
    track.notes->addPage();
    track.micTexture = std::make_shared<SynthMicTexture>(std::vector<float>(48000, 0.0F), 60);
    SynthPedalSettings delay;
    delay.kind = SynthPedalKind::analogDelay;
    track.pedals.push_back(std::make_unique<SynthPedalDSP>(delay));
    // The sum of 384,000 stereo frames of 4-byte samples (3,072,000), two pages of 1,024 notes at
    // 32 bytes (65,536), 48,000 microphone samples (192,000) and one delay (384,464).
    EXPECT_EQ(track.memoryBytes(), 3714000);
    track.spaceEffect = std::make_unique<SynthPedalDSP>(delay);
    // The space effect is counted like any other delay.
    EXPECT_EQ(track.memoryBytes(), 3714000 + 384464);

    const auto row = track.info(2);
    EXPECT_EQ(row.id, 2);
    EXPECT_TRUE(row.hasAudio) << "loop audio without notes";
    EXPECT_EQ(row.micFrames, 48000);
    EXPECT_EQ(row.pedals.size(), 1U);
    // While queued, the row reports no audio even though the track still holds some.
    track.queued = true;
    EXPECT_FALSE(track.info(2).hasAudio);

    const auto initial = SynthStudioStatus::initial();
    // The status shown before there is any studio must equal that of a fresh one, so a changed
    // default has to be changed in both.
    EXPECT_EQ(initial, SynthTrackStudio().snapshot());
    ASSERT_EQ(initial.tracks.size(), 4U);
    EXPECT_EQ(initial.tracks[3].id, 3);
    EXPECT_EQ(initial.lengthBeats, 16);
    EXPECT_EQ(initial.tracks[0].quantization, (SynthQuantization{false, SynthQuantizeGrid::sixteenth, 1.0}));
}

TEST(SynthTrackStudioTest, AdoptingTakesTracksAndSettingsButKeepsTheSelectionAndMessage)
{
    SynthTrackStudio live;
    live.selected = 2;
    live.message = "kept";
    SynthTrackStudio opened;
    opened.setTempo(90, 8);
    opened.songMode = false;
    opened.midiEnabled = true;
    // Taken before adopting, so the check does not rest on what `adopt` leaves behind in `opened`.
    const auto track = opened.tracks[1];
    live.adopt(opened);
    EXPECT_EQ(live.bpm, 90);
    EXPECT_EQ(live.bars, 8);
    EXPECT_FALSE(live.songMode);
    EXPECT_TRUE(live.midiEnabled);
    EXPECT_EQ(live.tracks[1], track);
    // Selection and message belong to the live studio, not to the session being opened, so opening
    // one must not change them.
    EXPECT_EQ(live.selected, 2);
    EXPECT_EQ(live.message, "kept");
}

} // namespace quillfen::synth_track_studio_test
