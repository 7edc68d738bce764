/*
 * Checks how edits to a clip's picture, the project's aspect and frame rate, and the audio mode
 * change the model, its live preview state and the undo history. The tests edit through the model
 * of a VideoEditorEditing fixture, let delayed work run with advance(), and then read the counters
 * of its engine. Those counters separate a full build from a new video composition and from a
 * redraw of the paused frame, so a test can tell how much work an edit caused. The undo depth
 * shows which edits merged, which became steps of their own and which changed nothing.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;
using quillfen::testing::VideoEditorEditing;

namespace {

TEST(VideoEditorPictureSettings, ValuesAreClampedIntoTheirRanges)
{
    using Setter = void (VideoEditorModel::*)(double, const Uuid&);
    // Pointers to the setter and to the field let one loop check every property: what is asked for
    // goes in through the setter, and what is stored is read back from the clip.
    const struct {
        const char* name;
        Setter set;
        double VideoEditorClip::*field;
        double asked;
        double stored;
    } cases[] = {
        {"opacity above 1", &VideoEditorModel::setOpacity, &VideoEditorClip::opacity, 1.5, 1},
        {"opacity below 0", &VideoEditorModel::setOpacity, &VideoEditorClip::opacity, -0.2, 0},
        {"brightness", &VideoEditorModel::setBrightness, &VideoEditorClip::brightness, -3, -1},
        {"exposure", &VideoEditorModel::setExposure, &VideoEditorClip::exposure, 5, 2},
        {"saturation", &VideoEditorModel::setSaturation, &VideoEditorClip::saturation, -1, 0},
        {"saturation in range", &VideoEditorModel::setSaturation, &VideoEditorClip::saturation, 1.4, 1.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorEditing f;
        // The field starts at 0.3, which no case stores, so each call is a real change and must
        // record exactly one step. With a start equal to the clamped value the depth would stay 0.
        const Uuid id = f.addClip(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) { clip.*c.field = 0.3; });
        (f.model.*c.set)(c.asked, id);
        EXPECT_DOUBLE_EQ(f.clip(id).*c.field, c.stored);
        EXPECT_EQ(f.model.undoDepth(), 1);
    }
}

TEST(VideoEditorPictureSettings, OpacityAlwaysRefreshesThePictureButRecordsOnlyChanges)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4);
    f.build();
    f.model.setOpacity(0.5, id);
    f.advance(100ms);
    // The same value again: no second undo step, but a second video composition all the same. The
    // count of full builds stays at the one made by build().
    f.model.setOpacity(0.5, id);
    f.advance(30ms);
    EXPECT_EQ(f.model.undoDepth(), 1);
    EXPECT_EQ(f.engine->videoCompositionBuilds, 2);
    EXPECT_EQ(f.engine->builds, 1) << "never a rebuild";
}

TEST(VideoEditorPictureSettings, ColourEditsMergePerClipAndGoLiveOnlyForVideo)
{
    VideoEditorEditing f;
    const Uuid a = f.addClip(4);
    const Uuid b = f.addClip(4);
    const Uuid sound = f.addClip(4, VideoEditorMediaKind::audio);
    f.build();
    // Four edits of one clip, 200 ms apart, merge into a single undo step, yet each gap is long
    // enough for the paused frame to be redrawn, hence four redraws.
    for (int i = 1; i <= 4; ++i) {
        f.model.setBrightness(i * 0.1, a);
        f.advance(200ms);
    }
    EXPECT_EQ(f.model.undoDepth(), 1);
    ASSERT_TRUE(f.model.previewColorState().settings(a));
    EXPECT_DOUBLE_EQ(f.model.previewColorState().settings(a)->brightness, 0.4);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 4);

    // Going from a to b, back to a and to b again adds three steps to the one already there. No
    // time passes between the three edits, so they share one redraw, the fifth.
    f.model.setBrightness(0.1, b);
    f.model.setBrightness(0.2, a);
    f.model.setBrightness(0.2, b);
    EXPECT_EQ(f.model.undoDepth(), 4) << "a step at every switch of clip";
    f.advance(33ms);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 5) << "one redraw per 33 ms at most";

    // An audio clip keeps the value it is given but gets no entry in the preview's colour state,
    // as it has no picture to grade.
    f.model.setBrightness(0.5, sound);
    EXPECT_DOUBLE_EQ(f.clip(sound).brightness, 0.5);
    EXPECT_EQ(f.model.previewColorState().settings(sound), std::nullopt);

    f.model.isPlaying = true;
    f.model.setExposure(1, a);
    f.advance(100ms);
    EXPECT_DOUBLE_EQ(f.model.previewColorState().settings(a)->exposure, 1);
    EXPECT_EQ(f.engine->pausedFrameRedraws, 5) << "while playing the next frame shows it";
}

TEST(VideoEditorPictureSettings, AGradeThatNormalisesToTheCurrentOneChangesNothing)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4);
    // Contrasts 7 and 2 are the same grade once normalised. The new grade has to be compared in
    // its normalised form: a raw 7 would differ from the stored 2 each time and record a step for
    // nothing.
    VideoEditorColor grade;
    grade.contrast = 7; // normalises to 2
    f.model.setColor(grade, id);
    EXPECT_DOUBLE_EQ(f.clip(id).color.contrast, 2);
    EXPECT_TRUE(f.model.previewColorState().settings(id));
    f.model.setColor(grade, id);
    f.advance(1s);
    grade.contrast = 2;
    f.model.setColor(grade, id);
    EXPECT_EQ(f.model.undoDepth(), 1);
}

TEST(VideoEditorPictureSettings, RotationTurnsClockwiseOnScreenAndClosesTheMergeWindow)
{
    VideoEditorEditing f;
    const Uuid id = f.addClip(4);
    const Uuid sound = f.addClip(4, VideoEditorMediaKind::audio);
    for (int i = 0; i < 4; ++i) {
        f.model.rotateClip(id);
        EXPECT_EQ(f.clip(id).orientation.quarterTurns, (i + 1) % 4);
    }
    f.model.flipClipHorizontally(id);
    EXPECT_TRUE(f.clip(id).orientation.flippedHorizontally);
    // After four turns the clip is back at 0, and it is now mirrored. A clockwise turn on screen
    // then counts backwards in the stored orientation, from 0 to 3.
    f.model.rotateClip(id);
    EXPECT_EQ(f.clip(id).orientation.quarterTurns, 3);
    // Four turns, the flip and the turn after it: none of them merge.
    EXPECT_EQ(f.model.undoDepth(), 6);

    f.model.setOpacity(0.5, id);
    f.model.rotateClip(id);
    f.model.setOpacity(0.4, id);
    EXPECT_EQ(f.model.undoDepth(), 9) << "the opacity after the turn is a step of its own";

    f.model.selectedClipID = id;
    // The gesture works on the selected clip and stays open until something closes it. Turning the
    // video clip does so and keeps the gesture's scale of 2 in the clip instead of dropping it.
    f.model.updateCropGestureScale(2);
    f.model.rotateClip(sound);
    EXPECT_TRUE(f.model.cropGestureIsOpen()) << "an audio clip cannot turn and leaves the gesture open";
    f.model.rotateClip(id);
    EXPECT_FALSE(f.model.cropGestureIsOpen());
    EXPECT_DOUBLE_EQ(f.clip(id).cropScale, 2);
}

TEST(VideoEditorPictureSettings, TheAssistantsCropActsOnTheSelectedVideoClip)
{
    const struct {
        const char* name;
        double scale;
        VideoEditorCropOffset offset;
        double asked;
        double storedScale;
        VideoEditorCropOffset storedOffset;
    } cases[] = {
        {"below 1", 2, {0.3, 0}, 0.5, 1, {0, 0}},
        {"above 4", 1, {0, 0}, 9, 4, {0, 0}},
        {"the offset follows the bound", 3, {0.8, -0.8}, 2, 2, {0.5, -0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorEditing f;
        const Uuid id = f.addClip(4, VideoEditorMediaKind::video, [&](VideoEditorClip& clip) {
            clip.cropScale = c.scale;
            clip.cropOffset = c.offset;
        });
        f.model.selectedClipID = id;
        f.model.setCropScale(c.asked);
        EXPECT_DOUBLE_EQ(f.clip(id).cropScale, c.storedScale);
        EXPECT_EQ(f.clip(id).cropOffset, c.storedOffset);
        // The preview has its own copies of the crop, and both must follow the stored, clamped
        // values and not what was asked for.
        EXPECT_EQ(f.model.previewOffset.peek(), c.storedOffset);
        ASSERT_TRUE(f.model.previewCropState.crop(id));
        EXPECT_DOUBLE_EQ(f.model.previewCropState.crop(id)->scale, c.storedScale);
    }

    VideoEditorEditing f;
    const Uuid a = f.addClip(4, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.cropScale = 3; });
    const Uuid b = f.addClip(4);
    f.model.selectedClipID = a;
    f.model.setCropOffset(1, 1);
    EXPECT_EQ(f.clip(a).cropOffset, (VideoEditorCropOffset{1, 1}));
    f.model.selectedClipID = b;
    // Clip b is at scale 1, where the offset has no room, so the request is clamped to zero,
    // changes nothing and records no step.
    f.model.setCropOffset(1, 1);
    EXPECT_EQ(f.clip(b).cropOffset, (VideoEditorCropOffset{0, 0}));
    f.model.setCropScale(2);
    f.model.selectedClipID = a;
    f.model.setCropScale(1.5);
    // One step is the offset of a, the other holds both scale edits, although they were made on
    // different clips. Colour edits behave otherwise and start a new step when the clip changes.
    EXPECT_EQ(f.model.undoDepth(), 2) << "crop-scale edits merge across clips";

    f.model.resetCrop();
    EXPECT_EQ(f.model.undoDepth(), 3);
    EXPECT_DOUBLE_EQ(f.model.previewScale.peek(), 1);
    // The crop is already reset, so the second call must not add a step.
    f.model.resetCrop();
    EXPECT_EQ(f.model.undoDepth(), 3);
}

TEST(VideoEditorPictureSettings, AspectAndFrameRateAreUndoableProjectSettings)
{
    VideoEditorEditing f;
    f.addClip(4);
    f.build();
    // The project already has these two values, so setting them again records nothing.
    f.model.setCropAspect(VideoEditorCropAspect::widescreen);
    f.model.setFrameRate(VideoEditorFrameRate::fps30);
    EXPECT_EQ(f.model.undoDepth(), 0);
    f.model.setCropAspect(VideoEditorCropAspect::vertical);
    // Taken after the aspect change, so that the difference counts only the pause made by the new
    // frame rate.
    const int pauses = f.model.pauseCount();
    f.model.setFrameRate(VideoEditorFrameRate::fps25);
    EXPECT_EQ(f.model.pauseCount(), pauses + 1);
    f.advance(30ms);
    // The aspect and the frame rate changed with no time between them and share one new video
    // composition.
    EXPECT_EQ(f.engine->videoCompositionBuilds, 1);
    f.model.undo();
    f.model.undo();
    EXPECT_EQ(f.model.frameRate.peek(), VideoEditorFrameRate::fps30);
    EXPECT_EQ(f.model.cropAspect.peek(), VideoEditorCropAspect::widescreen);
}

TEST(VideoEditorPictureSettings, TheAudioModeSelectsTheFirstSoundOrTheAudioTrack)
{
    VideoEditorEditing f;
    const Uuid silent = f.addClip(4);
    const Uuid title = f.addText(0, 2);
    // A silent video clip and a title are selected first, so that entering the audio mode has
    // something to clear. With no clip that sounds, the choice falls on the audio track itself.
    f.model.selectedClipID = silent;
    f.model.selectedTextClipID = title;
    f.model.selectionKind = VideoEditorSelectionKind::text;
    f.model.setAudioMode(true);
    EXPECT_TRUE(f.model.isAudioMode.peek());
    EXPECT_EQ(f.model.selectedClipID.peek(), std::nullopt);
    EXPECT_EQ(f.model.selectedTextClipID.peek(), std::nullopt);
    EXPECT_EQ(f.model.selectionKind.peek(), VideoEditorSelectionKind::media);
    EXPECT_EQ(f.model.selectedTrackID.peek(), f.audioTrack.id);

    const Uuid voiced = f.addClip(4, VideoEditorMediaKind::video, [](VideoEditorClip& clip) { clip.hasAudio = true; });
    f.model.setAudioMode(false);
    f.model.setAudioMode(true);
    EXPECT_EQ(f.model.selectedClipID.peek(), voiced);
    EXPECT_EQ(f.model.selectedTrackID.peek(), f.videoTrack.id);
    const Uuid sound = f.addClip(4, VideoEditorMediaKind::audio);
    // The mode is already on here; asking for it again still makes the choice anew and finds the
    // clip just added.
    f.model.setAudioMode(true);
    EXPECT_EQ(f.model.selectedClipID.peek(), sound) << "an audio clip comes before a video clip with sound";
    EXPECT_EQ(f.model.undoDepth(), 0);

    // With only a video track there is nothing to move to, and the selected track must stay as it
    // was.
    VideoEditorEditing bare;
    bare.model.tracks = {bare.videoTrack};
    bare.model.selectedTrackID = bare.videoTrack.id;
    bare.model.setAudioMode(true);
    EXPECT_EQ(bare.model.selectedTrackID.peek(), bare.videoTrack.id) << "no audio track to select";
}

} // namespace
