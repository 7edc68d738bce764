#include "core/power/Session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

const Date now = Date::fromReference(800000000.0);

Session timed(double endOffset)
{
    return Session(now - 3600, Session::Duration::until(now + endOffset), true, false);
}

Session endless()
{
    return Session(now - 3600, Session::Duration::indefinitely(), false, true);
}

TEST(SessionTest, RemainingAndExpiry)
{
    EXPECT_FALSE(endless().remaining(now).has_value());
    EXPECT_FALSE(endless().isExpired(now + 1e9));

    EXPECT_DOUBLE_EQ(*timed(600).remaining(now), 600.0);
    EXPECT_DOUBLE_EQ(*timed(0).remaining(now), 0.0);
    EXPECT_DOUBLE_EQ(*timed(-1).remaining(now), 0.0);

    EXPECT_TRUE(timed(0).isExpired(now));
    EXPECT_FALSE(timed(0.001).isExpired(now));
    EXPECT_TRUE(timed(-1).isExpired(now));
}

TEST(SessionTest, ExtendCountsFromTheLaterOfEndAndNow)
{
    struct Case {
        const char* name;
        Session session;
        double seconds;
        double expectedEndAfterNow;
    };
    const Case cases[] = {
        {"end ahead", timed(600), 1800, 2400},
        {"end passed", timed(-600), 1800, 1800},
        {"no end", endless(), 1800, 1800},
        {"negative moves earlier", timed(600), -300, 300},
    };
    for (Case c : cases) {
        c.session.extend(c.seconds, now);
        ASSERT_TRUE(c.session.endsAt.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(*c.session.endsAt - now, c.expectedEndAfterNow) << c.name;
    }
}

TEST(SessionTest, InitialiserStoresAnEndBeforeTheStartUnchanged)
{
    const Session s(now, Session::Duration::until(now - 10), false, false);
    EXPECT_EQ(*s.endsAt, now - 10);
}

TEST(SessionTest, EqualityComparesAllFourFields)
{
    EXPECT_EQ(timed(10), timed(10));
    EXPECT_NE(timed(10), timed(11));
    EXPECT_NE(timed(10), Session(now - 3600, Session::Duration::until(now + 10), false, false));
    EXPECT_NE(endless(), Session(now - 3600, Session::Duration::indefinitely(), false, false));
    EXPECT_EQ(Session::Duration::indefinitely(), Session::Duration::indefinitely());
    EXPECT_NE(Session::Duration::until(now), Session::Duration::indefinitely());
}

TEST(SessionTest, EncodesKeysInOrderAndOmitsAMissingEnd)
{
    const auto json = encodeSession(timed(600));
    EXPECT_EQ(json.dump(),
        R"({"startedAt":799996400.0,"endsAt":800000600.0,"closedLidEnabled":true,)"
        R"("allowsDisplaySleep":false})");

    const auto open = encodeSession(endless());
    EXPECT_EQ(open.size(), 3u);
    EXPECT_FALSE(open.contains("endsAt"));
    const auto decoded = decodeSession(nlohmann::json::parse(open.dump()));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), endless());
}

TEST(SessionTest, DecodingRules)
{
    const auto ok = decodeSession(nlohmann::json::parse(
        R"({"startedAt": 1.5, "endsAt": null, "closedLidEnabled": true, "allowsDisplaySleep": false, "extra": 1})"));
    ASSERT_TRUE(ok.ok());
    EXPECT_FALSE(ok.value().endsAt.has_value());
    EXPECT_DOUBLE_EQ(ok.value().startedAt.sinceReference, 1.5);

    const char* failing[] = {
        R"({"startedAt": 1, "allowsDisplaySleep": false})",
        R"({"startedAt": "yesterday", "closedLidEnabled": true, "allowsDisplaySleep": false})",
        R"({"startedAt": 1, "closedLidEnabled": 1, "allowsDisplaySleep": false})",
        R"({"startedAt": 1, "endsAt": "soon", "closedLidEnabled": true, "allowsDisplaySleep": false})",
        R"([1, 2])",
    };
    for (const char* text : failing) {
        const auto result = decodeSession(nlohmann::json::parse(text));
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_FALSE(result.error().empty());
    }
    EXPECT_EQ(
        decodeSession(nlohmann::json::parse(failing[0])).error(), "No value associated with key \"closedLidEnabled\".");
}

} // namespace
} // namespace quillfen
