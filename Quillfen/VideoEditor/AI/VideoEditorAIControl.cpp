/*
 * Registers the handler that runs the assistant's video editor commands, and the text that
 * describes the open project to it. The handler compares the command key in turn: commands that
 * wait become coroutines it awaits, and what is left goes to performVideoEditorEdit inside one
 * undo group. Beat analysis is shared by three commands, so it sits in one coroutine that returns
 * the result together with the clip it used. Since the editor can close during a wait, the
 * coroutines here check a presence object after waiting and before they touch the editor again.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAICommands.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIExport.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPlaybackCheck.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Analysis/VideoEditorBeatAnalysisTask.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

// Picks the clip from the arguments, analyses its sound in the background and returns both. A
// success means the editor was still open and the command not stopped when the wait ended;
// alignToBeats relies on this, as it uses `editor` straight afterwards without a check of its own.
QCoro::Task<VideoEditorAIResult<std::pair<VideoEditorBeatAnalysis, VideoEditorClip>>> analyzeClipBeats(
    VideoEditorModel& editor, const Object& arguments, const VideoEditorAIProgress& progress, CancellationToken stop)
{
    using Outcome = VideoEditorAIResult<std::pair<VideoEditorBeatAnalysis, VideoEditorClip>>;
    auto chosen = beatAnalysisClip(editor, arguments);
    if (!chosen)
        co_return Outcome(Failure(chosen.error()));
    // Held by value in the coroutine, so the media path, trims and title stay valid across the
    // wait even if the editor's clips change meanwhile.
    const VideoEditorClip clip = std::move(chosen).value();
    // A clip the timeline gives no start for is analysed as if it began at 0.
    const double start = editor.timelineStart(clip.id).value_or(0);
    if (progress)
        progress("Analyzing the waveform and transient timing in " + clip.title + "\u2026");
    // The analysis stops when the command goes away, is stopped, or the editor goes.
    const VideoEditorAIPresence presence(editor, std::move(stop));
    // Built from `presence`, so it has to come after it and is destroyed before it. Both must live
    // until the await below has finished, because the background work holds the token.
    const VideoEditorAIWorkCancellation cancel(presence);
    auto running
        = analyzeBeatsInBackground(clip.mediaPath(), clip.timeMap, clip.trimStart, clip.trimEnd, start, cancel.token());
    auto analysis = co_await std::move(running);
    // Tested before the result is read: work that was cut short may come back as a failure too,
    // and the reply should then say that the editor closed or the command was stopped, not that
    // the analysis failed.
    if (!presence.isOpen() || presence.isStopped())
        co_return Outcome(Failure(presence.endedError()));
    if (!analysis)
        co_return Outcome(Failure(AIAppControlError::unavailable(analysis.error().message)));
    co_return Outcome(std::pair{std::move(analysis).value(), clip});
}

// Analyses first, then reads `bpm` and `beat_stride`, so a malformed number is refused only after
// the analysis has run, but before a clip has moved.
QCoro::Task<AIModuleCommandResult> alignToBeats(
    VideoEditorModel& editor, const Object& arguments, const VideoEditorAIProgress& progress, CancellationToken stop)
{
    // `stop` is passed as a copy because the wait for the preview further down needs it again.
    auto analysing = analyzeClipBeats(editor, arguments, progress, stop);
    auto analysed = co_await std::move(analysing);
    if (!analysed)
        co_return Failure(analysed.error());
    // Both names refer into `analysed`, which must therefore stay alive to the end of the
    // coroutine.
    const auto& [analysis, clip] = analysed.value();
    const auto bpm = optionalNumberArgument("bpm", arguments);
    if (!bpm)
        co_return Failure(bpm.error());
    const auto strideArgument = optionalIntegerArgument("beat_stride", arguments);
    if (!strideArgument)
        co_return Failure(strideArgument.error());
    // Clamped while still 64 bits wide, so a huge value can't wrap in the cast: a missing stride
    // gives 1, 0 or -3 gives 1, and 40 gives 16.
    const int stride = static_cast<int>(std::clamp<std::int64_t>(strideArgument.value().value_or(1), 1, 16));
    // The clip's start and the timeline's extent are read now, after the analysis, so the beats
    // are laid out for the timeline as it stands when the cuts are moved.
    const std::vector<double> beats = beatAlignmentBeats(
        analysis, bpm.value(), editor.timelineStart(clip.id).value_or(0), editor.timelineExtent.peek(), stride);
    if (beats.empty())
        co_return Failure(AIAppControlError::unavailable(
            "No reliable beats were found. Supply bpm explicitly or choose a clearer audio track."));
    if (progress)
        progress("Snapping video cut points to the detected beat grid\u2026");
    // This command returns before the undo group at the end of the handler, so it has to separate
    // itself from earlier edits here, before the clips move.
    editor.closeUndoCoalescing();
    const auto changes = editor.alignClipsToBeats(beats);
    // Nothing to move counts as success, and the analysis summary tells the assistant what was
    // found.
    if (changes.empty())
        co_return "No video transitions needed adjustment for " + clip.title + ". "
            + beatAnalysisSummary(analysis, clip);
    // The clips have moved (one undo step) when a stop ends this wait for the preview.
    const VideoEditorAIPresence presence(editor, std::move(stop));
    // The reply waits until the preview has been rebuilt, looking every 50 ms with no time limit.
    // A false sleep returns at once, so the loop condition never reads an editor that has gone.
    while (editor.isRebuilding.peek()) {
        if (!co_await presence.sleep(std::chrono::milliseconds(50)))
            co_return Failure(presence.endedError());
    }
    std::string list;
    // At most 32 changes are spelled out, while the reply still gives the full number: 40 changes
    // read as "Aligned 40" with 32 of them listed.
    for (std::size_t i = 0; i < changes.size() && i < 32; ++i)
        list += (i > 0 ? ", " : "") + beatAlignmentChangeLine(changes[i]);
    const std::string target = stride == 1 ? "the beat" : "every " + std::to_string(stride) + " beats";
    co_return "Aligned " + std::to_string(changes.size()) + " video transition(s) to " + target + " using " + clip.title
        + ". Changes: " + list + ".";
}

} // namespace

// The handler and the scope text keep references to `registry` and `editor`, and `access` is
// copied with its plain pointers. All of these objects must outlive the registration.
void registerVideoEditorAIControl(AIAppControlRegistry& registry, VideoEditorModel& editor,
    std::function<std::vector<std::string>()> fontChoices, VideoEditorAIAccess access)
{
    // Only a missing function is replaced. One that returns an empty list is kept, and that list
    // is handed on as it is.
    if (!fontChoices)
        fontChoices = [] { return videoEditorAvailableFontNames(); };
    registry.registerModuleCommands(DesktopModule::videoEditor,
        [&registry, &editor, fontChoices, access](
            const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
            const VideoEditorAIProgress progress = aiModuleProgressReporter(command.context);
            const CancellationToken& stop = command.context.cancellation;
            if (command.commandKey == "analyze_audio") {
                auto analysing = analyzeClipBeats(editor, command.arguments, progress, stop);
                auto analysed = co_await std::move(analysing);
                if (!analysed)
                    co_return Failure(analysed.error());
                co_return beatAnalysisSummary(analysed.value().first, analysed.value().second);
            }
            // Commands that wait for the export or for playback.
            if (command.commandKey == "export") {
                auto exporting
                    = exportVideoForAssistant(editor, access.workspaceRoot, command.arguments, progress, stop);
                co_return co_await std::move(exporting);
            }
            if (command.commandKey == "cancel_export") {
                auto cancelling = cancelVideoExportForAssistant(editor, progress, stop);
                co_return co_await std::move(cancelling);
            }
            if (command.commandKey == "preview_and_inspect") {
                // The sheet is the one "inspect_timeline" makes from the same arguments.
                AIModuleCommand inspection = command;
                // Only the key of the copy changes, so the second run sees the same arguments,
                // route and cancellation. The closure owns this copy and does not depend on
                // `command`.
                inspection.commandKey = "inspect_timeline";
                auto checking = playbackCheckForAssistant(
                    editor, command.arguments, progress,
                    [&registry, inspection]() -> QCoro::Task<AIModuleCommandResult> {
                        // Looked up when the check asks for the sheet, not when the command
                        // starts, so a handler that is no longer registered by then gives a
                        // refusal.
                        const AIModuleCommandHandler* handler
                            = registry.moduleCommands(DesktopModule::videoEditor, inspection.context.route);
                        if (!handler)
                            co_return Failure(AIAppControlError::unavailable("The video editor is not available."));
                        // When the handler found is this one, the call re-enters it with
                        // "inspect_timeline". That branch never starts a playback check, so the
                        // nesting ends there.
                        auto inspecting = (*handler)(inspection);
                        co_return co_await std::move(inspecting);
                    },
                    stop);
                co_return co_await std::move(checking);
            }
            if (command.commandKey == "align_to_beats") {
                auto aligning = alignToBeats(editor, command.arguments, progress, stop);
                co_return co_await std::move(aligning);
            }
            // Media import and the inspection sheet: the user's files and the picture reach the assistant
            // only through the brokers.
            if (command.commandKey == "authorize_import")
                co_return authorizeVideoEditorImport(access.files, command.arguments, progress);
            if (command.commandKey == "import_authorized") {
                auto importing
                    = importAuthorizedVideoEditorMedia(editor, access.files, command.arguments, progress, stop);
                co_return co_await std::move(importing);
            }
            if (command.commandKey == "import_latest_recording") {
                auto importing
                    = importLatestRecordingIntoVideoEditor(editor, access.recorder, command.arguments, progress, stop);
                co_return co_await std::move(importing);
            }
            if (command.commandKey == "inspect_timeline") {
                // The beat analysis is passed as a function, not as a result, so it starts only
                // after the user has consented and there are frames to draw.
                auto inspecting = inspectVideoTimeline(
                    editor, access, command.arguments, progress, [&editor, &command, progress, stop] {
                        return analyzeClipBeats(editor, command.arguments, progress, stop);
                    });
                co_return co_await std::move(inspecting);
            }
            // Declared outside the block so that the undo group has closed before the reply is
            // looked at. The group also covers a refused command, which may already have applied
            // its earlier arguments.
            std::optional<VideoEditorAIResult<std::string>> reply;
            {
                // Whatever steps the editor records for one command are one undo step for the user.
                VideoEditorUndoGroup step(editor);
                reply = performVideoEditorEdit(editor, command.commandKey, command.arguments, progress, fontChoices());
            }
            // An empty optional means the key is unknown. A command that was recognised but
            // refused has a value holding the error, and the last line passes that on unchanged.
            if (!reply)
                co_return Failure(
                    AIAppControlError::invalid("unsupported video editor command '" + command.commandKey + "'"));
            co_return std::move(*reply);
        });
    // Built anew from the editor at each capture, so the text follows the project's current state.
    registry.registerScopeText(AIAppDataScope::videoEditor,
        [&editor](const AIAppDataCaptureContext&) { return videoEditorScopeText(editor); });
}

} // namespace quillfen
