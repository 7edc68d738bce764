/*
 * Holds the podcast state and changes it around coroutine fetches: a call raises a generation
 * counter, awaits the client and applies the answer if that counter is unchanged. Adding a feed
 * runs through subscribe and fetchFeed; selecting, removing and the first load run through
 * loadFeed and fetchFeed. On success both paths hand their episodes to listEpisodes, which also
 * records whose they are. Playback goes straight to the player, whose time observer writes
 * position and play state back. Background work holds m_alive weakly and stops once the destructor
 * has reset it.
 */
#include "Quillfen/Podcasts/PodcastCatcherModel.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr const char* subscriptionsKey = "podcastSubscriptions";
constexpr const char* selectionKey = "selectedPodcastSubscription";

} // namespace

PodcastCatcherModel::PodcastCatcherModel(SettingsStore* defaults, std::shared_ptr<PodcastClientProtocol> client,
    std::unique_ptr<PodcastPlayer> player, std::string unreadableDataFolder, std::shared_ptr<Clock> clock)
    : m_defaults(defaults)
    , m_client(std::move(client))
    , m_player(std::move(player))
{
    if (m_defaults) {
        // Every subscription that reads is kept; a stored list that does not read whole is kept aside
        // as it was before the subscriptions that did read replace it.
        if (const auto stored = m_defaults->storedValue(subscriptionsKey)) {
            // A stored value that is not data counts as an empty list that did not read whole, so
            // it is set aside like a damaged one instead of being overwritten by the next save.
            const SettingsData* data = stored->asData();
            auto decoded = data ? decodePodcastSubscriptions(settingsDataString(*data))
                                : ReadableElements<PodcastSubscription>{{}, false};
            subscriptions.initialize(std::move(decoded.elements));
            if (!decoded.complete) {
                if (m_unreadableSubscriptions.keep(unreadableDataFolder, subscriptionsKey, *stored, Date::now())) {
                    saveSubscriptions();
                }
                subscriptionsAreUnsaved.initialize(m_unreadableSubscriptions.isHeld());
                // The retry saves the list as it is at that moment, not as it was read here, so
                // changes made in the meantime are included.
                m_unreadableSubscriptions.retryWhileHeld(std::move(clock), [this] { saveSubscriptions(); });
            }
        }
        // The id is not checked against the list. One that matches no subscription makes
        // selectedSubscription() return nothing, as if none were selected.
        selectedSubscriptionID.initialize(m_defaults->stringValue(selectionKey));
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_player->setTimeObserver([this, alive](double seconds) {
        if (alive.expired()) {
            return;
        }
        // A NaN or infinite position leaves currentTime as it was, and -0.2 becomes 0. The play
        // state is taken from the rate in either case, replacing the value that play() or
        // togglePlayback() set at once.
        if (std::isfinite(seconds)) {
            currentTime = std::max(seconds, 0.0);
        }
        isPlaying = m_player->rate() > 0;
    });
}

PodcastCatcherModel::~PodcastCatcherModel()
{
    // Tasks still waiting on the player or the client see this and stop; a feed still being read stops.
    m_alive.reset();
    m_feedCancellation.cancel();
    // Dropped after m_alive, so a time callback during the player's teardown finds the flag
    // expired and leaves the observables alone.
    m_player.reset();
}

std::optional<PodcastSubscription> PodcastCatcherModel::selectedSubscription() const
{
    const auto& id = selectedSubscriptionID.get();
    if (!id) {
        return std::nullopt;
    }
    for (const auto& subscription : subscriptions.get()) {
        if (subscription.id == *id) {
            return subscription;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PodcastCatcherModel::displayArtworkURL() const
{
    if (const auto& episode = currentEpisode.get(); episode && episode->artworkURL) {
        return episode->artworkURL;
    }
    if (const auto& loaded = loadedFeedArtworkURL.get()) {
        return loaded;
    }
    // Covers the time after a start before a feed has loaded, when the stored subscription may
    // already carry artwork.
    if (const auto selected = selectedSubscription()) {
        return selected->artworkURL;
    }
    return std::nullopt;
}

// MARK: Search

QCoro::Task<> PodcastCatcherModel::search(std::string query, CancellationToken cancellation)
{
    const std::string term = podcastTrimmed(query);
    // Counted after trimming, so " a " is one character and clears the search.
    if (podcastCharacterCount(term) < 2) {
        clearSearch();
        co_return;
    }
    // Taken before the wait. If search A gets 4 and search B then gets 5, A's late answer compares
    // 4 with 5 and is dropped.
    const std::uint64_t generation = ++m_searchOperationGeneration;
    isSearching = true;
    errorMessage = std::nullopt;
    const std::weak_ptr<bool> alive = m_alive;
    // The local copy keeps the client alive through the wait even if the model is destroyed; no
    // member may be read afterwards until `alive` has been checked.
    const auto client = m_client;
    const PodcastSearchOutcome outcome = co_await client->search(term, cancellation);
    if (alive.expired()) {
        co_return;
    }
    const bool current = generation == m_searchOperationGeneration;
    if (outcome) {
        if (cancellation.isCancelled() || !current) {
            co_return;
        }
        searchResults = outcome.value();
        isSearching = false;
        co_return;
    }
    // Cancelling is no error: earlier results stay and no message appears. The busy flag is
    // cleared only while no newer search or clearSearch() has taken over.
    if (outcome.error().cancelled) {
        if (current) {
            isSearching = false;
        }
        co_return;
    }
    if (cancellation.isCancelled() || !current) {
        co_return;
    }
    // Old results go with a failure, so the message does not stand beside answers to another
    // query.
    searchResults.set({});
    isSearching = false;
    errorMessage = outcome.error().message;
}

void PodcastCatcherModel::clearSearch()
{
    // The search in flight is not cancelled here; raising the generation makes its answer stale.
    ++m_searchOperationGeneration;
    searchResults.set({});
    isSearching = false;
    errorMessage = std::nullopt;
}

// MARK: Subscriptions

QCoro::Task<> PodcastCatcherModel::addSubscription(std::string feedURLString)
{
    const std::string text = podcastTrimmed(feedURLString);
    // Checked before the generation is raised, so a mistyped address does not interrupt a feed
    // that is still loading.
    if (!podcastFormsURL(text)) {
        errorMessage = podcastCatcherErrorMessage(PodcastCatcherError::invalidFeedURL);
        co_return;
    }
    const std::uint64_t generation = ++feedOperationGeneration;
    co_await subscribe(text, std::nullopt, std::string(), std::nullopt, generation);
}

// Nothing is stored until the feed has been fetched and read, so a failing address adds no
// subscription and leaves the selection and the listed episodes as they were.
QCoro::Task<> PodcastCatcherModel::subscribe(std::string feedURL, std::optional<std::string> title, std::string author,
    std::optional<std::string> artworkURL, std::uint64_t generation)
{
    const std::optional<PodcastFeedOutcome> fetched = co_await fetchFeed(feedURL, generation);
    // Nothing means a newer operation took over or the model is gone. isLoadingFeed is left alone,
    // as it now belongs to that newer operation.
    if (!fetched) {
        co_return;
    }
    const PodcastFeedOutcome& outcome = *fetched;
    if (!outcome) {
        isLoadingFeed = false;
        errorMessage = outcome.error().message;
        co_return;
    }
    const ParsedPodcastFeed& feed = outcome.value();
    const std::string trimmedTitle = title ? podcastTrimmed(*title) : std::string();
    // The caller's title, author and artwork win over the feed's; a title of blanks or an empty
    // author falls back to the feed's own.
    PodcastSubscription subscription{feedURL, trimmedTitle.empty() ? feed.title : trimmedTitle,
        author.empty() ? feed.author : author, feedURL, artworkURL ? artworkURL : feed.artworkURL};
    // An entry with the same id is taken out before the insert, so subscribing again to C in A, B,
    // C gives C, A, B rather than a duplicate.
    subscriptions.mutate([&](std::vector<PodcastSubscription>& list) {
        std::erase_if(list, [&](const PodcastSubscription& existing) { return existing.id == subscription.id; });
        list.insert(list.begin(), subscription);
    });
    saveSubscriptions();
    selectedSubscriptionID = subscription.id;
    saveSelection();
    listEpisodes(feed.episodes, subscription.id);
    selectedFeedError = std::nullopt;
    // The reverse preference of the stored record: here the feed's own artwork goes before the one
    // passed in.
    loadedFeedArtworkURL = feed.artworkURL ? feed.artworkURL : subscription.artworkURL;
    searchResults.set({});
    isLoadingFeed = false;
}

QCoro::Task<> PodcastCatcherModel::select(std::string subscriptionID)
{
    // Copied out of the list, which may change during the wait below. An unknown id changes
    // nothing.
    std::optional<PodcastSubscription> found;
    for (const auto& subscription : subscriptions.peek()) {
        if (subscription.id == subscriptionID) {
            found = subscription;
            break;
        }
    }
    if (!found) {
        co_return;
    }
    // Selecting the same show again keeps its error visible until the new load succeeds.
    if (selectedSubscriptionID.peek() != subscriptionID) {
        selectedFeedError = std::nullopt;
    }
    selectedSubscriptionID = subscriptionID;
    // The stored artwork stands in until the feed answers.
    loadedFeedArtworkURL = found->artworkURL;
    saveSelection();
    const std::uint64_t generation = ++feedOperationGeneration;
    co_await loadFeed(*found, generation);
}

QCoro::Task<> PodcastCatcherModel::loadSelectedFeedIfNeeded()
{
    const auto selected = selectedSubscription();
    if ((!episodes.peek().empty() && !m_episodesFromLastRun) || !selected) {
        co_return;
    }
    // Cleared before the wait, so the last run's episodes cause one load. A further call during
    // it, or after it failed, returns above while they are still listed.
    m_episodesFromLastRun = false;
    const std::uint64_t generation = ++feedOperationGeneration;
    co_await loadFeed(*selected, generation);
}

QCoro::Task<std::optional<PodcastFeedOutcome>> PodcastCatcherModel::fetchFeed(
    std::string feedURL, std::uint64_t generation)
{
    // A caller's number may already be outdated; returning here keeps it from cancelling the newer
    // fetch or touching its flags.
    if (generation != feedOperationGeneration) {
        co_return std::nullopt;
    }
    isLoadingFeed = true;
    errorMessage = std::nullopt;
    // Only the newest feed operation is applied: the fetch and reading of an earlier one stop.
    m_feedCancellation.cancel();
    // Each fetch gets a source of its own, which a later fetch or a removal can cancel.
    m_feedCancellation = CancellationSource();
    const CancellationToken cancellation = m_feedCancellation.token();
    const std::weak_ptr<bool> alive = m_alive;
    const auto client = m_client;
    PodcastFeedOutcome outcome = co_await client->feed(feedURL, cancellation);
    // `alive` comes first: once the model is gone, the generation member may no longer be read.
    if (alive.expired() || generation != feedOperationGeneration) {
        co_return std::nullopt;
    }
    co_return std::optional<PodcastFeedOutcome>(std::move(outcome));
}

// The subscription is taken by value because the coroutine runs on after the caller's copy or the
// list entry may be gone.
QCoro::Task<> PodcastCatcherModel::loadFeed(PodcastSubscription subscription, std::uint64_t generation)
{
    const std::optional<PodcastFeedOutcome> fetched = co_await fetchFeed(subscription.feedURL, generation);
    if (!fetched) {
        co_return;
    }
    const PodcastFeedOutcome& outcome = *fetched;
    if (!outcome) {
        // A feed that could not be read (cut short, unreadable) takes nothing away: the show keeps the
        // episodes it has, and says why they were not refreshed. Another show's stay no longer.
        if (m_episodesSubscriptionID != subscription.id) {
            listEpisodes({}, std::nullopt);
            loadedFeedArtworkURL = subscription.artworkURL;
        }
        isLoadingFeed = false;
        errorMessage = outcome.error().message;
        // Kept apart from errorMessage, which the next search clears while this one stays with the
        // show.
        selectedFeedError = outcome.error().message;
        co_return;
    }
    listEpisodes(outcome.value().episodes, subscription.id);
    selectedFeedError = std::nullopt;
    loadedFeedArtworkURL = outcome.value().artworkURL ? outcome.value().artworkURL : subscription.artworkURL;
    isLoadingFeed = false;
}

// Every change of `episodes` here goes through this method, so the recorded owner matches the
// list. loadFeed relies on that to decide whether a failed load may keep it.
void PodcastCatcherModel::listEpisodes(std::vector<PodcastEpisode> list, std::optional<std::string> subscriptionID)
{
    m_episodesFromLastRun = false;
    m_episodesSubscriptionID = std::move(subscriptionID);
    episodes = std::move(list);
}

void PodcastCatcherModel::removeSelectedSubscription()
{
    const auto selected = selectedSubscriptionID.peek();
    if (!selected) {
        return;
    }
    // Makes a feed operation in flight stale, so its answer cannot add or list the removed show
    // again.
    const std::uint64_t generation = ++feedOperationGeneration;
    m_feedCancellation.cancel();
    subscriptions.mutate([&](std::vector<PodcastSubscription>& list) {
        std::erase_if(list, [&](const PodcastSubscription& subscription) { return subscription.id == *selected; });
    });
    saveSubscriptions();
    std::optional<PodcastSubscription> next;
    if (!subscriptions.peek().empty()) {
        // The first remaining show is taken, not the neighbour: removing C from A, B, C selects A.
        next = subscriptions.peek().front();
    }
    selectedSubscriptionID = next ? std::optional<std::string>(next->id) : std::nullopt;
    saveSelection();
    listEpisodes({}, std::nullopt);
    loadedFeedArtworkURL = next ? next->artworkURL : std::nullopt;
    // Playback ends whichever show the current episode came from.
    stop();
    // The cancelled fetch returns without clearing this flag, so it is done here, before the load
    // below sets it again.
    isLoadingFeed = false;
    errorMessage = std::nullopt;
    selectedFeedError = std::nullopt;
    if (next) {
        // The task carries the generation of this removal. If another show is selected before it
        // runs, fetchFeed finds a newer number and does nothing.
        TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive), subscription = *next, generation](
                              CancellationToken) -> QCoro::Task<> {
            if (alive.expired()) {
                co_return;
            }
            co_await loadFeed(subscription, generation);
        });
    }
}

void PodcastCatcherModel::saveSubscriptions()
{
    // A stored list that could not be set aside is never saved over.
    subscriptionsAreUnsaved = !m_unreadableSubscriptions.maySave(Date::now());
    if (m_defaults && !subscriptionsAreUnsaved.peek()) {
        m_defaults->setValue(
            subscriptionsKey, SettingsValue(settingsData(encodePodcastSubscriptions(subscriptions.peek()))));
    }
}

void PodcastCatcherModel::saveHeldSubscriptions()
{
    m_unreadableSubscriptions.retryNow();
}

void PodcastCatcherModel::saveSelection()
{
    if (!m_defaults) {
        return;
    }
    if (const auto& id = selectedSubscriptionID.peek()) {
        m_defaults->setValue(selectionKey, SettingsValue(*id));
    } else {
        // With no selection the key is removed, so no stale id is read at the next start.
        m_defaults->removeValue(selectionKey);
    }
}

// MARK: Playback

void PodcastCatcherModel::play(const PodcastEpisode& episode)
{
    currentEpisode = episode;
    currentTime = 0;
    // The feed's length serves first, or 0 if it gives none, until the player's own arrives: 1800
    // may become 1795.4.
    duration = episode.duration.value_or(0);
    auto item = m_player->makeItem(episode.audioURL);
    // The new item must be in place before play(), which would otherwise resume the previous one.
    m_player->replaceCurrentItem(item);
    m_player->play();
    isPlaying = true;
    startDurationLoad(item, episode.id);
}

void PodcastCatcherModel::startDurationLoad(
    const std::shared_ptr<PodcastPlayerItem>& item, const std::string& episodeID)
{
    // The item is held weakly until the task runs, so one already replaced and released is not
    // loaded.
    TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive), weakItem = std::weak_ptr<PodcastPlayerItem>(item),
                          episodeID](CancellationToken) -> QCoro::Task<> {
        auto held = weakItem.lock();
        if (!held || alive.expired()) {
            co_return;
        }
        PodcastPlayer& player = *m_player;
        const std::optional<double> loaded = co_await player.loadDuration(std::move(held));
        // An unknown, infinite or non-positive length leaves the feed's value in place.
        if (alive.expired() || !loaded || !std::isfinite(*loaded) || *loaded <= 0) {
            co_return;
        }
        // Another episode may have started during the wait; its length must not be overwritten.
        if (currentEpisode.peek() && currentEpisode.peek()->id == episodeID) {
            duration = *loaded;
        }
    });
}

void PodcastCatcherModel::togglePlayback()
{
    if (isPlaying.peek()) {
        m_player->pause();
        isPlaying = false;
        return;
    }
    if (!currentEpisode.peek()) {
        if (!episodes.peek().empty()) {
            // Taken by position, without comparing dates; an empty list does nothing.
            const PodcastEpisode newest = episodes.peek().front();
            play(newest);
        }
        return;
    }
    m_player->play();
    isPlaying = true;
}

void PodcastCatcherModel::seek(double seconds)
{
    double target = std::max(seconds, 0.0);
    // A duration of 0 means unknown and sets no upper bound. With 1800, seek(2000) goes to 1800
    // and seek(-5) to 0; with 0, seek(2000) stays 2000.
    if (duration.peek() > 0) {
        target = std::min(target, duration.peek());
    }
    m_player->seek(target);
    currentTime = target;
}

void PodcastCatcherModel::stop()
{
    m_player->pause();
    m_player->replaceCurrentItem(nullptr);
    // With no current episode, the next togglePlayback() starts the first listed one instead of
    // resuming.
    currentEpisode = std::nullopt;
    currentTime = 0;
    duration = 0;
    isPlaying = false;
}

// MARK: Restart

PodcastRestartState PodcastCatcherModel::restartState() const
{
    return PodcastRestartState{episodes.peek(), currentEpisode.peek(), currentTime.peek(), duration.peek(),
        loadedFeedArtworkURL.peek(), isPlaying.peek()};
}

void PodcastCatcherModel::restore(const PodcastRestartState& state)
{
    // The episodes listed before the relaunch were the selected show's.
    listEpisodes(state.episodes, state.episodes.empty() ? std::nullopt : selectedSubscriptionID.peek());
    loadedFeedArtworkURL = state.artworkURL;
    if (!state.currentEpisode) {
        return;
    }
    currentEpisode = state.currentEpisode;
    // Set before seek(), which limits the position by it; the item below must also be in place
    // first, so that the seek applies to it.
    duration = state.duration;
    m_player->replaceCurrentItem(m_player->makeItem(state.currentEpisode->audioURL));
    seek(state.currentTime);
    isPlaying = state.wasPlaying;
    if (state.wasPlaying) {
        m_player->play();
    }
}

void PodcastCatcherModel::restoreLastRun(const PodcastRestartState& state)
{
    restore(state);
    // Set after restore(), because listEpisodes() clears it. An empty list needs no mark, as
    // loadSelectedFeedIfNeeded() loads then anyway.
    m_episodesFromLastRun = !state.episodes.empty();
}

} // namespace quillfen
