#pragma once

#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Podcasts/PodcastRestartState.h"
#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One subscribed feed; its id is always the absolute string of its feed address.
struct PodcastSubscription {
    std::string id;
    std::string title;
    std::string author; // may be empty
    std::string feedURL;
    std::optional<std::string> artworkURL;

    bool operator==(const PodcastSubscription&) const = default;
};

// One podcast found by the directory search (no stored form).
struct PodcastSearchResult {
    std::int64_t id = 0; // the directory's collection identifier
    std::string title;
    std::string author;
    std::string feedURL; // http or https
    std::optional<std::string> artworkURL;

    bool operator==(const PodcastSearchResult&) const = default;
};

// What parsing one feed yields: never without episodes, newest first.
struct ParsedPodcastFeed {
    std::string title;
    std::string author;
    std::optional<std::string> artworkURL;
    std::vector<PodcastEpisode> episodes;

    bool operator==(const ParsedPodcastFeed&) const = default;
};

// The podcast feature's own errors, each with a fixed message.
enum class PodcastCatcherError { invalidFeedURL, invalidFeed, noPlayableEpisodes, invalidDirectoryResponse };
std::string podcastCatcherErrorMessage(PodcastCatcherError error);

// Why a directory search or a feed fetch failed: the feature's own error, the transport's error or an
// unreadable directory answer. `message` is what the user is shown.
struct PodcastClientFailure {
    enum class Kind { podcast, transport, decoding };
    Kind kind = Kind::podcast;
    std::optional<PodcastCatcherError> podcastError;
    bool cancelled = false; // the awaiting task was cancelled and the transfer aborted
    std::string message;

    static PodcastClientFailure of(PodcastCatcherError error);
    bool operator==(const PodcastClientFailure&) const = default;
};

// The subscription list as stored under "podcastSubscriptions": the UTF-8 text of a JSON array of
// {"id", "title", "author", "feedURL", "artworkURL"?}. Reading keeps every subscription that reads;
// a bad element, or text that is not a JSON array, makes the list incomplete.
std::string encodePodcastSubscriptions(const std::vector<PodcastSubscription>& subscriptions);
ReadableElements<PodcastSubscription> decodePodcastSubscriptions(std::string_view bytes);

// One entry of the directory's answer, as it arrives.
struct PodcastDirectoryItem {
    std::int64_t collectionId = 0;
    std::string collectionName;
    std::string artistName;
    std::string feedUrl;
    std::optional<std::string> artworkUrl100;
};

// The directory's answer {"results": [...]}; a missing key, a value of the wrong JSON type or text
// that is not JSON fails the whole answer with the reason.
Result<std::vector<PodcastDirectoryItem>, std::string> decodePodcastDirectoryAnswer(std::string_view body);

// The item as a search result, or nothing when its feed address is not an http or https URL.
std::optional<PodcastSearchResult> podcastSearchResult(const PodcastDirectoryItem& item);

// A URL that parses, has a scheme and whose scheme is http or https (in any letter case).
std::optional<std::string> podcastWebURL(std::string_view text);
// Whether the text forms a URL at all (with or without a scheme).
bool podcastFormsURL(std::string_view text);
// The URL's scheme in lower case; empty when it has none.
std::string podcastURLScheme(std::string_view text);

// The text without white space and line breaks at either end.
std::string podcastTrimmed(std::string_view text);
// The number of user-perceived characters (grapheme clusters).
std::size_t podcastCharacterCount(std::string_view text);

} // namespace quillfen
