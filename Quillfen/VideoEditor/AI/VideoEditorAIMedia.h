#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include <QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quillfen {

class AIFileAccessBroker;
struct AIAuthorizedMediaOpenFile;
class AudioRecorderService;

// Puts the file at `path` on the timeline and waits until the editor has made a clip of it: a file a
// clip already uses selects that clip instead. Lines: "<name> is already in the timeline; selected its
// existing clip.", "Importing <name> into the Video Editor…", "Media import finished.". Fails with the
// editor's message when it could not add the file, or after 120 s on the editor's clock. The editor
// reads the file on its own worker thread; with a `checked` file it reads that open file (its
// /proc/self/fd path, which the clip holds open) in place of whatever is at `path` now, then and after. The
// import is its own undo step. Without `remembersAccess` (a file allowed once) the project keeps no
// lasting reference to the file. A cancelled `stop` ends the wait (the editor's import runs on); so does
// the editor going. The one routine for every assistant command that puts a file on the timeline.
QCoro::Task<VideoEditorAIResult<void>> importMediaIntoVideoEditor(VideoEditorModel& editor, std::string path,
    VideoEditorAIProgress progress, std::shared_ptr<const AIAuthorizedMediaOpenFile> checked = {},
    bool remembersAccess = true, CancellationToken stop = {});

// authorize_import: asks the user for one media file and answers with its single-use token.
VideoEditorAIResult<std::string> authorizeVideoEditorImport(
    AIFileAccessBroker* broker, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress);
// import_authorized: spends the token (also when the import then fails) and imports the very file the
// user picked; a file put in its place since is refused.
QCoro::Task<VideoEditorAIResult<std::string>> importAuthorizedVideoEditorMedia(VideoEditorModel& editor,
    AIFileAccessBroker* broker, AIJSONValue::Object arguments, VideoEditorAIProgress progress,
    CancellationToken stop = {});
// import_latest_recording: imports the "source" track ("system-audio" unless given) of the recorder's
// newest saved recording, without a prompt; the reply names it "latest <source> recording".
QCoro::Task<VideoEditorAIResult<std::string>> importLatestRecordingIntoVideoEditor(VideoEditorModel& editor,
    const AudioRecorderService* recorder, AIJSONValue::Object arguments, VideoEditorAIProgress progress,
    CancellationToken stop = {});

// The beat analysis of the clip whose sound the sheet's strip shows, with that clip.
using VideoEditorAIBeatAnalysis
    = std::function<QCoro::Task<VideoEditorAIResult<std::pair<VideoEditorBeatAnalysis, VideoEditorClip>>>()>;

// inspect_timeline: with the user's consent, a contact sheet of up to six edited frames over the
// analysed clip's waveform and beats, written as "Inspections/video-timeline-<uuid>.jpg" in the AI
// workspace; the reply lists the frames and ends with the line that attaches the sheet for the
// assistant. A failed analysis leaves the strip empty; a failed render leaves no file.
QCoro::Task<VideoEditorAIResult<std::string>> inspectVideoTimeline(VideoEditorModel& editor, VideoEditorAIAccess access,
    AIJSONValue::Object arguments, VideoEditorAIProgress progress, VideoEditorAIBeatAnalysis analyse);
// Of the earlier sheets in `folder` ("video-timeline-*.jpg", any case of the extension) keeps the 19
// newest; other files stay. Never fails.
void pruneInspectionImages(const std::filesystem::path& folder);

} // namespace quillfen
