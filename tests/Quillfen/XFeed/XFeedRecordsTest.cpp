/*
 * Checks the value types behind the X feed: search terms, refresh intervals, post links, error
 * texts, the stored JSON form and the token store. Most checks are pure calls from input to
 * expected result. The token store test is the exception: it works through one shared fake
 * keychain, so each step depends on the items and injected failures left by the steps before it.
 */
#include "Quillfen/XFeed/XAPITokenStore.h"
#include "Quillfen/XFeed/XFeedRefreshInterval.h"
#include "Quillfen/XFeed/XPostFeed.h"
#include "platform/Keychain/FakeKeychainItems.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace quillfen {
namespace xfeedrecordstest {

// The text holds an entity, quotes and a line break so that the round trip has to escape them. The
// .25 is exact in binary, so dates can be compared for equality.
XPost post(std::string username, std::optional<std::string> image = std::nullopt)
{
    return XPost{"1790000000000000001", "Northern lights tonight &amp; \"clear\" skies\n#Aurora",
        Date::fromReference(700000000.25), "Sky Watcher", std::move(username), std::move(image)};
}

TEST(XFeedSelection, FieldsAreNormalisedWithTheirOwnPrefixOnly)
{
    struct Case {
        const char* typed;
        bool isMention;
        const char* normalized;
        // Empty when the typed text gives nothing to search for.
        std::optional<std::string> term;
    };
    // Normalising trims the ends, then removes one leading prefix of the field's own kind, and
    // does not trim again: "# #news" becomes " #news". The search term drops that space and
    // carries a single "#". The other kind of prefix is plain text, so "@name" as a hashtag gives
    // "#@name". White space left inside, including the wide U+3000, means no term.
    const Case cases[] = {
        {"  #news  ", false, "news", "#news"},
        {"@@somebody", true, "@somebody", "@somebody"},
        {"#", false, "", std::nullopt},
        {"@name", false, "@name", "#@name"},
        {"##news", false, "#news", "#news"},
        {"# #news", false, " #news", "#news"},
        {"## news", false, "# news", std::nullopt},
        {"###news", false, "##news", "##news"},
        {"news today", false, "news today", std::nullopt},
        {"news\u3000today", false, "news\u3000today", std::nullopt},
        {"\tAurora\n", false, "Aurora", "#Aurora"},
        {"", true, "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XFeedSelection::normalized(c.typed, c.isMention), c.normalized) << c.typed;
        EXPECT_EQ(XFeedSelection::searchTerm(c.typed, c.isMention), c.term) << c.typed;
    }
    EXPECT_EQ(XFeedSelection::searchTerms("news", "@somebody"), (std::vector<std::string>{"#news", "@somebody"}));
    // An unusable hashtag is left out without taking the mention with it.
    EXPECT_EQ(XFeedSelection::searchTerms("bad tag", "@somebody"), (std::vector<std::string>{"@somebody"}));
    EXPECT_EQ(XFeedSelection::joinedSearchTerms("rain", "weatherdesk"), "#rain \u00B7 @weatherdesk");
    EXPECT_EQ(XFeedSelection::joinedSearchTerms("#", "@"), "");
    // Both normalise to "news", yet they are unequal because the raw strings are compared.
    EXPECT_NE((XFeedSelection{"#news", ""}), (XFeedSelection{" news", ""})) << "compared as stored";
}

TEST(XFeedRefreshInterval, OnlyTheFourMinuteCountsNameAnInterval)
{
    // Other counts are refused, not rounded to the nearest interval.
    for (const std::int64_t refused : {45, -1, 120, 1}) {
        EXPECT_FALSE(xFeedRefreshIntervalFromMinutes(refused)) << refused;
    }
    EXPECT_EQ(xFeedRefreshIntervalFromMinutes(0), XFeedRefreshInterval::manual);
    // Manual has no duration at all, rather than one of zero seconds.
    EXPECT_FALSE(refreshDuration(XFeedRefreshInterval::manual));
    EXPECT_EQ(refreshDuration(XFeedRefreshInterval::thirtyMinutes), std::chrono::seconds(1800));
    EXPECT_EQ(title(XFeedRefreshInterval::manual), "Manual");
    EXPECT_EQ(title(XFeedRefreshInterval::sixtyMinutes), "Every 60 minutes");
}

TEST(XPost, LinksGoToTheWebsiteAndFallBackToTheAnonymousForm)
{
    EXPECT_EQ(post("skywatch").postURL(), "https://x.com/skywatch/status/1790000000000000001");
    EXPECT_EQ(post("skywatch").authorProfileURL(), "https://x.com/skywatch");
    EXPECT_EQ(post("").postURL(), "https://x.com/i/web/status/1790000000000000001");
    EXPECT_FALSE(post("").authorProfileURL());
    // Whatever the answer holds, a link never leaves the website.
    XPost odd = post("evil.example@");
    // A missing link passes too, since the fallback is on the same host.
    EXPECT_EQ(QUrl(QString::fromStdString(odd.postURL().value_or("https://x.com/"))).host(), "x.com");
    odd.id = "1 2";
    EXPECT_FALSE(odd.postURL());
}

TEST(XPostServiceError, DescriptionsFollowTheCaseAndMessage)
{
    EXPECT_EQ(XPostServiceError::apiError(429, std::nullopt).errorDescription(), "X API returned error 429.");
    EXPECT_EQ(XPostServiceError::apiError(429, "").errorDescription(), "X API returned error 429.");
    EXPECT_EQ(XPostServiceError::apiError(401, "Unauthorized").errorDescription(), "X API error 401: Unauthorized");
    // "%2" is a placeholder in Qt's string formatting, so the message has to come through
    // literally.
    EXPECT_EQ(XPostServiceError::apiError(401, "50%2 off").errorDescription(), "X API error 401: 50%2 off");
    EXPECT_EQ(XPostServiceError::missingToken().errorDescription(), "Add an X API bearer token in Settings first.");
    EXPECT_EQ(XPostServiceError::missingSearchTerm().errorDescription(),
        "Enter one hashtag or X username in Settings first.");
    EXPECT_EQ(XPostServiceError::invalidResponse().errorDescription(), "X returned an invalid response.");
    EXPECT_EQ(XPostServiceError::apiError(401, std::nullopt), XPostServiceError::apiError(401, std::nullopt));
    // A missing and an empty message print the same text but remain distinct values.
    EXPECT_NE(XPostServiceError::apiError(401, std::nullopt), XPostServiceError::apiError(401, ""));
}

TEST(XPostFeed, StoredFormRoundTripsAndRefusesMissingMembers)
{
    const XPostFeed feed{{" #Aurora ", "@skywatch"}, Date::fromReference(700000100.5),
        {post("skywatch", "https://pbs.example.test/a_normal.jpg"), post("")}};
    const auto data = feed.encode();
    ASSERT_TRUE(data);
    const auto json = nlohmann::json::parse(data.value());
    EXPECT_EQ(json["fetchedAt"], 700000100.5);
    EXPECT_EQ(json["selection"]["hashtag"], " #Aurora ");
    // An absent image leaves its key out instead of writing null.
    EXPECT_FALSE(json["posts"][1].contains("authorProfileImageURL"));
    // The line break inside the post text is escaped in JSON, so a raw one could only come from
    // indented output.
    EXPECT_EQ(data.value().find('\n'), std::string::npos) << "compact";
    const auto decoded = XPostFeed::decode(data.value());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), feed);

    // In turn: a post without a username, a selection without a mention, a date given as text,
    // posts given as an object, missing top-level members, an array as root, and text that is not
    // JSON. An empty username is accepted, as the round trip above shows; a missing one is not.
    const char* refused[] = {
        R"({"selection":{"hashtag":"a","mentionUsername":""},"fetchedAt":1,"posts":[{"id":"1","text":"t","createdAt":0,"authorName":"A"}]})",
        R"({"selection":{"hashtag":"a"},"fetchedAt":1,"posts":[]})",
        R"({"selection":{"hashtag":"a","mentionUsername":""},"fetchedAt":"1","posts":[]})",
        R"({"selection":{"hashtag":"a","mentionUsername":""},"fetchedAt":1,"posts":{}})",
        R"({"posts":[]})",
        R"([])",
        "not json",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(XPostFeed::decode(text)) << text;
    }
}

TEST(XAPITokenStore, SavesTrimmedUpdatesInPlaceAndDeletesIdempotently)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    const XAPITokenStore store{.keychain = keychain};
    // No stored token is a successful read with an empty result, not an error.
    EXPECT_EQ(store.readToken().value(), std::nullopt);
    ASSERT_TRUE(store.saveToken("  AAAA-token\n"));
    EXPECT_EQ(store.readToken().value(), "AAAA-token");
    ASSERT_TRUE(store.saveToken("BBBB"));
    EXPECT_EQ(keychain->items.size(), 1U);
    EXPECT_EQ(store.readToken().value(), "BBBB");

    const auto blank = store.saveToken(" \n\t");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().errorDescription(), "Add an X API bearer token in Settings first.");
    EXPECT_EQ(store.readToken().value(), "BBBB") << "a blank token leaves the stored one";

    // Writes straight into the fake, past the trimming that saving does.
    keychain->store(store.service, store.account, " spaced ");
    EXPECT_EQ(store.readToken().value(), " spaced ") << "reading does not trim";
    // These bytes are not valid UTF-8. The keychain read itself succeeded, so the error carries
    // the success status and its text reads "No error."
    keychain->store(store.service, store.account, "\xff\xfe");
    EXPECT_EQ(store.readToken().error(), XAPITokenStoreError{keychainStatus::success});
    EXPECT_EQ(store.readToken().error().errorDescription(), "Keyring error: No error.");

    ASSERT_TRUE(store.deleteToken());
    EXPECT_EQ(store.readToken().value(), std::nullopt);
    // Deleting a token that is already gone counts as success.
    EXPECT_TRUE(store.deleteToken());

    // The token was deleted above, yet a failing update still ends the save, so saving attempts
    // the update even when no item exists.
    keychain->failUpdate = keychainStatus::authFailed;
    const auto locked = store.saveToken("CCCC");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().errorDescription(), "Keyring error: The keyring is locked.");
    keychain->failUpdate.reset();
    // A status without a text of its own is shown as its number.
    keychain->failDelete = -4;
    EXPECT_EQ(store.deleteToken().error().errorDescription(), "Keyring error: -4");
    // A store built without a keychain reports an error when read.
    EXPECT_EQ(XAPITokenStore{}.readToken().error(), XAPITokenStoreError{keychainStatus::notAvailable});
}

} // namespace xfeedrecordstest
} // namespace quillfen
