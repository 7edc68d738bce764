/*
 * Tests the copies a video editor clip can make of itself: a duplicate, the two halves of a split,
 * and a sound-only copy. A helper builds a 1x clip with its time map, a test then changes fields
 * directly, and the copy is compared with the values worked out by hand. Because direct assignment
 * does not refresh the time map, tests that read timings from the changed clip or split it rebuild
 * the map first. The duplicate tests skip that step and expect the copy to come back with a map of
 * its own.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen::videoeditor_clip_test {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A plain video clip of `sourceDuration` seconds with its time map built.
VideoEditorClip videoClip(double sourceDuration, double trimStart = 0, double trimEnd = 0)
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = "/media/beach.mov";
    clip.title = "Beach";
    clip.sourceDuration = sourceDuration;
    clip.hasAudio = true;
    clip.includesAudio = true;
    clip.trimStart = trimStart;
    clip.trimEnd = trimEnd;
    clip.trackID = Uuid::random();
    // Must come after the trims are set, since the map is built from them. A test that later
    // changes the trims, rate or speed keyframes holds a stale map until it calls this again.
    clip.rebuildTimeMap();
    return clip;
}

// Times are seconds of source, not of timeline, and each call draws a new id.
VideoEditorKeyframe keyframe(double time, double value)
{
    return {Uuid::random(), time, value, 0, {}};
}

} // namespace

TEST(VideoEditorClip, ADuplicateHasAFreshIdAndEveryValueInRange)
{
    // Trims of 1 s at both ends leave source seconds 1 to 11, which is 10 s of material for the
    // timing checks below.
    VideoEditorClip clip = videoClip(12, 1, 1);
    clip.volume = 5;
    clip.cropScale = 0.5;
    clip.cropOffset = {0.3, -0.2};
    clip.opacity = -1;
    clip.brightness = 4;
    clip.exposure = -7;
    clip.saturation = nan;
    clip.waveformPeaks.assign(300, 0.5f);
    clip.waveformPeaks[0] = 1.5f;
    clip.waveformPeaks[1] = -0.5f;
    clip.animation.rate = 9;
    clip.animation.pan = {keyframe(30, 3), keyframe(2, 0)}; // unsorted, beyond the source and the range
    clip.sound.pan = 4;
    clip.color.contrast = -1;
    clip.timelineStart = -3;
    clip.equalizer.setPosition(1, 4);
    clip.compression = VideoEditorCompression::strong;

    const VideoEditorClip copy = clip.duplicated();
    EXPECT_NE(copy.id, clip.id);
    EXPECT_EQ(copy.url, clip.url);
    EXPECT_EQ(copy.title, clip.title);
    EXPECT_EQ(copy.trackID, clip.trackID);
    EXPECT_EQ(copy.equalizer, clip.equalizer);
    EXPECT_EQ(copy.compression, VideoEditorCompression::strong);
    EXPECT_EQ(copy.volume, 3);
    EXPECT_EQ(copy.cropScale, 1);
    // At scale 1 the picture has no room to move, so once the scale has been raised from 0.5 to 1
    // the offset must collapse to zero. The offset's limit therefore depends on the corrected
    // scale, not the one assigned above.
    EXPECT_EQ(copy.cropOffset, (VideoEditorCropOffset{0, 0}));
    EXPECT_EQ(copy.opacity, 0);
    EXPECT_EQ(copy.brightness, 1);
    EXPECT_EQ(copy.exposure, -2);
    // NaN has no nearest bound to clamp to, so it becomes the neutral saturation 1.
    EXPECT_EQ(copy.saturation, 1);
    ASSERT_EQ(copy.waveformPeaks.size(), 180U);
    EXPECT_EQ(copy.waveformPeaks[0], 1.0f);
    EXPECT_EQ(copy.waveformPeaks[1], 0.0f);
    EXPECT_EQ(copy.waveformPeaks[2], 0.5f);
    EXPECT_EQ(copy.animation.rate, 4);
    ASSERT_EQ(copy.animation.pan.size(), 2U);
    EXPECT_EQ(copy.animation.pan[0].time, 2);
    // The late keyframe is pulled from 30 to the end of the source, 12, and not to the trimmed end
    // at 11. Keyframes in the trimmed parts are kept.
    EXPECT_EQ(copy.animation.pan[1].time, 12);
    EXPECT_EQ(copy.animation.pan[1].value, 1.5);
    EXPECT_EQ(copy.sound.pan, 1);
    EXPECT_EQ(copy.color.contrast, 0);
    EXPECT_EQ(copy.timelineStart, 0.0);
    // The time map is rebuilt for the new rate: 10 s of source at 4x.
    EXPECT_DOUBLE_EQ(copy.timelineDuration(), 2.5);
    EXPECT_EQ(copy.timeMap, VideoEditorTimeMap(copy.animation, 1, 11));

    // The source is untouched.
    EXPECT_EQ(clip.volume, 5);
    // Index 0 still holds the 30 s keyframe, so the sorting took place on the copy's list alone.
    EXPECT_EQ(clip.animation.pan[0].time, 30);
}

TEST(VideoEditorClip, ADuplicateKeepsACropOffsetWithinItsScalesTravel)
{
    VideoEditorClip clip = videoClip(5);
    clip.cropScale = 2;
    clip.cropOffset = {0.8, -0.1};
    const VideoEditorClip copy = clip.duplicated();
    EXPECT_EQ(copy.cropScale, 2);
    // Scale 2 allows 0.5 in either direction: 0.8 is cut back to 0.5, while -0.1 is within reach
    // and stays. The axes are limited separately.
    EXPECT_EQ(copy.cropOffset, (VideoEditorCropOffset{0.5, -0.1}));
}

TEST(VideoEditorClip, ADuplicatedAudioClipLosesPanKeyframesAndRotation)
{
    VideoEditorClip clip = videoClip(8);
    clip.kind = VideoEditorMediaKind::audio;
    clip.orientation = {1, true};
    clip.animation.pan = {keyframe(1, 0.2)};
    clip.animation.speed = {keyframe(1, 2)};
    const VideoEditorClip copy = clip.duplicated();
    EXPECT_EQ(copy.orientation, VideoEditorOrientation{});
    EXPECT_TRUE(copy.animation.pan.empty());
    // Speed keyframes survive on audio because they shape its timing, whereas pan moves a picture
    // it does not have.
    EXPECT_EQ(copy.animation.speed.size(), 1U);

    // The counterpart: a video clip keeps its orientation, so the reset above depends on the kind.
    VideoEditorClip video = videoClip(8);
    video.orientation = {3, true};
    EXPECT_EQ(video.duplicated().orientation, (VideoEditorOrientation{3, true}));
}

TEST(VideoEditorClip, ADuplicateFitsItsTrimsAndFadesIntoTheClip)
{
    struct Case {
        const char* name;
        double sourceDuration, trimStart, trimEnd, fadeIn, fadeOut;
        double wantSource, wantTrimStart, wantTrimEnd, wantFadeIn, wantFadeOut;
    };
    // At least 0.05 s must remain after trimming. The start trim is settled first and the end trim
    // gets what is left: with 3 s and trims of 2.5 and 2, the end becomes 3 - 2.5 - 0.05 = 0.45.
    // Fades follow the same order: in a 10 s clip a fade-in of 7 leaves 3 for the fade-out that
    // asked for 6.
    const Case cases[] = {
        {"fades longer than the clip", 10, 0, 0, 7, 6, 10, 0, 0, 7, 3},
        {"fade-in longer than the clip", 4, 1, 1, 9, 1, 4, 1, 1, 2, 0},
        {"negative values", 10, -2, -1, -3, nan, 10, 0, 0, 0, 0},
        {"trims overlapping", 3, 2.5, 2, 0, 0, 3, 2.5, 0.45, 0, 0},
        {"trim start past the end", 3, 8, 0, 0, 0, 3, 2.95, 0, 0, 0},
        {"source too short", 0.01, 0, 0, 1, 0, 0.05, 0, 0, 0.05, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is built here for the untrimmed source, and the trims are assigned afterwards.
        // The duration check at the end of the loop would fail if the duplicate merely kept this
        // map.
        VideoEditorClip clip = videoClip(c.sourceDuration);
        clip.trimStart = c.trimStart;
        clip.trimEnd = c.trimEnd;
        clip.fadeIn = c.fadeIn;
        clip.fadeOut = c.fadeOut;
        const VideoEditorClip copy = clip.duplicated();
        EXPECT_EQ(copy.sourceDuration, c.wantSource);
        EXPECT_NEAR(copy.trimStart, c.wantTrimStart, 1e-12);
        EXPECT_NEAR(copy.trimEnd, c.wantTrimEnd, 1e-12);
        EXPECT_NEAR(copy.fadeIn, c.wantFadeIn, 1e-9);
        EXPECT_NEAR(copy.fadeOut, c.wantFadeOut, 1e-9);
        // The slack absorbs rounding in the subtractions, which can land a hair under 0.05.
        EXPECT_GE(copy.sourceDuration - copy.trimStart - copy.trimEnd, 0.05 - 1e-12);
        EXPECT_NEAR(copy.timelineDuration(), copy.sourceDuration - copy.trimStart - copy.trimEnd, 1e-9);
    }
}

TEST(VideoEditorClip, SplittingCutsTheSourceWhereTheTimelineShowsIt)
{
    VideoEditorClip clip = videoClip(20, 2, 8);
    clip.fadeIn = 3;
    clip.fadeOut = 1;
    clip.timelineStart = 4;
    ASSERT_DOUBLE_EQ(clip.timelineDuration(), 10);

    // A quarter of the 10 s timeline is 2.5 s, so the cut falls at source second 2 + 2.5 = 4.5.
    // The head then trims 20 - 4.5 = 15.5 from its end, and the tail starts at 4.5.
    const auto parts = clip.split(0.25);
    ASSERT_TRUE(parts);
    const auto& [head, tail] = *parts;
    EXPECT_EQ(head.id, clip.id);
    EXPECT_DOUBLE_EQ(head.trimStart, 2);
    EXPECT_DOUBLE_EQ(head.trimEnd, 15.5);
    EXPECT_DOUBLE_EQ(head.timelineDuration(), 2.5);
    // The 3 s fade-in no longer fits the 2.5 s head and is shortened. Neither half fades at the
    // cut itself, so playing them in sequence adds no dip there.
    EXPECT_DOUBLE_EQ(head.fadeIn, 2.5);
    EXPECT_EQ(head.fadeOut, 0);
    EXPECT_EQ(head.timelineStart, 4.0);

    EXPECT_NE(tail.id, clip.id);
    EXPECT_EQ(tail.trackID, clip.trackID);
    EXPECT_DOUBLE_EQ(tail.trimStart, 4.5);
    EXPECT_DOUBLE_EQ(tail.trimEnd, 8);
    EXPECT_DOUBLE_EQ(tail.timelineDuration(), 7.5);
    EXPECT_EQ(tail.fadeIn, 0);
    EXPECT_EQ(tail.fadeOut, 1);
    // The head keeps the id and the place at 4 s; the tail has no start until one is assigned.
    EXPECT_FALSE(tail.timelineStart);
}

TEST(VideoEditorClip, SplittingRefusesCutsTooCloseToAnEnd)
{
    const VideoEditorClip clip = videoClip(10);
    // Both halves need at least 0.05 s: 0.004 of 10 s would leave a head of 0.04 s, while 0.006
    // gives 0.06 s and is accepted below.
    for (double fraction : {0.0, -0.5, 1.0, 1.5, 0.004, 0.996, nan})
        EXPECT_FALSE(clip.split(fraction)) << fraction;
    EXPECT_TRUE(clip.split(0.006));
    EXPECT_TRUE(clip.split(0.994));

    // Without a time map there is no way to turn the fraction into a source position, so the split
    // is refused even in the middle.
    VideoEditorClip unmapped = clip;
    unmapped.timeMap = {};
    EXPECT_FALSE(unmapped.split(0.5));
}

TEST(VideoEditorClip, SplittingASpedUpClipCutsTheSourceFurtherIn)
{
    VideoEditorClip clip = videoClip(20, 2, 0);
    clip.animation.rate = 2;
    clip.rebuildTimeMap();
    const double duration = clip.timelineDuration();
    ASSERT_DOUBLE_EQ(duration, 9);

    const auto parts = clip.split(0.5);
    ASSERT_TRUE(parts);
    // The 18 s of source play in 9 s at 2x. Half the timeline, 4.5 s, uses up 9 s of source, which
    // happens to equal the whole timeline duration, so the cut is at 2 + 9 = 11.
    EXPECT_DOUBLE_EQ(parts->first.sourceDuration - parts->first.trimEnd, 2 + duration);
    EXPECT_DOUBLE_EQ(parts->second.trimStart, 2 + duration);
    EXPECT_DOUBLE_EQ(parts->first.timelineDuration() + parts->second.timelineDuration(), duration);
}

TEST(VideoEditorClip, ASpeedRampContinuesAcrossTheCut)
{
    VideoEditorClip clip = videoClip(8);
    clip.animation.setKeyframes({keyframe(0, 1), keyframe(8, 3)}, VideoEditorKeyframeProperty::speed);
    clip.animation.setKeyframes({keyframe(1, 0.1), keyframe(7, -0.1)}, VideoEditorKeyframeProperty::cropPan);
    clip.rebuildTimeMap();

    const auto parts = clip.split(0.5);
    ASSERT_TRUE(parts);
    const auto& [head, tail] = *parts;
    const double cut = clip.timeMap.sourceTime(clip.timelineDuration() / 2);
    // The first half of the timeline plays slower: a quarter of the source speed-time lies before the middle.
    EXPECT_NEAR(cut, 3, 0.01);
    EXPECT_DOUBLE_EQ(tail.trimStart, cut);
    // Both halves keep the full keyframe lists, including those beyond the cut, such as the pan
    // keyframe at 1 s in the tail. The times refer to the source, so only the trims need to change
    // and the ramp carries on from the same rate.
    EXPECT_EQ(tail.animation.speed, clip.animation.speed);
    EXPECT_EQ(tail.animation.pan, clip.animation.pan);
    EXPECT_EQ(head.animation, clip.animation);
    EXPECT_NEAR(tail.timeMap.rate(0), clip.timeMap.rate(clip.timelineDuration() / 2), 0.02);
    EXPECT_NEAR(head.timelineDuration() + tail.timelineDuration(), clip.timelineDuration(), 1e-9);
}

TEST(VideoEditorClip, DetachedSoundIsANeutralAudioClipOverTheSameSpan)
{
    VideoEditorClip clip = videoClip(30, 3, 7);
    clip.timelineStart = 5;
    clip.opacity = 0.4;
    clip.brightness = 0.3;
    clip.exposure = 1;
    clip.saturation = 0.2;
    clip.cropScale = 2;
    clip.cropOffset = {0.2, 0.2};
    clip.orientation = {1, true};
    clip.color.tint = 40;
    clip.equalizer.setPosition(3, -5);
    clip.compression = VideoEditorCompression::gentle;
    clip.sound.highPass = 900;
    clip.volume = 2;
    clip.fadeIn = 1;
    clip.animation.rate = 1.5;
    clip.animation.preservesPitch = false;
    clip.animation.setKeyframes({keyframe(4, 0.2)}, VideoEditorKeyframeProperty::cropPan);
    clip.animation.setKeyframes({keyframe(10, 2)}, VideoEditorKeyframeProperty::speed);
    clip.rebuildTimeMap();

    const auto audio = clip.detachedAudioCopy();
    ASSERT_TRUE(audio);
    EXPECT_NE(audio->id, clip.id);
    EXPECT_EQ(audio->title, "Beach Audio");
    EXPECT_EQ(audio->kind, VideoEditorMediaKind::audio);
    EXPECT_TRUE(audio->hasAudio);
    EXPECT_TRUE(audio->includesAudio);
    EXPECT_EQ(audio->opacity, 1);
    EXPECT_EQ(audio->brightness, 0);
    EXPECT_EQ(audio->exposure, 0);
    EXPECT_EQ(audio->saturation, 1);
    EXPECT_EQ(audio->cropScale, 1);
    EXPECT_EQ(audio->cropOffset, VideoEditorCropOffset{});
    EXPECT_EQ(audio->orientation, VideoEditorOrientation{});
    EXPECT_EQ(audio->color, VideoEditorColor{});
    // Unlike a duplicate, which stays on its track, the detached sound belongs to no track and has
    // no start yet.
    EXPECT_FALSE(audio->trackID);
    EXPECT_FALSE(audio->timelineStart);
    EXPECT_EQ(audio->equalizer, clip.equalizer);
    EXPECT_EQ(audio->compression, VideoEditorCompression::gentle);
    // Sound settings are carried over but still brought into range, here from 900 down to 400.
    EXPECT_EQ(audio->sound.highPass, 400);
    EXPECT_EQ(audio->volume, 2);
    EXPECT_EQ(audio->fadeIn, 1);
    EXPECT_TRUE(audio->animation.pan.empty());
    EXPECT_EQ(audio->animation.speed, clip.animation.speed);
    EXPECT_EQ(audio->animation.rate, 1.5);
    EXPECT_FALSE(audio->animation.preservesPitch);
    EXPECT_EQ(audio->trimStart, 3);
    EXPECT_EQ(audio->trimEnd, 7);
    // Trims, rate and speed keyframes all match, so the sound runs in step with the picture it
    // came from.
    EXPECT_EQ(audio->timeMap, clip.timeMap);
}

TEST(VideoEditorClip, OnlyVideoWithItsOwnSoundCanDetachIt)
{
    // Each of the three clips breaks just one condition: no sound in the source, sound already
    // excluded from the clip, or not a video.
    VideoEditorClip silent = videoClip(5);
    silent.hasAudio = false;
    VideoEditorClip detached = videoClip(5);
    detached.includesAudio = false;
    VideoEditorClip audio = videoClip(5);
    audio.kind = VideoEditorMediaKind::audio;
    for (const VideoEditorClip* clip : {&silent, &detached, &audio})
        EXPECT_FALSE(clip->detachedAudioCopy());
}

} // namespace quillfen::videoeditor_clip_test
