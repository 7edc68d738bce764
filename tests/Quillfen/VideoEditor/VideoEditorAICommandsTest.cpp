// The assistant's video editor commands: refusals, what each edit does to the project and its reply,
// the shared routines' edge cases, and one undo step per assistant edit.
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "tests/support/HostileFiles.h"

#include "VideoEditorAITestSupport.h"
#include "tests/support/TestSkips.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen::videoeditor_ai_commands_test {

using testing::VideoEditorAICommandFixture;
using Kind = VideoEditorMediaKind;

// A 4-second video clip ($V), a video clip with its sound ($S, 3 s), an audio clip ($A, 4 s) and a
// title ($T), with the preview built; $U names nothing.
class VideoEditorAICommands : public VideoEditorAICommandFixture {
protected:
    // Clips go in one after another, so on the video lane $V takes 0 to 4 s and $S takes 4 to 7 s.
    // Later tests rely on this: the project is 7.00 seconds long, and sound detached from $S
    // starts at 4.00.
    VideoEditorAICommands()
    {
        ids["$V"] = editing.addClip(4);
        // Both flags matter: `hasAudio` says the source has sound, `includesAudio` that the clip
        // still plays it. $V lacks active sound, so commands such as "mute" and "detach_audio"
        // refuse it but accept $S.
        ids["$S"] = editing.addClip(3, Kind::video, [](VideoEditorClip& clip) {
            clip.hasAudio = true;
            clip.includesAudio = true;
        });
        ids["$A"] = editing.addClip(4, Kind::audio);
        ids["$T"] = editing.addText(1, 2);
        // A well-formed id that belongs to nothing gets past the UUID check and fails at the
        // lookup, which is a different refusal from the one for "clip-1".
        ids["$U"] = Uuid::random();
        // The extent is taken from the end of the content, so this has to follow the last clip and
        // title and come before the build.
        editing.model.timelineExtent = editing.model.timelineContentEnd();
        editing.build();
    }

    // `at` throws for a name that was never registered, where `[]` would quietly add an empty id
    // and let a mistyped name look like a missing clip.
    std::string id(const std::string& name) const { return ids.at(name).toString(); }
    const VideoEditorClip& clip(const std::string& name) const { return editing.clip(ids.at(name)); }
    const VideoEditorTextClip& text(const std::string& name) const { return editing.text(ids.at(name)); }
};

// Runs each refused command on the same project and compares the whole reply. A refusal that
// changed something would also upset later cases: "crop" at 4.01, for instance, counts on $V still
// being 4 seconds long.
TEST_F(VideoEditorAICommands, RefusalsNameTheirArgumentAndLeaveTheClipsAlone)
{
    // A video clip whose sound was detached.
    ids["$D"] = editing.addClip(2, Kind::video, [](VideoEditorClip& clip) { clip.hasAudio = true; });
    // Arguments and refusals are written with the $ names, since the real ids are random and
    // differ on each run.
    struct Case {
        const char* command;
        const char* arguments;
        std::string refusal;
    };
    // Five cases share this text, each just past one limit: count 1 and 33, bpm 19.9 and 300.1,
    // and 0 beats per loop.
    const std::string loopRange = "Invalid app action: count must be 2...32, bpm 20...300, and beats_per_loop positive";
    // Where a case has two things wrong, it pins which is checked first: "volume" on $U without a
    // value complains of the value, not the clip, and "export" with a bad resolution and filename
    // names the resolution. In the last "loop" case, 4 beats at 30 BPM take 4 * 60 / 30 = 8 s,
    // twice the length of $V.
    const std::vector<Case> cases{
        {"zoom", "{}", "Invalid app action: unsupported video editor command 'zoom'"},
        {"select", R"({"id":"clip-1"})", "Invalid app action: 'id' must be a UUID returned by Zentrova"},
        {"select", R"({"id":"$U"})", "Video clip $U was not found. Read the video_editor scope again."},
        {"select", R"({"id":"  "})", "The app action requires 'id'."},
        {"select_text", R"({"id":"$V"})", "Text clip $V was not found. Read video_editor again."},
        {"select_track", "{}", "The app action requires 'id'."},
        {"add_track", R"({"kind":"caption"})", "The requested video-editor track could not be added."},
        {"add_track", R"({"kind":"subtitle"})", "The requested video-editor track could not be added."},
        {"duplicate_track", R"({"id":"$U"})", "The requested video-editor track could not be duplicated."},
        {"move_clip", R"({"id":"$V","before":"front"})",
            "Invalid app action: 'before' must be a UUID returned by Zentrova"},
        {"split", R"({"id":"$V"})", "The app action requires 'fraction'."},
        {"loop", R"({"id":"$U","count":2,"bpm":120,"beats_per_loop":4})",
            "Video clip $U was not found. Read the video_editor scope again."},
        {"loop", R"({"id":"$A","count":2,"bpm":120,"beats_per_loop":4})",
            "Invalid app action: loop requires a video clip id"},
        {"loop", R"({"id":"$V","bpm":120,"beats_per_loop":4})", "The app action requires 'count'."},
        {"loop", R"({"id":"$V","count":2.5,"bpm":120,"beats_per_loop":4})",
            "Invalid app action: 'count' must be an integer"},
        {"loop", R"({"id":"$V","count":2,"beats_per_loop":4})", "The app action requires 'bpm'."},
        {"loop", R"({"id":"$V","count":2,"bpm":120})", "The app action requires 'beats_per_loop'."},
        {"loop", R"({"id":"$V","count":1,"bpm":120,"beats_per_loop":4})", loopRange},
        {"loop", R"({"id":"$V","count":33,"bpm":120,"beats_per_loop":4})", loopRange},
        {"loop", R"({"id":"$V","count":2,"bpm":19.9,"beats_per_loop":4})", loopRange},
        {"loop", R"({"id":"$V","count":2,"bpm":300.1,"beats_per_loop":4})", loopRange},
        {"loop", R"({"id":"$V","count":2,"bpm":120,"beats_per_loop":0})", loopRange},
        {"loop", R"({"id":"$V","count":2,"bpm":30,"beats_per_loop":4})",
            "The clip is 4.00 seconds, shorter than the requested 8.00-second beat loop."},
        {"volume", R"({"id":"$U"})", "The app action requires 'value'."},
        {"volume", R"({"id":"$U","value":"loud"})", "Invalid app action: 'value' must be a finite number"},
        {"mute", R"({"id":"$V"})", "Clip $V has no active audio. Read video_editor again."},
        {"mute", R"({"id":"$D"})", "Clip $D has no active audio. Read video_editor again."},
        {"equalizer", R"({"id":"$A","value":3,"band":31})", "Invalid app action: equalizer band must be 0...30"},
        {"equalizer", R"({"id":"$A","value":3,"band":-1})", "Invalid app action: equalizer band must be 0...30"},
        {"equalizer", R"({"id":"$A","value":3,"position":5})", "Invalid app action: equalizer position must be 0...4"},
        {"equalizer", R"({"id":"$A","value":3})", "The app action requires 'position'."},
        {"reset_equalizer", R"({"id":"$V"})", "Clip $V has no active audio. Read video_editor again."},
        {"visual", "{}", "The app action requires 'id'."},
        {"visual", R"({"id":"$A","opacity":0.5})", "Video clip $A was not found. Read the video_editor scope again."},
        {"rotate", R"({"id":"$A"})", "Video clip $A was not found. Read the video_editor scope again."},
        {"crop", R"({"id":"$V","aspect":"2:1"})", "Invalid app action: unknown crop aspect"},
        {"crop", R"({"id":"$V","time":4.01})",
            "Invalid app action: time must be within the clip's current timeline duration"},
        {"crop", R"({"id":"$V","time":-0.01})",
            "Invalid app action: time must be within the clip's current timeline duration"},
        {"crop", R"({"id":"$V","time":1,"easing":"ease-in"})", "Invalid app action: easing must be linear or eased"},
        {"crop", R"({"id":"$V","time":1,"easing":"Eased"})", "Invalid app action: easing must be linear or eased"},
        {"crop", R"({"id":"$V","time":1,"x1":0.8,"x2":0.2})",
            "Invalid app action: easing handles must be ordered, normalized 0...1"},
        {"crop", R"({"id":"$V","time":1,"y2":1.2})",
            "Invalid app action: easing handles must be ordered, normalized 0...1"},
        {"playback_speed", R"({"id":"$V","rate":0.09})", "Invalid app action: rate must be 0.1...4"},
        {"playback_speed", R"({"id":"$V","rate":4.01})", "Invalid app action: rate must be 0.1...4"},
        {"playback_speed", R"({"id":"$V","time":5})",
            "Invalid app action: time must be within the clip's current timeline duration"},
        {"keyframe", R"({"id":"$V","keyframe_id":"abc"})", "The app action requires 'property'."},
        {"keyframe", R"({"id":"$V","property":"cropPan"})", "The app action requires 'keyframe_id'."},
        {"keyframe", R"({"id":"$V","property":"pan","keyframe_id":"$U"})",
            "Invalid app action: unknown keyframe or property"},
        {"keyframe", R"({"id":"$V","property":"cropPan","keyframe_id":"abc"})",
            "Invalid app action: unknown keyframe or property"},
        {"keyframe_delete", R"({"id":"$V","property":"speed","keyframe_id":"$U"})",
            "Invalid app action: unknown keyframe or property"},
        {"text_style", R"({"id":"$T","color":"#12345G"})", "Invalid app action: text color must use #RRGGBB"},
        {"text_style", R"({"id":"$T","color":"123456"})", "Invalid app action: text color must use #RRGGBB"},
        {"text_style", R"({"id":"$T","color":"#1234567"})", "Invalid app action: text color must use #RRGGBB"},
        {"text_style", R"({"id":"$T","font":"Futura"})", "Invalid app action: font must be one of: System, Georgia"},
        {"text_style", R"({"id":"$T","drop_shadow":"yes"})", "Invalid app action: 'drop_shadow' must be true or false"},
        {"text_style", R"({"id":"$T","text":"New","start":"soon"})",
            "Invalid app action: 'start' must be a finite number"},
        {"move_text", R"({"id":"$T"})", "The app action requires 'seconds'."},
        {"interlink", R"({"video_id":"$A","text_id":"$T"})", "Video clip $A was not found. Read video_editor again."},
        {"interlink", R"({"video_id":"$U"})", "Video clip $U was not found. Read video_editor again."},
        {"interlink", R"({"video_id":"$V","text_id":"$U"})", "Text clip $U was not found. Read video_editor again."},
        {"detach_audio", R"({"id":"$V"})", "detach_audio requires a video clip with attached audio"},
        {"detach_audio", R"({"id":"$D"})", "detach_audio requires a video clip with attached audio"},
        {"seek", "{}", "The app action requires 'seconds'."},
        {"rename_project", R"({"name":"  "})", "The app action requires 'name'."},
        {"switch_project", R"({"id":"last"})", "Invalid app action: 'id' must be a UUID returned by Zentrova"},
        {"analyze_audio", R"({"audio_id":"music"})",
            "Invalid app action: 'audio_id' must be a UUID returned by Zentrova"},
        {"align_to_beats", R"({"audio_id":7})", "Invalid app action: 'audio_id' must be a string"},
        {"export", R"({"filename":5})", "Invalid app action: 'filename' must be a string"},
        {"export", R"({"resolution":true,"filename":5})", "Invalid app action: 'resolution' must be a string"},
        // This editor has no export engine: the editor's own refusal is passed on.
        {"export", "{}", "Export is not available: this computer has no video renderer for the editor."},
        {"cancel_export", "{}", "No video export is active."},
        {"preview_and_inspect", R"({"start":"0","seconds":"x"})",
            "Invalid app action: 'start' must be a finite number"},
        {"preview_and_inspect", R"({"seconds":"x"})", "Invalid app action: 'seconds' must be a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        // `auto` without a reference makes a copy, so the comparison after the command is with the
        // earlier state and not with the live list itself.
        const auto clips = model().clips.peek();
        const auto texts = model().textClips.peek();
        // The depth is checked besides the clips, because a refused command could leave an empty
        // undo step behind while the project looks the same.
        const int depth = model().undoDepth();
        // The reply carries real ids, so the expected text has its $ names replaced before the two
        // are compared.
        EXPECT_EQ(run(c.command, c.arguments), "error: " + substituted(c.refusal));
        EXPECT_EQ(model().clips.peek(), clips);
        EXPECT_EQ(model().textClips.peek(), texts);
        EXPECT_EQ(model().undoDepth(), depth);
    }
}

// Commands with nothing more specific to say answer with a one-line summary of the project; this
// test pins its wording and what it counts.
TEST_F(VideoEditorAICommands, TheStatusSummaryAndTheTrackLimit)
{
    const std::string name = model().projectName.peek();
    // Three media clips are $V, $S and $A. The length is 4 + 3 = 7 seconds from the video lane;
    // the 4-second $A lies beside it and adds nothing.
    EXPECT_EQ(run("select", R"({"id":"$S"})"),
        "Video Editor '" + name + "': 3 media clip(s), 1 text clip(s), 2 track(s), 7.00 seconds; selected media "
            + id("$S") + ", selected text none, export idle.");
    // The project starts with two tracks, so one of each kind brings it to four, and the next
    // request is refused with the same text as an unknown kind.
    EXPECT_NE(run("add_track", R"({"kind":"video"})").find("3 track(s)"), std::string::npos);
    EXPECT_NE(run("add_track", R"({"kind":"audio"})").find("4 track(s)"), std::string::npos);
    EXPECT_EQ(run("add_track", R"({"kind":"video"})"), "error: The requested video-editor track could not be added.");
    // An id that names no track answers with the summary and keeps the track selection.
    const auto selectedTrack = model().selectedTrackID.peek();
    // Unlike "select" with an unknown id, this is not an error, so the kept selection has to be
    // checked separately.
    EXPECT_NE(run("select_track", R"({"id":"$U"})").find("media clip(s)"), std::string::npos);
    EXPECT_EQ(model().selectedTrackID.peek(), selectedTrack);

    // Clearing also takes the tracks back from four to two, besides removing the clips, the title
    // and the selection.
    EXPECT_EQ(run("clear"),
        "Video Editor '" + name
            + "': 0 media clip(s), 0 text clip(s), 2 track(s), 0.00 seconds; selected media none, selected text "
              "none, export idle.");
    // Pasting with nothing copied still answers.
    EXPECT_NE(run("paste").find("0 media clip(s)"), std::string::npos);
}

// These commands read and apply their arguments one by one instead of checking them all first. A
// refusal can therefore follow a change that has already been made, and callers must not read
// "error" as "nothing happened".
TEST_F(VideoEditorAICommands, ArgumentsAppliedBeforeARefusalStay)
{
    // The start is a valid number and is applied before the end is read, so the clip keeps its new
    // trim although the reply is an error.
    EXPECT_EQ(run("trim", R"({"id":"$V","start":1.5,"end":"x"})"),
        "error: Invalid app action: 'end' must be a finite number");
    EXPECT_DOUBLE_EQ(clip("$V").trimStart, 1.5);
    EXPECT_EQ(
        run("fades", R"({"id":"$S","in":1,"out":"slow"})"), "error: Invalid app action: 'out' must be a finite number");
    EXPECT_DOUBLE_EQ(clip("$S").fadeIn, 1);
    // The scale belongs to the whole clip and is set before the keyframe time is looked at; 9 s
    // lies past the end of the clip, so just the keyframe is refused.
    EXPECT_EQ(run("crop", R"({"id":"$V","scale":2,"time":9})"),
        "error: Invalid app action: time must be within the clip's current timeline duration");
    EXPECT_DOUBLE_EQ(clip("$V").cropScale, 2);
    // "new_project" makes the project before it reads the name.
    const Uuid before = model().currentProjectID.peek();
    // The reply is an error, yet another project is now open: the id differs from the one taken
    // before the call.
    EXPECT_EQ(run("new_project", R"({"name":5})"), "error: Invalid app action: 'name' must be a string");
    EXPECT_NE(model().currentProjectID.peek(), before);
}

// One command does three jobs, depending on its arguments: "aspect" changes the whole project,
// "scale", "x" and "y" change the clip, and adding "time" turns the position into a pan keyframe.
TEST_F(VideoEditorAICommands, CropSetsTheProjectAspectTheClipsCropOrAPanKeyframe)
{
    EXPECT_EQ(run("crop", R"({"id":"$V","aspect":"1:1"})"),
        "Updated crop for video clip " + id("$V") + ": aspect 1:1, scale 1.00, view x 0.00, view y 0.00.");
    EXPECT_EQ(model().cropAspect.peek(), VideoEditorCropAspect::square);
    // The aspect is left out here and the reply still says 1:1, because it was stored with the
    // project by the call before.
    EXPECT_EQ(run("crop", R"({"id":"$V","scale":2,"x":0.25})"),
        "Updated crop for video clip " + id("$V") + ": aspect 1:1, scale 2.00, view x 0.25, view y 0.00.");
    // Only y, on the selected clip: x stays where the preview shows it.
    EXPECT_EQ(run("crop", R"({"y":-0.2})"),
        "Updated crop for video clip " + id("$V") + ": aspect 1:1, scale 2.00, view x 0.25, view y -0.20.");

    // A keyframe at the clip's very end, with handles at the ends of their range.
    const std::string reply = run("crop", R"({"id":"$V","time":4,"x":0.1,"y":0.3,"easing":"eased","x1":0,"x2":1})");
    // Stops the test here if no keyframe was made, since the next line indexes the list.
    ASSERT_EQ(clip("$V").animation.pan.size(), 1u);
    // This is a reference into the clip's pan list. The loop further down adds to that list and
    // may move its storage, so the keyframe must not be read after it.
    const VideoEditorKeyframe& keyframe = clip("$V").animation.pan[0];
    EXPECT_EQ(reply, "Set crop pan keyframe " + keyframe.id.toString() + ". Scale remains clip-wide.");
    // The clip is 4 s long, so its end is still a valid time; the refusals above show 4.01 is not.
    EXPECT_DOUBLE_EQ(keyframe.time, 4);
    // A pan keyframe keeps its horizontal position in `value` and its vertical one in `y`.
    EXPECT_DOUBLE_EQ(keyframe.value, 0.1);
    EXPECT_DOUBLE_EQ(keyframe.y, 0.3);
    // The call gave x1 and x2 but no y1 or y2; those come out as 0 and 1.
    EXPECT_EQ(keyframe.curve, (VideoEditorKeyframeCurve{true, 0, 0, 1, 1}));

    // The 65th pan keyframe is refused with the editor's reason.
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(run("crop", R"({"id":"$V","time":)" + std::to_string(i * 0.05) + "}").rfind("Set crop", 0), 0u);
    // One keyframe at 4 s and 63 more at 0.00, 0.05 and so on up to 3.10 make 64. The time 3.5 is
    // still free, so this call asks for a new keyframe and not a change to an existing one.
    EXPECT_EQ(run("crop", R"({"id":"$V","time":3.5})"), "error: Maximum 64 keyframes per property.");
}

// Without "time" the command sets the clip's base rate; with it, the command adds a speed keyframe
// and leaves the base rate alone.
TEST_F(VideoEditorAICommands, PlaybackSpeedSetsTheBaseRateOrAddsASpeedKeyframe)
{
    // Both ends of the range are accepted; 0.09 and 4.01 are among the refusals above.
    for (const char* rate : {"0.1", "4"}) {
        EXPECT_EQ(run("playback_speed", std::string(R"({"id":"$S","preserve_pitch":false,"rate":)") + rate + "}"),
            "Set base playback rate to " + twoDecimals(std::stod(rate))
                + "\u00D7. Existing speed keyframes, if any, override base speed.");
    }
    EXPECT_FALSE(clip("$S").animation.preservesPitch);
    run("playback_speed", R"({"id":"$S","rate":1.5})");
    // A call that doesn't mention the pitch must leave the flag as the earlier calls set it, and
    // not put it back to a default.
    EXPECT_FALSE(clip("$S").animation.preservesPitch);
    // Without a rate, the keyframe takes the clip's base rate; the pitch flag alone changes.
    const std::string reply = run("playback_speed", R"({"id":"$S","time":1,"preserve_pitch":true})");
    ASSERT_EQ(clip("$S").animation.speed.size(), 1u);
    // Copied, because the commands below change this keyframe and then delete it while its id and
    // first values are still needed.
    const VideoEditorKeyframe keyframe = clip("$S").animation.speed[0];
    EXPECT_EQ(reply,
        "Set speed keyframe " + keyframe.id.toString()
            + ". Read video_editor for updated duration and keyframe times.");
    EXPECT_DOUBLE_EQ(keyframe.value, 1.5);
    EXPECT_DOUBLE_EQ(clip("$S").animation.rate, 1.5);
    EXPECT_TRUE(clip("$S").animation.preservesPitch);

    // The keyframe of another clip is unknown here; an edit moves it in clip time, to source time.
    const std::string kf = keyframe.id.toString();
    // The id is a real one, but the search covers the clip named in the call, so a keyframe of $S
    // is not found through $V.
    EXPECT_EQ(run("keyframe", R"({"id":"$V","property":"speed","keyframe_id":")" + kf + R"("})"),
        "error: Invalid app action: unknown keyframe or property");
    EXPECT_EQ(run("keyframe", R"({"id":"$S","property":"speed","keyframe_id":")" + kf + R"(","time":99})"),
        "error: Invalid app action: time must be within the clip");
    const int depth = model().undoDepth();
    EXPECT_EQ(
        run("keyframe", R"({"id":"$S","property":"speed","keyframe_id":")" + kf + R"(","value":2,"easing":"eased"})"),
        "Updated keyframe " + kf + ".");
    // Value and easing change in one call and must make one undo step, not one each.
    EXPECT_EQ(model().undoDepth(), depth + 1);
    EXPECT_DOUBLE_EQ(clip("$S").animation.speed[0].value, 2);
    EXPECT_TRUE(clip("$S").animation.speed[0].curve.eased);
    // Deleting ignores the editing arguments, even malformed ones.
    EXPECT_EQ(run("keyframe_delete",
                  R"({"id":"$S","property":"speed","keyframe_id":")" + kf + R"(","time":99,"easing":"bouncy"})"),
        "Deleted keyframe " + kf + ".");
    // The time 99 and the easing "bouncy" would each be refused by "keyframe"; the delete went
    // through in spite of them.
    EXPECT_TRUE(clip("$S").animation.speed.empty());
}

// Follows titles through their whole life, from adding to removal. The steps build on each other:
// the positions, the counts and the selection expected further down come from the earlier
// commands.
TEST_F(VideoEditorAICommands, TextClipsAreAddedStyledMovedAndLinked)
{
    // Several values are out of shape on purpose: spaces around the text, a lower-case colour, a
    // size of 400 and a spacing of -9. They are tidied or limited, not refused.
    const std::string added = run("add_text", R"({"text":"  Hello  ","color":"#a1b2c3","x":0.2,"font":"Georgia",
        "font_size":400,"character_spacing":-9,"drop_shadow":false,"fade_in":0.5})");
    // The new title becomes the selected one, which is how the test learns its id; the check below
    // makes sure it isn't just $T.
    const auto newID = model().selectedTextClipID.peek();
    ASSERT_TRUE(newID && *newID != ids["$T"]);
    const VideoEditorTextClip& title = editing.text(*newID);
    // The text is trimmed, the size 400 is brought down to 180, and the missing "y" and "start"
    // come out as 0.50 and 0.00.
    EXPECT_EQ(added,
        "Added text clip " + newID->toString()
            + ": Hello; timeline 0.00 seconds; position x 0.20, y 0.50; font Georgia 180.00 pt; linked video none.");
    EXPECT_EQ(title.colorHex, "#A1B2C3");
    // The requested -9 is brought up to the lower limit of -5.
    EXPECT_DOUBLE_EQ(title.characterSpacing, -5);
    EXPECT_FALSE(title.dropShadow);
    EXPECT_DOUBLE_EQ(title.fadeIn, 0.5);

    // y alone keeps x; a bad colour changes nothing, not even the text given with it.
    run("text_style", R"({"id":"$T","y":0.9})");
    EXPECT_EQ(text("$T").position, (VideoEditorTextPosition{0.5, 0.9}));
    EXPECT_EQ(run("text_style", R"({"id":"$T","text":"Changed","color":"red"})"),
        "error: Invalid app action: text color must use #RRGGBB");
    EXPECT_EQ(text("$T").text, "Title");

    // With neither "in" nor "out" given, the command still succeeds and describes the title.
    EXPECT_EQ(run("text_fades", R"({"id":"$T"})"),
        "Updated text clip " + id("$T")
            + ": Title; timeline 1.00 seconds; position x 0.50, y 0.90; font System 72.00 pt; linked video none.");
    // 54 is the length of the expected beginning: 16 characters for "Moved text clip ", 36 for the
    // id and 2 for the colon and space. The summary that follows is left out of the comparison.
    EXPECT_EQ(run("move_text", R"({"id":"$T","seconds":2.5})").substr(0, 54), "Moved text clip " + id("$T") + ": ");
    EXPECT_DOUBLE_EQ(text("$T").timelineStart, 2.5);

    const std::string copy = run("duplicate_text", R"({"id":"$T"})");
    const auto copyID = model().selectedTextClipID.peek();
    ASSERT_TRUE(copyID && *copyID != ids["$T"]);
    // `rfind` with position 0 can match at the very start and nowhere else, so this tests how the
    // reply begins.
    EXPECT_EQ(copy.rfind("Duplicated text clip " + copyID->toString() + ": Title;", 0), 0u);

    EXPECT_EQ(run("interlink", R"({"video_id":"$V","text_id":"$T"})"),
        "Interlinked video clip " + id("$V") + " and text clip " + id("$T") + ".");
    EXPECT_EQ(text("$T").linkedClipID, ids["$V"]);
    EXPECT_NE(run("unlink_text", R"({"id":"$T"})").find("; linked video none."), std::string::npos);
    // There were three titles by now: the one added first, $T and its copy. Removing $T leaves
    // two.
    EXPECT_NE(run("remove_text", R"({"id":"$T"})").find("2 text clip(s)"), std::string::npos);

    // A refused style leaves the added title in place and selected.
    const auto count = model().textClips.peek().size();
    // The title is added first and styled afterwards, so a bad colour is found when the title
    // already exists. A caller that simply tries again would end up with two titles.
    EXPECT_EQ(run("add_text", R"({"color":"#FFF"})"), "error: Invalid app action: text color must use #RRGGBB");
    EXPECT_EQ(model().textClips.peek().size(), count + 1);
    EXPECT_EQ(model().textClips.peek().back().id, model().selectedTextClipID.peek());
}

TEST_F(VideoEditorAICommands, ATitleNeedsVideo)
{
    // $A stays on the audio lane, which shows that sound alone is not enough for a title.
    for (const auto& name : {"$V", "$S"})
        editing.model.removeClip(ids[name]);
    editing.build();
    EXPECT_EQ(run("add_text", R"({"text":"Hi"})"), "error: Add a video before adding text.");
}

TEST_F(VideoEditorAICommands, DetachedSoundBecomesTheSelectedAudioClip)
{
    // With $A gone the audio lane is empty, so the clip found there afterwards can only be the
    // detached sound.
    editing.model.removeClip(ids["$A"]);
    const std::string reply = run("detach_audio", R"({"id":"$S"})");
    const VideoEditorClip* audio = model().selectedClip();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->kind, Kind::audio);
    EXPECT_EQ(audio->trackID, editing.audioTrack.id);
    // The sound keeps its place under the picture: $S begins where the 4-second $V ends.
    EXPECT_EQ(reply, "Detached audio as clip " + audio->id.toString() + " at 4.00 seconds.");
    // The video clip still has sound in its source but no longer plays it, the same state as $D in
    // the refusals, so detaching again would be refused.
    EXPECT_FALSE(clip("$S").includesAudio);
}

TEST_F(VideoEditorAICommands, TheBeatLoopTrimsTheClipAndRepeatsIt)
{
    // 0.5 beats at 20 BPM: 1.5 s of the 4-second clip, twice.
    EXPECT_NE(run("loop", R"({"id":"$V","count":2,"bpm":20,"beats_per_loop":0.5})").find("4 media clip(s)"),
        std::string::npos);
    // The loop's details go out as a progress message; the command's own reply is the project
    // summary checked just before.
    EXPECT_EQ(progress, std::vector<std::string>{"Created 2 loops of 1.50 seconds (0.50 beats each at 20.00 BPM)."});
    EXPECT_NEAR(clip("$V").timelineDuration(), 1.5, 1e-9);
    // The count includes the original, so two loops add one copy: $V, its copy and $S.
    EXPECT_EQ(editing.model.videoClips().size(), 3u);

    // `duration` is what the clip must measure afterwards, whether the loop was made or refused.
    struct Case {
        double seconds;
        std::string outcome;
        double duration;
    };
    // Four beats at 120 BPM take 2.00 s. A clip 5 ms longer is looped without being trimmed and
    // stays 2.005 s long, while one that is 20 ms short is refused.
    for (const Case& c : {Case{2.005, "Created 3 loops of 2.00 seconds (4.00 beats each at 120.00 BPM).", 2.005},
             Case{1.98, "error: The clip is 1.98 seconds, shorter than the requested 2.00-second beat loop.", 1.98}}) {
        // Messages pile up in this list across commands, so without clearing it the comparison
        // below would also see those of the earlier loops.
        progress.clear();
        const Uuid id = editing.addClip(c.seconds);
        ids["$L"] = id;
        const auto before = editing.model.videoClips().size();
        const std::string reply = run("loop", R"({"id":"$L","count":3,"bpm":120,"beats_per_loop":4})");
        if (c.outcome.starts_with("error")) {
            EXPECT_EQ(reply, c.outcome);
            EXPECT_EQ(editing.model.videoClips().size(), before);
        } else {
            EXPECT_EQ(progress, std::vector<std::string>{c.outcome});
            // Three loops are the original and two copies.
            EXPECT_EQ(editing.model.videoClips().size(), before + 2);
        }
        EXPECT_DOUBLE_EQ(editing.clip(id).timelineDuration(), c.duration);
    }
}

// Runs a long chain of edits on one project. Each is done, undone, compared with the state before
// it and done again, so the next one works on a project that already carries all the earlier ones.
TEST_F(VideoEditorAICommands, EveryAssistantEditIsOneUndoStepBackToTheSameProject)
{
    // The order matters. The sound edits of $S come before "detach_audio", and $T is linked before
    // it is removed. Splitting the 4-second $V at 0.25 gives a part of 1 s, just what the
    // following loop of 2 beats at 120 BPM needs.
    const std::vector<std::pair<const char*, const char*>> edits{
        {"select", R"({"id":"$S"})"},
        {"crop", R"({"id":"$V","aspect":"9:16","scale":2,"x":0.3,"y":0.1})"},
        {"crop", R"({"id":"$V","aspect":"4:3","scale":1.5,"time":2,"x":0.2})"},
        {"reset_crop", R"({"id":"$V"})"},
        {"visual", R"({"id":"$V","opacity":0.5,"brightness":0.2,"exposure":0.1,"saturation":1.4})"},
        {"rotate", R"({"id":"$V"})"},
        {"flip_horizontal", R"({"id":"$V"})"},
        {"playback_speed", R"({"id":"$S","rate":2,"time":1,"preserve_pitch":false})"},
        {"volume", R"({"id":"$S","value":2})"},
        {"mute", R"({"id":"$A"})"},
        {"fades", R"({"id":"$A","in":1,"out":0.5})"},
        {"equalizer", R"({"id":"$S","value":6,"band":12})"},
        {"equalizer", R"({"id":"$A","value":-4,"position":2})"},
        {"add_text", R"({"text":"Hi","color":"#00ff00","x":0.1,"y":0.2,"font_size":40,"start":1.5})"},
        {"text_style", R"({"id":"$T","text":"Hey","font":"Georgia","character_spacing":4,"drop_shadow":false})"},
        {"text_fades", R"({"id":"$T","in":0.4,"out":0.6})"},
        {"move_text", R"({"id":"$T","seconds":3})"},
        {"duplicate_text", R"({"id":"$T"})"},
        {"interlink", R"({"video_id":"$V","text_id":"$T"})"},
        {"remove_text", R"({"id":"$T"})"},
        {"duplicate", R"({"id":"$A"})"},
        {"detach_audio", R"({"id":"$S"})"},
        {"move_clip", R"({"id":"$V","track_id":"$K"})"},
        {"split", R"({"id":"$V","fraction":0.25})"},
        {"loop", R"({"id":"$V","count":4,"bpm":120,"beats_per_loop":2})"},
        {"trim", R"({"id":"$V","start":0.5,"end":1})"},
        {"remove", R"({"id":"$V"})"},
        {"add_track", R"({"kind":"audio"})"},
        {"delete_track", R"({"id":"$K"})"},
    };
    // The list above holds just the name $K; it is replaced when a command runs, so it is enough
    // to register the id before the loop starts.
    ids["$K"] = editing.videoTrack.id;
    editing.model.selectClip(ids["$V"]);
    // Starts $V from a crop that isn't the default, so an undo that restored default values
    // instead of the earlier ones would be noticed.
    editing.model.setCropScale(1.4);
    for (const auto& [command, arguments] : edits) {
        SCOPED_TRACE(std::string(command) + " " + arguments);
        // Ends any open grouping of edits. Otherwise this edit could join the step before it, the
        // depth would not grow by one, and the undo below would take back both.
        editing.model.closeUndoCoalescing();
        const VideoEditorUndoState before = editing.model.captureUndoState();
        const int depth = model().undoDepth();
        const std::string reply = run(command, arguments);
        ASSERT_EQ(reply.rfind("error", 0), std::string::npos) << reply;
        const VideoEditorUndoState after = editing.model.captureUndoState();
        // Some commands may change none of this, such as "select", or "move_clip" to the track the
        // clip is already on. For them an undo step is allowed but not required, and there is
        // nothing to undo and compare.
        if (after.clips == before.clips && after.textClips == before.textClips && after.tracks == before.tracks
            && after.cropAspect == before.cropAspect) {
            EXPECT_LE(model().undoDepth(), depth + 1);
            continue;
        }
        // Exactly one step, even for calls that change several things at once, such as a crop with
        // an aspect, a scale and a keyframe.
        ASSERT_EQ(model().undoDepth(), depth + 1);
        editing.model.undo();
        // Compares the complete captured state, not just the four parts looked at above.
        EXPECT_EQ(editing.model.captureUndoState(), before);
        // The edit again, for the next command to work on.
        run(command, arguments);
    }
}

// On the voice route the same loop message reaches the status reporter, which this test sees by
// the "status: " in front; on the chat route it arrives without it. Two beats at 120 BPM make the
// 1.00 s.
TEST_F(VideoEditorAICommands, ProgressOfTheVoiceSessionGoesToItsStatusReporter)
{
    run("loop", R"({"id":"$V","count":2,"bpm":120,"beats_per_loop":2})", AIAppControlContext::Route::voice);
    EXPECT_EQ(
        progress, std::vector<std::string>{"status: Created 2 loops of 1.00 seconds (2.00 beats each at 120.00 BPM)."});
}

TEST(VideoEditorAIRoutines, NumbersAndClipSearches)
{
    struct Case {
        double value;
        const char* two;
        const char* plain;
    };
    // Small negative values must not print as "-0.00". -2.005 gives "-2.00" because the nearest
    // double is slightly closer to zero than -2.005. The plain form keeps all digits and writes
    // whole numbers with ".0".
    for (const Case& c : {Case{-0.001, "0.00", "-0.001"}, Case{-0.004, "0.00", "-0.004"}, Case{1, "1.00", "1.0"},
             Case{0.25, "0.25", "0.25"}, Case{-2.005, "-2.00", "-2.005"}, Case{1.5, "1.50", "1.5"}}) {
        EXPECT_EQ(twoDecimals(c.value), c.two) << c.value;
        EXPECT_EQ(plainDouble(c.value), c.plain) << c.value;
    }
    VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(2);
    const Uuid other = Uuid::random();
    clip.hasAudio = true;
    EXPECT_TRUE(hasID(clip, clip.id));
    EXPECT_FALSE(hasID(clip, other));
    EXPECT_TRUE(isVideoClip(clip, clip.id));
    // Sound in the source is not enough: `includesAudio` is still false here, so the sound doesn't
    // count as attached.
    EXPECT_FALSE(isVideoClipWithAttachedAudio(clip, clip.id));
    clip.includesAudio = true;
    EXPECT_TRUE(isVideoClipWithAttachedAudio(clip, clip.id));
    EXPECT_FALSE(isVideoClipWithAttachedAudio(clip, other));
    clip.kind = VideoEditorMediaKind::audio;
    // The id still matches; it is the kind that rules the clip out.
    EXPECT_FALSE(isVideoClip(clip, clip.id));
}

TEST_F(VideoEditorAICommands, ImportAndTextRepliesDescribeTheSelection)
{
    // Nothing has been selected in this project yet, so the summary has no clip to describe and
    // says so.
    EXPECT_EQ(importSummary(model(), "a.mov"), "Imported a.mov, but no clip is selected.");
    editing.model.selectClip(ids["$A"]);
    EXPECT_EQ(importSummary(model(), "latest system audio recording"),
        "Imported latest system audio recording. "
        "Selected clip: "
            + id("$A") + "; kind: audio; duration: 4.00 seconds.");
    // An id without a title behind it gives a short sentence in place of the details. The verb is
    // whatever the caller passes in.
    EXPECT_EQ(textClipSummary(model(), ids["$U"], "Unlinked"), "Unlinked text clip " + id("$U") + ".");
}

TEST(VideoEditorAIRoutines, AnalysisTextsAndTheBeatsACutSnapsTo)
{
    VideoEditorClip drums = testing::VideoEditorProjectBuilder::makeClip(2);
    drums.title = "Drums";
    VideoEditorBeatAnalysis analysis;
    analysis.bpm = 120;
    analysis.confidence = 0.83;
    analysis.beatTimes = {0.5, 1};
    analysis.transientTimes = {0.48, 0.99, 1.51};
    EXPECT_EQ(beatAnalysisSummary(analysis, drums),
        "Audio analysis for Drums: estimated BPM 120.00, confidence 0.83; "
        "beat times [0.50, 1.00] seconds; detected transients [0.48, 0.99, "
        "1.51] seconds.");
    // An analysis with no tempo and no transients must still read well, and 200 beats show that
    // the list is cut off.
    analysis.bpm.reset();
    analysis.transientTimes.clear();
    analysis.beatTimes.assign(200, -0.004);
    const std::string many = beatAnalysisSummary(analysis, drums);
    EXPECT_NE(many.find("estimated BPM undetermined"), std::string::npos);
    EXPECT_NE(many.find("detected transients [] seconds."), std::string::npos);
    // 96 listed beats have 95 commas between them, and one more stands before "confidence". The
    // other 104 beats are left out.
    EXPECT_EQ(std::count(many.begin(), many.end(), ','), 96 - 1 + 1);

    const Uuid clipID = Uuid::random();
    EXPECT_EQ(beatAlignmentChangeLine({clipID, 3.214, 3.0}), clipID.toString() + ": 3.21s \u2192 3.00s");
    EXPECT_EQ(beatAlignmentChangeLine({clipID, 1, 0.004}), clipID.toString() + ": 1.00s \u2192 0.00s");

    // The given tempo over the detected one, from the first transient, capped at 512; every k-th.
    VideoEditorBeatAnalysis detected;
    // The detected tempo, the transients and the beat times all disagree on purpose, so each
    // result below shows which of them was used.
    detected.bpm = 90;
    detected.transientTimes = {0.5, 0.7};
    detected.beatTimes = {0.1, 0.2, 0.3};
    const auto grid = beatAlignmentBeats(detected, 120, 0, 600, 1);
    ASSERT_EQ(grid.size(), 512u);
    // At 120 BPM beats are 0.5 s apart, so the 512th falls at 0.5 + 511 * 0.5 = 256 s, well before
    // the end at 600.
    EXPECT_DOUBLE_EQ(grid.back(), 256);
    // A step of 0 counts as 1, and a beat exactly at the end, here 3 s, is included.
    EXPECT_EQ(beatAlignmentBeats(detected, 120, 0, 3, 0), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3}));
    EXPECT_EQ(beatAlignmentBeats(detected, 120, 0, 3, 4), (std::vector<double>{0.5, 2.5}));
    // The step of 40 is limited to 16: 16 beats of 0.5 s are 8 s, hence 0.5, 8.5 and so on.
    EXPECT_EQ(beatAlignmentBeats(detected, 120, 0, 40, 40), (std::vector<double>{0.5, 8.5, 16.5, 24.5, 32.5}));
    // Without a given tempo, the detected one.
    const auto detectedGrid = beatAlignmentBeats(detected, std::nullopt, 0, 3, 1);
    // At 90 BPM a beat takes two thirds of a second: 0.5, 1.17, 1.83 and 2.5. The next, at 3.17,
    // is past the end.
    ASSERT_EQ(detectedGrid.size(), 4u);
    EXPECT_NEAR(detectedGrid[1], 0.5 + 60.0 / 90, 1e-9);
    EXPECT_NEAR(detectedGrid[3], 2.5, 1e-9);
    // A given tempo outside 20 to 300 yields no beats at all; it does not fall back to the
    // detected 90.
    for (const double tempo : {19.0, 301.0})
        EXPECT_TRUE(beatAlignmentBeats(detected, tempo, 0, 60, 1).empty());
    detected.bpm.reset();
    // With no tempo from either side there is no grid to build, so the analysed beats are returned
    // as they are.
    EXPECT_EQ(beatAlignmentBeats(detected, std::nullopt, 0, 3, 1), detected.beatTimes);
    detected.transientTimes.clear();
    // Without a transient to start from, the grid begins at the third argument: 1.25, then 2.25 at
    // one beat per second; 3.25 would be past the end.
    EXPECT_EQ(beatAlignmentBeats(detected, 60, 1.25, 3, 1), (std::vector<double>{1.25, 2.25}));
}

// Creating a project on a full disk must be all or nothing: the open project, the list and the
// saved file stay as they were, and the same command works once there is room.
TEST(VideoEditorAINewProject, AFullDataFolderLeavesTheOpenProjectAsItIsAndSaysWhy)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    testing::SmallFileSystem disk;
    // Where such a file system can't be made, the test is skipped, since filling a shared disk is
    // no substitute.
    if (!disk.ok()) {
        SKIP_MACHINE_LACKS() << "a small file system of its own needs root";
    }
    testing::VideoEditorProjectBuilder builder{true};
    VideoEditorModel& model = builder.build(disk.path());
    // Saves while there is still room, so that a good file exists for the failed attempt to leave
    // untouched.
    ASSERT_TRUE(model.saveProjectsNow().ok());
    const std::string name = model.projectName.peek();
    const Uuid open = model.currentProjectID.peek();
    const std::string before = testing::readFile(disk.file("projects.json"));
    // The assistant's workspace lies in a folder of its own, so the full disk affects just the
    // project data.
    testing::TemporaryDirectory workspace;
    AIAppControlRegistry registry;
    // The two null pointers stand in the places of the file-access and inspection brokers, which
    // creating a project doesn't call for.
    registerVideoEditorAIControl(
        registry, model, [] { return std::vector<std::string>{}; }, {nullptr, nullptr, workspace.path()});
    std::vector<std::string> progress;

    disk.fill();
    const std::string reply = testing::runVideoEditorAICommand(
        registry, *builder.clock, "new_project", R"({"name":"Holiday"})", AIAppControlContext::Route::chat, progress);
    EXPECT_EQ(reply.rfind("error: ", 0), 0u) << reply;
    // The expected words come from the system's own text for a full disk, so the check doesn't
    // depend on how a platform phrases it.
    EXPECT_NE(reply.find(std::strerror(ENOSPC)), std::string::npos) << reply;
    EXPECT_EQ(model.projectName.peek(), name) << "the open project is not renamed";
    EXPECT_EQ(model.currentProjectID.peek(), open);
    // The project that couldn't be saved must not stay behind in the list either.
    EXPECT_EQ(model.savedProjects.peek().size(), 1u);
    // Comparing the contents shows that the failed save neither emptied nor half overwrote the
    // earlier file.
    EXPECT_EQ(testing::readFile(disk.file("projects.json")), before);

    disk.release();
    // The same call now succeeds, so the failure left nothing in the model that blocks a second
    // try.
    EXPECT_EQ(testing::runVideoEditorAICommand(registry, *builder.clock, "new_project", R"({"name":"Holiday"})",
                  AIAppControlContext::Route::chat, progress)
                  .rfind("Video Editor 'Holiday'", 0),
        0u);
    EXPECT_NE(model.currentProjectID.peek(), open);
}

} // namespace quillfen::videoeditor_ai_commands_test
