#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimeZone;

namespace quillfen {

class PodcastCatcherModel;
struct PodcastEpisode;
struct PodcastSearchResult;
struct PodcastSubscription;

// The text compared when the assistant names a show or an episode: trimmed, "-" and " " as "_",
// lower case, composed Unicode form.
std::string podcastMatchKey(std::string_view text);
// Lower is better: 0 equal, 100+ the candidate begins with the query, 1000+ contains it, 2000+ is
// contained in it (an empty candidate is contained in every query), 10000 + position otherwise.
std::int64_t podcastTitleMatchScore(const std::string& queryKey, const std::string& candidateKey, std::size_t position);
// The best-scoring title (the earlier on equal scores); none for an empty list or no relation at all.
std::optional<std::size_t> bestPodcastTitleMatch(const std::string& queryKey, const std::vector<std::string>& titles);
// The same over search results, but falling back to the first result.
std::optional<std::size_t> bestPodcastSearchResult(
    const std::string& queryKey, const std::vector<PodcastSearchResult>& results);
// The latest published episode (a dated one beats an undated one; the earlier on ties).
std::optional<std::size_t> latestPodcastEpisode(const std::vector<PodcastEpisode>& episodes);

// "Podcasts: <n> subscription(s), <n> episode(s); <title or nothing playing>."
std::string podcastStatusLine(const PodcastCatcherModel& model);

// The assistant's podcast commands (status, play_requested, search, clear_search, add_feed,
// add_search_result, select_subscription, remove_subscription, refresh, play_episode, play, pause,
// toggle_playback, skip, seek, stop). Progress lines of a play request go to the context's reporters.
QCoro::Task<AIModuleCommandResult> runPodcastCommand(
    PodcastCatcherModel& model, std::string commandKey, AIJSONValue::Object arguments, AIAppControlContext context);

// Finds the show among the subscriptions or in the directory, loads its episodes and plays the named
// or the latest episode; `report` receives the progress lines.
QCoro::Task<AIModuleCommandResult> playRequestedPodcast(PodcastCatcherModel& model, std::string show,
    std::optional<std::string> episode, std::optional<bool> latest, std::function<void(const std::string&)> report);

// The text of the "podcasts" scope of the app-data snapshot; dates in `zone`.
std::string podcastsScopeText(const PodcastCatcherModel& model, const QTimeZone& zone);

// The podcast commands (chat and voice) and the "podcasts" scope text.
void registerPodcastAIControl(AIAppControlRegistry& registry, PodcastCatcherModel& model);

} // namespace quillfen
