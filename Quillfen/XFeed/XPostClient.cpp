/*
 * Asks the X API's recent search for posts and turns the JSON answer into a feed. A fetch runs in
 * one direction: makeRequest checks the token, terms and address and builds the URL, the transport
 * sends it, and the body goes to decodeFeed on a 2xx status or to errorMessage on any other.
 * Decoding has two stages, first plain structs for posts and users, then the feed that joins them
 * by author id. Failures come back as values, either the feed's own errors or the transport's
 * passed on unchanged.
 */
#include "Quillfen/XFeed/XPostClient.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "core/Iso8601.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace quillfen {

namespace {

using nlohmann::json;

constexpr const char* searchPath = "/2/tweets/search/recent";
// Characters a query value keeps as they are besides the unreserved ones: those a URL query allows,
// less "&", "=" and "+", which would change what the service reads.
constexpr const char* keptInQueryValues = "!$'()*,;:@/?";

// Percent-encodes one value as UTF-8. "#" has to be encoded, since a bare one would begin the
// URL's fragment and cut the query short: "(#qt OR @ann)" becomes "(%23qt%20OR%20@ann)".
std::string queryValue(const std::string& value)
{
    return QUrl::toPercentEncoding(QString::fromStdString(value), QByteArray(keptInQueryValues)).toStdString();
}

// An author as the answer lists it. The id is the key of the map that holds it, so it is not
// repeated here.
struct User {
    std::string name;
    std::string username;
    std::optional<std::string> profileImageURL;
};

// The answer's users by id. The first user of a repeated id is kept.
std::optional<std::map<std::string, User>> decodeUsers(const json& root)
{
    JsonDecoder d(root);
    const json* includes = d.optionalObject("includes");
    if (d.failed()) {
        return std::nullopt;
    }
    std::map<std::string, User> users;
    // An answer without "includes" or without "users" is valid and gives an empty map; a malformed
    // one gives nullopt. decodeFeed relies on the difference: the first still yields posts, the
    // second fails the whole answer.
    if (!includes) {
        return users;
    }
    JsonDecoder i(*includes);
    const json* list = i.optionalArray("users");
    if (i.failed()) {
        return std::nullopt;
    }
    if (!list) {
        return users;
    }
    for (const json& element : *list) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        JsonDecoder u(element);
        auto id = u.requiredString("id");
        auto name = u.requiredString("name");
        auto username = u.requiredString("username");
        auto image = u.optionalString("profile_image_url");
        // Checked before the required values are dereferenced below, as a missing one leaves
        // nothing to move from.
        if (u.failed()) {
            return std::nullopt;
        }
        users.try_emplace(std::move(*id), User{std::move(*name), std::move(*username), std::move(image)});
    }
    return users;
}

// A post between the two decoding stages: its text is already decoded, but its date is still a
// string and its author only an id. Keeping the date as text lets decodeFeed drop a single post
// for a bad date without failing the answer.
struct WirePost {
    std::string id;
    std::string text;
    std::optional<std::string> authorID;
    std::string createdAt;
};

// A post's text as people read it: the service sends "&", "<" and ">" as HTML entities ("&amp;",
// "&lt;", "&gt;"); those and the other common ones, decimal and hexadecimal among them, become their
// characters, in one pass ("&amp;lt;" stays "&lt;"). Anything else stays as it came.
std::string decodedPostText(const std::string& text)
{
    static const std::pair<std::string_view, std::string_view> named[]{
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}};
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is fine for UTF-8, because no byte of a multi-byte character equals "&".
    // The index moves past a whole entity once it is replaced, so the output is never scanned
    // again.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = std::string_view(text).substr(i);
        bool replaced = false;
        for (const auto& [entity, character] : named) {
            if (rest.starts_with(entity)) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && rest.starts_with("&#")) {
            const std::size_t end = rest.find(';');
            const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
            // For "&#x1F600;" the semicolon is at 8 and the digits start at 3, giving the five
            // characters "1F600". Without a semicolon the digits are empty, which makes the check
            // below fail and leaves the text alone.
            const std::string_view digits
                = end == std::string_view::npos ? std::string_view() : rest.substr(hex ? 3 : 2, end - (hex ? 3 : 2));
            // Six digits are at most 0xFFFFFF, so an accepted code cannot overflow. A longer run
            // still passes through the loop and may wrap the unsigned value, but by then ok is
            // false and the value goes unused.
            bool ok = !digits.empty() && digits.size() <= 6;
            char32_t code = 0;
            for (const char c : digits) {
                const int value = (c >= '0' && c <= '9') ? c - '0'
                    : hex && (c >= 'a' && c <= 'f')      ? c - 'a' + 10
                    : hex && (c >= 'A' && c <= 'F')      ? c - 'A' + 10
                                                         : -1;
                ok = ok && value >= 0;
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(std::max(value, 0));
            }
            // Zero, values past the end of Unicode and surrogate halves are not characters that
            // can be written out, so "&#xD800;" stays as typed.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                out += QString::fromUcs4(&code, 1).toStdString();
                i += end + 1;
                replaced = true;
            }
        }
        if (!replaced) {
            // Only the "&" is copied here; what follows it is scanned as ordinary text.
            out += text[i++];
        }
    }
    return out;
}

// A missing "data" array gives an empty list, so an answer without posts is a success. One
// malformed element fails the whole list.
std::optional<std::vector<WirePost>> decodePosts(const json& root)
{
    JsonDecoder d(root);
    const json* data = d.optionalArray("data");
    if (d.failed()) {
        return std::nullopt;
    }
    std::vector<WirePost> posts;
    if (!data) {
        return posts;
    }
    for (const json& element : *data) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        JsonDecoder p(element);
        auto id = p.requiredString("id");
        auto text = p.requiredString("text");
        auto author = p.optionalString("author_id");
        auto createdAt = p.requiredString("created_at");
        if (p.failed()) {
            return std::nullopt;
        }
        posts.push_back({std::move(*id), decodedPostText(*text), std::move(author), std::move(*createdAt)});
    }
    return posts;
}

} // namespace

std::string XFeedFetchError::description() const
{
    if (const auto* service = std::get_if<XPostServiceError>(&error)) {
        return service->errorDescription();
    }
    // The variant has only two alternatives, so this get cannot throw once the first has been
    // ruled out.
    return std::get<HttpError>(error).message;
}

bool XFeedFetchError::isCancellation() const
{
    const auto* transport = std::get_if<HttpError>(&error);
    // Only the transport can report a cancellation; the feed's own errors never count as one.
    return transport && transport->kind == HttpError::Kind::cancelled;
}

std::string XPostClient::configuredBaseURL(const SettingsStore* settings)
{
    if (settings) {
        // An empty setting counts as unset and falls through to the environment variable, where an
        // empty value likewise falls through to the default.
        if (auto stored = settings->stringValue("xAPIBaseURL"); stored && !stored->empty()) {
            return *stored;
        }
    }
    const char* variable = std::getenv("HALVANE_X_API_URL");
    return variable && *variable ? std::string(variable) : std::string(defaultBaseURL);
}

// The endpoint is worked out once, here. An unacceptable address leaves it empty, and makeRequest
// reports that, since a constructor has no result to return.
XPostClient::XPostClient(std::shared_ptr<HttpTransport> transport, std::string baseURL)
    : m_transport(std::move(transport))
    , m_endpoint(serviceEndpoint(baseURL, searchPath))
{
}

Result<std::string, XPostServiceError> XPostClient::searchQuery(
    const std::string& hashtag, const std::string& mentionUsername)
{
    const std::vector<std::string> terms = XFeedSelection::searchTerms(hashtag, mentionUsername);
    if (terms.empty()) {
        return Failure(XPostServiceError::missingSearchTerm());
    }
    if (terms.size() == 1) {
        return terms.front() + " -is:retweet";
    }
    // The parentheses matter: in the search syntax a space means AND and binds tighter than OR, so
    // without them the repost filter would apply to the second term only.
    return "(" + terms[0] + " OR " + terms[1] + ") -is:retweet";
}

Result<HttpRequest, XPostServiceError> XPostClient::makeRequest(
    const std::string& hashtag, const std::string& mentionUsername, const std::string& token) const
{
    // The token is trimmed again because readToken returns it as stored, and stray white space
    // must not reach the header.
    const std::string bearer = trimmingWhitespaceAndNewlines(token);
    if (bearer.empty()) {
        return Failure(XPostServiceError::missingToken());
    }
    auto query = searchQuery(hashtag, mentionUsername);
    if (!query) {
        return Failure(query.error());
    }
    if (m_endpoint.empty()) {
        return Failure(XPostServiceError::invalidResponse());
    }
    const std::pair<const char*, std::string> items[] = {
        {"query", query.value()},
        {"max_results", "10"},
        {"tweet.fields", "author_id,created_at"},
        {"expansions", "author_id"},
        {"user.fields", "name,username,profile_image_url"},
    };
    std::string url = m_endpoint;
    char separator = '?';
    for (const auto& [name, value] : items) {
        // The name is made a std::string first, as adding a char to a const char* would move the
        // pointer instead of joining text. The separator is "?" for the first item and "&" from
        // then on.
        url += separator + std::string(name) + "=" + queryValue(value);
        separator = '&';
    }
    if (!QUrl(QString::fromStdString(url), QUrl::StrictMode).isValid()) {
        return Failure(XPostServiceError::invalidResponse());
    }
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = std::chrono::seconds(30);
    request.resourceTimeout = std::chrono::seconds(30);
    request.maximumResponseBytes = 4u * 1024u * 1024u;
    request.setHeader("Authorization", "Bearer " + bearer);
    return request;
}

// The arguments are taken by value so that they live in the coroutine's frame; references could
// dangle while it is suspended.
QCoro::Task<XFeedFetchResult> XPostClient::fetch(
    XFeedSelection selection, std::string token, Date fetchedAt, CancellationToken cancellation) const
{
    auto made = makeRequest(selection.hashtag, selection.mentionUsername, token);
    if (!made) {
        co_return Failure(XFeedFetchError{made.error()});
    }
    HttpRequest request = std::move(made).value();
    request.cancellation = cancellation;
    // This copy keeps the transport alive if the client is destroyed during the wait. After the
    // co_await no member is touched, as errorMessage and decodeFeed are static.
    const std::shared_ptr<HttpTransport> transport = m_transport;
    const HttpResult answer = co_await transport->send(std::move(request));
    if (!answer) {
        co_return Failure(XFeedFetchError{answer.error()});
    }
    const HttpResponse& response = answer.value();
    // Comes before the status check, so the status code is only read from an HTTP answer.
    if (!response.isHttp) {
        co_return Failure(XFeedFetchError{XPostServiceError::invalidResponse()});
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        co_return Failure(
            XFeedFetchError{XPostServiceError::apiError(response.statusCode, errorMessage(response.body))});
    }
    auto feed = decodeFeed(response.body, selection, fetchedAt);
    if (!feed) {
        co_return Failure(XFeedFetchError{feed.error()});
    }
    co_return std::move(feed).value();
}

std::optional<std::string> XPostClient::errorMessage(const std::string& body)
{
    // With exceptions turned off, a body that is not JSON parses to a discarded value, which the
    // next check catches.
    const json root = json::parse(body, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    JsonDecoder d(root);
    auto title = d.optionalString("title");
    auto detail = d.optionalString("detail");
    const json* errors = d.optionalArray("errors");
    if (d.failed()) {
        return std::nullopt;
    }
    std::optional<std::string> firstDetail;
    if (errors) {
        // Every element is checked although only the first one's detail is kept, so one malformed
        // entry makes the whole body unusable. If the first has no detail, later ones are not
        // tried.
        for (const json& element : *errors) {
            if (!element.is_object()) {
                return std::nullopt;
            }
            JsonDecoder e(element);
            auto elementDetail = e.optionalString("detail");
            if (e.failed()) {
                return std::nullopt;
            }
            if (&element == &errors->front()) {
                firstDetail = std::move(elementDetail);
            }
        }
    }
    // What counts is whether the field is present. A body with a title and an errors list but no
    // detail of its own gives the title.
    if (detail) {
        return detail;
    }
    if (title) {
        return title;
    }
    return firstDetail;
}

Result<XPostFeed, XPostServiceError> XPostClient::decodeFeed(
    const std::string& body, const XFeedSelection& selection, Date fetchedAt)
{
    const json root = json::parse(body, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return Failure(XPostServiceError::invalidResponse());
    }
    const auto posts = decodePosts(root);
    // Users are decoded only when the posts were, and failure of either rejects the answer.
    const auto users = posts ? decodeUsers(root) : std::nullopt;
    if (!posts || !users) {
        return Failure(XPostServiceError::invalidResponse());
    }
    XPostFeed feed{selection, fetchedAt, {}};
    std::set<std::string> seen;
    for (const WirePost& wire : *posts) {
        // The id is recorded before the date is read, so a repeat is skipped even when the first
        // post with that id was dropped for its date.
        if (!seen.insert(wire.id).second) {
            continue;
        }
        const std::optional<Date> createdAt = parseIso8601AllowingFraction(wire.createdAt);
        if (!createdAt) {
            continue;
        }
        XPost post{wire.id, wire.text, *createdAt, {}, {}, std::nullopt};
        // A post without an author id and one whose id is not among the users both end up at
        // end(), and so share the placeholder name with an empty username.
        const auto author = wire.authorID ? users->find(*wire.authorID) : users->end();
        if (author != users->end()) {
            post.authorName = author->second.name;
            post.authorUsername = author->second.username;
            if (const auto& image = author->second.profileImageURL) {
                // An address that does not parse strictly, or is empty, leaves the post without a
                // picture but keeps the post.
                if (const QUrl url(QString::fromStdString(*image), QUrl::StrictMode); url.isValid() && !url.isEmpty()) {
                    post.authorProfileImageURL = *image;
                }
            }
        } else {
            post.authorName = QCoreApplication::translate("XPostFeed", "Unknown author").toStdString();
        }
        feed.posts.push_back(std::move(post));
    }
    return feed;
}

} // namespace quillfen
