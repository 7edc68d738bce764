/*
 * Decides what the X posts card shows and when it fetches. A change to the followed terms, the
 * interval or the token flag alters the schedule key; the schedule then shows the cached feed,
 * fetches a new one or marks the old one expired, and goes on to wait or repeat. Scheduled and
 * requested refreshes share performRefresh, which puts a new feed in both this object and the
 * AppModel cache. The `changed` signal tells the view to read the content, posts and footer again.
 */
#include "Quillfen/XFeed/Views/XPostCardModel.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Formatting.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace quillfen {

namespace {

std::string text(const char* english)
{
    return QCoreApplication::translate("DesktopXPostModule", english).toStdString();
}

} // namespace

// The base receives a callback that reads m_model, which is bound only after the base is
// constructed, so the base must not call it from its own constructor.
XPostCardModel::XPostCardModel(
    AppModel& model, XPostClient client, std::function<void(const std::string&)> openURL, QObject* parent)
    : ScheduledCardModel([this] { return taskIdentity(); }, parent)
    , m_model(model)
    , m_client(std::move(client))
    , m_openURL(std::move(openURL))
{
    // These are exactly the values taskIdentity reads; a setting added to one place belongs in the
    // other.
    followScheduleKey(
        {&m_model.xFeedHashtag, &m_model.xFeedMentionUsername, &m_model.xFeedRefreshInterval, &m_model.hasXAPIToken});
    // The display count only needs a redraw, since visiblePosts cuts the list from the feed
    // already held.
    m_model.xFeedDisplayCount.observe(this, [this] { emit changed(); });
    m_model.isReorderingDesktopModules.observe(this, [this] { emit changed(); });
}

bool XPostCardModel::hasSearchTerm() const
{
    return !XFeedSelection::searchTerms(m_model.xFeedHashtag.peek(), m_model.xFeedMentionUsername.peek()).empty();
}

// Lowercasing makes a feed cached for "Cats" match "cats". The bar keeps the two fields apart, so
// hashtag "a" gives "a|" and account "a" gives "|a".
std::string XPostCardModel::selectionKey(const std::string& hashtag, const std::string& mentionUsername)
{
    return lowercased(
        XFeedSelection::normalized(hashtag, false) + "|" + XFeedSelection::normalized(mentionUsername, true));
}

// An example is "cats|bob|15|true". The key carries only whether a token exists, never the token
// itself.
std::string XPostCardModel::taskIdentity() const
{
    return selectionKey(m_model.xFeedHashtag.peek(), m_model.xFeedMentionUsername.peek()) + "|"
        + std::to_string(minutes(m_model.xFeedRefreshInterval.peek())) + "|"
        + (m_model.hasXAPIToken.peek() ? "true" : "false");
}

std::string XPostCardModel::sectionTitle() const
{
    // A field holding only spaces or line breaks counts as empty. If both are blank, the title
    // falls through to MENTIONS.
    const bool hashtag = !trimmingWhitespaceAndNewlines(m_model.xFeedHashtag.peek()).empty();
    const bool mention = !trimmingWhitespaceAndNewlines(m_model.xFeedMentionUsername.peek()).empty();
    if (hashtag && mention) {
        return text("HASHTAGS + MENTIONS");
    }
    return hashtag ? text("HASHTAGS") : text("MENTIONS");
}

std::string XPostCardModel::followedTermsText() const
{
    return XFeedSelection::joinedSearchTerms(m_model.xFeedHashtag.peek(), m_model.xFeedMentionUsername.peek());
}

std::vector<XPost> XPostCardModel::visiblePosts() const
{
    if (m_state != LoadState::loaded || !m_feed) {
        return {};
    }
    // A negative count becomes 0 before the cast to an unsigned type, and the smaller of count and
    // size keeps the end iterator inside the list: a count of 4 gives 4 of 10 posts, or all of 3.
    const auto count = static_cast<std::size_t>(std::max(0, m_model.xFeedDisplayCount.peek()));
    const auto& posts = m_feed->posts;
    return {posts.begin(), posts.begin() + static_cast<std::ptrdiff_t>(std::min(count, posts.size()))};
}

// The order of the checks sets which message wins: a missing token hides missing terms, and both
// hide the load state. The last field is true only for the failed and expired messages, the two
// that a new fetch can answer.
XPostCardModel::Content XPostCardModel::content() const
{
    using Kind = Content::Kind;
    if (!m_model.hasXAPIToken.peek()) {
        return {Kind::message, text("X API token required"),
            text("Add your bearer token in Desktop Settings \u2192 Services."), false};
    }
    if (!hasSearchTerm()) {
        return {Kind::message, text("Choose what to follow"),
            text("Enter a hashtag or username in Desktop Settings \u2192 Services."), false};
    }
    switch (m_state) {
    case LoadState::idle:
    case LoadState::loading:
        return {Kind::loading, {}, {}, false};
    case LoadState::loaded:
        if (m_feed && !m_feed->posts.empty()) {
            return {Kind::posts, {}, {}, false};
        }
        return {Kind::message, text("No recent posts found"), text("X recent search covers the previous seven days."),
            false};
    case LoadState::failed:
        return {Kind::message, text("Could not load the X feed"), m_refresh.failure, true};
    case LoadState::expired:
        break;
    }
    return {
        Kind::message, text("Cached posts expired"), text("Refresh to retrieve the current versions from X."), true};
}

bool XPostCardModel::canRefresh() const
{
    return !m_refresh.isRefreshing && m_model.hasXAPIToken.peek();
}

std::string XPostCardModel::footerText() const
{
    // An error takes the place of the update time, even while a loaded feed is still shown.
    if (m_refresh.refreshError) {
        return *m_refresh.refreshError;
    }
    if (m_state == LoadState::loaded && m_feed) {
        return QCoreApplication::translate("DesktopXPostModule", "Updated %1")
            .arg(formatShortTime(m_feed->fetchedAt))
            .toStdString();
    }
    return {};
}

// State and feed are replaced together so that they cannot disagree. No signal is sent from here;
// the caller emits `changed` once its updates are done.
void XPostCardModel::setState(LoadState state, std::optional<XPostFeed> feed)
{
    m_state = state;
    m_feed = std::move(feed);
}

QCoro::Task<> XPostCardModel::runSchedule(CancellationToken token)
{
    // This weak pointer lives in the coroutine, so it can still be tested after the card model is
    // gone, when reading any member would be invalid.
    const std::weak_ptr<bool> alive = m_alive;
    Clock& clock = m_model.clock();
    const bool settled = co_await settleSchedule(
        clock, token, m_model.hasXAPIToken.peek() && hasSearchTerm(), [this] { setState(LoadState::idle); });
    if (!settled) {
        co_return;
    }
    const XFeedRefreshInterval interval = m_model.xFeedRefreshInterval.peek();
    const auto& cached = m_model.cachedXPostFeed;
    const std::string key = selectionKey(m_model.xFeedHashtag.peek(), m_model.xFeedMentionUsername.peek());
    // The terms are compared before the age, so a fresh feed for other terms is never shown. This
    // first fetch happens with the manual interval too. Below, a feed whose age equals the
    // lifetime already counts as expired, and then only the automatic intervals fetch; manual just
    // says so.
    if (!cached || selectionKey(cached->selection.hashtag, cached->selection.mentionUsername) != key) {
        co_await performRefresh(token);
    } else if (clock.now() - cached->fetchedAt < cacheLifetimeSeconds) {
        setState(LoadState::loaded, *cached);
        emit changed();
    } else if (interval != XFeedRefreshInterval::manual) {
        co_await performRefresh(token);
    } else {
        expireCachedFeed();
    }
    // The refresh above may have outlasted the card model, so nothing below may touch a member
    // until this check has passed.
    if (!alive.lock()) {
        co_return;
    }

    const auto period = refreshDuration(interval);
    if (!period) {
        // The shown feed expires once, at the deadline taken now; a later refresh does not move it.
        if (m_state != LoadState::loaded || !m_feed) {
            co_return;
        }
        // The wait is the lifetime less the feed's age, so a feed fetched 100 seconds ago waits
        // 100 seconds less. The floor of 0 avoids a negative wait when the deadline has already
        // passed.
        const double remaining = std::max(0.0, cacheLifetimeSeconds - (clock.now() - m_feed->fetchedAt));
        const auto wait
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(remaining));
        const bool expired = co_await clock.sleep(wait, token);
        if (expired && alive.lock()) {
            expireCachedFeed();
        }
        co_return;
    }
    // The token may have been cancelled during the first refresh; without this check an outdated
    // schedule would go on to the repeating part.
    if (token.isCancelled()) {
        co_return;
    }
    const std::chrono::nanoseconds every = *period;
    // The interval was read once above. A new one changes the schedule key, so it is taken up by a
    // new run rather than by this loop.
    const std::function<QCoro::Task<>()> step = [this, token] { return performRefresh(token); };
    co_await repeatAfterEachRun(clock, every, token, alive, step);
}

// The empty token keeps a requested refresh independent of the schedule's cancellation, so a
// settings change does not cancel it.
void XPostCardModel::refresh()
{
    runOnceWhileAlive(m_alive, [this] { return performRefresh({}); });
}

// Describes one refresh as a set of callbacks and lets runCardRefresh drive them. `alive` goes
// along because most of the callbacks use `this`, which may be gone by the time the fetch returns.
QCoro::Task<> XPostCardModel::performRefresh(CancellationToken token)
{
    CardRefresh<XPostFeed, XFeedFetchError> refresh;
    refresh.state = &m_refresh;
    refresh.alive = m_alive;
    // A failed read and an absent token both come out as nothing, and so lead to the same
    // missing-token text.
    refresh.readSecret = [this]() -> std::optional<std::string> {
        const auto read = m_model.xAPITokenStore().readToken();
        return read ? read.value() : std::nullopt;
    };
    refresh.missingSecret = XPostServiceError::missingToken().errorDescription();
    refresh.showsLoaded = [this] { return m_state == LoadState::loaded; };
    refresh.showLoading = [this] { setState(LoadState::loading); };
    refresh.showFailed = [this] { setState(LoadState::failed); };
    // The client, terms and time are copied when the refresh is set up. Editing the settings
    // during the request does not alter it, and the fetch itself needs no `this`.
    refresh.fetch = [client = m_client,
                        selection = XFeedSelection{m_model.xFeedHashtag.peek(), m_model.xFeedMentionUsername.peek()},
                        fetchedAt = m_model.clock().now(), token](
                        std::string bearer) { return client.fetch(selection, std::move(bearer), fetchedAt, token); };
    refresh.stillWanted = [token] { return !token.isCancelled(); };
    // The feed goes to the card and to the shared cache, where the next schedule run and the
    // assistant's scope text find it.
    refresh.apply = [this](const XPostFeed& feed) {
        setState(LoadState::loaded, feed);
        m_model.cacheXPostFeed(feed);
    };
    // The model still takes a feed that a task nobody cancelled brings home after the card went.
    refresh.whenGone = [model = QPointer<AppModel>(&m_model), token](const XFeedFetchResult& result) {
        if (result && !token.isCancelled() && model) {
            model->cacheXPostFeed(result.value());
        }
    };
    refresh.changed = [this] { emit changed(); };
    auto refreshing = runCardRefresh(std::move(refresh));
    co_await std::move(refreshing);
}

// The shared cache is emptied as well, so the assistant's text then reports no cached posts. The
// signal comes last so that listeners see both changes.
void XPostCardModel::expireCachedFeed()
{
    m_model.clearCachedXPostFeed();
    setState(LoadState::expired);
    emit changed();
}

void XPostCardModel::openPost(const XPost& post) const
{
    // While modules are being reordered, a click on a post opens nothing.
    if (m_model.isReorderingDesktopModules.peek()) {
        return;
    }
    // A post without a URL is skipped, and so is an unset opener, since calling an empty
    // std::function throws.
    if (const auto url = post.postURL(); url && m_openURL) {
        m_openURL(*url);
    }
}

void XPostCardModel::openAuthorProfile(const XPost& post) const
{
    if (const auto url = post.authorProfileURL(); url && m_openURL) {
        m_openURL(*url);
    }
}

} // namespace quillfen
