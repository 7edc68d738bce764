#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/VideoEditor/Model/VideoEditorBeatAnalysis.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class VideoEditorModel;

// The pieces the assistant's video editor commands share: readers that turn the model's clip ids into
// checked ids, the text-clip style, the beat loop and the reply texts. Main thread, like the editor.

template <typename T> using VideoEditorAIResult = Result<T, AIAppControlError>;
using VideoEditorAIProgress = std::function<void(const std::string&)>;

// "%.2f" with a point whatever the locale; a magnitude below 0.005 is "0.00" (never "-0.00").
std::string twoDecimals(double value);
// The shortest text that reads back as the same double, with ".0" on whole numbers (1 is "1.0").
std::string plainDouble(double value);

// An absent key gives nothing; a string that is not a UUID is refused.
VideoEditorAIResult<std::optional<Uuid>> optionalUUIDArgument(
    std::string_view key, const AIJSONValue::Object& arguments);

// The required "id" of a media clip of either kind.
VideoEditorAIResult<Uuid> clipIDArgument(const VideoEditorModel& editor, const AIJSONValue::Object& arguments);
// The required "id" of a text clip.
VideoEditorAIResult<Uuid> textClipIDArgument(const VideoEditorModel& editor, const AIJSONValue::Object& arguments);
// The required "id" of a clip whose own sound is heard: an audio clip, or a video clip with its audio
// still attached.
VideoEditorAIResult<Uuid> audioClipIDArgument(const VideoEditorModel& editor, const AIJSONValue::Object& arguments);
// The optional "id" of a video clip, else the selected clip, which must be a video clip.
VideoEditorAIResult<Uuid> targetVideoClipID(const VideoEditorModel& editor, const AIJSONValue::Object& arguments);

bool hasID(const VideoEditorClip& clip, const Uuid& id);
bool isVideoClip(const VideoEditorClip& clip, const Uuid& id);
bool isVideoClipWithAttachedAudio(const VideoEditorClip& clip, const Uuid& id);

const VideoEditorClip* findVideoEditorClip(const VideoEditorModel& editor, const Uuid& id);
const VideoEditorTextClip* findVideoEditorTextClip(const VideoEditorModel& editor, const Uuid& id);

// The "loop" command: trims a video clip to `beats_per_loop` beats at `bpm` and duplicates it so the
// clip plays `count` times; the result line goes to `progress`.
VideoEditorAIResult<void> createBeatLoop(
    VideoEditorModel& editor, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress);

// Checks every style argument of a text clip ("text", "font", "font_size", "character_spacing",
// "color", "drop_shadow", "x", "y", "fade_in", "fade_out", "start") before applying any, then applies
// those given and selects the text clip. `fontChoices` are the fonts a text clip may use.
VideoEditorAIResult<void> applyTextClipStyle(VideoEditorModel& editor, const Uuid& textClipID,
    const AIJSONValue::Object& arguments, const std::vector<std::string>& fontChoices);

std::string importSummary(const VideoEditorModel& editor, const std::string& name);
// `verb` is "Added", "Updated", "Moved", "Duplicated" or "Unlinked".
std::string textClipSummary(const VideoEditorModel& editor, const Uuid& textClipID, const std::string& verb);
// The one-line state of the editor most commands answer with.
std::string videoEditorStatusSummary(const VideoEditorModel& editor);
// An "unavailable" refusal with the editor's last status text, or `fallback` when it has none.
AIAppControlError editorFeedbackOr(const VideoEditorModel& editor, const std::string& fallback);

// The easing arguments ("easing", "x1", "y1", "x2", "y2") over `base`.
VideoEditorAIResult<VideoEditorKeyframeCurve> keyframeCurveArguments(
    const AIJSONValue::Object& arguments, const VideoEditorKeyframeCurve& base);

// The clip whose audio a beat analysis reads: "audio_id" when it names a clip with audio, else the
// selected clip with audio, the first audio clip, the first video clip whose audio is attached.
VideoEditorAIResult<VideoEditorClip> beatAnalysisClip(
    const VideoEditorModel& editor, const AIJSONValue::Object& arguments);
std::string beatAnalysisSummary(const VideoEditorBeatAnalysis& analysis, const VideoEditorClip& clip);
std::string beatAlignmentChangeLine(const VideoEditorBeatAlignmentChange& change);
// The beats a cut is snapped to: a grid at the tempo ("bpm", else the detected one) from the first
// transient (or the clip's start) to the timeline's end, else the detected beats; every `stride`-th.
std::vector<double> beatAlignmentBeats(const VideoEditorBeatAnalysis& analysis, std::optional<double> bpm,
    double clipStart, double timelineEnd, int stride);

// The timeline times an inspection sheet shows, ascending: the requested ones held within the timeline
// (without repeats, at most `count`), else the video cuts and five fixed points (start, quarters, just
// before the end) without near neighbours, `count` of them spread evenly when there are more.
std::vector<double> inspectionFrameTimes(
    const VideoEditorModel& editor, const std::optional<std::vector<double>>& requested, int count);
// Deletes a temporary file unless it is to be kept; a file already gone is no failure.
void removeFileUnlessKept(const std::string& path, bool keep);
// Whether the first file's content changed strictly later than the second's; a file whose date cannot
// be read counts as the oldest.
bool isModifiedLater(const std::string& path, const std::string& other);

} // namespace quillfen
