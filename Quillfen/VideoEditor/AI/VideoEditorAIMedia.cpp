#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Recorder/LatestRecordingTrack.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QCoroTimer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

constexpr auto importPollInterval = 100ms;
constexpr auto importTimeLimit = 120s;

} // namespace

QCoro::Task<VideoEditorAIResult<void>> importMediaIntoVideoEditor(
    VideoEditorModel& editor, std::string path, VideoEditorAIProgress progress)
{
    const auto report = [&progress](const std::string& line) {
        if (progress)
            progress(line);
    };
    const std::string name = std::filesystem::path(path).filename().string();
    for (const auto& clip : editor.clips.peek()) {
        if (clip.url == path) {
            editor.selectClip(clip.id, false);
            report(name + " is already in the timeline; selected its existing clip.");
            co_return VideoEditorAIResult<void>::success();
        }
    }
    std::set<Uuid> before;
    for (const auto& clip : editor.clips.peek())
        before.insert(clip.id);
    report("Importing " + name + " into the Video Editor\u2026");
    // The import records its own undo step: it must not merge into an earlier one.
    editor.closeUndoCoalescing();
    const VideoEditorAIPresence presence(editor);
    editor.importMedia({path}, std::nullopt);
    co_await QCoro::sleepFor(0ms);
    if (!presence.isOpen())
        co_return Failure(VideoEditorAIPresence::closedError());

    Clock& clock = editor.clock();
    // The wait ends when the command goes away or the editor does.
    const VideoEditorAIWorkCancellation cancel(presence);
    const CancellationToken token = cancel.token();
    const MonotonicTime deadline = clock.monotonicNow() + importTimeLimit;
    while (true) {
        if (clock.monotonicNow() >= deadline)
            co_return Failure(AIAppControlError::unavailable("The media import timed out."));
        const auto& clips = editor.clips.peek();
        const bool added = std::any_of(
            clips.begin(), clips.end(), [&](const VideoEditorClip& clip) { return !before.contains(clip.id); });
        const bool idle = !editor.isImporting.peek() && !editor.isRebuilding.peek();
        if (added && idle) {
            editor.closeUndoCoalescing();
            report("Media import finished.");
            co_return VideoEditorAIResult<void>::success();
        }
        if (idle) {
            if (const auto& feedback = editor.feedback.peek(); feedback && !feedback->empty())
                co_return Failure(AIAppControlError::unavailable(*feedback));
        }
        const bool slept = co_await clock.sleep(importPollInterval, token);
        if (!presence.isOpen())
            co_return Failure(VideoEditorAIPresence::closedError());
        if (!slept)
            co_return Failure(AIAppControlError::unavailable("The media import was cancelled."));
    }
}

VideoEditorAIResult<std::string> authorizeVideoEditorImport(
    AIFileAccessBroker* broker, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress)
{
    if (progress)
        progress("A media permission prompt is open.");
    if (broker == nullptr)
        return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied)));
    auto reply = broker->authorizeMediaImport(arguments, "videoEditor", progress);
    if (!reply)
        return Failure(AIAppControlError::unavailable(reply.error()));
    return reply.value();
}

QCoro::Task<VideoEditorAIResult<std::string>> importAuthorizedVideoEditorMedia(
    VideoEditorModel& editor, AIFileAccessBroker* broker, AIJSONValue::Object arguments, VideoEditorAIProgress progress)
{
    const auto token = requiredUUIDArgument("token", arguments);
    if (!token)
        co_return Failure(token.error());
    const AIAppControlError spent
        = AIAppControlError::invalid("the media permission token is missing, expired, or already used");
    if (broker == nullptr)
        co_return Failure(spent);
    // A token another module was given stays that module's.
    if (const auto found = broker->grants().find(token.value());
        found != broker->grants().end() && !found->second.module.empty() && found->second.module != "videoEditor")
        co_return Failure(spent);
    const auto grant = broker->redeem(token.value());
    if (!grant)
        co_return Failure(grant.error());
    // Only the very file the user picked: a file or link put in its place since is refused here,
    // before the editor reads anything.
    if (const auto opened = AIFileAccessBroker::openAuthorizedFile(grant.value()); !opened)
        co_return Failure(opened.error());
    const std::string path = grant.value().url.string();
    auto importing = importMediaIntoVideoEditor(editor, path, std::move(progress));
    const auto imported = co_await std::move(importing);
    if (!imported)
        co_return Failure(imported.error());
    co_return importSummary(editor, grant.value().url.filename().string());
}

QCoro::Task<VideoEditorAIResult<std::string>> importLatestRecordingIntoVideoEditor(VideoEditorModel& editor,
    const AudioRecorderService* recorder, AIJSONValue::Object arguments, VideoEditorAIProgress progress)
{
    const auto source = recordingSourceArgument(arguments);
    if (!source)
        co_return Failure(source.error());
    if (recorder == nullptr)
        co_return Failure(AIAppControlError::unavailable("No saved audio recording is available."));
    const auto file = latestRecordingTrackURL(*recorder, source.value());
    if (!file)
        co_return Failure(AIAppControlError::unavailable(file.error()));
    auto importing = importMediaIntoVideoEditor(editor, file.value(), std::move(progress));
    const auto imported = co_await std::move(importing);
    if (!imported)
        co_return Failure(imported.error());
    const std::string label = QString::fromStdString(displayName(source.value())).toLower().toStdString();
    co_return importSummary(editor, "latest " + label + " recording");
}

} // namespace quillfen
