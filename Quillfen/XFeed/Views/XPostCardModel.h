#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Foundation/ScheduledCardModel.h"
#include "Quillfen/XFeed/XPostClient.h"

namespace quillfen {

class AppModel;

// The X card's state and refresh: what the card shows (a message, the loading line or the posts),
// the appearance task (keyed by the selection, the refresh interval and the token flag; a change of
// any of them starts it again) with its cache rules, one fetch at a time with the token read from the
// keychain first, and the links it opens. Main thread only; the clock is the model's.
class XPostCardModel final : public ScheduledCardModel {
    Q_OBJECT

public:
    // A cached feed is shown for this long after its fetch; then it has expired.
    static constexpr double cacheLifetimeSeconds = 86'400;

    enum class LoadState { idle, loading, loaded, failed, expired };

    // What the middle of the card shows; the texts are the user's language.
    struct Content {
        enum class Kind { message, loading, posts };
        Kind kind = Kind::loading;
        std::string title; // message only
        std::string detail; // message only
        bool showsRetry = false;
    };

    // `openURL` hands a post or profile address to the system.
    XPostCardModel(AppModel& model, XPostClient client, std::function<void(const std::string&)> openURL,
        QObject* parent = nullptr);

    LoadState state() const { return m_state; }
    // The feed shown while `state` is loaded.
    const std::optional<XPostFeed>& feed() const { return m_feed; }

    bool hasSearchTerm() const;
    // Both fields normalised, joined by "|", lower case: one key for one selection.
    static std::string selectionKey(const std::string& hashtag, const std::string& mentionUsername);
    // "<selection key>|<minutes>|<true/false>".
    std::string taskIdentity() const;
    // "HASHTAGS + MENTIONS", "HASHTAGS" or "MENTIONS", from the trimmed fields.
    std::string sectionTitle() const;
    // The search terms joined by " · "; empty without a term.
    std::string followedTermsText() const;
    // The first `xFeedDisplayCount` posts of the shown feed.
    std::vector<XPost> visiblePosts() const;
    Content content() const;
    bool canRefresh() const;
    // "Updated <time>" while a feed is shown, the last refresh's error instead when there is one.
    std::string footerText() const;

    // The refresh button and "Try Again": one fetch in a task of its own that nothing cancels (its
    // feed still reaches the model's cache when the card has gone meanwhile).
    void refresh();
    // Drops the model's cached feed (memory and settings) and shows "Cached posts expired".
    void expireCachedFeed();
    // Nothing while the dashboard is being rearranged.
    void openPost(const XPost& post) const;
    void openAuthorProfile(const XPost& post) const;

private:
    // The appearance task.
    QCoro::Task<> runSchedule(CancellationToken token) override;
    QCoro::Task<> performRefresh(CancellationToken token);
    void setState(LoadState state, std::optional<XPostFeed> feed = std::nullopt);

    AppModel& m_model;
    XPostClient m_client;
    std::function<void(const std::string&)> m_openURL;
    LoadState m_state = LoadState::idle;
    std::optional<XPostFeed> m_feed;
};

} // namespace quillfen
