/*
 * Starts and cancels exports for the assistant and waits until the editor has finished. Both
 * coroutines watch the editor's isExporting flag and sleep between looks, so the editor does the
 * work and they only follow it. Each creates its presence object before its first wait, because a
 * sleep that returns false is how they learn that the editor closed or the command was stopped.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIExport.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIExportDestination.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

// Case does not matter, so "4K" and "UHD" both give 4K. A word that is not recognised, such as
// "1440p", falls back to full HD and is not refused.
VideoEditorExportResolution assistantExportResolution(std::string word)
{
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word == "4k" || word == "uhd")
        return VideoEditorExportResolution::uhd4K;
    if (word == "720p" || word == "hd")
        return VideoEditorExportResolution::hd;
    return VideoEditorExportResolution::fullHD;
}

} // namespace

QCoro::Task<AIModuleCommandResult> exportVideoForAssistant(VideoEditorModel& editor,
    std::filesystem::path workspaceRoot, AIJSONValue::Object arguments, VideoEditorAIProgress progress,
    CancellationToken stop)
{
    // The arguments are taken by value so that the coroutine owns them across its waits, whatever
    // the caller does with its own.
    const VideoEditorAIPresence presence(editor, std::move(stop));
    if (!editor.hasClips() || editor.isRebuilding.peek())
        co_return Failure(AIAppControlError::unavailable("The video timeline is empty or still preparing."));
    const auto resolutionWord = optionalStringArgument("resolution", arguments);
    if (!resolutionWord)
        co_return Failure(resolutionWord.error());
    const auto filename = optionalStringArgument("filename", arguments);
    if (!filename)
        co_return Failure(filename.error());
    const VideoEditorExportResolution resolution = assistantExportResolution(resolutionWord.value().value_or("1080p"));
    // The project name stands in only when no filename was given; a blank one is trimmed to an
    // empty string and passed on like that.
    const std::string name
        = filename.value() ? trimmingWhitespaceAndNewlines(*filename.value()) : editor.projectName.peek();
    // The timeline has clips at this point, so having no video clips means there is only sound to
    // write.
    const std::string extension = editor.videoClips().empty() ? "m4a" : "mp4";
    auto made = exportDestinationPath(workspaceRoot, name, extension);
    if (!made)
        co_return Failure(AIAppControlError::unavailable(made.error()));
    const std::filesystem::path destination = std::move(made).value();
    const std::string fileName = destination.filename().string();

    editor.exportProject(destination.string(), resolution, false);
    // The call above returns while the export is still running, so this flag is what shows whether
    // it started.
    if (!editor.isExporting.peek())
        co_return Failure(editorFeedbackOr(editor, "The video export could not start."));
    if (progress)
        progress("Exporting AI Workspace/Exports/" + fileName + "\u2026");
    // Below every real value, so the first full tenth is reported. Progress 0.37 gives 3 and the
    // text "30%"; the next message comes at 0.4, and 0 is never announced.
    int reportedTenths = -1;
    while (editor.isExporting.peek()) {
        // A stopped command takes its export with it; the editor removes the unfinished file.
        if (presence.isStopped()) {
            editor.cancelExport();
            co_return Failure(AIAppControlError::stopped());
        }
        const int tenths = static_cast<int>(std::floor(editor.exportProgress.peek() * 10));
        if (tenths > 0 && tenths > reportedTenths) {
            if (progress)
                progress("Video export " + std::to_string(std::min(tenths * 10, 100)) + "%.");
            reportedTenths = tenths;
        }
        auto pause = presence.sleep(250ms);
        if (!co_await std::move(pause)) {
            // A closed editor must be ruled out first, because cancelExport would otherwise be
            // called on an object that is gone.
            if (!presence.isOpen())
                co_return Failure(VideoEditorAIPresence::closedError());
            editor.cancelExport();
            co_return Failure(AIAppControlError::stopped());
        }
    }
    std::error_code ignored;
    // The file on disk decides between success and failure. The error_code form does not throw,
    // and a lookup that fails counts as no file.
    if (!std::filesystem::exists(destination, ignored))
        co_return Failure(editorFeedbackOr(editor, "The video export failed."));
    if (progress)
        progress("Video export finished.");
    co_return "Video exported: AI Workspace/Exports/" + fileName + ".";
}

QCoro::Task<AIModuleCommandResult> cancelVideoExportForAssistant(
    VideoEditorModel& editor, VideoEditorAIProgress progress, CancellationToken stop)
{
    const VideoEditorAIPresence presence(editor, std::move(stop));
    if (!editor.isExporting.peek())
        co_return Failure(AIAppControlError::unavailable("No video export is active."));
    editor.cancelExport();
    if (progress)
        progress("Cancelling the video export\u2026");
    // Measured on the editor's own monotonic clock, the same one the loop reads, so changes to the
    // wall clock don't affect the limit.
    const MonotonicTime deadline = editor.clock().monotonicNow() + 15s;
    while (editor.isExporting.peek() && editor.clock().monotonicNow() < deadline) {
        auto pause = presence.sleep(50ms);
        if (!co_await std::move(pause))
            co_return Failure(presence.endedError());
    }
    // The loop ends either because the export stopped or because the 15 seconds ran out, so the
    // flag is read once more to tell which.
    if (editor.isExporting.peek())
        co_return Failure(AIAppControlError::unavailable("The video export is still cancelling."));
    co_return std::string("Video export cancelled; the partial file was removed.");
}

} // namespace quillfen
