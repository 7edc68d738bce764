/*
 * Runs the assistant's X feed commands against AppModel, which holds the followed terms, display
 * count, refresh interval and cached feed. Registration hands the registry two lambdas: one starts
 * the command coroutine, the other builds the scope text on demand. Status, clear and configure
 * finish without suspending, whereas refresh waits for the network and so has to check afterwards
 * that the model still exists. Commands that succeed answer with the same status line, built from
 * the state after the change.
 */
#include "Quillfen/XFeed/Views/XFeedAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"

#include <QPointer>

#include <algorithm>

namespace quillfen {

namespace {

std::string joinedTerms(const AppModel& model)
{
    return XFeedSelection::joinedSearchTerms(model.xFeedHashtag.peek(), model.xFeedMentionUsername.peek());
}

} // namespace

// The count covers the whole cached feed, not just the posts the display count lets through. With
// no feed cached it reads 0.
std::string xFeedStatusLine(const AppModel& model)
{
    const std::string terms = joinedTerms(model);
    const std::size_t cached = model.cachedXPostFeed ? model.cachedXPostFeed->posts.size() : 0;
    return "X Feed: " + (terms.empty() ? std::string("no source selected") : terms) + "; " + std::to_string(cached)
        + " cached post(s).";
}

// The client, key and arguments come in by value because the coroutine may outlive the caller's
// objects once it suspends. The model comes in by reference and is guarded separately in the
// refresh branch.
QCoro::Task<AIModuleCommandResult> runXFeedCommand(
    AppModel& model, XPostClient client, std::string commandKey, AIJSONValue::Object arguments)
{
    if (commandKey == "status") {
        co_return xFeedStatusLine(model);
    }
    // Clearing empties both terms and the cached feed; the stored token, display count and refresh
    // interval stay as they are.
    if (commandKey == "clear") {
        model.xFeedHashtag.set("");
        model.xFeedMentionUsername.set("");
        model.clearCachedXPostFeed();
        co_return xFeedStatusLine(model);
    }
    if (commandKey == "configure") {
        // Each argument has two levels: an error ends the command, while a good result without a
        // value means the argument was left out and its setting is kept. Arguments are applied one
        // by one in this order, before the next is read.
        auto hashtag = optionalStringArgument("hashtag", arguments);
        if (!hashtag) {
            co_return Failure(hashtag.error());
        }
        if (hashtag.value()) {
            model.xFeedHashtag.set(*hashtag.value());
        }
        auto mention = optionalStringArgument("mention", arguments);
        if (!mention) {
            co_return Failure(mention.error());
        }
        if (mention.value()) {
            model.xFeedMentionUsername.set(*mention.value());
        }
        auto count = optionalIntegerArgument("display_count", arguments);
        if (!count) {
            co_return Failure(count.error());
        }
        if (count.value()) {
            // Clamping while the value is still 64 bits wide keeps the cast to int in range:
            // 5000000000 becomes 1000.
            model.xFeedDisplayCount.set(static_cast<int>(std::clamp<std::int64_t>(*count.value(), -1000, 1000)));
        }
        auto minutes = optionalIntegerArgument("refresh_minutes", arguments);
        if (!minutes) {
            co_return Failure(minutes.error());
        }
        if (minutes.value()) {
            const auto interval = xFeedRefreshIntervalFromMinutes(*minutes.value());
            if (!interval) {
                co_return Failure(AIAppControlError::invalid("refresh_minutes must be 0, 15, 30, or 60"));
            }
            model.xFeedRefreshInterval.set(*interval);
        }
        co_return xFeedStatusLine(model);
    }
    if (commandKey == "refresh") {
        const auto token = model.xAPITokenStore().readToken();
        // The first test catches a failed read of the store, the second a read that found no
        // token. Both give the same missing-token message.
        if (!token || !token.value()) {
            co_return Failure(AIAppControlError::unavailable(XPostServiceError::missingToken().errorDescription()));
        }
        const XFeedSelection selection{model.xFeedHashtag.peek(), model.xFeedMentionUsername.peek()};
        const std::string bearer = *token.value();
        const Date now = model.clock().now();
        // The model can be destroyed while the fetch is suspended. Everything the request needs is
        // copied before the wait, and `model` must not be touched after it until this pointer has
        // been checked.
        const QPointer<AppModel> alive(&model);
        const XFeedFetchResult feed = co_await client.fetch(selection, bearer, now);
        if (!alive) {
            co_return Failure(AIAppControlError::unavailable("The application is closing."));
        }
        // A failed fetch returns before the cache is written, so the earlier cached feed stays.
        if (!feed) {
            co_return Failure(AIAppControlError::unavailable(feed.error().description()));
        }
        model.cacheXPostFeed(feed.value());
        co_return xFeedStatusLine(model);
    }
    co_return Failure(AIAppControlError::invalid("unsupported X feed command '" + commandKey + "'"));
}

std::string xFeedScopeText(const AppModel& model, const QTimeZone& zone)
{
    const std::string terms = joinedTerms(model);
    std::string lines;
    if (!model.cachedXPostFeed) {
        lines = "- none cached";
    } else {
        const auto& posts = model.cachedXPostFeed->posts;
        // The negative case is cut to 0 before the cast, since -1 as a size_t would be huge and
        // show every post. With 5 cached posts, a count of 3 lists the first 3 and a count of 9
        // lists all 5.
        const auto shown
            = std::min(posts.size(), static_cast<std::size_t>(std::max(0, model.xFeedDisplayCount.peek())));
        for (std::size_t i = 0; i < shown; ++i) {
            const XPost& post = posts[i];
            // The line break goes before each row except the first, so the text has no trailing
            // one.
            lines += (i ? "\n" : "") + std::string("- id ") + post.id + "; @" + post.authorUsername + "; "
                + aiAppDataTimestamp(post.createdAt, zone) + "; " + aiAppDataCleanText(post.text, 1000);
        }
    }
    return "Sources: " + (terms.empty() ? std::string("none") : terms)
        + "; refresh: " + std::to_string(minutes(model.xFeedRefreshInterval.peek()))
        + " minutes; display count: " + std::to_string(model.xFeedDisplayCount.peek()) + "\nPosts:\n" + lines;
}

void registerXFeedAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    // One client is built at registration and copied into each command. Both lambdas hold the
    // model by reference, so it must outlive its entries in the registry.
    const XPostClient client(
        std::make_shared<NetworkHttpTransport>(), XPostClient::configuredBaseURL(&model.defaults()));
    registry.registerModuleCommands(DesktopModule::xFeed, [&model, client](const AIModuleCommand& command) {
        return runXFeedCommand(model, client, command.commandKey, command.arguments);
    });
    registry.registerScopeText(AIAppDataScope::xFeed,
        [&model](const AIAppDataCaptureContext& context) { return xFeedScopeText(model, context.localTimeZone); });
}

} // namespace quillfen
