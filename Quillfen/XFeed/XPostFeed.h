#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the X feed follows: a hashtag, the mentions of one account, or both, each as the user typed it
// (with or without "#" or "@", possibly with spaces around it, possibly empty). Compared as stored.
struct XFeedSelection {
    std::string hashtag;
    std::string mentionUsername;

    // A field trimmed of white space and line breaks, without one leading "#" (hashtag field) or "@"
    // (mention field); inner spaces and letter case stay.
    static std::string normalized(const std::string& text, bool isMention);
    // The search term of one field: normalised, trimmed again and one more leading prefix dropped,
    // then "#" or "@" followed by the name. None when nothing is left or the name holds white space.
    static std::optional<std::string> searchTerm(const std::string& text, bool isMention);
    // The hashtag's term first, then the mention's; a field without a term is left out.
    static std::vector<std::string> searchTerms(const std::string& hashtag, const std::string& mentionUsername);
    // The search terms joined by " · " (a space, a middle dot, a space); empty without a term.
    static std::string joinedSearchTerms(const std::string& hashtag, const std::string& mentionUsername);

    bool operator==(const XFeedSelection&) const = default;
};

// One post, as the recent search returned it.
struct XPost {
    std::string id;
    std::string text; // exactly as the service sent it
    Date createdAt;
    std::string authorName; // "Unknown author" when the answer did not name the author
    std::string authorUsername; // without "@"; empty when the answer did not name the author
    std::optional<std::string> authorProfileImageURL;

    // The post on the X website ("https://x.com/<username or i/web>/status/<id>"); none when that
    // does not form an address on the website.
    std::optional<std::string> postURL() const;
    // The author's page on the X website; none without a username.
    std::optional<std::string> authorProfileURL() const;

    bool operator==(const XPost&) const = default;
};

// One fetched feed: the selection as stored in the settings when it was fetched, the moment the
// fetch began, and the posts in the service's order.
struct XPostFeed {
    XFeedSelection selection;
    Date fetchedAt;
    std::vector<XPost> posts;

    // The stored form: compact JSON, keys "selection" ("hashtag", "mentionUsername"), "fetchedAt" and
    // "posts" ("id", "text", "createdAt", "authorName", "authorUsername" and, when there is one,
    // "authorProfileImageURL"); dates as seconds since 2001-01-01 UTC. Fails only for a date that is
    // not a finite number.
    Result<std::string, std::string> encode() const;
    // Every key but "authorProfileImageURL" is required; a member of the wrong type fails the whole feed.
    static Result<XPostFeed, std::string> decode(const std::string& data);

    bool operator==(const XPostFeed&) const = default;
};

// The errors of the X feed.
struct XPostServiceError {
    enum class Case { apiError, missingToken, missingSearchTerm, invalidResponse };
    Case kind = Case::invalidResponse;
    int statusCode = 0; // apiError only
    std::optional<std::string> message; // apiError only

    static XPostServiceError apiError(int statusCode, std::optional<std::string> message)
    {
        return {Case::apiError, statusCode, std::move(message)};
    }
    static XPostServiceError missingToken() { return {Case::missingToken, 0, {}}; }
    static XPostServiceError missingSearchTerm() { return {Case::missingSearchTerm, 0, {}}; }
    static XPostServiceError invalidResponse() { return {Case::invalidResponse, 0, {}}; }

    // "X API error 401: Unauthorized", "X API returned error 429.", "Add an X API bearer token in
    // Settings first.", "Enter one hashtag or X username in Settings first.", "X returned an invalid
    // response."
    std::string errorDescription() const;

    bool operator==(const XPostServiceError&) const = default;
};

} // namespace quillfen
