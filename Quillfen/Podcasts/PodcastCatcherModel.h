#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Podcasts/PodcastClient.h"
#include "Quillfen/Podcasts/PodcastPlayer.h"
#include "Quillfen/Podcasts/PodcastRecords.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class Clock;
class SettingsStore;

// The podcast catcher's one state object: the subscriptions and the selected one, the selected show's
// episodes, the directory search results, and the playback of one episode at a time through one
// player. Subscriptions and the selection live in the settings ("podcastSubscriptions",
// "selectedPodcastSubscription"); nothing else is stored. Every feed result is applied only while
// `feedOperationGeneration` still holds the value its operation began with, every search result only
// while the search generation does, so late answers change nothing. Main thread only.
//
// A stored list with subscriptions that do not read starts with every one that does; the stored list
// as it was is first kept under `unreadableDataFolder` (UnreadableStoredData.h). While it cannot be
// kept, the stored list is left as it was and changes stay in memory (`subscriptionsAreUnsaved`); they
// are saved once it is kept, tried again at each change, every few seconds on `clock` and at the
// program's end (`saveHeldSubscriptions`).
class PodcastCatcherModel {
public:
    PodcastCatcherModel(SettingsStore* defaults, std::shared_ptr<PodcastClientProtocol> client,
        std::unique_ptr<PodcastPlayer> player, std::string unreadableDataFolder = {},
        std::shared_ptr<Clock> clock = nullptr);
    ~PodcastCatcherModel();
    PodcastCatcherModel(const PodcastCatcherModel&) = delete;
    PodcastCatcherModel& operator=(const PodcastCatcherModel&) = delete;

    SettingsStore* defaults() const { return m_defaults; }
    const std::shared_ptr<PodcastClientProtocol>& client() const { return m_client; }
    PodcastPlayer& player() { return *m_player; }

    // Callers that subscribe to a directory result increment it first and pass the new value.
    std::uint64_t feedOperationGeneration = 0;
    std::uint64_t searchOperationGeneration() const { return m_searchOperationGeneration; }

    Observable<std::optional<std::string>> loadedFeedArtworkURL;
    Observable<std::vector<PodcastSubscription>> subscriptions;
    Observable<std::optional<std::string>> selectedSubscriptionID;
    Observable<std::vector<PodcastEpisode>> episodes;
    Observable<std::vector<PodcastSearchResult>> searchResults;
    Observable<std::optional<PodcastEpisode>> currentEpisode;
    Observable<double> currentTime;
    Observable<double> duration; // 0 until a length is known
    Observable<bool> isPlaying;
    Observable<bool> isLoadingFeed;
    Observable<bool> isSearching;
    Observable<std::optional<std::string>> errorMessage;
    // Why the selected show's feed could not be read the last time it was loaded (the connection was
    // lost, the feed does not read): shown with the show, whose episodes stay listed. Cleared when its
    // feed loads again, another show is selected or it is removed.
    Observable<std::optional<std::string>> selectedFeedError;
    // Whether the stored list did not read whole and could not be set aside, so that changes are not
    // saved yet; each change, a try every few seconds and the program's end try again.
    Observable<bool> subscriptionsAreUnsaved;

    // The first subscription whose id is the selected one.
    std::optional<PodcastSubscription> selectedSubscription() const;
    // The current episode's artwork, else the loaded feed's, else the selected subscription's.
    std::optional<std::string> displayArtworkURL() const;

    // A directory search for the trimmed query (fewer than 2 characters clear the search instead).
    // Cancelling the token drops the outcome.
    QCoro::Task<> search(std::string query, CancellationToken cancellation = {});
    void clearSearch();
    // Subscribes to a typed feed address.
    QCoro::Task<> addSubscription(std::string feedURLString);
    // Fetches the feed, then adds (or refreshes and moves to the front) the subscription, selects it
    // and lists its episodes. Does nothing unless `generation` is the current feed generation.
    QCoro::Task<> subscribe(std::string feedURL, std::optional<std::string> title, std::string author,
        std::optional<std::string> artworkURL, std::uint64_t generation);
    // Selects a subscription and loads its feed (again, when it is already selected).
    QCoro::Task<> select(std::string subscriptionID);
    // Loads the selected show's feed when no episodes are listed, or when the listed ones are the last
    // run's (`restoreLastRun`).
    QCoro::Task<> loadSelectedFeedIfNeeded();
    void removeSelectedSubscription();
    // The program ends: a stored list still held is tried once more, and the subscriptions are saved
    // when it is kept.
    void saveHeldSubscriptions();

    void play(const PodcastEpisode& episode);
    void togglePlayback();
    void seek(double seconds);
    void stop();

    PodcastRestartState restartState() const;
    void restore(const PodcastRestartState& state);
    // At a start after the user left the program: `restore`, the listed episodes kept only until the
    // show's feed is read at the first load (and kept when it cannot be read).
    void restoreLastRun(const PodcastRestartState& state);

private:
    QCoro::Task<> loadFeed(PodcastSubscription subscription, std::uint64_t generation);
    // Fetches the feed at `feedURL` as feed operation `generation` (showing the loading state); nothing when
    // a later operation has begun or the model is gone, in which case the caller touches nothing.
    QCoro::Task<std::optional<PodcastFeedOutcome>> fetchFeed(std::string feedURL, std::uint64_t generation);
    void saveSubscriptions();
    // Lists `list` as the episodes of the subscription `subscriptionID` (none: of no show).
    void listEpisodes(std::vector<PodcastEpisode> list, std::optional<std::string> subscriptionID);
    void saveSelection();
    void startDurationLoad(const std::shared_ptr<PodcastPlayerItem>& item, const std::string& episodeID);

    SettingsStore* m_defaults;
    std::shared_ptr<PodcastClientProtocol> m_client;
    std::unique_ptr<PodcastPlayer> m_player;
    std::uint64_t m_searchOperationGeneration = 0;
    // Cancels the fetch and reading of the feed operation in flight, when a later one begins or the
    // selected show is removed.
    CancellationSource m_feedCancellation;
    UnreadableStoredList m_unreadableSubscriptions;
    // The subscription whose feed the listed episodes come from.
    std::optional<std::string> m_episodesSubscriptionID;
    // Whether the listed episodes are the last run's, which the first load reads anew.
    bool m_episodesFromLastRun = false;
    // Tasks that outlive a call hold this weakly and stop once it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
