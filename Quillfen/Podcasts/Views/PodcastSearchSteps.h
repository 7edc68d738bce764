#pragma once

#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

class Clock;
class PodcastCatcherModel;
struct PodcastSearchResult;

// The pause the directory searches wait for after the last keystroke.
inline constexpr int podcastSearchPauseMilliseconds = 350;

// The step every directory search field runs when its text changes: waits for the pause, then
// searches for the trimmed text (2 characters or more) or clears the catcher's search. Stops without
// a trace when `token` is cancelled first; `afterPause` (when set) runs once the pause has passed,
// before the search. The arguments outlive the step.
QCoro::Task<> runDebouncedPodcastSearch(PodcastCatcherModel& catcher, Clock& clock, const std::string& query,
    CancellationToken token, const std::function<void()>& afterPause);

// Subscribes to a directory result as the newest feed operation (an earlier one still loading drops its
// outcome). Gives false when a later feed operation superseded it, so its outcome is not this add's;
// otherwise the catcher's errorMessage tells how it ended.
QCoro::Task<bool> subscribeToSearchResult(PodcastCatcherModel& catcher, const PodcastSearchResult& result);

} // namespace quillfen
