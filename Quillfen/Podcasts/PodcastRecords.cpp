/*
 * Turns podcast subscriptions into stored JSON and back, reads a directory's search answer, and
 * supplies the URL and text checks that podcast values go through. An answer passes through two
 * stages: decodePodcastDirectoryAnswer checks the shape of the JSON, then podcastSearchResult
 * decides whether one decoded item is usable. The web check rests on podcastURLScheme, which in
 * turn rests on podcastFormsURL. The functions share no state, and bad input comes back as a value
 * rather than as an exception from the JSON parser.
 */
#include "Quillfen/Podcasts/PodcastRecords.h"

#include "Quillfen/Foundation/RestartStateCoding.h"
#include "core/JsonCoding.h"

#include <QCoreApplication>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace quillfen {

using namespace restartcoding;

// The English sentence is also the key of the translation lookup, together with the context
// "PodcastCatcherError", so rewording one here loses its translation until the catalogue is
// changed to match.
std::string podcastCatcherErrorMessage(PodcastCatcherError error)
{
    const char* english = "";
    switch (error) {
    case PodcastCatcherError::invalidFeedURL:
        english = "Enter a valid podcast RSS URL.";
        break;
    case PodcastCatcherError::invalidFeed:
        english = "Zentrova could not read that podcast feed.";
        break;
    case PodcastCatcherError::noPlayableEpisodes:
        english = "That feed has no playable audio episodes.";
        break;
    case PodcastCatcherError::invalidDirectoryResponse:
        english = "Podcast search returned an invalid response.";
        break;
    }
    return QCoreApplication::translate("PodcastCatcherError", english).toStdString();
}

// The message is translated here, once, so a failure that is kept stays in the language that was
// active when it was made.
PodcastClientFailure PodcastClientFailure::of(PodcastCatcherError error)
{
    PodcastClientFailure failure;
    failure.kind = Kind::podcast;
    failure.podcastError = error;
    failure.message = podcastCatcherErrorMessage(error);
    return failure;
}

std::string encodePodcastSubscriptions(const std::vector<PodcastSubscription>& subscriptions)
{
    // The ordered variant writes the keys in the order they are added below; the plain json type
    // would sort them by name.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& subscription : subscriptions) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["id"] = subscription.id;
        object["title"] = subscription.title;
        object["author"] = subscription.author;
        object["feedURL"] = subscription.feedURL;
        // A subscription without artwork gets no "artworkURL" key at all, not a null.
        if (subscription.artworkURL) {
            object["artworkURL"] = *subscription.artworkURL;
        }
        array.push_back(std::move(object));
    }
    // Compact output on one line. With the replace handler, bytes that are not UTF-8 are written
    // as U+FFFD; the default handler would throw and the whole list would go unsaved.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReadableElements<PodcastSubscription> decodePodcastSubscriptions(std::string_view bytes)
{
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded()) {
        return {{}, false};
    }
    return decodeReadableJsonArray<PodcastSubscription>(
        json, [](const nlohmann::json& element) -> Result<PodcastSubscription, std::string> {
            if (!element.is_object()) {
                return Failure(std::string("not an object."));
            }
            JsonDecoder decoder(element);
            auto id = decoder.requiredString("id");
            auto title = decoder.requiredString("title");
            auto author = decoder.requiredString("author");
            auto feedURL = requiredUrl(decoder, "feedURL");
            auto artworkURL = optionalUrl(decoder, "artworkURL");
            // The required values are optionals that are dereferenced below, so this test has to
            // stay between the reads and the construction.
            if (decoder.failed()) {
                return Failure(decoder.errorMessage());
            }
            return PodcastSubscription{
                std::move(*id), std::move(*title), std::move(*author), std::move(*feedURL), std::move(artworkURL)};
        });
}

// All or nothing: the first unreadable entry fails the whole answer, and the items read before it
// are discarded.
Result<std::vector<PodcastDirectoryItem>, std::string> decodePodcastDirectoryAnswer(std::string_view body)
{
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return Failure(std::string("The directory's answer is not JSON."));
    }
    if (!json.is_object()) {
        return Failure(std::string("The directory's answer is not a JSON object."));
    }
    JsonDecoder envelope(json);
    const nlohmann::json* results = envelope.requiredArray("results");
    if (envelope.failed()) {
        return Failure(envelope.errorMessage());
    }
    std::vector<PodcastDirectoryItem> items;
    // The index goes into the error text, counted from 0: a third entry that is a number gives
    // "results: Index 2: not an object."
    for (std::size_t index = 0; index < results->size(); ++index) {
        const nlohmann::json& element = (*results)[index];
        if (!element.is_object()) {
            return Failure("results: Index " + std::to_string(index) + ": not an object.");
        }
        JsonDecoder decoder(element);
        const auto collectionId = decoder.requiredInt("collectionId");
        auto collectionName = decoder.requiredString("collectionName");
        auto artistName = decoder.requiredString("artistName");
        auto feedUrl = decoder.requiredString("feedUrl");
        auto artwork = decoder.optionalString("artworkUrl100");
        if (decoder.failed()) {
            return Failure("results: Index " + std::to_string(index) + ": " + decoder.errorMessage());
        }
        items.push_back(PodcastDirectoryItem{*collectionId, std::move(*collectionName), std::move(*artistName),
            std::move(*feedUrl), std::move(artwork)});
    }
    return items;
}

bool podcastFormsURL(std::string_view text)
{
    return isUrlString(std::string(text));
}

// Lower case, so callers can compare it directly: a scheme written "HTTPS" comes back as "https".
// Empty when the text forms no URL.
std::string podcastURLScheme(std::string_view text)
{
    if (!podcastFormsURL(text)) {
        return {};
    }
    return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode)
        .scheme()
        .toLower()
        .toStdString();
}

// Returns the text exactly as given, not a normalised form; only the scheme is examined.
std::optional<std::string> podcastWebURL(std::string_view text)
{
    const std::string scheme = podcastURLScheme(text);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    return std::string(text);
}

// Goes through QString so that Unicode white space such as U+00A0 is trimmed too; white space
// inside the text stays.
std::string podcastTrimmed(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

// Counts what a reader sees as characters, not bytes or code points: "e" followed by U+0301 is
// one.
std::size_t podcastCharacterCount(std::string_view text)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    // The finder starts at position 0 and reports only later boundaries, so "ab" yields 1, 2 and
    // then -1, a count of 2; empty text yields -1 at once.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// The feed decides whether there is a result at all, whereas artwork that forms no URL is merely
// left out.
std::optional<PodcastSearchResult> podcastSearchResult(const PodcastDirectoryItem& item)
{
    auto feed = podcastWebURL(item.feedUrl);
    if (!feed) {
        return std::nullopt;
    }
    std::optional<std::string> artwork;
    if (item.artworkUrl100 && podcastFormsURL(*item.artworkUrl100)) {
        artwork = *item.artworkUrl100;
    }
    return PodcastSearchResult{item.collectionId, item.collectionName, item.artistName, std::move(*feed), artwork};
}

} // namespace quillfen
