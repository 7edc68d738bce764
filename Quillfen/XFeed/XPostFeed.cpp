/*
 * Turns what the user typed into search terms, builds post and profile addresses, stores a fetched
 * feed as JSON text and words the feed's errors. Both address methods go through websiteURL, which
 * gives none for a result that leaves the website. Encoding nests one JSON object per post inside
 * the feed's object; decoding takes the same keys apart in stages and hands back the error text of
 * the stage that failed instead of a partial feed. Nothing here keeps state between calls.
 */
#include "Quillfen/XFeed/XPostFeed.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/JsonEncoder.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

namespace quillfen {

namespace {

constexpr const char* websiteHost = "x.com";

// The context "XPostFeed" has to match the one in the translation catalogue; without a matching
// entry Qt returns the English text itself.
QString localized(const char* english)
{
    return QCoreApplication::translate("XPostFeed", english);
}

// Drops at most one character, so "##news" becomes "#news". Both prefixes in use are ASCII, so
// erasing one byte cannot split a UTF-8 character.
std::string withoutPrefix(std::string text, char prefix)
{
    if (!text.empty() && text.front() == prefix) {
        text.erase(0, 1);
    }
    return text;
}

bool containsWhitespace(const std::string& text)
{
    // Works on code points, because a space such as U+3000 takes three bytes in UTF-8 and a test
    // of single bytes would not see it as one character.
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        if (isWhitespaceOrNewline(c)) {
            return true;
        }
    }
    return false;
}

// An https address on the website with this path, or none when the text does not form one that
// stays on the website.
std::optional<std::string> websiteURL(const std::string& path)
{
    const QUrl url(
        QStringLiteral("https://") + QLatin1String(websiteHost) + QString::fromStdString(path), QUrl::StrictMode);
    // The path is joined straight onto the host, so one without a leading slash could change the
    // host part: "@other" would turn x.com into user info, and ":8080" would add a port. port() is
    // -1 when the address names none.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != QLatin1String(websiteHost)
        || !url.userInfo().isEmpty() || url.port() != -1) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

nlohmann::json encodePost(const XPost& post)
{
    JsonEncoder e;
    e.set("id", post.id);
    e.set("text", post.text);
    e.set("createdAt", post.createdAt);
    e.set("authorName", post.authorName);
    e.set("authorUsername", post.authorUsername);
    e.setOptional("authorProfileImageURL", post.authorProfileImageURL);
    return e.json();
}

Result<XPost, std::string> decodePost(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder d(json);
    auto id = d.requiredString("id");
    auto text = d.requiredString("text");
    auto createdAt = d.requiredDate("createdAt");
    auto authorName = d.requiredString("authorName");
    auto authorUsername = d.requiredString("authorUsername");
    auto image = d.optionalString("authorProfileImageURL");
    // The fields are dereferenced below without another test, so this check has to stay ahead of
    // them.
    if (d.failed()) {
        return Failure(d.errorMessage());
    }
    // The picture's address is only checked here; the post keeps the string as it was stored, not
    // Qt's form of it.
    if (image && !QUrl(QString::fromStdString(*image), QUrl::StrictMode).isValid()) {
        return Failure(std::string("Invalid URL string."));
    }
    return XPost{std::move(*id), std::move(*text), *createdAt, std::move(*authorName), std::move(*authorUsername),
        std::move(image)};
}

} // namespace

std::string XFeedSelection::normalized(const std::string& text, bool isMention)
{
    return withoutPrefix(trimmingWhitespaceAndNewlines(text), isMention ? '@' : '#');
}

std::optional<std::string> XFeedSelection::searchTerm(const std::string& text, bool isMention)
{
    const char prefix = isMention ? '@' : '#';
    // For the hashtag field "# #news", normalized leaves " #news", the second trim "#news" and the
    // second drop "news", which gives "#news" again. A lone "#" ends up empty and has no term.
    const std::string name = withoutPrefix(trimmingWhitespaceAndNewlines(normalized(text, isMention)), prefix);
    if (name.empty() || containsWhitespace(name)) {
        return std::nullopt;
    }
    return prefix + name;
}

std::vector<std::string> XFeedSelection::searchTerms(const std::string& hashtag, const std::string& mentionUsername)
{
    std::vector<std::string> terms;
    if (auto term = searchTerm(hashtag, false)) {
        terms.push_back(std::move(*term));
    }
    if (auto term = searchTerm(mentionUsername, true)) {
        terms.push_back(std::move(*term));
    }
    return terms;
}

std::string XFeedSelection::joinedSearchTerms(const std::string& hashtag, const std::string& mentionUsername)
{
    std::string joined;
    for (const std::string& term : searchTerms(hashtag, mentionUsername)) {
        // A term holds at least its prefix and one character, so `joined` is empty only before the
        // first: "news" and "qt" give "#news · @qt", one term alone gets no separator.
        joined += (joined.empty() ? "" : " \u00B7 ") + term;
    }
    return joined;
}

std::optional<std::string> XPost::postURL() const
{
    return websiteURL("/" + (authorUsername.empty() ? std::string("i/web") : authorUsername) + "/status/" + id);
}

std::optional<std::string> XPost::authorProfileURL() const
{
    // Without this check an empty username would give the website's front page as the profile.
    if (authorUsername.empty()) {
        return std::nullopt;
    }
    return websiteURL("/" + authorUsername);
}

Result<std::string, std::string> XPostFeed::encode() const
{
    JsonEncoder selectionJson;
    selectionJson.set("hashtag", selection.hashtag);
    selectionJson.set("mentionUsername", selection.mentionUsername);
    // Starts as an array rather than the default null, so a feed without posts is written as []
    // and decode still finds the array it requires.
    nlohmann::json postsJson = nlohmann::json::array();
    for (const XPost& post : posts) {
        postsJson.push_back(encodePost(post));
    }
    JsonEncoder e;
    e.set("selection", selectionJson.json());
    e.set("fetchedAt", fetchedAt);
    e.set("posts", std::move(postsJson));
    if (e.failed()) {
        return Failure(e.errorMessage());
    }
    return encodeJsonText(e.json());
}

Result<XPostFeed, std::string> XPostFeed::decode(const std::string& data)
{
    auto parsed = parseJsonText(data);
    if (!parsed) {
        return Failure(parsed.error());
    }
    const nlohmann::json& json = parsed.value();
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder d(json);
    const nlohmann::json* selectionJson = d.requiredObject("selection");
    auto fetchedAt = d.requiredDate("fetchedAt");
    const nlohmann::json* postsJson = d.requiredArray("posts");
    // Both pointers are dereferenced further down, so a missing or mistyped member has to end the
    // decoding here.
    if (d.failed()) {
        return Failure(d.errorMessage());
    }
    JsonDecoder s(*selectionJson);
    auto hashtag = s.requiredString("hashtag");
    auto mention = s.requiredString("mentionUsername");
    if (s.failed()) {
        return Failure(s.errorMessage());
    }
    auto posts = decodeJsonArray<XPost>(*postsJson, decodePost);
    if (!posts) {
        return Failure(posts.error());
    }
    return XPostFeed{XFeedSelection{std::move(*hashtag), std::move(*mention)}, *fetchedAt, std::move(posts).value()};
}

std::string XPostServiceError::errorDescription() const
{
    switch (kind) {
    case Case::apiError:
        if (message && !message->empty()) {
            // The two-argument arg fills both places in one pass, so a "%1" inside the service's
            // message stays as it is; two chained calls could replace it.
            return localized("X API error %1: %2")
                .arg(formatInteger(statusCode), QString::fromStdString(*message))
                .toStdString();
        }
        return localized("X API returned error %1.").arg(formatInteger(statusCode)).toStdString();
    case Case::missingToken:
        return localized("Add an X API bearer token in Settings first.").toStdString();
    case Case::missingSearchTerm:
        return localized("Enter one hashtag or X username in Settings first.").toStdString();
    // Shares the text after the switch, which is also what a default-constructed error reports.
    case Case::invalidResponse:
        break;
    }
    return localized("X returned an invalid response.").toStdString();
}

} // namespace quillfen
