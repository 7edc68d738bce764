/*
 * Runs the delayed directory search and the subscription to a search result as coroutines on the
 * catcher they are given.
 */
#include "Quillfen/Podcasts/Views/PodcastSearchSteps.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastRecords.h"

#include <chrono>

namespace quillfen {

QCoro::Task<> runDebouncedPodcastSearch(PodcastCatcherModel& catcher, Clock& clock, const std::string& query,
    CancellationToken token, const std::function<void()>& afterPause)
{
    const auto pause = std::chrono::milliseconds(podcastSearchPauseMilliseconds);
    const bool waited = co_await clock.sleep(pause, token);
    // The token is checked as well, so a cancel that arrives just as the pause ends still stops
    // the search.
    if (!waited || token.isCancelled()) {
        co_return;
    }
    if (afterPause) {
        afterPause();
    }
    const std::string trimmed = podcastTrimmed(query);
    if (podcastCharacterCount(trimmed) >= 2) {
        co_await catcher.search(trimmed, token);
    } else {
        catcher.clearSearch();
    }
}

QCoro::Task<bool> subscribeToSearchResult(PodcastCatcherModel& catcher, const PodcastSearchResult& result)
{
    // Takes the next number, say 5; if it reads 6 after the wait, a later operation has taken
    // over.
    const std::uint64_t generation = ++catcher.feedOperationGeneration;
    co_await catcher.subscribe(result.feedURL, result.title, result.author, result.artworkURL, generation);
    co_return generation == catcher.feedOperationGeneration;
}

} // namespace quillfen
