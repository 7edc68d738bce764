/*
 * Carries out podcast commands given by name and describes the podcast model as text.
 * registerPodcastAIControl ties both to a registry; runPodcastCommand checks a command's
 * arguments, acts on the model and mostly answers through statusReply, which turns an error held
 * by the model into a failure. The play_requested command goes through playRequestedPodcast, which
 * finds shows and episodes by comparing normalized title keys. Scores rank those matches: lower is
 * better, and 10000 or more means that the titles are unrelated.
 */
#include "Quillfen/Podcasts/PodcastAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "core/CLocaleNumbers.h"

#include <QString>
#include <QTimeZone>

#include <cstdio>
#include <memory>

namespace quillfen {

namespace {

std::string twoDecimals(double value)
{
    char text[64];
    formatCNumbers(text, sizeof text, "%.2f", value);
    return text;
}

AIModuleCommandResult unavailable(std::string sentence)
{
    return Failure(AIAppControlError::unavailable(std::move(sentence)));
}

// The status reply, or the model's error as the command's failure.
AIModuleCommandResult statusReply(const PodcastCatcherModel& model)
{
    // The error is looked at after the model has acted, so whatever message it holds at that
    // moment makes the command fail.
    if (const auto& error = model.errorMessage.peek()) {
        return unavailable(*error);
    }
    return podcastStatusLine(model);
}

// Keys keep the order of the records, so an index found among the keys is valid for the records
// too.
std::vector<std::string> titleKeys(const auto& records)
{
    std::vector<std::string> keys;
    keys.reserve(records.size());
    for (const auto& record : records) {
        keys.push_back(podcastMatchKey(record.title));
    }
    return keys;
}

} // namespace

// Makes titles comparable whatever their case, outer spaces, or use of hyphens, spaces and
// underscores: " Tech-Talk Daily " becomes "tech_talk_daily". Trimming comes first, or the outer
// spaces would turn into underscores.
std::string podcastMatchKey(std::string_view text)
{
    QString key = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The NFC form makes an accented letter equal to the same letter written with a combining
    // mark.
    return key.toLower().normalized(QString::NormalizationForm_C).toStdString();
}

// Both texts must already be keys from podcastMatchKey. Within a kind of match, the closer the
// lengths the lower the score. For the query "news", "news" scores 0, "news_daily" 100 + 10 - 4 =
// 106 and "daily_news" 1006; for the query "the_news_show", "news" scores 2000 + 13 - 4 = 2009.
std::int64_t podcastTitleMatchScore(const std::string& queryKey, const std::string& candidateKey, std::size_t position)
{
    const auto lengthOf
        = [](const std::string& text) { return static_cast<std::int64_t>(podcastCharacterCount(text)); };
    const QString q = QString::fromStdString(queryKey);
    const QString c = QString::fromStdString(candidateKey);
    if (c == q) {
        return 0;
    }
    // An empty title contains nothing and is contained in nothing: it relates to no query.
    if (c.isEmpty()) {
        // Left to the q.contains test below, an empty title would pass as part of the query and
        // score under 10000.
        return 10000 + static_cast<std::int64_t>(position);
    }
    // An empty query is a prefix of every title, so it favours the shortest one.
    if (c.startsWith(q)) {
        return 100 + lengthOf(candidateKey) - lengthOf(queryKey);
    }
    if (c.contains(q)) {
        return 1000 + lengthOf(candidateKey) - lengthOf(queryKey);
    }
    if (q.contains(c)) {
        return 2000 + lengthOf(queryKey) - lengthOf(candidateKey);
    }
    // Adding the position makes the earliest of several unrelated titles the best of them.
    return 10000 + static_cast<std::int64_t>(position);
}

namespace {

// Gives the index and score of the lowest-scoring key, or nothing for an empty list.
std::optional<std::pair<std::size_t, std::int64_t>> bestScore(
    const std::string& queryKey, const std::vector<std::string>& keys)
{
    std::optional<std::pair<std::size_t, std::int64_t>> best;
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const std::int64_t score = podcastTitleMatchScore(queryKey, keys[index], index);
        // The strict comparison leaves a tie to the earlier key.
        if (!best || score < best->second) {
            best = {index, score};
        }
    }
    return best;
}

} // namespace

// `titles` takes keys, not raw titles. The best score still counts as no match when it is 10000 or
// more, so an unrelated show or episode is never picked.
std::optional<std::size_t> bestPodcastTitleMatch(const std::string& queryKey, const std::vector<std::string>& titles)
{
    const auto best = bestScore(queryKey, titles);
    if (!best || best->second >= 10000) {
        return std::nullopt;
    }
    return best->first;
}

std::optional<std::size_t> bestPodcastSearchResult(
    const std::string& queryKey, const std::vector<PodcastSearchResult>& results)
{
    const auto best = bestScore(queryKey, titleKeys(results));
    if (!best) {
        return std::nullopt;
    }
    // Unlike bestPodcastTitleMatch, this falls back to the first result when no title relates to
    // the query, so only an empty list gives nothing.
    return best->second >= 10000 ? 0 : best->first;
}

// An episode with a date beats one without, and equal dates leave the earlier entry in place. With
// the dates none, 5, 9, 9 the choice moves from index 0 to 1 to 2 and stays there; if no episode
// is dated, index 0 wins.
std::optional<std::size_t> latestPodcastEpisode(const std::vector<PodcastEpisode>& episodes)
{
    std::optional<std::size_t> latest;
    for (std::size_t index = 0; index < episodes.size(); ++index) {
        if (!latest) {
            latest = index;
            continue;
        }
        const auto& date = episodes[index].publishedAt;
        const auto& best = episodes[*latest].publishedAt;
        if (date && (!best || date->sinceReference > best->sinceReference)) {
            latest = index;
        }
    }
    return latest;
}

std::string podcastStatusLine(const PodcastCatcherModel& model)
{
    const auto& current = model.currentEpisode.peek();
    return "Podcasts: " + std::to_string(model.subscriptions.peek().size()) + " subscription(s), "
        + std::to_string(model.episodes.peek().size()) + " episode(s); "
        + (current ? current->title : std::string("nothing playing")) + ".";
}

// Prefers a show already subscribed to and otherwise searches for it and subscribes to the best
// result. The strings are taken by value because the coroutine needs them after it has been
// suspended; the model is a reference and must outlive it.
QCoro::Task<AIModuleCommandResult> playRequestedPodcast(PodcastCatcherModel& model, std::string show,
    std::optional<std::string> episode, std::optional<bool> latest, std::function<void(const std::string&)> report)
{
    const std::string showKey = podcastMatchKey(show);
    const auto subscriptionIndex = bestPodcastTitleMatch(showKey, titleKeys(model.subscriptions.peek()));
    if (subscriptionIndex) {
        // A copy, since the model's list may change while the coroutine is suspended in select().
        const PodcastSubscription subscription = model.subscriptions.peek()[*subscriptionIndex];
        report("Loading " + subscription.title + "\u2026");
        co_await model.select(subscription.id);
    } else {
        report("Searching for " + show + "\u2026");
        co_await model.search(show);
        // Checked before the results are read, so that a failed search is reported as such and not
        // as a search without a match.
        if (const auto& error = model.errorMessage.peek()) {
            co_return unavailable(*error);
        }
        const auto resultIndex = bestPodcastSearchResult(showKey, model.searchResults.peek());
        if (!resultIndex) {
            co_return unavailable("No podcast search result matched '" + show + "'.");
        }
        const PodcastSearchResult result = model.searchResults.peek()[*resultIndex];
        report("Adding " + result.title + " and loading its episodes\u2026");
        // Raising the counter gives this subscription a number of its own, which goes along with
        // the call.
        const std::uint64_t generation = ++model.feedOperationGeneration;
        co_await model.subscribe(result.feedURL, result.title, result.author, result.artworkURL, generation);
    }
    // Serves both branches: the loading of a known show and the adding of a new one.
    if (const auto& error = model.errorMessage.peek()) {
        co_return unavailable(*error);
    }
    const std::vector<PodcastEpisode> episodes = model.episodes.peek();
    if (episodes.empty()) {
        co_return unavailable("The selected podcast has no playable episodes.");
    }
    std::optional<std::size_t> chosen;
    const std::string episodeText = episode.value_or("");
    // An episode title wins over `latest`. Without a title, the newest episode is taken if
    // `latest` is true, or if both arguments are absent. An empty title without `latest`, or
    // `latest` set to false, ends in the error below.
    if (!episodeText.empty()) {
        chosen = bestPodcastTitleMatch(podcastMatchKey(episodeText), titleKeys(episodes));
    } else if (latest.value_or(!episode.has_value())) {
        chosen = latestPodcastEpisode(episodes);
    } else {
        co_return Failure(AIAppControlError::invalid("provide episode or set latest to true"));
    }
    const auto selected = model.selectedSubscription();
    // Without a selected subscription the reply uses the show's name as it was asked for.
    const std::string podcastName = selected ? selected->title : show;
    // Only a title search can come out empty here, because the newest of a list that isn't empty
    // always exists.
    if (!chosen) {
        co_return unavailable("Could not find the requested episode '" + episodeText + "' in " + podcastName
            + ". Read the podcasts scope to inspect available episode titles.");
    }
    const PodcastEpisode playing = episodes[*chosen];
    report("Playing " + playing.title + "\u2026");
    model.play(playing);
    co_return "Playing " + playing.title + " from " + podcastName + ".";
}

// Keys are compared exactly, and arguments are checked before the model is touched, so a bad
// argument changes nothing. The key, arguments and context are the coroutine's own copies and stay
// valid while it is suspended.
QCoro::Task<AIModuleCommandResult> runPodcastCommand(
    PodcastCatcherModel& model, std::string commandKey, AIJSONValue::Object arguments, AIAppControlContext context)
{
    if (commandKey == "status") {
        co_return statusReply(model);
    }
    if (commandKey == "play_requested") {
        auto show = requiredStringArgument("show", arguments);
        auto episode = optionalStringArgument("episode", arguments);
        auto latest = optionalBoolArgument("latest", arguments);
        if (!show) {
            co_return Failure(show.error());
        }
        // Absence is no failure for an optional argument: the outer result fails on an argument
        // that can't be read, while the inner optional is empty when none was given.
        if (!episode) {
            co_return Failure(episode.error());
        }
        if (!latest) {
            co_return Failure(latest.error());
        }
        const auto report = aiModuleProgressReporter(context);
        co_return co_await playRequestedPodcast(model, show.value(), episode.value(), latest.value(), report);
    }
    if (commandKey == "search") {
        auto query = requiredStringArgument("query", arguments);
        if (!query) {
            co_return Failure(query.error());
        }
        co_await model.search(query.value());
        co_return statusReply(model);
    }
    if (commandKey == "clear_search") {
        model.clearSearch();
        co_return statusReply(model);
    }
    if (commandKey == "add_feed") {
        auto url = requiredStringArgument("url", arguments);
        if (!url) {
            co_return Failure(url.error());
        }
        co_await model.addSubscription(url.value());
        co_return statusReply(model);
    }
    if (commandKey == "add_search_result") {
        auto id = optionalIntegerArgument("id", arguments);
        if (!id) {
            co_return Failure(id.error());
        }
        // The helper treats the id as optional, so its absence has to be refused here.
        if (!id.value()) {
            co_return Failure(AIAppControlError::missing("id"));
        }
        // Holds a copy of the result, as subscribe() suspends and the search results may be
        // replaced meanwhile.
        std::optional<PodcastSearchResult> found;
        for (const auto& result : model.searchResults.peek()) {
            if (result.id == *id.value()) {
                found = result;
                break;
            }
        }
        if (!found) {
            co_return unavailable("Podcast search result was not found. Read the podcasts scope again.");
        }
        const std::uint64_t generation = ++model.feedOperationGeneration;
        co_await model.subscribe(found->feedURL, found->title, found->author, found->artworkURL, generation);
        co_return statusReply(model);
    }
    if (commandKey == "select_subscription") {
        auto id = requiredStringArgument("id", arguments);
        if (!id) {
            co_return Failure(id.error());
        }
        const auto& list = model.subscriptions.peek();
        // An unknown id is refused here, before select() can act on it.
        if (std::none_of(list.begin(), list.end(), [&](const PodcastSubscription& s) { return s.id == id.value(); })) {
            co_return unavailable("Podcast subscription was not found. Read the podcasts scope again.");
        }
        co_await model.select(id.value());
        co_return statusReply(model);
    }
    if (commandKey == "remove_subscription") {
        model.removeSelectedSubscription();
        co_return statusReply(model);
    }
    if (commandKey == "refresh") {
        const auto selected = model.selectedSubscriptionID.peek();
        if (!selected) {
            co_return unavailable("No podcast subscription is selected.");
        }
        // Refreshing means selecting the same subscription again.
        co_await model.select(*selected);
        co_return statusReply(model);
    }
    if (commandKey == "play_episode") {
        auto id = requiredStringArgument("id", arguments);
        if (!id) {
            co_return Failure(id.error());
        }
        std::optional<PodcastEpisode> found;
        for (const auto& episode : model.episodes.peek()) {
            if (episode.id == id.value()) {
                found = episode;
                break;
            }
        }
        if (!found) {
            co_return unavailable("Podcast episode was not found. Read the podcasts scope again.");
        }
        model.play(*found);
        co_return statusReply(model);
    }
    // The model is driven by a toggle, so "play" and "pause" use it only when the state differs:
    // "pause" while paused does nothing, and repeating a command doesn't undo it.
    if (commandKey == "play" || commandKey == "pause" || commandKey == "toggle_playback") {
        const bool playing = model.isPlaying.peek();
        if (commandKey == "toggle_playback" || (commandKey == "play" && !playing)
            || (commandKey == "pause" && playing)) {
            model.togglePlayback();
        }
        co_return statusReply(model);
    }
    if (commandKey == "skip" || commandKey == "seek") {
        auto seconds = optionalNumberArgument("seconds", arguments);
        if (!seconds) {
            co_return Failure(seconds.error());
        }
        if (!seconds.value()) {
            co_return Failure(AIAppControlError::missing("seconds"));
        }
        // "skip" counts from the current position and may be negative: at 100 seconds, -15 seeks
        // to 85, whereas "seek" with 15 goes to second 15. No limits are applied here.
        model.seek(commandKey == "skip" ? model.currentTime.peek() + *seconds.value() : *seconds.value());
        co_return statusReply(model);
    }
    if (commandKey == "stop") {
        model.stop();
        co_return statusReply(model);
    }
    co_return Failure(AIAppControlError::invalid("unsupported podcasts command '" + commandKey + "'"));
}

// Lists the ids that select_subscription, play_episode and add_search_result take, so a caller
// reads this text before using those commands. Times of publication are written in `zone`.
std::string podcastsScopeText(const PodcastCatcherModel& model, const QTimeZone& zone)
{
    // Joins the lines of at most `limit` records, the first ones in the model's order, with no
    // line break at the end; an empty list gives "- none", so that a section is never blank.
    const auto lines = [](const auto& records, std::size_t limit, const auto& line) {
        std::string text;
        const std::size_t count = std::min(limit, records.size());
        for (std::size_t index = 0; index < count; ++index) {
            text += (index > 0 ? "\n" : "") + line(records[index]);
        }
        return count == 0 ? std::string("- none") : text;
    };
    const std::string subscriptions
        = lines(model.subscriptions.peek(), 50, [](const PodcastSubscription& subscription) {
              return "- id " + aiAppDataCleanText(subscription.id, 500) + "; "
                  + aiAppDataCleanText(subscription.title, 300) + "; " + aiAppDataCleanText(subscription.author, 300);
          });
    const std::string episodes = lines(model.episodes.peek(), 100, [&zone](const PodcastEpisode& episode) {
        return "- id " + aiAppDataCleanText(episode.id, 500) + "; " + aiAppDataCleanText(episode.title, 500)
            + "; published " + (episode.publishedAt ? aiAppDataTimestamp(*episode.publishedAt, zone) : "unknown")
            + "; duration " + (episode.duration ? twoDecimals(*episode.duration) : "unknown") + " seconds";
    });
    const std::string results = lines(model.searchResults.peek(), 20, [](const PodcastSearchResult& result) {
        return "- id " + std::to_string(result.id) + "; " + aiAppDataCleanText(result.title, 300) + "; "
            + aiAppDataCleanText(result.author, 300);
    });
    const auto& current = model.currentEpisode.peek();
    return "Selected subscription: " + model.selectedSubscriptionID.peek().value_or("none") + "\nPlayback: "
        + (current ? current->title : std::string("nothing loaded")) + "; " + twoDecimals(model.currentTime.peek())
        + "/" + twoDecimals(model.duration.peek()) + " seconds; playing: " + (model.isPlaying.peek() ? "yes" : "no")
        + "\nSubscriptions:\n" + subscriptions + "\nEpisodes:\n" + episodes + "\nSearch results:\n" + results;
}

// The callbacks keep a reference to the model, which therefore has to outlive their use by the
// registry.
void registerPodcastAIControl(AIAppControlRegistry& registry, PodcastCatcherModel& model)
{
    const auto handler = [&model](const AIModuleCommand& command) {
        // The fields are copied into the coroutine's parameters, so the command itself needn't
        // outlive this call.
        return runPodcastCommand(model, command.commandKey, command.arguments, command.context);
    };
    registry.registerModuleCommands(DesktopModule::podcasts, handler, handler);
    registry.registerScopeText(AIAppDataScope::podcasts,
        [&model](const AIAppDataCaptureContext& context) { return podcastsScopeText(model, context.weatherTimeZone); });
}

} // namespace quillfen
