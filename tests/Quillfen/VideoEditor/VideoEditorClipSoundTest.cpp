/*
 * Checks how edits to a clip's volume, fades, equaliser, compression and pan reach the engine, and
 * then how the mix description and the output meter follow. An edit changes the clip, may record
 * or join an undo step, and then either refreshes the audio mix of the existing composition or
 * starts a rebuild. Tests that count mix refreshes therefore build the project first. Advancing
 * the time lets delayed refreshes and rebuilds happen, so where a test advances matters as much as
 * what it edits.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

TEST(VideoEditorClipSound, VolumeIsClampedAndRefreshesTheMixOrRebuildsWithoutAComposition)
{
    // Stored volumes run from 0 to 3: 5 is cut to 3, -1 is raised to 0, and NaN becomes 0 so that
    // it can't reach the mix.
    const struct {
        double asked;
        double stored;
    } cases[] = {{5, 3}, {-1, 0}, {std::nan(""), 0}, {0.5, 0.5}};
    for (const auto& c : cases) {
        VideoEditorEditing f;
        const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
        f.build();
        f.model.setVolume(c.asked, id);
        EXPECT_DOUBLE_EQ(f.clip(id).volume, c.stored) << c.asked;
        EXPECT_EQ(f.engine->audioMixRefreshes, 1);
        EXPECT_FALSE(f.model.isRebuilding.peek());
    }

    // This project is never built, so there is no composition whose mix could be refreshed.
    VideoEditorEditing f;
    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
    f.model.setVolume(1, id);
    EXPECT_EQ(f.model.undoDepth(), 0) << "the volume it already has";
    EXPECT_FALSE(f.model.isRebuilding.peek());
    f.model.setVolume(2, id);
    EXPECT_TRUE(f.model.isRebuilding.peek()) << "no composition yet: the next build carries the volume";
    EXPECT_EQ(f.engine->audioMixRefreshes, 0);
}

TEST(VideoEditorClipSound, ASliderDragIsOneUndoStep)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
    // Thirty changes from 1.05 to 2.5, 100 ms apart, merge into one step, so a single undo goes
    // back to 1 and not to 2.45.
    for (int i = 1; i <= 30; ++i) {
        f.model.setVolume(1 + i * 0.05, id);
        f.advance(100ms);
    }
    EXPECT_EQ(f.model.undoDepth(), 1);
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip(id).volume, 1);
}

TEST(VideoEditorClipSound, MuteRemembersTheVolumeAcrossUndo)
{
    VideoEditorEditing f;
    const Uuid quiet = f.addClip(4, VideoEditorMediaKind::audio, [](VideoEditorClip& clip) { clip.volume = 0.0005; });
    f.model.toggleMute(quiet);
    EXPECT_DOUBLE_EQ(f.clip(quiet).volume, 1) << "nearly silent counts as muted; nothing remembered gives 1";

    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio, [](VideoEditorClip& clip) { clip.volume = 1.6; });
    f.model.toggleMute(id);
    EXPECT_DOUBLE_EQ(f.clip(id).volume, 0);
    // Undo restores the volume but does not wipe the value the mute remembered, which the last
    // toggle relies on.
    f.model.undo();
    EXPECT_DOUBLE_EQ(f.clip(id).volume, 1.6);
    // Setting the volume to 0 directly must not replace the remembered 1.6 with 0, or unmuting
    // would bring back silence.
    f.model.setVolume(0, id);
    f.model.toggleMute(id);
    EXPECT_DOUBLE_EQ(f.clip(id).volume, 1.6) << "the volume remembered by the first mute";
}

TEST(VideoEditorClipSound, FadesFitTheClipAndAlwaysRefreshSoundAndPicture)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4);
    f.build();
    // A fade can be no longer than the clip, so 5 s on a 4 s clip is stored as 4.
    f.model.setFadeIn(5, id);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeIn, 4);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeOut, 0);
    f.model.setFadeIn(3, id);
    // The two fades share the clip's length: with 3 s of fade-in on 4 s, a fade-out of 3 is cut to
    // 1, and the fade-in set earlier stays.
    f.model.setFadeOut(3, id);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeIn, 3);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeOut, 1);
    f.model.setFadeOut(std::nan(""), id);
    EXPECT_DOUBLE_EQ(f.clip(id).fadeOut, 0);
    const int steps = f.model.undoDepth();
    // Lets the picture refreshes of the edits above finish, so that the counts taken next start
    // from a settled state.
    f.advance(30ms);
    const int mixes = f.engine->audioMixRefreshes;
    const int pictures = f.engine->videoCompositionBuilds;

    // The same value again records no undo step, yet both the sound and the picture are refreshed
    // once more.
    f.model.setFadeIn(3, id);
    EXPECT_EQ(f.model.undoDepth(), steps);
    EXPECT_EQ(f.engine->audioMixRefreshes, mixes + 1);
    f.advance(30ms);
    EXPECT_EQ(f.engine->videoCompositionBuilds, pictures + 1);
}

TEST(VideoEditorClipSound, EqualizerEditsAreClampedAndRefreshOnceAfterTheBurst)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
    f.build();
    // Band indexes 31 and -1 are out of range and are ignored without an undo step.
    f.model.setEqualizerGain(31, id, 3);
    f.model.setEqualizerGain(-1, id, 3);
    EXPECT_EQ(f.model.undoDepth(), 0);
    // Gains are limited to 12 and NaN becomes 0. The three edits touch different bands of one clip
    // and still share a single undo step.
    f.model.setEqualizerGain(3, id, 20);
    f.model.setEqualizerGain(4, id, std::nan(""));
    f.model.setEqualizerGain(5, id, -4);
    EXPECT_DOUBLE_EQ(f.clip(id).equalizer.gains[3], 12);
    EXPECT_DOUBLE_EQ(f.clip(id).equalizer.gains[4], 0);
    EXPECT_EQ(f.model.undoDepth(), 1);
    // The gap selection serves as a marker here: it stays during the burst and is cleared when the
    // delayed commit runs.
    f.model.selectedGapBeforeClipID = Uuid::random();
    // After 80 ms nothing has been refreshed, and 10 ms later one refresh covers all three edits.
    f.advance(80ms);
    EXPECT_EQ(f.engine->audioMixRefreshes, 0);
    EXPECT_TRUE(f.model.selectedGapBeforeClipID.peek());
    f.advance(10ms);
    EXPECT_EQ(f.engine->audioMixRefreshes, 1);
    EXPECT_EQ(f.model.selectedGapBeforeClipID.peek(), std::nullopt);
}

TEST(VideoEditorClipSound, APositionRewritesTheCurveAndAResetCommits)
{
    VideoEditorEditing f;
    const Uuid id
        = f.addClip(4, VideoEditorMediaKind::audio, [](VideoEditorClip& clip) { clip.equalizer.gains[0] = 1; });
    f.build();
    // Position 5 is out of range and changes nothing.
    f.model.setEqualizerPosition(5, id, 6);
    EXPECT_EQ(f.model.undoDepth(), 0);
    // Position 2 lies on band 17, with its neighbours on bands 11 and 23 at 0. Bands 14 and 20 are
    // halfway, so they get half of 6, which is 3. The gain of 1 given to band 0 beforehand is
    // lost, because the whole curve is written anew.
    f.model.setEqualizerPosition(2, id, 6);
    const auto& gains = f.clip(id).equalizer.gains;
    EXPECT_DOUBLE_EQ(gains[17], 6);
    EXPECT_DOUBLE_EQ(gains[11], 0);
    EXPECT_DOUBLE_EQ(gains[23], 0);
    EXPECT_DOUBLE_EQ(gains[14], 3);
    EXPECT_DOUBLE_EQ(gains[20], 3);
    EXPECT_DOUBLE_EQ(gains[0], 0) << "a band between anchors follows the curve";

    f.model.resetEqualizer(id);
    EXPECT_TRUE(f.clip(id).equalizer.isFlat());
    EXPECT_EQ(f.model.undoDepth(), 1) << "merged with the position edit under the equaliser key";
    EXPECT_EQ(f.engine->audioMixRefreshes, 1) << "the reset commits at once and drops the pending refresh";
    // Waits past the delay of the position edit, whose own refresh would raise the count to 2 if
    // it were still pending.
    f.advance(100ms);
    EXPECT_EQ(f.engine->audioMixRefreshes, 1);

    f.model.resetEqualizer(id);
    EXPECT_EQ(f.engine->audioMixRefreshes, 1) << "an already flat equaliser changes nothing";
    f.model.setEqualizerGain(0, id, 2);
    EXPECT_EQ(f.model.undoDepth(), 2) << "the commit closed the merge window";
}

TEST(VideoEditorClipSound, CompressionIsAStepOfItsOwnAndPanLeavingTheCentreRebuilds)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
    f.build();
    f.model.setCompression(VideoEditorCompression::gentle, id);
    f.model.setCompression(VideoEditorCompression::strong, id);
    // Choosing the same compression again adds neither a step nor a refresh, so three calls count
    // as two.
    f.model.setCompression(VideoEditorCompression::strong, id);
    EXPECT_EQ(f.model.undoDepth(), 2);
    EXPECT_EQ(f.engine->audioMixRefreshes, 2);

    VideoEditorSound sound;
    sound.pan = 0.5;
    f.model.setSound(sound, id);
    EXPECT_TRUE(f.model.isRebuilding.peek());
    // Lets the rebuild caused by moving from 0 to 0.5 finish before the counters are read.
    f.advance(100ms);
    const int builds = f.engine->builds;
    const int mixes = f.engine->audioMixRefreshes;
    // From 0.5, the moves to 0.7 and back to 0 each refresh the mix. The last one leaves the
    // centre again and is the one that rebuilds, so the order of these values matters.
    for (double pan : {0.7, 0.0, 5.0}) {
        sound.pan = pan;
        f.model.setSound(sound, id);
        f.advance(100ms);
        if (pan == 5.0) {
            EXPECT_DOUBLE_EQ(f.clip(id).sound.pan, 1) << "normalised";
        }
    }
    EXPECT_EQ(f.engine->builds, builds + 1) << "only 0 to 5 (stored as 1) leaves the centre";
    EXPECT_EQ(f.engine->audioMixRefreshes, mixes + 2);
}

TEST(VideoEditorClipSound, TheMixRampsEachClipOnItsLaneAndPitchSetting)
{
    const Uuid audio = Uuid::random();
    const Uuid video = Uuid::random();
    std::vector<VideoEditorTrack> tracks{
        {video, VideoEditorMediaKind::video, "V"}, {audio, VideoEditorMediaKind::audio, "A"}};
    // The shaping runs before rebuildTimeMap, so that the map is made from the clip's final
    // values.
    const auto clip = [](Uuid track, double seconds, auto shape) {
        VideoEditorClip made;
        made.id = Uuid::random();
        made.sourceDuration = seconds;
        made.trackID = track;
        shape(made);
        made.rebuildTimeMap();
        return made;
    };
    // Start times follow from a running position on each track. The audio clips take 0-5 s, 8-11 s
    // by their explicit start, and 11-13 s. The video clips take 0-4 s and 4-8 s.
    std::vector<VideoEditorClip> clips{
        clip(audio, 5, [](VideoEditorClip& c) { c.fadeOut = 1; }),
        clip(audio, 3,
            [](VideoEditorClip& c) {
                c.timelineStart = 8;
                c.volume = 0.5;
            }),
        clip(audio, 2, [](VideoEditorClip& c) { c.animation.preservesPitch = false; }),
        clip(video, 4, [](VideoEditorClip& c) { c.includesAudio = false; }),
        clip(video, 4,
            [](VideoEditorClip& c) {
                c.includesAudio = true;
                c.fadeIn = 1;
            }),
    };
    // A track may have two lanes, one for clips that keep their pitch and one for those that
    // don't. The flag in each pair picks which.
    const auto mix
        = describeAudioMix(tracks, clips, {{audio, true}, {audio, false}, {video, true}, {Uuid::random(), true}}, true);
    ASSERT_EQ(mix.lanes.size(), 3u) << "a lane of a track that is gone is left out";
    EXPECT_TRUE(mix.metered);

    const auto& pitched = mix.lanes[0];
    EXPECT_TRUE(pitched.spectralPitch);
    EXPECT_EQ(pitched.volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{0, 1}, {8, 0.5f}}));
    // The first clip ends at 5 s with a fade-out of 1 s, so its ramp runs from 4 to 5, from full
    // volume to 0.
    EXPECT_EQ(pitched.ramps, (std::vector<VideoEditorAudioMix::Ramp>{{4, 5, 1, 0}}));

    const auto& varispeed = mix.lanes[1];
    EXPECT_FALSE(varispeed.spectralPitch);
    // The clip without pitch correction starts at 11 s although the clips before it play on the
    // other lane, because both lanes share the track's running position.
    EXPECT_EQ(varispeed.volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{11, 1}}));

    const auto& videoLane = mix.lanes[2];
    EXPECT_EQ(videoLane.volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{4, 1}}))
        << "a video clip without its sound only moves the cursor";
    EXPECT_EQ(videoLane.ramps, (std::vector<VideoEditorAudioMix::Ramp>{{4, 5, 0, 1}}));
}

TEST(VideoEditorClipSound, TheFirstMeterAndTheLastOneGoingRefreshTheMix)
{
    VideoEditorEditing f;
    f.addClip(4, VideoEditorMediaKind::audio);
    f.build();
    f.model.setOutputMeterActive(true);
    ASSERT_TRUE(f.engine->lastAudioMixSnapshot && f.engine->lastAudioMixSnapshot->audioMix);
    EXPECT_TRUE(f.engine->lastAudioMixSnapshot->audioMix->metered);
    EXPECT_EQ(f.engine->lastAudioMixSnapshot->audioMix->lanes.size(), 1u);
    // A second user of the meter is counted but needs no new mix, as the mix is already metered.
    f.model.setOutputMeterActive(true);
    EXPECT_EQ(f.engine->audioMixRefreshes, 1);
    f.model.setOutputMeterActive(false);
    f.model.setOutputMeterActive(false);
    EXPECT_EQ(f.engine->audioMixRefreshes, 2);
    EXPECT_FALSE(f.model.audioMix()->metered);
    // One release more than there were users leaves the count at 0 and not at -1, so the next
    // meter to appear still counts as the first.
    f.model.setOutputMeterActive(false);
    EXPECT_EQ(f.model.meterUsers.peek(), 0);
    EXPECT_EQ(f.engine->audioMixRefreshes, 2);
}

} // namespace

namespace {

// Whether some lane of `meter` still holds sound at `time`.
bool stillMetered(VideoEditorOutputMeter& meter, double time)
{
    // The left channel is enough, as the test's taps record the same level in both.
    return meter.reading(time).left > 0;
}

TEST(VideoEditorClipSound, TheOutputMeterForgetsOldTapsWheneverTheTapsChange)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4, VideoEditorMediaKind::audio);
    f.build();
    // The same meter object is used to the end, rebuild included, so old lanes have to be dropped
    // inside it.
    VideoEditorOutputMeter& meter = *f.model.outputMeter();
    // One second of stereo at 48 kHz, recorded from time 0: a reading at 0.5 s finds the sound and
    // one at 2 s finds none. Each registered tap gets a lane under a new id.
    const std::vector<float> sound(48000 * 2, 0.5f);
    const auto registerTap = [&] { meter.makeLane(Uuid::random(), 48000)->record(sound.data(), 48000, 2, 0, nullptr); };

    // What the meters show is the reading at the playhead.
    registerTap();
    f.model.seek(0.5);
    EXPECT_FLOAT_EQ(static_cast<float>(f.model.meterReading().left), 0.5f);
    f.model.seek(2);
    EXPECT_EQ(f.model.meterReading(), VideoEditorMeterReading{});

    // The first meter view appearing, an audio-mix refresh and a rebuild each bring new taps.
    f.model.setOutputMeterActive(true);
    EXPECT_FALSE(stillMetered(meter, 0.5)) << "first meter view";
    // Puts sound back after the meter was emptied; without it the next check would pass even if
    // the volume change dropped nothing.
    registerTap();
    f.model.setVolume(0.5, id);
    EXPECT_FALSE(stillMetered(meter, 0.5)) << "audio-mix refresh";
    registerTap();
    f.model.setOutputMeterActive(true);
    EXPECT_TRUE(stillMetered(meter, 0.5)) << "a second view changes no taps";
    // No new tap is needed before this build, since the check above has just shown that the last
    // one still holds sound.
    f.build();
    EXPECT_FALSE(stillMetered(meter, 0.5)) << "rebuild";
}

} // namespace
