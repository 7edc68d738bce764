/*
 * Puts media files on the editor's timeline for the assistant and reports how each import ended.
 * The two command entry points first settle which file is meant, by redeeming a permission token
 * or by looking up the newest recording, then await importMediaIntoVideoEditor and answer with
 * importSummary. That coroutine gets no completion result from the editor: it compares the clip
 * list with a snapshot taken beforehand and watches the importing, rebuilding and feedback state.
 * authorizeVideoEditorImport comes earlier in the exchange, as it supplies the token that the
 * redeeming command spends.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

// At this interval the 120 s limit allows about 1200 looks at the editor's state.
constexpr auto importPollInterval = 100ms;
constexpr auto importTimeLimit = 120s;

// Whether the grant the "token" names came from a remembered folder; read before redeeming spends it.
// Anything unknown counts as allowed once.
bool grantRemembersAccess(const AIFileAccessBroker* broker, const AIJSONValue::Object& arguments)
{
    // A missing or malformed token is not reported here: redeemAuthorizedMedia gets the same
    // arguments, and its failure is what the caller returns.
    const auto token = requiredUUIDArgument("token", arguments);
    if (!token || broker == nullptr)
        return false;
    const auto found = broker->grants().find(token.value());
    return found != broker->grants().end() && found->second.remembersAccess;
}

} // namespace

QCoro::Task<VideoEditorAIResult<void>> importMediaIntoVideoEditor(VideoEditorModel& editor, std::string path,
    VideoEditorAIProgress progress, std::shared_ptr<const AIAuthorizedMediaOpenFile> checked, bool remembersAccess,
    CancellationToken stop)
{
    const auto report = [&progress](const std::string& line) {
        if (progress)
            progress(line);
    };
    const std::string name = std::filesystem::path(path).filename().string();
    // The match is on the exact path text, so the same file reached by a differently spelled path
    // counts as a new import.
    for (const auto& clip : editor.clips.peek()) {
        if (clip.url == path) {
            editor.selectClip(clip.id, false);
            report(name + " is already in the timeline; selected its existing clip.");
            co_return VideoEditorAIResult<void>::success();
        }
    }
    // The snapshot has to precede the import call: afterwards, a clip id outside this set is the
    // only sign that a clip was added.
    std::set<Uuid> before;
    for (const auto& clip : editor.clips.peek())
        before.insert(clip.id);
    report("Importing " + name + " into the Video Editor\u2026");
    // The import records its own undo step: it must not merge into an earlier one.
    editor.closeUndoCoalescing();
    if (!remembersAccess)
        editor.ephemeralImportURLs.insert(path);
    // Created before the first suspension, while the reference to the editor still holds; from
    // here on it tells whether the editor may be touched.
    const VideoEditorAIPresence presence(editor, std::move(stop));
    if (checked)
        editor.importCheckedMedia(path, checked->readPath(), checked->file, std::nullopt);
    else
        editor.importMedia({path}, std::nullopt);
    // A zero-length sleep still suspends once, so the event loop can run queued work before the
    // first look. The editor can go during it, hence the check before editor.clock() is called.
    co_await QCoro::sleepFor(0ms);
    if (!presence.isOpen())
        co_return Failure(VideoEditorAIPresence::closedError());

    Clock& clock = editor.clock();
    // The wait ends when the command goes away, is stopped, or the editor goes; the editor's import
    // itself runs on.
    const VideoEditorAIWorkCancellation cancel(presence);
    const CancellationToken token = cancel.token();
    const MonotonicTime deadline = clock.monotonicNow() + importTimeLimit;
    while (true) {
        if (clock.monotonicNow() >= deadline)
            co_return Failure(AIAppControlError::unavailable("The media import timed out."));
        if (presence.isStopped())
            co_return Failure(AIAppControlError::stopped());
        const auto& clips = editor.clips.peek();
        const bool added = std::any_of(
            clips.begin(), clips.end(), [&](const VideoEditorClip& clip) { return !before.contains(clip.id); });
        // Both flags must be clear: a new clip may already be listed while the timeline is still
        // being rebuilt, and success should mean the timeline is ready for the next command.
        const bool idle = !editor.isImporting.peek() && !editor.isRebuilding.peek();
        if (added && idle) {
            // Closed a second time so that an edit made after the import does not merge into its
            // undo step.
            editor.closeUndoCoalescing();
            report("Media import finished.");
            co_return VideoEditorAIResult<void>::success();
        }
        // Idle with no new clip is a failure only once the editor has left a message. Without one
        // the loop keeps polling until the deadline.
        if (idle) {
            if (const auto& feedback = editor.feedback.peek(); feedback && !feedback->empty())
                co_return Failure(AIAppControlError::unavailable(*feedback));
        }
        const bool slept = co_await clock.sleep(importPollInterval, token);
        // This check must come before the next round, which reads the editor again. A sleep that
        // ended early for neither of these reasons is reported as cancelled below.
        if (!presence.isOpen() || presence.isStopped())
            co_return Failure(presence.endedError());
        if (!slept)
            co_return Failure(AIAppControlError::unavailable("The media import was cancelled."));
    }
}

VideoEditorAIResult<std::string> authorizeVideoEditorImport(
    AIFileAccessBroker* broker, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress)
{
    if (progress)
        progress("A media permission prompt is open.");
    // Without a broker nobody can be asked, so the answer is the same as for a denied request.
    if (broker == nullptr)
        return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied)));
    auto reply = broker->authorizeMediaImport(arguments, "videoEditor", progress);
    if (!reply)
        return Failure(AIAppControlError::unavailable(reply.error()));
    return reply.value();
}

QCoro::Task<VideoEditorAIResult<std::string>> importAuthorizedVideoEditorMedia(VideoEditorModel& editor,
    AIFileAccessBroker* broker, AIJSONValue::Object arguments, VideoEditorAIProgress progress, CancellationToken stop)
{
    // Only the very file the user picked: a file or link put in its place since is refused here,
    // before the editor reads anything.
    const bool remembersAccess = grantRemembersAccess(broker, arguments);
    const auto granted = redeemAuthorizedMedia(broker, arguments, "videoEditor");
    if (!granted)
        co_return Failure(granted.error());
    // Shared ownership lets the import hold the open file while this coroutine still reads its url
    // for the summary.
    const auto checked = std::make_shared<const AIAuthorizedMediaOpenFile>(granted.value());
    auto importing = importMediaIntoVideoEditor(
        editor, checked->url.string(), std::move(progress), checked, remembersAccess, std::move(stop));
    const auto imported = co_await std::move(importing);
    if (!imported)
        co_return Failure(imported.error());
    co_return importSummary(editor, checked->url.filename().string());
}

QCoro::Task<VideoEditorAIResult<std::string>> importLatestRecordingIntoVideoEditor(VideoEditorModel& editor,
    const AudioRecorderService* recorder, AIJSONValue::Object arguments, VideoEditorAIProgress progress,
    CancellationToken stop)
{
    const auto track = latestRecordingTrackArgument(recorder, arguments);
    if (!track)
        co_return Failure(track.error());
    // With no checked file the editor opens the recording by its path, and passing true for
    // remembersAccess keeps that path out of ephemeralImportURLs.
    auto importing
        = importMediaIntoVideoEditor(editor, track.value().path, std::move(progress), nullptr, true, std::move(stop));
    const auto imported = co_await std::move(importing);
    if (!imported)
        co_return Failure(imported.error());
    co_return importSummary(editor, "latest " + track.value().label + " recording");
}

} // namespace quillfen
