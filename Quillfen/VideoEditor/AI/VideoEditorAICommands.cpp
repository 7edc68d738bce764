/*
 * Turns a named editing command and its JSON arguments into calls on a VideoEditorModel and
 * answers with a text or a refusal. performVideoEditorEdit is the way in: it matches some commands
 * directly, finds the others in a table of families, and hands each to the function that reads the
 * arguments and edits the model. The model is the only state shared between these functions, and
 * its selection often carries data: some model calls act on the selected clip, and some results
 * are found by looking at what is selected afterwards. Several command chains end in a plain else
 * that takes the last command of their family, so the table and the chains must be changed
 * together.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAICommands.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <map>
#include <set>

// Reads one argument into `name`, or ends the command with the reader's refusal.
#define VIDEO_EDITOR_READ(name, expression)                                                                            \
    auto name = (expression);                                                                                          \
    if (!name)                                                                                                         \
    return Failure(name.error())

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;
using Reply = VideoEditorAIResult<std::string>;

Reply summary(const VideoEditorModel& editor)
{
    return videoEditorStatusSummary(editor);
}

// The selected clip's timeline length, 0 when none is selected.
double selectedClipDuration(const VideoEditorModel& editor)
{
    // Returns a length on the timeline, not in the source. With no selection the 0 makes the
    // callers' range checks accept time 0 alone.
    const VideoEditorClip* clip = editor.selectedClip();
    return clip ? clip->timelineDuration() : 0;
}

// Has two modes. Without "time" the crop offset of the whole clip changes; with "time" x and y go
// into a crop pan keyframe instead. Aspect and scale are applied in both modes, before the time is
// looked at.
Reply crop(VideoEditorModel& editor, const Object& arguments)
{
    VIDEO_EDITOR_READ(id, targetVideoClipID(editor, arguments));
    // setCropAspect, setCropScale and setCropOffset take no clip id, so the target has to be
    // selected before any of them is called.
    editor.selectClip(id.value(), false);
    VIDEO_EDITOR_READ(aspect, optionalStringArgument("aspect", arguments));
    // The macro has already dealt with a refused argument; this tests whether the argument was
    // given at all. The same two steps apply to each optional argument below, so a given 0 still
    // counts as given.
    if (aspect.value()) {
        const auto known = videoEditorCropAspectFromRaw(*aspect.value());
        if (!known)
            return Failure(AIAppControlError::invalid("unknown crop aspect"));
        editor.setCropAspect(*known);
    }
    VIDEO_EDITOR_READ(scale, optionalNumberArgument("scale", arguments));
    if (scale.value())
        editor.setCropScale(*scale.value());
    VIDEO_EDITOR_READ(x, optionalNumberArgument("x", arguments));
    VIDEO_EDITOR_READ(y, optionalNumberArgument("y", arguments));
    VIDEO_EDITOR_READ(time, optionalNumberArgument("time", arguments));
    if (!time.value()) {
        if (x.value() || y.value()) {
            // setCropOffset wants both axes, so an axis left out keeps its present value. With a
            // current offset of (0.2, 0.1) and only x = 0.3 given, the call gets (0.3, 0.1). With
            // neither axis given the offset is not touched.
            const VideoEditorCropOffset current = editor.previewOffset.peek();
            editor.setCropOffset(x.value().value_or(current.x), y.value().value_or(current.y));
        }
        // The reply is built from what the clip holds after the setters ran, not from the
        // arguments, so the caller reads the values the model really kept.
        const VideoEditorClip* selected = editor.selectedClip();
        const VideoEditorCropOffset offset = selected ? selected->cropOffset : VideoEditorCropOffset{};
        return "Updated crop for video clip " + id.value().toString() + ": aspect "
            + std::string(rawValue(editor.cropAspect.peek())) + ", scale "
            + twoDecimals(selected ? selected->cropScale : 1) + ", view x " + twoDecimals(offset.x) + ", view y "
            + twoDecimals(offset.y) + ".";
    }
    // Both ends are allowed: on a clip that lasts 4 seconds on the timeline, 0 and 4 pass and 4.01
    // is refused.
    if (*time.value() < 0 || *time.value() > selectedClipDuration(editor))
        return Failure(AIAppControlError::invalid("time must be within the clip's current timeline duration"));
    VIDEO_EDITOR_READ(curve, keyframeCurveArguments(arguments, {}));
    // x and y are passed on as optionals, so a missing axis reaches the model as missing; it is
    // not filled from the current offset as in the mode without a time.
    const auto keyframe = editor.addKeyframe(
        VideoEditorKeyframeProperty::cropPan, id.value(), *time.value(), x.value(), y.value(), curve.value());
    if (!keyframe)
        return Failure(editorFeedbackOr(editor, "Keyframe could not be added"));
    return "Set crop pan keyframe " + keyframe->toString() + ". Scale remains clip-wide.";
}

// Without "time" this sets the base rate of the clip; with "time" it adds a speed keyframe and
// leaves the base rate as it was. An omitted rate falls back to the base rate in both modes.
Reply playbackSpeed(VideoEditorModel& editor, const Object& arguments)
{
    VIDEO_EDITOR_READ(id, clipIDArgument(editor, arguments));
    editor.selectClip(id.value(), false);
    VIDEO_EDITOR_READ(given, optionalNumberArgument("rate", arguments));
    const VideoEditorClip* selected = editor.selectedClip();
    // Copied into a plain number before any edit, because it is needed twice: as the default rate
    // here and as the unchanged rate when only the pitch setting is to be stored.
    const double baseRate = selected ? selected->animation.rate : 1;
    const double rate = given.value().value_or(baseRate);
    // The limits hold for the fallback as well as for a given rate. For example, a clip with base
    // rate 1.5 and no "rate" argument is checked, and then used, as 1.5.
    if (rate < 0.1 || rate > 4)
        return Failure(AIAppControlError::invalid("rate must be 0.1...4"));
    VIDEO_EDITOR_READ(time, optionalNumberArgument("time", arguments));
    VIDEO_EDITOR_READ(pitch, optionalBoolArgument("preserve_pitch", arguments));
    if (!time.value()) {
        editor.setPlaybackRate(rate, pitch.value(), id.value());
        return "Set base playback rate to " + twoDecimals(rate)
            + "\u00D7. Existing speed keyframes, if any, override base speed.";
    }
    if (*time.value() < 0 || *time.value() > selectedClipDuration(editor))
        return Failure(AIAppControlError::invalid("time must be within the clip's current timeline duration"));
    // A keyframe carries no pitch setting, so it is stored through setPlaybackRate. Passing
    // baseRate, not rate, keeps the base speed out of the change: with base 1 and a requested 2,
    // the clip stays at 1 and only the keyframe gets 2.
    if (pitch.value())
        editor.setPlaybackRate(baseRate, pitch.value(), id.value());
    VIDEO_EDITOR_READ(curve, keyframeCurveArguments(arguments, {}));
    const auto keyframe = editor.addKeyframe(
        VideoEditorKeyframeProperty::speed, id.value(), *time.value(), rate, std::nullopt, curve.value());
    if (!keyframe)
        return Failure(editorFeedbackOr(editor, "Keyframe could not be added"));
    return "Set speed keyframe " + keyframe->toString()
        + ". Read video_editor for updated duration and keyframe times.";
}

// Serves both editing and deleting, since both find the keyframe in the same way. Deleting needs
// only the property and the keyframe id; time, value, y and curve are read for an edit alone.
Reply keyframe(VideoEditorModel& editor, const Object& arguments, bool deleting)
{
    VIDEO_EDITOR_READ(id, clipIDArgument(editor, arguments));
    // One refusal for an unknown property, an id that cannot be parsed and an id that is not in
    // the list, so the caller gets the same text in all three cases.
    const auto unknown = [] { return Failure(AIAppControlError::invalid("unknown keyframe or property")); };
    VIDEO_EDITOR_READ(propertyName, requiredStringArgument("property", arguments));
    const auto property = videoEditorKeyframePropertyFromRaw(propertyName.value());
    if (!property)
        return unknown();
    VIDEO_EDITOR_READ(keyframeText, requiredStringArgument("keyframe_id", arguments));
    const auto keyframeID = Uuid::fromString(keyframeText.value());
    // A copy, not a reference: `list` and `found` point into it, so they stay valid whatever the
    // model does to its own clips. The dereference relies on clipIDArgument having returned the id
    // of a clip that can be found.
    const VideoEditorClip clip = *findVideoEditorClip(editor, id.value());
    const auto& list = clip.animation.keyframes(*property);
    // An id that could not be parsed matches no entry, so the search ends at list.end(). Past the
    // check below, keyframeID therefore surely holds a value and may be dereferenced.
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const VideoEditorKeyframe& entry) { return keyframeID && entry.id == *keyframeID; });
    if (found == list.end())
        return unknown();
    if (deleting) {
        editor.deleteKeyframe(*keyframeID, *property, id.value());
        return "Deleted keyframe " + keyframeID->toString() + ".";
    }
    // Starts from the stored keyframe, so each argument that is left out keeps its old value.
    VideoEditorKeyframe edited = *found;
    VIDEO_EDITOR_READ(time, optionalNumberArgument("time", arguments));
    if (time.value()) {
        if (*time.value() < 0 || *time.value() > clip.timelineDuration())
            return Failure(AIAppControlError::invalid("time must be within the clip"));
        // The argument is a timeline time, but a keyframe stores a source time, so the clip's time
        // map converts it. The range check above must come first, as it compares with the timeline
        // duration.
        edited.time = clip.timeMap.sourceTime(*time.value());
    }
    VIDEO_EDITOR_READ(value, optionalNumberArgument("value", arguments));
    edited.value = value.value().value_or(edited.value);
    VIDEO_EDITOR_READ(y, optionalNumberArgument("y", arguments));
    edited.y = y.value().value_or(edited.y);
    // The keyframe's present curve is handed in here, where the commands that add a keyframe hand
    // in an empty default.
    VIDEO_EDITOR_READ(curve, keyframeCurveArguments(arguments, edited.curve));
    edited.curve = curve.value();
    // The edit goes through the model's draft in three steps: select the keyframe, replace the
    // draft, commit it. All arguments have been read by now, so a refused one leaves the model as
    // it was.
    editor.selectKeyframe(edited.id, *property, id.value());
    editor.updateKeyframeDraft(edited);
    editor.commitKeyframeDraft();
    return "Updated keyframe " + edited.id.toString() + ".";
}

Reply addText(VideoEditorModel& editor, const Object& arguments, const std::vector<std::string>& fonts)
{
    // The ids from before the call are kept because addTextClip's outcome is judged by the
    // selection alone. A selected text clip counts as new only if its id is not among them.
    std::set<Uuid> existing;
    for (const auto& text : editor.textClips.peek())
        existing.insert(text.id);
    editor.addTextClip();
    // Three cases mean that nothing was added: no text clip is selected, the selected one was
    // there before, or the selected id belongs to no clip.
    const auto added = editor.selectedTextClipID.peek();
    if (!added || existing.contains(*added) || findVideoEditorTextClip(editor, *added) == nullptr)
        return Failure(editorFeedbackOr(editor, "A text clip requires video in the timeline."));
    VIDEO_EDITOR_READ(styled, applyTextClipStyle(editor, *added, arguments, fonts));
    return textClipSummary(editor, *added, "Added");
}

// Both ids are checked before the selection is touched, so a refusal leaves the user's selection
// alone. An audio clip's id is refused in the same words as an id that does not exist.
Reply interlink(VideoEditorModel& editor, const Object& arguments)
{
    VIDEO_EDITOR_READ(videoID, requiredUUIDArgument("video_id", arguments));
    const VideoEditorClip* video = findVideoEditorClip(editor, videoID.value());
    if (video == nullptr || video->kind != VideoEditorMediaKind::video)
        return Failure(AIAppControlError::unavailable(
            "Video clip " + videoID.value().toString() + " was not found. Read video_editor again."));
    VIDEO_EDITOR_READ(textID, requiredUUIDArgument("text_id", arguments));
    if (findVideoEditorTextClip(editor, textID.value()) == nullptr)
        return Failure(AIAppControlError::unavailable(
            "Text clip " + textID.value().toString() + " was not found. Read video_editor again."));
    editor.selectClip(videoID.value(), false);
    // interlinkSelectedClips takes no ids, so the pair is passed through the selection. The first
    // call passes false to start a new selection; this one passes true so that the video stays
    // selected beside the text.
    editor.selectTextClip(textID.value(), true);
    editor.interlinkSelectedClips();
    return "Interlinked video clip " + videoID.value().toString() + " and text clip " + textID.value().toString() + ".";
}

Reply detachAudio(VideoEditorModel& editor, const Object& arguments)
{
    VIDEO_EDITOR_READ(id, clipIDArgument(editor, arguments));
    if (!isVideoClipWithAttachedAudio(*findVideoEditorClip(editor, id.value()), id.value()))
        return Failure(AIAppControlError::unavailable("detach_audio requires a video clip with attached audio"));
    editor.detachAudio(id.value());
    // Success is read from the selection: the selected clip must be an audio clip other than the
    // one given. If the video is still selected, the model's feedback becomes the refusal.
    const VideoEditorClip* selected = editor.selectedClip();
    if (selected == nullptr || selected->id == id.value() || selected->kind != VideoEditorMediaKind::audio)
        return Failure(editorFeedbackOr(editor, "The audio could not be detached."));
    return "Detached audio as clip " + selected->id.toString() + " at "
        + twoDecimals(editor.timelineStart(selected->id).value_or(0)) + " seconds.";
}

// Sets one gain in one of two ways: on a single band, or on one of the five positions 0 to 4.
// "band" wins: when it is given, "position" is not even read. When it is missing, "position" is
// required.
Reply equalizer(VideoEditorModel& editor, const Object& arguments)
{
    VIDEO_EDITOR_READ(id, audioClipIDArgument(editor, arguments));
    VIDEO_EDITOR_READ(gain, requiredNumberArgument("value", arguments));
    VIDEO_EDITOR_READ(band, optionalIntegerArgument("band", arguments));
    if (band.value()) {
        // Checked on the integer as it was read, before the cast to int, so a huge number is
        // refused and cannot wrap into a valid band.
        if (*band.value() < 0 || *band.value() >= VideoEditorEqualizer::bandCount)
            return Failure(AIAppControlError::invalid("equalizer band must be 0...30"));
        editor.setEqualizerGain(static_cast<int>(*band.value()), id.value(), gain.value());
        // The setter is followed by a commit in both branches, which ends the audio edit before
        // the summary is made.
        editor.commitAudioEdit();
        return summary(editor);
    }
    VIDEO_EDITOR_READ(position, requiredIntegerArgument("position", arguments));
    if (position.value() < 0 || position.value() > 4)
        return Failure(AIAppControlError::invalid("equalizer position must be 0...4"));
    editor.setEqualizerPosition(static_cast<int>(position.value()), id.value(), gain.value());
    editor.commitAudioEdit();
    return summary(editor);
}

Reply tracks(VideoEditorModel& editor, const std::string& command, const Object& arguments)
{
    if (command == "add_track") {
        VIDEO_EDITOR_READ(kind, requiredStringArgument("kind", arguments));
        const auto mediaKind = videoEditorMediaKindFromRaw(kind.value());
        // The order matters: addTrack runs only if the kind was recognised, since the optional is
        // dereferenced in the same condition. Both failures give the same refusal.
        if (!mediaKind || !editor.addTrack(*mediaKind))
            return Failure(AIAppControlError::unavailable("The requested video-editor track could not be added."));
        return summary(editor);
    }
    VIDEO_EDITOR_READ(id, requiredUUIDArgument("id", arguments));
    if (command == "select_track") {
        editor.selectTrack(id.value());
    } else if (command == "duplicate_track") {
        if (!editor.duplicateTrack(id.value()))
            return Failure(AIAppControlError::unavailable("The requested video-editor track could not be duplicated."));
    } else {
        // Reached by "delete_track", the one track command not tested above. A new command put
        // into this family without its own branch would land here and delete the track.
        editor.deleteTrack(id.value());
    }
    return summary(editor);
}

Reply projects(VideoEditorModel& editor, const std::string& command, const Object& arguments)
{
    if (command == "clear") {
        editor.clearProject();
    } else if (command == "rename_project") {
        VIDEO_EDITOR_READ(name, requiredStringArgument("name", arguments));
        editor.renameProject(name.value());
    } else if (command == "new_project") {
        // A project that could not be made (the open one could not be saved first, a full disk) leaves
        // the open project as it is: the name is never given to it.
        if (!editor.newProject())
            return Failure(editorFeedbackOr(editor, "The new project could not be made"));
        VIDEO_EDITOR_READ(name, optionalStringArgument("name", arguments));
        if (name.value())
            editor.renameProject(*name.value());
    } else {
        // The two commands left, "switch_project" and "delete_project", both need an id. Anything
        // but "switch_project" deletes, so a new project command needs a branch before this one.
        VIDEO_EDITOR_READ(id, requiredUUIDArgument("id", arguments));
        if (command == "switch_project")
            editor.openProject(id.value());
        else
            editor.deleteProject(id.value());
    }
    return summary(editor);
}

// Grouped by how the target clip is found: "volume" and the commands after the three groups use
// clipIDArgument, mute and equalizer reset use audioClipIDArgument, and the picture commands use
// targetVideoClipID. A new command belongs in the group whose lookup fits it.
Reply clipEdits(VideoEditorModel& editor, const std::string& command, const Object& arguments)
{
    if (command == "volume") {
        VIDEO_EDITOR_READ(value, requiredNumberArgument("value", arguments));
        VIDEO_EDITOR_READ(id, clipIDArgument(editor, arguments));
        editor.setVolume(value.value(), id.value());
        return summary(editor);
    }
    if (command == "mute" || command == "reset_equalizer") {
        VIDEO_EDITOR_READ(id, audioClipIDArgument(editor, arguments));
        // A toggle: sending "mute" twice brings back the first state.
        if (command == "mute")
            editor.toggleMute(id.value());
        else
            editor.resetEqualizer(id.value());
        return summary(editor);
    }
    if (command == "visual" || command == "rotate" || command == "flip_horizontal" || command == "reset_crop") {
        VIDEO_EDITOR_READ(id, targetVideoClipID(editor, arguments));
        if (command == "rotate") {
            editor.rotateClip(id.value());
        } else if (command == "flip_horizontal") {
            editor.flipClipHorizontally(id.value());
        } else if (command == "reset_crop") {
            // resetCrop takes no id and works on the selected clip, unlike the rotate and flip
            // calls above.
            editor.selectClip(id.value(), false);
            editor.resetCrop();
        } else {
            using Setter = void (VideoEditorModel::*)(double, const Uuid&);
            // Pairs each argument name with its setter, so one "visual" command may change several
            // values. They are handled in the listed order, and a key that is left out leaves its
            // value alone.
            for (const auto& [key, setter] : {std::pair<const char*, Setter>{"opacity", &VideoEditorModel::setOpacity},
                     {"brightness", &VideoEditorModel::setBrightness}, {"exposure", &VideoEditorModel::setExposure},
                     {"saturation", &VideoEditorModel::setSaturation}}) {
                VIDEO_EDITOR_READ(value, optionalNumberArgument(key, arguments));
                if (value.value())
                    (editor.*setter)(*value.value(), id.value());
            }
        }
        return summary(editor);
    }

    VIDEO_EDITOR_READ(id, clipIDArgument(editor, arguments));
    if (command == "select") {
        editor.selectClip(id.value(), false);
    } else if (command == "move_clip") {
        VIDEO_EDITOR_READ(before, optionalUUIDArgument("before", arguments));
        VIDEO_EDITOR_READ(track, optionalUUIDArgument("track_id", arguments));
        // The overload with a track is used only when one was named. A missing "before" is passed
        // on as an empty optional in both calls.
        if (track.value())
            editor.moveClip(id.value(), before.value(), *track.value());
        else
            editor.moveClip(id.value(), before.value());
    } else if (command == "split") {
        VIDEO_EDITOR_READ(fraction, requiredNumberArgument("fraction", arguments));
        editor.splitClip(id.value(), fraction.value());
    } else if (command == "trim") {
        // Start and end are independent: either may be given alone, and with both the start is
        // trimmed first.
        VIDEO_EDITOR_READ(start, optionalNumberArgument("start", arguments));
        if (start.value())
            editor.trimClipStart(id.value(), *start.value());
        VIDEO_EDITOR_READ(end, optionalNumberArgument("end", arguments));
        if (end.value())
            editor.trimClipEnd(id.value(), *end.value());
    } else if (command == "fades") {
        VIDEO_EDITOR_READ(in, optionalNumberArgument("in", arguments));
        if (in.value())
            editor.setFadeIn(*in.value(), id.value());
        VIDEO_EDITOR_READ(out, optionalNumberArgument("out", arguments));
        if (out.value())
            editor.setFadeOut(*out.value(), id.value());
    } else if (command == "duplicate") {
        editor.duplicateClip(id.value());
    } else if (command == "copy") {
        editor.copyClip(id.value());
    } else {
        // The fallthrough is "remove", so a clip command added to the table without a branch here
        // would remove the clip.
        editor.removeClip(id.value());
    }
    return summary(editor);
}

Reply textEdits(VideoEditorModel& editor, const std::string& command, const Object& arguments,
    const std::vector<std::string>& fonts)
{
    VIDEO_EDITOR_READ(id, textClipIDArgument(editor, arguments));
    if (command == "select_text") {
        editor.selectTextClip(id.value(), false);
        return summary(editor);
    }
    if (command == "text_style") {
        VIDEO_EDITOR_READ(styled, applyTextClipStyle(editor, id.value(), arguments, fonts));
        return textClipSummary(editor, id.value(), "Updated");
    }
    if (command == "text_fades") {
        VIDEO_EDITOR_READ(in, optionalNumberArgument("in", arguments));
        if (in.value())
            editor.setTextFadeIn(*in.value(), id.value());
        VIDEO_EDITOR_READ(out, optionalNumberArgument("out", arguments));
        if (out.value())
            editor.setTextFadeOut(*out.value(), id.value());
        return textClipSummary(editor, id.value(), "Updated");
    }
    if (command == "move_text") {
        VIDEO_EDITOR_READ(seconds, requiredNumberArgument("seconds", arguments));
        editor.moveTextClip(id.value(), seconds.value());
        return textClipSummary(editor, id.value(), "Moved");
    }
    if (command == "duplicate_text") {
        editor.duplicateTextClip(id.value());
        // The copy is recognised by the selection having moved to another text clip. If the
        // selection is empty or still on the original, the command is refused.
        const auto copy = editor.selectedTextClipID.peek();
        if (!copy || *copy == id.value())
            return Failure(AIAppControlError::unavailable("The text clip could not be duplicated."));
        return textClipSummary(editor, *copy, "Duplicated");
    }
    if (command == "remove_text") {
        // Answers with the summary of the whole editor, as there is no longer a clip to describe.
        editor.removeTextClip(id.value());
        return summary(editor);
    }
    // Only "unlink_text" gets this far; the other text commands have returned above.
    editor.unlinkTextClip(id.value());
    return textClipSummary(editor, id.value(), "Unlinked");
}

// Names the function that handles a command, not its arguments; the commands of one family may
// still find their target in different ways.
enum class Family { status, clip, track, text, playback, project };

// Built once, on the first call, and only read afterwards. Commands that performVideoEditorEdit
// compares by name before the lookup, such as "crop" or "paste", are not listed. A command found
// in neither place counts as unknown.
const std::map<std::string, Family>& families()
{
    static const std::map<std::string, Family> table{
        {"status", Family::status},
        {"select", Family::clip},
        {"select_text", Family::text},
        {"select_track", Family::track},
        {"add_track", Family::track},
        {"duplicate_track", Family::track},
        {"delete_track", Family::track},
        {"move_clip", Family::clip},
        {"split", Family::clip},
        {"trim", Family::clip},
        {"volume", Family::clip},
        {"mute", Family::clip},
        {"fades", Family::clip},
        {"visual", Family::clip},
        {"reset_equalizer", Family::clip},
        {"rotate", Family::clip},
        {"flip_horizontal", Family::clip},
        {"text_style", Family::text},
        {"text_fades", Family::text},
        {"move_text", Family::text},
        {"duplicate_text", Family::text},
        {"remove_text", Family::text},
        {"unlink_text", Family::text},
        {"duplicate", Family::clip},
        {"copy", Family::clip},
        {"remove", Family::clip},
        {"play", Family::playback},
        {"pause", Family::playback},
        {"seek", Family::playback},
        {"undo", Family::playback},
        {"reset_crop", Family::clip},
        {"clear", Family::project},
        {"rename_project", Family::project},
        {"new_project", Family::project},
        {"switch_project", Family::project},
        {"delete_project", Family::project},
    };
    return table;
}

Reply playback(VideoEditorModel& editor, const std::string& command, const Object& arguments)
{
    if (command == "play") {
        editor.play();
    } else if (command == "pause") {
        editor.pause();
    } else if (command == "undo") {
        editor.undo();
    } else {
        // What remains is "seek", the only playback command that takes an argument.
        VIDEO_EDITOR_READ(seconds, requiredNumberArgument("seconds", arguments));
        editor.seek(seconds.value());
    }
    return summary(editor);
}

} // namespace

// The outer optional and the inner result say different things: nullopt means the command is not
// known here, so the caller can tell it from a known command that was refused, which comes back as
// a result holding an error.
std::optional<VideoEditorAIResult<std::string>> performVideoEditorEdit(VideoEditorModel& editor,
    const std::string& command, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress,
    const std::vector<std::string>& fontChoices)
{
    if (command == "loop") {
        // Only a failure matters here: the macro returns it, and the value of a successful loop is
        // dropped in favour of the editor summary.
        VIDEO_EDITOR_READ(looped, createBeatLoop(editor, arguments, progress));
        return summary(editor);
    }
    if (command == "equalizer")
        return equalizer(editor, arguments);
    if (command == "crop")
        return crop(editor, arguments);
    if (command == "playback_speed")
        return playbackSpeed(editor, arguments);
    if (command == "keyframe" || command == "keyframe_delete")
        return keyframe(editor, arguments, command == "keyframe_delete");
    if (command == "add_text")
        return addText(editor, arguments, fontChoices);
    if (command == "interlink")
        return interlink(editor, arguments);
    if (command == "detach_audio")
        return detachAudio(editor, arguments);
    if (command == "paste") {
        editor.pasteClip();
        return summary(editor);
    }
    const auto family = families().find(command);
    if (family == families().end())
        return std::nullopt;
    switch (family->second) {
    case Family::status:
        return summary(editor);
    case Family::clip:
        return clipEdits(editor, command, arguments);
    case Family::track:
        return tracks(editor, command, arguments);
    case Family::text:
        return textEdits(editor, command, arguments, fontChoices);
    case Family::playback:
        return playback(editor, command, arguments);
    case Family::project:
        // Leaves the switch for the call below, so that the function ends in a return whichever
        // family was found.
        break;
    }
    return projects(editor, command, arguments);
}

} // namespace quillfen
