/*
 * Holds the shared steps of the video editor's assistant commands: reading and checking JSON
 * arguments, finding the clips they name, applying edits and wording the replies. Argument readers
 * return either a value or a ready-made error, which callers pass straight on. The editing
 * routines finish their argument checks before the first change to the model, so a refused
 * argument leaves the project untouched. The summaries only read the model, and nearly all their
 * numbers go through twoDecimals. The remaining helpers choose beat and frame times or handle
 * files on disk.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

std::string clipNotFound(const Uuid& id)
{
    return "Video clip " + id.toString() + " was not found. Read the video_editor scope again.";
}

// Entries beyond `limit` are dropped without a mark; {0.5, 1.25, 2} with limit 2 gives "0.50,
// 1.25".
std::string joinedTimes(const std::vector<double>& times, std::size_t limit)
{
    std::string text;
    for (std::size_t i = 0; i < times.size() && i < limit; ++i)
        text += (i > 0 ? ", " : "") + twoDecimals(times[i]);
    return text;
}

// The length is tested first, so reading text[0] and taking the rest are valid even for an empty
// string. "#fff" already fails on its length.
bool isHexColor(const std::string& text)
{
    return text.size() == 7 && text[0] == '#' && !containsNonHexDigit(std::string_view(text).substr(1));
}

} // namespace

// std::to_chars ignores the locale, so the decimal separator is a point on every system. Text that
// would not fit the 64-character buffer becomes "nan".
std::string twoDecimals(double value)
{
    // Without this a tiny negative such as -0.004 would print as "-0.00".
    if (std::abs(value) < 0.005)
        value = 0;
    std::array<char, 64> buffer{};
    const auto [end, error]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

// Writes the shortest text that reads back as the same double, keeping it recognisable as a
// floating-point number: 5 becomes "5.0", while 0.1 and 1e+21 stay as they are. Infinity and NaN
// get no suffix.
std::string plainDouble(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// There are three outcomes: a failure for a wrong value, success holding nothing when the key is
// absent, and success holding the id. Callers must test the result first and the optional inside
// it second.
VideoEditorAIResult<std::optional<Uuid>> optionalUUIDArgument(std::string_view key, const Object& arguments)
{
    const auto text = optionalStringArgument(key, arguments);
    if (!text)
        return Failure(text.error());
    if (!text.value())
        return std::optional<Uuid>{};
    const auto uuid = Uuid::fromString(*text.value());
    if (!uuid)
        return Failure(AIAppControlError::invalid("'" + std::string(key) + "' must be a UUID returned by Zentrova"));
    return std::optional<Uuid>(*uuid);
}

// The pointer refers to the editor's own list and is null when no clip matches. Use it before
// anything changes the clips, or copy the clip as createBeatLoop does.
const VideoEditorClip* findVideoEditorClip(const VideoEditorModel& editor, const Uuid& id)
{
    for (const auto& clip : editor.clips.peek()) {
        if (clip.id == id)
            return &clip;
    }
    return nullptr;
}

const VideoEditorTextClip* findVideoEditorTextClip(const VideoEditorModel& editor, const Uuid& id)
{
    for (const auto& text : editor.textClips.peek()) {
        if (text.id == id)
            return &text;
    }
    return nullptr;
}

// Success means the clip was on the timeline at the time of the call, so a caller that looks it up
// again before changing the list will find it.
VideoEditorAIResult<Uuid> clipIDArgument(const VideoEditorModel& editor, const Object& arguments)
{
    const auto id = requiredUUIDArgument("id", arguments);
    if (!id)
        return Failure(id.error());
    if (findVideoEditorClip(editor, id.value()) == nullptr)
        return Failure(AIAppControlError::unavailable(clipNotFound(id.value())));
    return id.value();
}

VideoEditorAIResult<Uuid> textClipIDArgument(const VideoEditorModel& editor, const Object& arguments)
{
    const auto id = requiredUUIDArgument("id", arguments);
    if (!id)
        return Failure(id.error());
    if (findVideoEditorTextClip(editor, id.value()) == nullptr)
        return Failure(AIAppControlError::unavailable(
            "Text clip " + id.value().toString() + " was not found. Read video_editor again."));
    return id.value();
}

// An audio clip qualifies by having sound. A video clip must also still include that sound, so one
// with hasAudio set but includesAudio cleared is refused.
VideoEditorAIResult<Uuid> audioClipIDArgument(const VideoEditorModel& editor, const Object& arguments)
{
    const auto id = clipIDArgument(editor, arguments);
    if (!id)
        return id;
    // clipIDArgument has just found this id and nothing has changed since, so the lookup cannot
    // return null.
    const VideoEditorClip& clip = *findVideoEditorClip(editor, id.value());
    const bool audible
        = clip.hasAudio && (clip.kind == VideoEditorMediaKind::audio || isVideoClipWithAttachedAudio(clip, clip.id));
    if (!audible)
        return Failure(AIAppControlError::unavailable(
            "Clip " + id.value().toString() + " has no active audio. Read video_editor again."));
    return id;
}

// An id in the arguments wins over the selection; with neither, the error names "id" as missing.
// An id that belongs to a clip of another kind gets the same not-found answer as an unknown one.
VideoEditorAIResult<Uuid> targetVideoClipID(const VideoEditorModel& editor, const Object& arguments)
{
    const auto given = optionalUUIDArgument("id", arguments);
    if (!given)
        return Failure(given.error());
    const std::optional<Uuid> id = given.value() ? given.value() : editor.selectedClipID.peek();
    if (!id)
        return Failure(AIAppControlError::missing("id"));
    const VideoEditorClip* clip = findVideoEditorClip(editor, *id);
    if (clip == nullptr || clip->kind != VideoEditorMediaKind::video)
        return Failure(AIAppControlError::unavailable(clipNotFound(*id)));
    return *id;
}

bool hasID(const VideoEditorClip& clip, const Uuid& id)
{
    return clip.id == id;
}

bool isVideoClip(const VideoEditorClip& clip, const Uuid& id)
{
    return clip.id == id && clip.kind == VideoEditorMediaKind::video;
}

bool isVideoClipWithAttachedAudio(const VideoEditorClip& clip, const Uuid& id)
{
    return isVideoClip(clip, id) && clip.hasAudio && clip.includesAudio;
}

// Fits one video clip to a whole number of seconds' worth of beats by trimming its end, then
// duplicates it until `count` loops exist. A clip that is too short is refused before any edit.
VideoEditorAIResult<void> createBeatLoop(
    VideoEditorModel& editor, const Object& arguments, const VideoEditorAIProgress& progress)
{
    const auto id = clipIDArgument(editor, arguments);
    if (!id)
        return Failure(id.error());
    // A copy, because the trimming and duplicating below change the clip list while the clip's id
    // is still needed.
    const VideoEditorClip clip = *findVideoEditorClip(editor, id.value());
    if (clip.kind != VideoEditorMediaKind::video)
        return Failure(AIAppControlError::invalid("loop requires a video clip id"));
    const auto count = requiredIntegerArgument("count", arguments);
    if (!count)
        return Failure(count.error());
    const auto bpm = requiredNumberArgument("bpm", arguments);
    if (!bpm)
        return Failure(bpm.error());
    const auto beats = requiredNumberArgument("beats_per_loop", arguments);
    if (!beats)
        return Failure(beats.error());
    // Writing the last test as !(beats > 0) refuses NaN along with zero and negative values.
    if (count.value() < 2 || count.value() > 32 || bpm.value() < 20 || bpm.value() > 300 || !(beats.value() > 0))
        return Failure(AIAppControlError::invalid("count must be 2...32, bpm 20...300, and beats_per_loop positive"));

    // Four beats at 120 BPM give 4 * 60 / 120 = 2 seconds.
    const double loopLength = beats.value() * 60 / bpm.value();
    const double duration = clip.timelineDuration();
    const auto tooShort = [&] {
        return Failure(AIAppControlError::unavailable("The clip is " + twoDecimals(duration)
            + " seconds, shorter than the requested " + twoDecimals(loopLength) + "-second beat loop."));
    };
    // The 0.01 s tolerance works both ways: for a 2 s loop, a clip of 2.005 s is neither refused
    // nor trimmed, one of 1.98 s is refused and one of 2.5 s is trimmed.
    if (!clip.timeMap.segments.empty()) {
        if (loopLength > duration + 0.01)
            return tooShort();
        if (duration > loopLength + 0.01) {
            // The trim is measured in source time, so the loop's end goes through the time map
            // first. If timeline second 2 maps to source second 2 of a 10 s source, 8 seconds are
            // cut from the end.
            const double trimEnd = clip.sourceDuration - clip.timeMap.sourceTime(loopLength);
            if (editor.setTrimEnd(trimEnd, clip.id))
                editor.endTrim();
        }
    } else if (loopLength > 0.01) {
        // With no segments there is no mapped length to cut from, so any loop above the tolerance
        // is refused.
        return tooShort();
    }
    // Counting starts at 1 because the original clip is the first loop: a count of 4 makes three
    // duplicates.
    for (std::int64_t copy = 1; copy < count.value(); ++copy)
        editor.duplicateClip(clip.id);
    if (progress)
        progress("Created " + formatCount(count.value(), std::string("%1 loop"), std::string("%1 loops")) + " of "
            + twoDecimals(loopLength) + " seconds (" + twoDecimals(beats.value()) + " beats each at "
            + twoDecimals(bpm.value()) + " BPM).");
    return Result<void, AIAppControlError>::success();
}

// Changes only the properties present in the arguments. Each one is read and checked before the
// first setter runs, so a bad "start" cannot leave the text or font already changed. The caller
// must pass the id of an existing text clip, as textClipIDArgument returns, because the position
// step uses the lookup's result directly.
VideoEditorAIResult<void> applyTextClipStyle(VideoEditorModel& editor, const Uuid& textClipID, const Object& arguments,
    const std::vector<std::string>& fontChoices)
{
    const auto text = optionalStringArgument("text", arguments);
    if (!text)
        return Failure(text.error());
    const auto font = optionalStringArgument("font", arguments);
    if (!font)
        return Failure(font.error());
    const auto fontSize = optionalNumberArgument("font_size", arguments);
    if (!fontSize)
        return Failure(fontSize.error());
    const auto spacing = optionalNumberArgument("character_spacing", arguments);
    if (!spacing)
        return Failure(spacing.error());
    const auto color = optionalStringArgument("color", arguments);
    if (!color)
        return Failure(color.error());
    const auto shadow = optionalBoolArgument("drop_shadow", arguments);
    if (!shadow)
        return Failure(shadow.error());
    const auto x = optionalNumberArgument("x", arguments);
    if (!x)
        return Failure(x.error());
    const auto y = optionalNumberArgument("y", arguments);
    if (!y)
        return Failure(y.error());
    const auto fadeIn = optionalNumberArgument("fade_in", arguments);
    if (!fadeIn)
        return Failure(fadeIn.error());
    const auto fadeOut = optionalNumberArgument("fade_out", arguments);
    if (!fadeOut)
        return Failure(fadeOut.error());
    const auto start = optionalNumberArgument("start", arguments);
    if (!start)
        return Failure(start.error());

    // The refusal lists the permitted names, so the assistant can choose a valid font on its next
    // try.
    if (font.value() && std::find(fontChoices.begin(), fontChoices.end(), *font.value()) == fontChoices.end()) {
        std::string choices;
        for (const auto& choice : fontChoices)
            choices += (choices.empty() ? "" : ", ") + choice;
        return Failure(AIAppControlError::invalid("font must be one of: " + choices));
    }
    if (color.value() && !isHexColor(*color.value()))
        return Failure(AIAppControlError::invalid("text color must use #RRGGBB"));

    // Joining a property name with the clip's id keeps the keys of different properties, and of
    // different clips, apart.
    const std::string key = textClipID.toString();
    if (text.value())
        editor.setText(*text.value(), textClipID, "text:" + key);
    if (font.value())
        editor.setTextFont(*font.value(), textClipID);
    // Out-of-range sizes are adjusted, not refused: 300 becomes 180 and 4 becomes 18.
    if (fontSize.value())
        editor.setTextFontSize(std::clamp(*fontSize.value(), 18.0, 180.0), textClipID, "textSize:" + key);
    if (spacing.value())
        editor.setTextCharacterSpacing(std::clamp(*spacing.value(), -5.0, 30.0), textClipID, "textSpacing:" + key);
    if (color.value()) {
        std::string upper = *color.value();
        // The lambda takes unsigned char because std::toupper is undefined for negative values;
        // '#' passes through unchanged.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        editor.setTextColor(upper, textClipID);
    }
    if (shadow.value())
        editor.setTextDropShadow(*shadow.value(), textClipID);
    if (x.value() || y.value()) {
        // Both coordinates are set together, so a missing one is filled from the current position.
        // Given only x = 1.4, the clip moves to x = 1 and keeps its y, held within 0...1.
        const VideoEditorTextPosition current = findVideoEditorTextClip(editor, textClipID)->position;
        editor.setTextPosition(std::clamp(x.value().value_or(current.x), 0.0, 1.0),
            std::clamp(y.value().value_or(current.y), 0.0, 1.0), textClipID, "textPosition:" + key);
    }
    if (fadeIn.value())
        editor.setTextFadeIn(*fadeIn.value(), textClipID);
    if (fadeOut.value())
        editor.setTextFadeOut(*fadeOut.value(), textClipID);
    if (start.value())
        editor.moveTextClip(textClipID, *start.value());
    editor.selectTextClip(textClipID, false);
    return Result<void, AIAppControlError>::success();
}

// Describes the clip selected at the moment of the call; `name` is used only in the wording. For a
// file already on the timeline, importMediaIntoVideoEditor has selected the existing clip
// beforehand, so the summary covers that case too.
std::string importSummary(const VideoEditorModel& editor, const std::string& name)
{
    const VideoEditorClip* selected = editor.selectedClip();
    if (selected == nullptr)
        return "Imported " + name + ", but no clip is selected.";
    return "Imported " + name + ". Selected clip: " + selected->id.toString()
        + "; kind: " + std::string(rawValue(selected->kind))
        + "; duration: " + twoDecimals(selected->timelineDuration()) + " seconds.";
}

// If the clip can no longer be found, the reply shrinks to the verb and the id.
std::string textClipSummary(const VideoEditorModel& editor, const Uuid& textClipID, const std::string& verb)
{
    const VideoEditorTextClip* text = findVideoEditorTextClip(editor, textClipID);
    if (text == nullptr)
        return verb + " text clip " + textClipID.toString() + ".";
    return verb + " text clip " + text->id.toString() + ": " + text->text + "; timeline "
        + twoDecimals(text->timelineStart) + " seconds; position x " + twoDecimals(text->position.x) + ", y "
        + twoDecimals(text->position.y) + "; font " + text->fontName + " " + twoDecimals(text->fontSize)
        + " pt; linked video " + (text->linkedClipID ? text->linkedClipID->toString() : std::string("none")) + ".";
}

// The editor's own message takes precedence, since it can be more specific; `fallback` serves when
// there is no message.
AIAppControlError editorFeedbackOr(const VideoEditorModel& editor, const std::string& fallback)
{
    const auto& feedback = editor.feedback.peek();
    return AIAppControlError::unavailable(feedback ? *feedback : fallback);
}

std::string videoEditorStatusSummary(const VideoEditorModel& editor)
{
    const auto idText = [](const std::optional<Uuid>& id) { return id ? id->toString() : std::string("none"); };
    return "Video Editor '" + editor.projectName.peek() + "': " + std::to_string(editor.clips.peek().size())
        + " media clip(s), " + std::to_string(editor.textClips.peek().size()) + " text clip(s), "
        + std::to_string(editor.tracks.peek().size()) + " track(s), " + twoDecimals(editor.timelineExtent.peek())
        + " seconds; selected media " + idText(editor.selectedClipID.peek()) + ", selected text "
        + idText(editor.selectedTextClipID.peek()) + ", export " + (editor.isExporting.peek() ? "in progress" : "idle")
        + ".";
}

// Lays the given arguments over `base`, so a command may change one handle and keep the rest.
// Neither the base nor the editor is modified; the caller receives the merged curve.
VideoEditorAIResult<VideoEditorKeyframeCurve> keyframeCurveArguments(
    const Object& arguments, const VideoEditorKeyframeCurve& base)
{
    VideoEditorKeyframeCurve curve = base;
    const auto easing = optionalStringArgument("easing", arguments);
    if (!easing)
        return Failure(easing.error());
    if (easing.value()) {
        if (*easing.value() != "linear" && *easing.value() != "eased")
            return Failure(AIAppControlError::invalid("easing must be linear or eased"));
        curve.eased = *easing.value() == "eased";
    }
    // Pairing each key with a pointer to its member lets one loop read all four handles, stopping
    // at the first that is malformed.
    for (const auto& [key, field] :
        {std::pair{"x1", &VideoEditorKeyframeCurve::x1}, std::pair{"y1", &VideoEditorKeyframeCurve::y1},
            std::pair{"x2", &VideoEditorKeyframeCurve::x2}, std::pair{"y2", &VideoEditorKeyframeCurve::y2}}) {
        const auto handle = optionalNumberArgument(key, arguments);
        if (!handle)
            return Failure(handle.error());
        if (handle.value())
            curve.*field = *handle.value();
    }
    // NaN fails both comparisons and is therefore refused.
    const auto unit = [](double v) { return v >= 0 && v <= 1; };
    // The merged curve is checked, not just the new values: with a base x2 of 0.4, passing only x1
    // = 0.6 is refused because the handles would be out of order. Equal values are allowed.
    if (!unit(curve.x1) || !unit(curve.y1) || !unit(curve.x2) || !unit(curve.y2) || curve.x1 > curve.x2
        || curve.y1 > curve.y2)
        return Failure(AIAppControlError::invalid("easing handles must be ordered, normalized 0...1"));
    return curve;
}

// Tries the named clip, the selected clip, the first audio clip and then the first video clip that
// includes its sound. A malformed audio_id fails at once, while a well-formed one that matches no
// clip with audio moves on to the next choice. The clip is returned by value, so later timeline
// edits do not affect it.
VideoEditorAIResult<VideoEditorClip> beatAnalysisClip(const VideoEditorModel& editor, const Object& arguments)
{
    const auto audioID = optionalUUIDArgument("audio_id", arguments);
    if (!audioID)
        return Failure(audioID.error());
    if (audioID.value()) {
        const VideoEditorClip* named = findVideoEditorClip(editor, *audioID.value());
        if (named != nullptr && named->hasAudio)
            return *named;
    }
    if (const VideoEditorClip* selected = editor.selectedClip(); selected != nullptr && selected->hasAudio)
        return *selected;
    if (const auto audio = editor.audioClips(); !audio.empty())
        return audio.front();
    for (const auto& clip : editor.videoClips()) {
        if (clip.hasAudio && clip.includesAudio)
            return clip;
    }
    return Failure(AIAppControlError::unavailable("No audio-bearing clip is available for beat analysis."));
}

// Each list stops at 96 times, which bounds the reply's length for long recordings.
std::string beatAnalysisSummary(const VideoEditorBeatAnalysis& analysis, const VideoEditorClip& clip)
{
    return "Audio analysis for " + clip.title + ": estimated BPM "
        + (analysis.bpm ? twoDecimals(*analysis.bpm) : std::string("undetermined")) + ", confidence "
        + twoDecimals(analysis.confidence) + "; beat times [" + joinedTimes(analysis.beatTimes, 96)
        + "] seconds; detected transients [" + joinedTimes(analysis.transientTimes, 96) + "] seconds.";
}

std::string beatAlignmentChangeLine(const VideoEditorBeatAlignmentChange& change)
{
    return change.clipID.toString() + ": " + twoDecimals(change.previousEnd) + "s \u2192 "
        + twoDecimals(change.alignedEnd) + "s";
}

// Yields the times that clip ends may be aligned to. A `bpm` from the caller overrides the
// analysed one; with either, the beats form an even grid, and without a tempo the detected beat
// times are used.
std::vector<double> beatAlignmentBeats(const VideoEditorBeatAnalysis& analysis, std::optional<double> bpm,
    double clipStart, double timelineEnd, int stride)
{
    const std::optional<double> tempo = bpm ? bpm : analysis.bpm;
    std::vector<double> beats;
    if (tempo) {
        // The grid starts on the first detected transient so that it lines up with the sound;
        // clipStart stands in when none was found.
        const double start = analysis.transientTimes.empty() ? clipStart : analysis.transientTimes.front();
        beats = makeBeatGrid(*tempo, start, timelineEnd);
    } else {
        beats = analysis.beatTimes;
    }
    // The lower bound also keeps the loop below moving, since a step of 0 would never end. A
    // stride of 4 keeps beats 0, 4, 8 and so on, and 40 is treated as 16.
    const std::size_t step = static_cast<std::size_t>(std::clamp(stride, 1, 16));
    std::vector<double> kept;
    for (std::size_t i = 0; i < beats.size(); i += step)
        kept.push_back(beats[i]);
    return kept;
}

// Returns at most `count` ascending times, either those requested or a spread chosen from the
// timeline's shape.
std::vector<double> inspectionFrameTimes(
    const VideoEditorModel& editor, const std::optional<std::vector<double>>& requested, int count)
{
    // Raising a negative extent to 0 keeps the clamp below valid, as std::clamp needs its lower
    // bound not to exceed the upper one.
    const double extent = std::max(editor.timelineExtent.peek(), 0.0);
    const auto limit = static_cast<std::size_t>(std::max(count, 0));
    if (requested && !requested->empty()) {
        std::vector<double> times;
        for (const double time : *requested)
            times.push_back(std::clamp(time, 0.0, extent));
        // std::unique removes only neighbouring duplicates, so sorting must come first. With an
        // extent of 10, the request {12, 3, 3, -1} becomes 0, 3, 10; if the limit is lower, the
        // earliest times stay.
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        times.resize(std::min(times.size(), limit));
        return times;
    }
    if (extent == 0)
        return {};
    // The last candidate sits 0.04 s before the end, not on it: an extent of 10 gives 0, 2.5, 5,
    // 7.5 and 9.96.
    std::vector<double> candidates{0, 0.25 * extent, 0.5 * extent, 0.75 * extent, std::max(extent - 0.04, 0.0)};
    for (const auto& clip : editor.videoClips()) {
        const double start = editor.timelineStart(clip.id).value_or(0);
        // Starts at 0 are skipped because 0 is already a candidate.
        if (start > 0 && start < extent)
            candidates.push_back(start);
    }
    std::stable_sort(candidates.begin(), candidates.end());
    std::vector<double> kept;
    for (const double time : candidates) {
        // Times closer than 0.03 s to one already kept are dropped, so a cut beside a quarter mark
        // does not use up two frames.
        if (std::none_of(kept.begin(), kept.end(), [&](double earlier) { return std::abs(time - earlier) < 0.03; }))
            kept.push_back(time);
    }
    if (kept.size() <= limit)
        return kept;
    // Integer division spreads the picks from first to last: nine kept times with a limit of 6
    // give indices 0, 1, 3, 4, 6 and 8. The divisor of 1 for small limits avoids dividing by zero
    // at limit 1, which picks the first time, and gives the first and last at limit 2.
    const std::size_t divisor = limit < 3 ? 1 : limit - 1;
    std::vector<double> spread;
    for (std::size_t i = 0; i < limit; ++i)
        spread.push_back(kept[(kept.size() - 1) * i / divisor]);
    return spread;
}

void removeFileUnlessKept(const std::string& path, bool keep)
{
    if (keep)
        return;
    // The error_code overload reports failure instead of throwing, and the result is dropped:
    // cleanup must not replace the command's own outcome.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Orders files from newest to oldest when used as a sort comparison. A file whose time cannot be
// read counts as the oldest, and equal times compare false both ways, as sorting requires.
bool isModifiedLater(const std::string& path, const std::string& other)
{
    const auto modified = [](const std::string& file) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(file, error);
        return error ? std::filesystem::file_time_type::min() : time;
    };
    return modified(path) > modified(other);
}

} // namespace quillfen
