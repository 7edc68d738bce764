/*
 * Lets a test decide what the podcast client and player answer, and when, without network or
 * sound. Each client call and duration load puts a shared PendingAnswer in a list and awaits it
 * through AnswerWait, which goes straight on if a value is already there and otherwise suspends
 * until the test calls answer(). Client outcomes are therefore queued before the call that uses
 * them, or given later when deferred is set. The player writes into a State object that the test
 * shares.
 */
#pragma once

// A scripted podcast client and a player that plays nothing, for the podcast suites.

#include "Quillfen/Podcasts/PodcastClient.h"
#include "Quillfen/Podcasts/PodcastPlayer.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::podcasttesting {

// One answer the test gives when it wants to.
template <typename T> struct PendingAnswer {
    // Empty means not answered yet. For duration loads T is itself optional, so an answer of "no
    // duration" still counts as answered.
    std::optional<T> value;
    std::coroutine_handle<> waiter;

    // The value is stored before resuming, because the waiting coroutine runs inside this call and
    // reads it at once. Clearing the waiter first keeps a second answer from resuming the same
    // handle again.
    void answer(T result)
    {
        value = std::move(result);
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }
};

// Serves one waiter and one read: a second suspend would overwrite the handle, and await_resume()
// moves the value out while leaving it marked as present.
template <typename T> struct AnswerWait {
    std::shared_ptr<PendingAnswer<T>> pending;
    bool await_ready() const noexcept { return pending->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
    T await_resume() { return std::move(*pending->value); }
};

// Answers at once from the scripted outcomes; with `deferred`, every call waits until the test
// answers it through `pendingSearches` or `pendingFeeds`.
class FakePodcastClient final : public PodcastClientProtocol {
public:
    // Read anew on each call, so a change affects later calls only. While it is set, the outcome
    // queues are left untouched.
    bool deferred = false;
    std::deque<PodcastSearchOutcome> searchOutcomes;
    std::deque<PodcastFeedOutcome> feedOutcomes;
    std::vector<std::string> searchTerms;
    std::vector<std::string> feedURLs;
    std::vector<CancellationToken> feedTokens;
    // Calls answered at once are listed here too, so an index counts all searches so far, not just
    // the waiting ones.
    std::vector<std::shared_ptr<PendingAnswer<PodcastSearchOutcome>>> pendingSearches;
    std::vector<std::shared_ptr<PendingAnswer<PodcastFeedOutcome>>> pendingFeeds;

    QCoro::Task<PodcastSearchOutcome> search(std::string term, CancellationToken) override
    {
        searchTerms.push_back(term);
        auto pending = std::make_shared<PendingAnswer<PodcastSearchOutcome>>();
        if (!deferred) {
            pending->value = next(searchOutcomes, PodcastSearchOutcome(std::vector<PodcastSearchResult>{}));
        }
        // Listed before the await, or the test could not reach the answer of a suspended call.
        pendingSearches.push_back(pending);
        AnswerWait<PodcastSearchOutcome> wait{pending};
        co_return co_await wait;
    }

    QCoro::Task<PodcastFeedOutcome> feed(std::string feedURL, CancellationToken cancellation) override
    {
        feedURLs.push_back(feedURL);
        feedTokens.push_back(cancellation);
        auto pending = std::make_shared<PendingAnswer<PodcastFeedOutcome>>();
        if (!deferred) {
            pending->value = next(
                feedOutcomes, PodcastFeedOutcome(Failure(PodcastClientFailure::of(PodcastCatcherError::invalidFeed))));
        }
        pendingFeeds.push_back(pending);
        AnswerWait<PodcastFeedOutcome> wait{pending};
        co_return co_await wait;
    }

private:
    // Takes outcomes in the order queued. With one feed outcome queued, the first call gets it and
    // the second gets the invalidFeed fallback.
    template <typename T> static T next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty()) {
            return fallback;
        }
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
};

// Records what the model asks of it; the test moves time and the rate, and answers duration loads.
class FakePodcastPlayer final : public PodcastPlayer {
public:
    // Held apart from the player so that a test can still read it after handing the player over to
    // the model.
    struct State {
        std::vector<std::string> calls;
        std::shared_ptr<PodcastPlayerItem> current;
        double rate = 0;
        double time = 0;
        // play(), pause() and seek() do not call it; a test that changes the time has to call it
        // itself.
        TimeObserver observer;
        // The weak pointer identifies the item without keeping it alive once its load has ended.
        std::vector<std::pair<std::weak_ptr<PodcastPlayerItem>, std::shared_ptr<PendingAnswer<std::optional<double>>>>>
            durationLoads;
    };

    explicit FakePodcastPlayer(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    ~FakePodcastPlayer() override
    {
        // Loads still waiting end with nothing, as when a player goes away.
        for (auto& [item, pending] : m_state->durationLoads) {
            if (!pending->value) {
                pending->answer(std::nullopt);
            }
        }
    }

    std::shared_ptr<PodcastPlayerItem> makeItem(const std::string& url) override
    {
        return std::make_shared<PodcastPlayerItem>(url);
    }
    void replaceCurrentItem(std::shared_ptr<PodcastPlayerItem> item) override
    {
        m_state->calls.push_back("replace " + (item ? item->url() : std::string("none")));
        m_state->current = std::move(item);
    }
    void play() override
    {
        m_state->calls.push_back("play");
        m_state->rate = 1;
    }
    void pause() override
    {
        m_state->calls.push_back("pause");
        m_state->rate = 0;
    }
    void seek(double seconds) override
    {
        // The log drops the fraction while the time keeps it: seeking to 12.9 records "seek 12"
        // and sets 12.9.
        m_state->calls.push_back("seek " + std::to_string(static_cast<long long>(seconds)));
        m_state->time = seconds;
    }
    double rate() const override { return m_state->rate; }
    double currentTime() const override { return m_state->time; }
    void setTimeObserver(TimeObserver observer) override { m_state->observer = std::move(observer); }
    QCoro::Task<std::optional<double>> loadDuration(std::shared_ptr<PodcastPlayerItem> item) override
    {
        auto pending = std::make_shared<PendingAnswer<std::optional<double>>>();
        m_state->durationLoads.emplace_back(item, pending);
        AnswerWait<std::optional<double>> wait{pending};
        co_return co_await wait;
    }

private:
    std::shared_ptr<State> m_state;
};

// The id also names the audio file, so "e1" gives e1.mp3 and different ids give different
// addresses. Without a published value, publishedAt keeps its default.
inline PodcastEpisode episode(
    std::string id, std::string title, std::optional<double> published = {}, std::optional<double> duration = {})
{
    PodcastEpisode result;
    result.id = id;
    result.title = std::move(title);
    result.audioURL = "https://cdn.example.com/" + id + ".mp3";
    if (published) {
        result.publishedAt = Date::fromReference(*published);
    }
    result.duration = duration;
    return result;
}

inline ParsedPodcastFeed feedOf(std::string title, std::vector<PodcastEpisode> episodes, std::string author = "Author",
    std::optional<std::string> artwork = std::string("https://example.com/feed.png"))
{
    return ParsedPodcastFeed{std::move(title), std::move(author), std::move(artwork), std::move(episodes)};
}

// An empty feedURL yields an address made from the id, ending in 2.xml for id 2; pass one to match
// an existing subscription.
inline PodcastSearchResult searchResult(std::int64_t id, std::string title, std::string feedURL = {})
{
    return PodcastSearchResult{id, title, "Maker of " + title,
        feedURL.empty() ? "https://feeds.example.com/" + std::to_string(id) + ".xml" : std::move(feedURL),
        std::nullopt};
}

inline PodcastClientFailure failure(PodcastCatcherError error)
{
    return PodcastClientFailure::of(error);
}

} // namespace quillfen::podcasttesting
