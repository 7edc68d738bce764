// The assistant's view of the video editor (the video_editor scope text) and its beat commands over a
// click track: the analysis, the snapping of cuts to the grid, and their refusals.
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include "VideoEditorAITestSupport.h"
#include "tests/support/TestMediaFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace quillfen::videoeditor_ai_scope_test {

using testing::VideoEditorAICommandFixture;
using Kind = VideoEditorMediaKind;

// The time is in seconds of the source file, not of the trimmed clip: with 0.5 s trimmed off the
// start, a keyframe at 0.2 is reported at local time -0.30. The id is random, so a test that
// expects the keyframe in the text must keep the returned object.
VideoEditorKeyframe panKeyframe(double time, double x, double y)
{
    return {Uuid::random(), time, x, y, {}};
}

// The text is built anew from the model on each call, so a test can change the model between calls
// and compare the results.
class VideoEditorScopeText : public VideoEditorAICommandFixture {
protected:
    std::string scope() { return videoEditorScopeText(editing.model); }
};

TEST_F(VideoEditorScopeText, AnEmptyProjectSaysWhatToDo)
{
    // The fixture supplies a video and an audio track, so the list has to be emptied before the
    // text can report no tracks.
    editing.model.tracks = std::vector<VideoEditorTrack>{};
    const std::string text = scope();
    // The expected piece runs across three headings, so it also pins their order and that nothing
    // stands between them.
    EXPECT_NE(text.find("\nTracks:\n- none\nMedia clips:\n- none; import media in the Video Editor first\nText "
                        "clips:\n- none"),
        std::string::npos)
        << text;
    // The match stops at "- id " because the project's id differs from run to run.
    EXPECT_NE(text.find("\nTimeline: 0.00 seconds; playing: no; selected media clip: none; selected text clip: none; "
                        "selected track: none; project aspect: 16:9; export: idle\nProjects:\n- id "),
        std::string::npos)
        << text;
}

TEST_F(VideoEditorScopeText, EveryClipTrackTitleAndKeyframeByItsID)
{
    // The trim start of 0.5 s puts this keyframe before the visible part: 0.2 - 0.5 = -0.30 s
    // local time, listed as "outside trim".
    const VideoEditorKeyframe early = panKeyframe(0.2, 0.9, 0.2);
    // This one falls exactly on the clip's end, 4 - 0.5 = 3.50 s, and is still "visible": the end
    // of the trimmed range is inclusive.
    const VideoEditorKeyframe atEnd = panKeyframe(4, 0.9, 0.2);
    const Uuid video = editing.addClip(4, Kind::video, [&](VideoEditorClip& clip) {
        clip.title = "Beach";
        clip.trimStart = 0.5;
        clip.orientation.quarterTurns = -1;
        clip.cropScale = 2;
        clip.cropOffset = {0.3, -0.1};
        // Both keyframes hold x 0.9 and y 0.2, so the pan would be that at any time between them.
        // The evaluated x is nevertheless 0.5, because a crop scale of 2 leaves no more room,
        // while y 0.2 fits. The stored values are printed unlimited in the keyframe lines.
        clip.animation.pan = {early, atEnd};
    });
    const Uuid audio = editing.addClip(2, Kind::audio, [](VideoEditorClip& clip) {
        clip.title = "Song";
        clip.volume = 0.8;
        clip.fadeIn = 0.5;
        clip.fadeOut = 0.25;
        // A gain this small already reads as "EQ adjusted"; the next test shows that 0.0009 still
        // reads as flat.
        clip.equalizer.gains[3] = 0.001;
    });
    const Uuid title = editing.addText(1, 2, [](VideoEditorTextClip& text) { text.text = "Hi"; });
    // The video clip ends last, at 4 - 0.5 = 3.50 s, after the audio at 2 s and the title at 1 + 2
    // = 3 s.
    editing.model.timelineExtent = editing.model.timelineContentEnd();
    editing.model.noteProjectEdited();
    const std::string v = video.toString();
    const std::string a = audio.toString();
    const std::string project = editing.model.currentProjectID.peek().toString();
    const std::string name = editing.model.projectName.peek();

    // The whole text is compared, so a changed word, order or number of decimals fails here. The
    // project's "3 clip(s)" counts the two media clips and the title together.
    EXPECT_EQ(scope(),
        "Project: " + name + " (id " + project
            + ")\nTimeline: 3.50 seconds; playing: no; selected media clip: none; selected text clip: none; selected "
              "track: none; project aspect: 16:9; export: idle\nProjects:\n- id "
            + project + "; " + name + "; 3 clip(s)\nTracks:\n- id " + editing.videoTrack.id.toString()
            + "; video; VIDEO 1\n- id " + editing.audioTrack.id.toString() + "; audio; AUDIO 1\nMedia clips:\n- id " + v
            + "; track " + editing.videoTrack.id.toString()
            + "; video; Beach; timeline 0.00s; duration 3.50s; source trim start/end 0.50s/0.00s; audio none; opacity "
              "1.00; brightness 0.00; exposure 0.00; saturation 1.00; crop scale 2.00, view x 0.30, view y -0.10; "
              "clockwise rotation 270 degrees before horizontal flip false; base rate 1.0\u00D7; current rate "
              "1.0\u00D7; preserve pitch true; evaluated pan x 0.5, y 0.2\n  keyframe "
            + early.id.toString()
            + "; cropPan; local time -0.30s; source time 0.20s; value 0.90; y 0.20; linear; handles "
              "0.33,0.0,0.67,1.0; outside trim\n  keyframe "
            + atEnd.id.toString()
            + "; cropPan; local time 3.50s; source time 4.00s; value 0.90; y 0.20; linear; handles 0.33,0.0,0.67,1.0; "
              "visible\n- id "
            + a + "; track " + editing.audioTrack.id.toString()
            + "; audio; Song; timeline 0.00s; duration 2.00s; source trim start/end 0.00s/0.00s; audio active, volume "
              "0.80, fades 0.50s/0.25s, EQ adjusted, compression off; opacity 1.00; brightness 0.00; exposure 0.00; "
              "saturation 1.00; base rate 1.0\u00D7; current rate 1.0\u00D7; preserve pitch true; evaluated pan x "
              "0.0, y 0.0\n\nText clips:\n- id "
            + title.toString()
            + "; text Hi; timeline 1.00s; duration 2.00s; fades 0.00s/0.00s; position x 0.50, y 0.50; font System "
              "72.00pt; spacing 0.00; color #FFFFFF; shadow on; linked video none");
}

TEST_F(VideoEditorScopeText, RotationPanLimitsEqualizerTitlesAndExport)
{
    const Uuid id = editing.addClip(4);
    // Changes the only clip, then cuts its line out of the new text. The search for the end starts
    // at start + 1 to step over the line's own leading newline; the keyframe lines below are left
    // out.
    const auto lineFor = [&](const std::function<void(VideoEditorClip&)>& shape) {
        editing.model.clips.mutate([&](auto& list) { shape(list.front()); });
        const std::string text = scope();
        const auto start = text.find("\n- id " + id.toString());
        return text.substr(start, text.find('\n', start + 1) - start);
    };
    // The shapes add up: the clip is not reset between rows, so a row sees what the earlier ones
    // set. The offset row must come before the two scale rows, which limit that same offset.
    // Reordering the rows changes the expected texts.
    struct Case {
        std::function<void(VideoEditorClip&)> shape;
        std::string expected;
    };
    // Quarter turns wrap into one full turn: 5 becomes 1 (90 degrees) and -1 becomes 3 (270). The
    // offset 0.7, -0.9 is held at 0.5, -0.5 by scale 2 and passes whole at scale 6, as does the
    // keyframe's -1.5, 1.5. The title has 302 characters; its NUL is dropped, and the remaining
    // 301 are cut to 300, "AB" and 298 x, before the truncation mark. The explicit length 3 is
    // needed, or the string would end at the NUL.
    const std::vector<Case> cases{
        {[](VideoEditorClip& c) { c.orientation.quarterTurns = 5; }, "; clockwise rotation 90 degrees"},
        {[](VideoEditorClip& c) { c.orientation.quarterTurns = -1; }, "; clockwise rotation 270 degrees"},
        {[](VideoEditorClip& c) {
             c.cropOffset = {0.7, -0.9};
         },
            "evaluated pan x 0.0, y 0.0"},
        {[](VideoEditorClip& c) { c.cropScale = 2; }, "evaluated pan x 0.5, y -0.5"},
        {[](VideoEditorClip& c) { c.cropScale = 6; }, "evaluated pan x 0.7, y -0.9"},
        {[](VideoEditorClip& c) { c.animation.pan = {panKeyframe(1, -1.5, 1.5)}; }, "evaluated pan x -1.5, y 1.5"},
        {[](VideoEditorClip& c) { c.hasAudio = true; }, "audio detached, volume 1.00, fades 0.00s/0.00s, EQ flat"},
        {[](VideoEditorClip& c) { c.equalizer.gains[30] = -0.0009; }, "EQ flat"},
        {[](VideoEditorClip& c) { c.title = std::string("A\0B", 3) + std::string(299, 'x'); },
            "; AB" + std::string(298, 'x') + "… [truncated]; timeline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The message is built only on failure; its empty shape prints the line as this row left
        // it.
        EXPECT_NE(lineFor(c.shape).find(c.expected), std::string::npos) << lineFor([](VideoEditorClip&) {});
    }
    editing.model.isExporting = true;
    // The percentage is cut, not rounded: 99.9 shows as 99%, so an unfinished export does not read
    // as 100%.
    editing.model.exportProgress = 0.999;
    EXPECT_NE(scope().find("; export: 99%\n"), std::string::npos);
}

// A click every half second from 0.25 s (120 BPM) in an 8-second file.
std::string writeClickTrack(const testing::TemporaryDirectory& folder)
{
    const std::string path = folder.file("music.wav");
    // Each click is a 2 kHz burst of 6 ms, 288 samples at 48 kHz. The single quotes around the
    // expression keep ffmpeg from taking its commas as separators between filters.
    const auto [ok, output] = testing::run("ffmpeg -v error -y -f lavfi -i "
                                           "\"aevalsrc='0.8*sin(2*PI*2000*t)*lt(mod(t-0.25,0.5),0.006)*gte(t,0.25)':"
                                           "s=48000:d=8\" -c:a pcm_s16le '"
        + path + "'");
    // An ASSERT would not compile here, since it returns without a value from a function that
    // returns a string. On failure the path is still returned.
    EXPECT_TRUE(ok) << output;
    return path;
}

// Two video cuts over a click track on the audio lane.
class VideoEditorBeatCommands : public VideoEditorAICommandFixture {
protected:
    // The clips on the video lane follow each other, so the one cut between them is at 2.9 s, off
    // the half-second click grid. The music outlasts both and sets the end of the timeline.
    VideoEditorBeatCommands()
    {
        first = editing.addClip(2.9);
        second = editing.addClip(3);
        music = editing.addClip(8, Kind::audio, [&](VideoEditorClip& clip) {
            clip.url = writeClickTrack(folder);
            clip.title = "music";
        });
        editing.model.timelineExtent = editing.model.timelineContentEnd();
        editing.build();
    }

    // Gives the tests a reference measured from the same file and time map, so they need not fix
    // the exact onset. A failed analysis is recorded and returned empty, which the callers'
    // ASSERTs on tempo or transients then stop at.
    VideoEditorBeatAnalysis directAnalysis() const
    {
        auto analysis = analyzeBeats(editing.clip(music).url, editing.clip(music).timeMap, 0, 0, 0);
        EXPECT_TRUE(analysis.ok());
        return analysis.ok() ? analysis.value() : VideoEditorBeatAnalysis{};
    }

    testing::TemporaryDirectory folder;
    Uuid first;
    Uuid second;
    Uuid music;
};

TEST_F(VideoEditorBeatCommands, TheAnalysisReadsTheChosenClipsSound)
{
    const VideoEditorBeatAnalysis analysis = directAnalysis();
    // Without this, two analyses that both found no tempo could compare equal below.
    ASSERT_TRUE(analysis.bpm);
    // No id, nothing selected: the first audio clip; an id of a clip without sound is passed over.
    ids["$V"] = first;
    EXPECT_EQ(run("analyze_audio", R"({"audio_id":"$V"})"), beatAnalysisSummary(analysis, editing.clip(music)));
    EXPECT_EQ(progress, std::vector<std::string>{"Analyzing the waveform and transient timing in music\u2026"});
}

TEST_F(VideoEditorBeatCommands, CutsSnapToTheGridAsOneUndoStep)
{
    const VideoEditorBeatAnalysis analysis = directAnalysis();
    ASSERT_FALSE(analysis.transientTimes.empty());
    // The first transient anchors the grid. At 120 BPM the beats lie 0.5 s apart, so with an onset
    // near 0.25 s the cut at 2.90 is closer to 2.75 (onset + 2.5) than to 3.25.
    const double onset = analysis.transientTimes.front();
    const VideoEditorUndoState before = editing.model.captureUndoState();
    const int depth = model().undoDepth();

    EXPECT_EQ(run("align_to_beats", R"({"bpm":120})"),
        "Aligned 1 video transition(s) to the beat using music. Changes: " + first.toString() + ": 2.90s \u2192 "
            + twoDecimals(onset + 2.5) + "s.");
    EXPECT_EQ(progress,
        (std::vector<std::string>{"Analyzing the waveform and transient timing in music\u2026",
            "Snapping video cut points to the detected beat grid\u2026"}));
    EXPECT_NEAR(editing.clip(first).timelineDuration(), onset + 2.5, 1e-6);
    // The reply comes only after the rebuild has ended.
    EXPECT_FALSE(model().isRebuilding.peek());
    ASSERT_EQ(model().undoDepth(), depth + 1);
    editing.model.undo();
    // The undo also puts the cut back at 2.90 for the next command. Sixteen beats span about 8 s,
    // so the grid points there are near 0.25 and 8.25 s, and the first is nearer.
    EXPECT_EQ(editing.model.captureUndoState(), before);

    // Every 16th beat (a stride above 16 counts as 16): the cut goes back to the first onset.
    EXPECT_EQ(run("align_to_beats", R"({"beat_stride":40})"),
        "Aligned 1 video transition(s) to every 16 beats using "
        "music. Changes: "
            + first.toString() + ": 2.90s \u2192 " + twoDecimals(onset) + "s.");
}

TEST_F(VideoEditorBeatCommands, RefusalsAndTheCaseWithNothingToMove)
{
    // The track has a tempo that can be detected, yet a given tempo out of range is refused
    // instead of being replaced by the detected one.
    EXPECT_EQ(run("align_to_beats", R"({"bpm":19})"),
        "error: No reliable beats were found. Supply bpm explicitly or choose a clearer audio track.");
    EXPECT_EQ(run("align_to_beats", R"({"bpm":301})"),
        "error: No reliable beats were found. Supply bpm explicitly or choose a clearer audio track.");
    EXPECT_EQ(
        run("align_to_beats", R"({"beat_stride":1.5})"), "error: Invalid app action: 'beat_stride' must be an integer");

    // One clip per video lane: nothing to move.
    editing.model.removeClip(second);
    // The music is still there, so the analysis runs and its summary follows the message. That is
    // why the music is removed only after this check.
    EXPECT_EQ(run("align_to_beats"),
        "No video transitions needed adjustment for music. "
            + beatAnalysisSummary(directAnalysis(), editing.clip(music)));

    // Without any sound the analysis refuses first, a given tempo or not.
    editing.model.removeClip(music);
    for (const char* arguments : {"{}", R"({"bpm":120})"}) {
        EXPECT_EQ(run("align_to_beats", arguments), "error: No audio-bearing clip is available for beat analysis.");
        EXPECT_EQ(run("analyze_audio", arguments), "error: No audio-bearing clip is available for beat analysis.");
    }
}

} // namespace quillfen::videoeditor_ai_scope_test

namespace quillfen::videoeditor_ai_scope_test {

using InspectionFrameTimes = VideoEditorAICommandFixture;

TEST_F(InspectionFrameTimes, RequestedTimesOrCutsAndFixedPointsSpreadOverTheTimeline)
{
    // This must run before the clips are added: an empty timeline yields no times even when six
    // are asked for.
    EXPECT_TRUE(inspectionFrameTimes(model(), std::nullopt, 6).empty());
    // Video cuts at 0, 2.6 and 5.01 on a 10-second timeline.
    for (const double seconds : {2.6, 2.41, 4.99})
        editing.addClip(seconds);
    editing.model.timelineExtent = 10;
    struct Case {
        std::optional<std::vector<double>> requested;
        int count;
        std::vector<double> expected;
    };
    // Requested times are held within the timeline, sorted, stripped of repeats and then cut from
    // the front: 4, -3, 4, 999 gives 0, 4, 10, or 0, 4 for two. An empty list counts as no
    // request. Then the start, the quarters and 0.04 s before the end are joined with the cuts;
    // the cut at 5.01 is too close to 5 to add a frame. A smaller count picks spread-out entries
    // of those six: three takes indexes 0, 2 and 5, not the first three.
    const std::vector<Case> cases{
        {std::vector<double>{4, -3, 4, 999}, 6, {0, 4, 10}},
        {std::vector<double>{4, -3, 4, 999}, 2, {0, 4}},
        {std::vector<double>{}, 6, {0, 2.5, 2.6, 5, 7.5, 9.96}},
        {std::nullopt, 6, {0, 2.5, 2.6, 5, 7.5, 9.96}},
        {std::nullopt, 3, {0, 2.6, 9.96}},
        {std::nullopt, 2, {0, 9.96}},
        {std::nullopt, 1, {0}},
        {std::nullopt, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto times = inspectionFrameTimes(model(), c.requested, c.count);
        // Has to be an ASSERT, since the loop below indexes the expected list by the size of the
        // result.
        ASSERT_EQ(times.size(), c.expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 1e-9) << i;
    }
}

TEST(VideoEditorAITemporaryFiles, RemovalAndTheNewestFirstComparison)
{
    testing::TemporaryDirectory folder;
    const std::string older = folder.file("older.jpg");
    const std::string newer = folder.file("newer.jpg");
    testing::writeFile(older, "a");
    testing::writeFile(newer, "b");
    // The time is set by hand because two files written right after each other may carry the same
    // timestamp.
    std::filesystem::last_write_time(older, std::filesystem::last_write_time(newer) - std::chrono::hours(1));
    EXPECT_TRUE(isModifiedLater(newer, older));
    EXPECT_FALSE(isModifiedLater(older, newer));
    // A missing file counts as older than an existing one, and of two missing files neither is
    // later, so the comparison stays a valid order for sorting even if files vanish.
    EXPECT_TRUE(isModifiedLater(older, folder.file("missing.jpg")));
    EXPECT_FALSE(isModifiedLater(folder.file("missing.jpg"), folder.file("gone.jpg")));

    removeFileUnlessKept(older, true);
    EXPECT_TRUE(testing::fileExists(older));
    removeFileUnlessKept(older, false);
    EXPECT_FALSE(testing::fileExists(older));
    // Removing a file that is already gone must pass quietly.
    removeFileUnlessKept(older, false);
}

} // namespace quillfen::videoeditor_ai_scope_test
