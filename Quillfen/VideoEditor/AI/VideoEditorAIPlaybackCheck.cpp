/*
 * Plays a stretch of the edited timeline in real time, then hands over to the caller's `inspect`
 * coroutine, whose answer becomes the command's answer. Arguments are read before playback is
 * touched, so a malformed one leaves the editor as it was.
 */
#include "Quillfen/VideoEditor/AI/VideoEditorAIPlaybackCheck.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <algorithm>
#include <utility>

namespace quillfen {

QCoro::Task<AIModuleCommandResult> playbackCheckForAssistant(VideoEditorModel& editor, AIJSONValue::Object arguments,
    VideoEditorAIProgress progress, std::function<QCoro::Task<AIModuleCommandResult>()> inspect, CancellationToken stop)
{
    const auto start = optionalNumberArgument("start", arguments);
    if (!start)
        co_return Failure(start.error());
    const auto seconds = optionalNumberArgument("seconds", arguments);
    if (!seconds)
        co_return Failure(seconds.error());
    // Absent gives 5; 0.1 is raised to 0.25 and 60 is cut to 12.
    const double length = std::min(12.0, std::max(0.25, seconds.value().value_or(5)));
    editor.seek(start.value().value_or(0));
    editor.play();
    // play() is not asked for a result; the playing state shows whether it took effect.
    if (!editor.isPlaying.peek())
        co_return Failure(AIAppControlError::unavailable("The edited timeline is not ready to play."));
    if (progress)
        progress("Playing the edited timeline for " + twoDecimals(length) + " seconds\u2026");
    const VideoEditorAIPresence presence(editor, std::move(stop));
    auto playing = presence.sleep(secondsDuration(length));
    // On false the editor may be gone, so nothing here touches it, not even to pause.
    if (!co_await std::move(playing))
        co_return Failure(presence.endedError());
    editor.pause();
    if (progress)
        progress("Playback check finished; sampling the edited result\u2026");
    auto inspecting = inspect();
    co_return co_await std::move(inspecting);
}

} // namespace quillfen
