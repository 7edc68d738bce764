/*
 * Exercises the clip editor's model without real sound: the fake players have lengths set by each
 * test and log their calls, and a manual clock moves the preview. The fixture's helpers build an
 * editor, add clips under known ids and look them up again. Edits act on the selected clip and can
 * change the length of the timeline, which in turn limits the playhead. Later tests carry the
 * whole state through JSON into a second editor and check the text that describes the timeline.
 */
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

TEST(AudioClipSelectionClamping, KeepsTheSelectionInsideTheSourceWithItsMinimumLength)
{
    // The first case has its end before its start: the start is pulled back to 10 - 0.05 = 9.95,
    // and the end then becomes 10. A source of 0.02 s is shorter than the 0.05 s minimum and is
    // taken whole. A start that is not a number counts as 0, and a duration that is negative or
    // not a number gives an empty selection.
    struct Case {
        double start, end, duration, wantStart, wantEnd;
    };
    const double nan = std::nan("");
    for (const Case& c : {Case{9.99, 3, 10, 9.95, 10}, Case{0.01, 0.015, 0.02, 0, 0.02}, Case{-1, 4, 10, 0, 4},
             Case{nan, 4, 10, 0, 4}, Case{2, 20, 10, 2, 10}, Case{1, 2, nan, 0, 0}, Case{1, 2, -3, 0, 0}}) {
        const auto clamped = clampedAudioClipSelection(c.start, c.end, c.duration);
        // Values such as 9.95 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(clamped.start, c.wantStart, 1e-9) << c.start << " " << c.end << " " << c.duration;
        EXPECT_NEAR(clamped.end, c.wantEnd, 1e-9) << c.start << " " << c.end << " " << c.duration;
    }
}

class AudioClipEditorModelTest : public ::testing::Test {
protected:
    AudioClipEditorModelTest() { application(); }
    ~AudioClipEditorModelTest() override
    {
        // The editor goes first, so the wait covers work that is still finishing after its owner
        // is gone.
        editor.reset();
        TaskHandle::drain(5s);
    }

    // The map gives the length of each file by name. A name left out cannot be opened, and a
    // length of 0 stands for a file without sound. Each call replaces the editor, so references to
    // the one before become invalid, while the clock and the log carry on.
    AudioClipEditorModel& make(std::map<std::string, double> durations)
    {
        AudioClipEditorModel::Dependencies dependencies;
        dependencies.clock = clock;
        dependencies.players = fakePlayers(std::move(durations), log);
        editor = std::make_unique<AudioClipEditorModel>(std::move(dependencies));
        return *editor;
    }
    // The test picks the id itself, so it can find the clip later whatever is selected. The check
    // does not end the test when it fails.
    Uuid add(const std::string& name)
    {
        const Uuid id = Uuid::random();
        EXPECT_TRUE(editor->addClip("/music/" + name, id).ok()) << name;
        return id;
    }
    // The reference points into the editor's current list, so fetch it again after each edit. An
    // unknown id throws, which GoogleTest reports as a failure of the test.
    const AudioTimelineClip& clip(Uuid id)
    {
        for (const auto& clip : editor->clips.peek()) {
            if (clip.id == id)
                return clip;
        }
        throw std::runtime_error("no such clip");
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    // Declared after the clock and the log, so it would also be destroyed before them.
    std::unique_ptr<AudioClipEditorModel> editor;
};

TEST_F(AudioClipEditorModelTest, ImportPlacesEachClipAfterTheLastOneOfTheSelectedTrack)
{
    auto& model = make({{"a.wav", 4}, {"b.wav", 3}, {"c.wav", 2}, {"d.wav", 1}});
    const Uuid a = add("a.wav");
    const Uuid b = add("b.wav");
    EXPECT_EQ(clip(a).timelineStart, 0);
    EXPECT_EQ(clip(b).timelineStart, 4);
    EXPECT_EQ(clip(a).title, "a");
    EXPECT_EQ(clip(a).sourceURL, "file:///music/a.wav");
    EXPECT_EQ(clip(b).selection, (AudioClipSelection{0, 3}));
    EXPECT_TRUE(clip(b).isAnalyzing);
    EXPECT_EQ(model.selectedClipID.peek(), b);

    model.selectClip(a);
    // Shortens a to 0 ... 1 while it is selected. The next clip must still go after b, which ends
    // at 4 + 3 = 7, and not after the selected clip.
    model.setSelectionEnd(1);
    const Uuid c = add("c.wav");
    EXPECT_EQ(clip(c).timelineStart, 7) << "after the later of the two clips' ends";

    // A new track becomes the selected one, so the next import lands there.
    model.addTrack();
    const Uuid d = add("d.wav");
    EXPECT_EQ(clip(d).timelineStart, 0) << "an empty track starts at 0 whatever the other tracks hold";
    EXPECT_EQ(clip(d).trackIndex, 1);
}

TEST_F(AudioClipEditorModelTest, AFileThatCannotBeOpenedEndsTheImportAndKeepsTheClipsBeforeIt)
{
    auto& model = make({{"a.wav", 4}, {"silent.wav", 0}, {"c.wav", 2}});
    // The second of three files is missing. The first stays imported and the third is never tried,
    // even though it could be opened.
    const auto imported = model.importAudio({"/music/a.wav", "/music/missing.wav", "/music/c.wav"});
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().message, "The audio could not be opened: No such file or directory");
    ASSERT_EQ(model.clips.peek().size(), 1U);
    EXPECT_EQ(model.clips.peek()[0].title, "a");

    // This file opens but has no length, so it is refused with another error than a missing one
    // and adds no clip.
    const auto empty = model.addClip("/music/silent.wav", Uuid::random());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().code, audioeditorerror::fileReadCorruptFile);
    EXPECT_EQ(model.clips.peek().size(), 1U);
}

TEST_F(AudioClipEditorModelTest, TrimsKeepTheMinimumLengthAndMoveThePlayheadIntoTheClip)
{
    auto& model = make({{"a.wav", 10}, {"tiny.wav", 0.02}});
    const Uuid a = add("a.wav");
    model.setSelectionEnd(6);
    // The in point may not pass the out point at 6, so it stops at 6 - 0.05 = 5.95. The out point
    // then stops at 5.95 + 0.05 = 6.
    model.setSelectionStart(8);
    EXPECT_NEAR(clip(a).selection.start, 5.95, 1e-9) << "the in point stops 0.05 s before the out point";
    model.setSelectionEnd(1);
    EXPECT_NEAR(clip(a).selection.end, 6.0, 1e-9) << "the out point stops 0.05 s after the in point";
    model.setSelectionStart(-2);
    model.setSelectionEnd(40);
    // Values outside the source are cut to its ends: -2 becomes 0 and 40 becomes 10.
    EXPECT_EQ(clip(a).selection, (AudioClipSelection{0, 10}));
    EXPECT_EQ(clip(a).timelineStart, 0);

    const Uuid tiny = add("tiny.wav");
    // The whole source is shorter than the minimum length, so no trim can shorten it and both
    // calls leave it at 0 ... 0.02.
    model.setSelectionStart(0.01);
    model.setSelectionEnd(0.001);
    EXPECT_EQ(clip(tiny).selection, (AudioClipSelection{0, 0.02}));
}

TEST_F(AudioClipEditorModelTest, GainIsClampedAndReachesThePlayerAtOnce)
{
    auto& model = make({{"a.wav", 10}});
    const Uuid a = add("a.wav");
    // Gains are kept between 0 and 2. One that is not a number becomes 0, which is silence, so it
    // never reaches the player.
    for (const auto& [given, stored] : std::initializer_list<std::pair<float, float>>{
             {3.0F, 2.0F}, {-1.0F, 0.0F}, {std::nanf(""), 0.0F}, {0.5F, 0.5F}}) {
        model.setGain(given, a);
        EXPECT_EQ(clip(a).gain, stored);
        // The player is checked without moving the clock or starting preview.
        EXPECT_EQ(model.player(a)->volume(), stored);
    }
}

TEST_F(AudioClipEditorModelTest, TracksGrowToFourAndSelectingAClipSelectsItsTrack)
{
    auto& model = make({{"a.wav", 10}, {"b.wav", 5}});
    // Five calls on top of the one initial track would make six. The count stops at four, and the
    // last track, index 3, is selected.
    for (int i = 0; i < 5; ++i)
        model.addTrack();
    EXPECT_EQ(model.trackCount.peek(), 4);
    EXPECT_EQ(model.selectedTrack.peek(), 3);
    model.selectTrack(2);
    const Uuid a = add("a.wav");
    model.selectTrack(0);
    model.selectClip(a);
    EXPECT_EQ(model.selectedTrack.peek(), 2);
    model.moveClipToTrack(a, 5);
    EXPECT_EQ(clip(a).trackIndex, 2) << "a track that does not exist is refused";
    model.moveClipToTrack(a, 1);
    EXPECT_EQ(clip(a).trackIndex, 1);
    EXPECT_EQ(model.selectedTrack.peek(), 1);

    // An index in a clip's data is treated differently from a move: 7 is read as the last track,
    // 3, and a missing index as the first.
    AudioTimelineClip far;
    far.trackIndex = 7;
    EXPECT_EQ(audioClipEffectiveTrack(far), 3);
    far.trackIndex.reset();
    EXPECT_EQ(audioClipEffectiveTrack(far), 0);

    model.removeAllClips();
    EXPECT_EQ(model.trackCount.peek(), 1);
    EXPECT_EQ(model.selectedTrack.peek(), 0);
}

TEST_F(AudioClipEditorModelTest, RemovingClipsMovesTheSelectionAndHoldsThePlayheadInTheTimeline)
{
    auto& model = make({{"a.wav", 4}, {"b.wav", 3}});
    const Uuid a = add("a.wav");
    const Uuid b = add("b.wav");
    model.seek(6);
    model.selectClip(a);
    model.removeClip(a);
    // The removed clip was the selected one, so the selection passes to the clip that remains.
    EXPECT_EQ(model.selectedClipID.peek(), b);
    EXPECT_EQ(model.timelineDuration(), 7) << "b keeps its place";
    // Held at 0, b now ends at 3. The timeline shrinks with it, and the playhead at 6 is drawn
    // back to its new end.
    model.moveClip(b, -3);
    EXPECT_EQ(clip(b).timelineStart, 0);
    EXPECT_EQ(model.timelinePlayhead.peek(), 3);
    model.removeClip(b);
    EXPECT_EQ(model.selectedClipID.peek(), std::nullopt);
    EXPECT_EQ(model.timelinePlayhead.peek(), 0);
}

TEST_F(AudioClipEditorModelTest, WithNothingSelectedFadesAndTrimsActOnTheFirstClip)
{
    auto& model = make({{"a.wav", 4}, {"b.wav", 3}});
    const Uuid a = add("a.wav");
    add("b.wav");
    // Clears the selection by hand, because adding a clip selects it.
    model.selectedClipID = std::nullopt;
    model.setUsesFadeIn(true);
    model.setUsesFadeOut(true);
    model.setSelectionEnd(2);
    EXPECT_TRUE(clip(a).usesFadeIn);
    EXPECT_TRUE(clip(a).usesFadeOut);
    EXPECT_EQ(clip(a).selection.end, 2);
}

TEST_F(AudioClipEditorModelTest, PreviewStartsEachClipAtItsTimelinePosition)
{
    auto& model = make({{"a.wav", 4}, {"b.wav", 3}, {"c.wav", 2}});
    const Uuid a = add("a.wav"); // 0 ... 4
    const Uuid b = add("b.wav"); // 4 ... 7
    const Uuid c = add("c.wav"); // 7 ... 9
    model.setGain(2, b);
    model.selectClip(c);
    model.setSelectionEnd(0); // c is now 0.05 s long
    model.setSelection({1, 1}, c); // and now empty: it never starts
    model.selectClip(a);
    // Trimming the in point does not move the clip: a still starts at timeline 0 but is 3 s long,
    // which leaves a gap before b at 4.
    model.setSelectionStart(1); // a plays source 1 ... 4 from timeline 0

    model.seek(2);
    // Drops what was logged during the setup, so the list holds just the calls made by play().
    log->calls.clear();
    model.play();
    // From timeline 2, a starts at once at source 1 + 2 = 3, and b is scheduled 4 - 2 = 2 s ahead
    // from its beginning.
    EXPECT_EQ(log->calls,
        (std::vector<std::string>{"a.wav play at 3.000000 after 0.000000", "b.wav play at 0.000000 after 2.000000"}));
    EXPECT_EQ(model.player(b)->volume(), 2);
    EXPECT_TRUE(model.isPlaying.peek());

    clock->advance(1s);
    EXPECT_NEAR(model.timelinePlayhead.peek(), 3, 1e-9) << "the 20 Hz ticks follow the clock";
    // The playhead is now at 3.25, past the end of a at 3 and before the start of b at 4. b
    // already counts as playing because its start is scheduled.
    clock->advance(250ms);
    EXPECT_FALSE(model.player(a)->isPlaying()) << "a ends at its out point";
    EXPECT_TRUE(model.player(b)->isPlaying());

    model.pause();
    EXPECT_NEAR(model.timelinePlayhead.peek(), 3.25, 1e-9);
    clock->advance(2s);
    EXPECT_NEAR(model.timelinePlayhead.peek(), 3.25, 1e-9) << "paused: no ticks";
    log->calls.clear();
    model.play();
    clock->advance(3s);
    EXPECT_NEAR(model.timelinePlayhead.peek(), 6.25, 1e-9);
    // 6.25 + 1 goes past the end of the timeline at 7, so the tick that reaches the end stops
    // preview.
    clock->advance(1s);
    EXPECT_FALSE(model.isPlaying.peek()) << "the end of the timeline stops preview";
    EXPECT_EQ(model.timelinePlayhead.peek(), 0) << "and rewinds";
    EXPECT_EQ(model.player(a)->currentTime(), 1) << "every player is cued at its selection start";
    EXPECT_EQ(model.player(b)->currentTime(), 0);
}

TEST_F(AudioClipEditorModelTest, PlayAtTheEndStartsOverAndSeekClampsToTheTimeline)
{
    auto& model = make({{"a.wav", 4}});
    add("a.wav");
    model.seek(99);
    EXPECT_EQ(model.timelinePlayhead.peek(), 4);
    // The playhead was put at the very end, where nothing is left to play, so preview begins again
    // from 0.
    model.play();
    EXPECT_EQ(model.timelinePlayhead.peek(), 0);
    clock->advance(1s);
    model.seek(-5);
    EXPECT_EQ(model.timelinePlayhead.peek(), 0);
    EXPECT_TRUE(model.isPlaying.peek()) << "seeking keeps preview running";
    model.stop();
    EXPECT_FALSE(model.isPlaying.peek());
    // The clock moves on after the stop to show that no tick moves the playhead any more.
    clock->advance(1s);
    EXPECT_EQ(model.timelinePlayhead.peek(), 0);
}

TEST_F(AudioClipEditorModelTest, RestartStateRoundTripsThroughItsJSON)
{
    auto& model = make({{"a.wav", 4}, {"b.wav", 3}});
    const Uuid a = add("a.wav");
    model.addTrack();
    const Uuid b = add("b.wav");
    model.setGain(0.5, b);
    model.setUsesFadeOut(true);
    model.moveClip(b, 1.5);
    model.seek(2);
    model.play();
    // Preview has run for half a second from 2, so the saved playhead must be 2.5 and not the last
    // position sought.
    clock->advance(500ms);
    const AudioEditorRestartState state = model.restartState();
    EXPECT_NEAR(state.playhead, 2.5, 1e-9);
    EXPECT_TRUE(state.wasPlaying);
    const auto json = encodeAudioEditorRestartState(state);
    // The count of keys fixes the saved form: a field added to a clip or left out fails here, even
    // if encoding and decoding still agree with each other.
    EXPECT_EQ(json.at("clips").at(0).size(), 12U) << json.dump();
    // Goes through text and back, as a stored state would, so values lost in printing would show
    // up in the comparison.
    auto decoded = decodeAudioEditorRestartState(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), state);

    // This destroys the first editor, so model is a dangling reference from here on and the test
    // goes through editor instead. The ids of a and b stay usable because the state carries them.
    make({{"a.wav", 4}, {"b.wav", 3}});
    ASSERT_TRUE(editor->restore(decoded.value()).ok());
    EXPECT_EQ(editor->trackCount.peek(), 2);
    EXPECT_EQ(editor->selectedTrack.peek(), 1);
    EXPECT_EQ(editor->selectedClipID.peek(), b);
    EXPECT_EQ(clip(b).timelineStart, 1.5);
    EXPECT_EQ(clip(b).gain, 0.5F);
    EXPECT_TRUE(clip(b).usesFadeOut);
    EXPECT_EQ(clip(a).trackIndex, 0);
    // The clock has not moved since the restore, so the playhead is exactly where it was saved
    // although preview is running again.
    EXPECT_NEAR(editor->timelinePlayhead.peek(), 2.5, 1e-9);
    EXPECT_TRUE(editor->isPlaying.peek());
    EXPECT_EQ(editor->player(b)->volume(), 0.5F);
}

TEST_F(AudioClipEditorModelTest, RestoreDerivesTracksAndStopsAtTheFirstMissingFile)
{
    auto& model = make({{"a.wav", 4}, {"c.wav", 2}});
    AudioTimelineClip saved;
    saved.id = Uuid::random();
    saved.sourceURL = "file:///music/a.wav";
    saved.selection = {0, 4};
    saved.trackIndex = 7;
    // A copy of the first clip, so it needs its own id and path. Without a track index it would
    // fall to the first track.
    AudioTimelineClip missing = saved;
    missing.id = Uuid::random();
    missing.sourceURL = "file:///music/gone.wav";
    missing.trackIndex.reset();
    AudioTimelineClip third = saved;
    third.id = Uuid::random();
    third.sourceURL = "file:///music/c.wav";

    AudioEditorRestartState state;
    state.clips = {saved};
    state.trackCount = 2;
    state.selectedTrack = 5;
    ASSERT_TRUE(model.restore(state).ok());
    // The saved count of 2 is too small for the clip's track, which is cut from 7 to index 3. The
    // count therefore grows to 4, and the selected track 5 is cut to 3 as well.
    EXPECT_EQ(model.trackCount.peek(), 4);
    EXPECT_EQ(clip(saved.id).trackIndex, 3);
    EXPECT_EQ(model.selectedTrack.peek(), 3);

    // Restoring replaces the clips that are already there and stops at the missing file, so one
    // clip remains and the third is not added. The saved playhead is not applied after a failure.
    state.clips = {saved, missing, third};
    state.playhead = 3;
    const auto restored = model.restore(state);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(model.clips.peek().size(), 1U);
    EXPECT_EQ(model.timelinePlayhead.peek(), 0);

    AudioEditorRestartState none;
    // A saved count of 0 is raised, since the editor keeps at least one track.
    none.trackCount = 0;
    ASSERT_TRUE(model.restore(none).ok());
    EXPECT_EQ(model.trackCount.peek(), 1);
}

TEST_F(AudioClipEditorModelTest, ScopeTextListsEveryClipWithItsTrackAndSelection)
{
    auto& model = make({{"Interview.wav", 12.5}});
    EXPECT_EQ(model.scopeText(),
        "Timeline: 0.00 seconds; playing: no; selected clip: none\nAudio tracks: 1/4; "
        "selected track: 1\nClips:\n- none; import audio in the Audio Clip Editor first");
    const Uuid id = add("Interview.wav");
    model.setGain(0.5, id);
    model.setUsesFadeIn(true);
    model.setUsesFadeOut(true);
    model.setSelectionStart(1.25);
    // The timeline shows 12.50 - 1.25 = 11.25 s, while the source keeps its full length and the
    // clip its start at 0. Tracks are counted from 1 in this text, although their indexes start at
    // 0.
    EXPECT_EQ(model.scopeText(),
        "Timeline: 11.25 seconds; playing: no; selected clip: " + id.toString()
            + "\nAudio tracks: 1/4; selected track: 1\nClips:\n- id " + id.toString()
            + "; Interview; track 1; timeline 0.00s; source 12.50s; selection 1.25s\u201312.50s; gain 0.50; fades in "
              "out");
}

} // namespace quillfen::clipeditor_test
