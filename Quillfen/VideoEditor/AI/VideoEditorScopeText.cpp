/*
 * Turns the video editor's current state into plain text: a project header, then the projects,
 * tracks, media clips with their keyframes, and text clips. videoEditorScopeText walks the
 * editor's lists and passes each media or text clip to a helper that returns its entry, and joined
 * sets the entries under a heading or puts a placeholder there when the list is empty. Positions,
 * times and levels are cut to two decimals, while rates, curve handles and the evaluated pan keep
 * full precision. Titles, names and text contents go through aiAppDataCleanText, except the open
 * project's name in the header.
 */
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

std::string idText(const std::optional<Uuid>& id)
{
    return id ? id->toString() : std::string("none");
}

// Newlines go between entries only, so the result has none at its end; `empty` is used only when
// there are no entries at all.
std::string joined(const std::vector<std::string>& lines, const std::string& empty)
{
    if (lines.empty())
        return empty;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

std::string trueFalse(bool value)
{
    return value ? "true" : "false";
}

// The percentage is truncated, not rounded, so a progress of 0.999 reads "99%" and "100%" appears
// only once progress reaches 1.
std::string exportState(const VideoEditorModel& editor)
{
    if (!editor.isExporting.peek())
        return "idle";
    return std::to_string(static_cast<long long>(std::trunc(editor.exportProgress.peek() * 100))) + "%";
}

std::string keyframeLine(const VideoEditorClip& clip, const VideoEditorKeyframe& keyframe, const char* property)
{
    // Keyframe times count in the source, so they are held against the trimmed source range, both
    // ends included: a 10 s source trimmed by 2 s and 3 s shows keyframes from 2 s to 7 s. Those
    // outside are still listed, marked "outside trim".
    const bool visible = clip.trimStart <= keyframe.time && keyframe.time <= clip.sourceDuration - clip.trimEnd;
    return "  keyframe " + keyframe.id.toString() + "; " + property + "; local time "
        + twoDecimals(clip.timeMap.timelineTime(keyframe.time)) + "s; source time " + twoDecimals(keyframe.time)
        + "s; value " + twoDecimals(keyframe.value) + "; y " + twoDecimals(keyframe.y) + "; "
        + (keyframe.curve.eased ? "eased" : "linear") + "; handles " + plainDouble(keyframe.curve.x1) + ","
        + plainDouble(keyframe.curve.y1) + "," + plainDouble(keyframe.curve.x2) + "," + plainDouble(keyframe.curve.y2)
        + "; " + (visible ? "visible" : "outside trim");
}

std::string clipEntry(const VideoEditorModel& editor, const VideoEditorClip& clip)
{
    // A clip for which the editor gives no start is reported at 0.
    const double start = editor.timelineStart(clip.id).value_or(0);
    // The playhead is measured from the clip's start, as the time map expects: at 12 s on the
    // timeline, a clip starting at 5 s gets 7. It is negative while the playhead is still before
    // the clip.
    const double playhead = editor.currentTime.peek() - start;
    std::string line = "- id " + clip.id.toString() + "; track " + idText(clip.trackID) + "; "
        + std::string(rawValue(clip.kind)) + "; " + aiAppDataCleanText(clip.title, 300) + "; timeline "
        + twoDecimals(start) + "s; duration " + twoDecimals(clip.timelineDuration()) + "s; source trim start/end "
        + twoDecimals(clip.trimStart) + "s/" + twoDecimals(clip.trimEnd) + "s";
    if (clip.hasAudio) {
        // One gain of magnitude 0.001 or more is enough for "adjusted"; smaller ones count as
        // rounding noise, and a list without gains is "flat".
        const bool adjusted = std::any_of(clip.equalizer.gains.begin(), clip.equalizer.gains.end(),
            [](double gain) { return std::abs(gain) >= 0.001; });
        line += std::string("; audio ") + (clip.includesAudio ? "active" : "detached") + ", volume "
            + twoDecimals(clip.volume) + ", fades " + twoDecimals(clip.fadeIn) + "s/" + twoDecimals(clip.fadeOut)
            + "s, EQ " + (adjusted ? "adjusted" : "flat") + ", compression " + std::string(rawValue(clip.compression));
    } else {
        line += "; audio none";
    }
    line += "; opacity " + twoDecimals(clip.opacity) + "; brightness " + twoDecimals(clip.brightness) + "; exposure "
        + twoDecimals(clip.exposure) + "; saturation " + twoDecimals(clip.saturation);
    if (clip.kind == VideoEditorMediaKind::video) {
        // The remainder of a negative number is negative in C++, so 4 is added before the second
        // remainder: -1 becomes 3, which reads as 270 degrees, and 5 becomes 1, or 90 degrees.
        const int turns = ((clip.orientation.quarterTurns % 4) + 4) % 4;
        line += "; crop scale " + twoDecimals(clip.cropScale) + ", view x " + twoDecimals(clip.cropOffset.x)
            + ", view y " + twoDecimals(clip.cropOffset.y) + "; clockwise rotation " + std::to_string(turns * 90)
            + " degrees before horizontal flip " + trueFalse(clip.orientation.flippedHorizontally);
    }
    // The fixed crop offset stands in when interpolation gives no sample. Pan keyframes are in
    // source time, so the playhead is mapped through the time map before the lookup; a sample
    // carries x in `value` and y in `y`.
    VideoEditorCropOffset pan = clip.cropOffset;
    if (const auto sample
        = VideoEditorClipAnimation::interpolate(clip.animation.pan, clip.timeMap.sourceTime(playhead), &clip.timeMap)) {
        pan = {sample->value, sample->y};
    }
    // How far the view can move from the centre grows with the crop scale: none at 1 or below, 0.5
    // at scale 2, and 1.5 from scale 4 upwards. Only the evaluated pan is held to this; the "view
    // x" and "view y" above are the stored offsets.
    const double limit = clip.cropScale <= 1 ? 0 : (std::min(clip.cropScale, 4.0) - 1) * 0.5;
    // Adding 0 turns a clamped -0 into 0.
    const auto limited = [limit](double value) { return std::clamp(value, -limit, limit) + 0.0; };
    // The base rate is the clip's own setting, while the current rate is what the time map gives
    // at the playhead, so the two can differ when speed keyframes are present.
    line += "; base rate " + plainDouble(clip.animation.rate) + "\u00D7; current rate "
        + plainDouble(clip.timeMap.rate(playhead)) + "\u00D7; preserve pitch "
        + trueFalse(clip.animation.preservesPitch) + "; evaluated pan x " + plainDouble(limited(pan.x)) + ", y "
        + plainDouble(limited(pan.y));

    // Pan keyframes come before speed keyframes, each group in its stored order, and the property
    // name on each line tells them apart.
    std::vector<std::string> keyframes;
    for (const auto& keyframe : clip.animation.pan)
        keyframes.push_back(keyframeLine(clip, keyframe, "cropPan"));
    for (const auto& keyframe : clip.animation.speed)
        keyframes.push_back(keyframeLine(clip, keyframe, "speed"));
    // The newline is added even when there are no keyframes, so such an entry ends with an empty
    // line.
    return line + "\n" + joined(keyframes, "");
}

std::string textClipLine(const VideoEditorTextClip& text)
{
    return "- id " + text.id.toString() + "; text " + aiAppDataCleanText(text.text, 500) + "; timeline "
        + twoDecimals(text.timelineStart) + "s; duration " + twoDecimals(text.duration) + "s; fades "
        + twoDecimals(text.fadeIn) + "s/" + twoDecimals(text.fadeOut) + "s; position x " + twoDecimals(text.position.x)
        + ", y " + twoDecimals(text.position.y) + "; font " + aiAppDataCleanText(text.fontName, 100) + " "
        + twoDecimals(text.fontSize) + "pt; spacing " + twoDecimals(text.characterSpacing) + "; color " + text.colorHex
        + "; shadow " + (text.dropShadow ? "on" : "off") + "; linked video " + idText(text.linkedClipID);
}

} // namespace

std::string videoEditorScopeText(VideoEditorModel& editor)
{
    std::string text
        = "Project: " + editor.projectName.peek() + " (id " + editor.currentProjectID.peek().toString() + ")";
    text += "\nTimeline: " + twoDecimals(editor.timelineExtent.peek()) + " seconds; playing: "
        + (editor.isPlaying.peek() ? "yes" : "no") + "; selected media clip: " + idText(editor.selectedClipID.peek())
        + "; selected text clip: " + idText(editor.selectedTextClipID.peek())
        + "; selected track: " + idText(editor.selectedTrackID.peek())
        + "; project aspect: " + std::string(rawValue(editor.cropAspect.peek())) + "; export: " + exportState(editor);

    std::vector<std::string> projects;
    for (const auto& project : editor.projectSummaries())
        projects.push_back("- id " + project.id.toString() + "; " + aiAppDataCleanText(project.name, 300) + "; "
            + std::to_string(project.clipCount) + " clip(s)");
    text += "\nProjects:\n" + joined(projects, "- none");

    std::vector<std::string> tracks;
    for (const auto& track : editor.tracks.peek())
        tracks.push_back("- id " + track.id.toString() + "; " + std::string(rawValue(track.kind)) + "; "
            + aiAppDataCleanText(track.name, 300));
    text += "\nTracks:\n" + joined(tracks, "- none");

    std::vector<std::string> clips;
    for (const auto& clip : editor.clips.peek())
        clips.push_back(clipEntry(editor, clip));
    // Unlike the other placeholders, this one also tells the reader what to do before clip
    // commands can work.
    text += "\nMedia clips:\n" + joined(clips, "- none; import media in the Video Editor first");

    std::vector<std::string> texts;
    for (const auto& textClip : editor.textClips.peek())
        texts.push_back(textClipLine(textClip));
    text += "\nText clips:\n" + joined(texts, "- none");
    return text;
}

} // namespace quillfen
