#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/XFeed/XPostFeed.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillfen {

class SettingsStore;

// Why a fetch failed: the feed's own errors, or the transport's (unchanged).
struct XFeedFetchError {
    std::variant<XPostServiceError, HttpError> error;

    // What the user is shown. Never holds the token.
    std::string description() const;
    bool isCancellation() const;
    bool operator==(const XFeedFetchError&) const = default;
};

using XFeedFetchResult = Result<XPostFeed, XFeedFetchError>;

// One request to the X API's recent search for the followed hashtag and account together (one read
// per refresh), reposts left out, at most 10 posts with their authors; the answer becomes an
// XPostFeed. The client keeps no state between fetches; the bearer token is passed in by the caller,
// goes only into the request's Authorization header and is never part of an error text.
class XPostClient {
public:
    // The service's address: the setting "xAPIBaseURL", else HALVANE_X_API_URL, else the service's
    // own. Only https is used (plain http only for this machine); any other address makes every
    // request fail as an invalid response.
    static std::string configuredBaseURL(const SettingsStore* settings);
    static constexpr const char* defaultBaseURL = "https://api.x.com";

    XPostClient(std::shared_ptr<HttpTransport> transport, std::string baseURL);

    // "#tag -is:retweet", or "(#tag OR @name) -is:retweet" for two terms; missingSearchTerm without one.
    static Result<std::string, XPostServiceError> searchQuery(
        const std::string& hashtag, const std::string& mentionUsername);

    // The GET request with its five query items and the one Authorization header. The token is checked
    // (trimmed) before the settings.
    Result<HttpRequest, XPostServiceError> makeRequest(
        const std::string& hashtag, const std::string& mentionUsername, const std::string& token) const;

    // Builds the request, sends it and decodes the answer into a feed for `selection` (as passed in,
    // not normalised) with `fetchedAt`, the moment taken before sending. Cancelling `cancellation`
    // aborts the request in flight (it fails as a cancelled transfer).
    QCoro::Task<XFeedFetchResult> fetch(
        XFeedSelection selection, std::string token, Date fetchedAt, CancellationToken cancellation = {}) const;

    // What a non-2xx answer's body says: its "detail" (even empty), else its "title", else the
    // "detail" of the first element of "errors"; none for a body that is not such an envelope.
    static std::optional<std::string> errorMessage(const std::string& body);

    // A successful answer's posts in the service's order: repeated ids and posts with an unreadable
    // date left out, authors looked up in the answer's users. A body that does not decode gives
    // invalidResponse.
    static Result<XPostFeed, XPostServiceError> decodeFeed(
        const std::string& body, const XFeedSelection& selection, Date fetchedAt);

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_endpoint; // empty when the base address is not acceptable
};

} // namespace quillfen
