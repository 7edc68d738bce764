/*
 * Checks the text forms of two value types in both directions: identifiers against their
 * hyphenated hexadecimal form, and dates against ISO 8601 text in whole seconds. Fixed strings pin
 * down each direction, then a random identifier and the present time go out and back. Input that
 * is refused has to come back as an empty optional.
 */
#include "core/Iso8601.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace quillfen {
namespace {

TEST(UuidTest, RandomIdentifiersAreVersionFourAndDistinct)
{
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        // The upper half of byte 6 holds the version and the top two bits of byte 8 the variant,
        // so byte 8 may be anything from 0x80 to 0xBF.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UuidTest, TextFormIsUpperCaseAndReadsInEitherCase)
{
    const auto parsed = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), parsed);
    const Uuid random = Uuid::random();
    EXPECT_EQ(Uuid::fromString(random.toString()), random);
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UuidTest, MalformedTextIsRejected)
{
    // Several entries keep the full 36 characters, such as the one with a leading space and one
    // digit fewer, so a length check alone would let them through.
    for (const char* text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_FALSE(Uuid::fromString(text).has_value()) << text;
    }
}

TEST(Iso8601Test, FormatsUtcWholeSecondsRoundingDown)
{
    EXPECT_EQ(formatIso8601(Date::fromReference(0)), "2001-01-01T00:00:00Z");
    EXPECT_EQ(formatIso8601(Date::fromUnix(1772978700.999)), "2026-03-08T14:05:00Z");
    // Half a second before 1970 belongs to the last second of 1969; cutting toward zero would give
    // 1970-01-01T00:00:00Z.
    EXPECT_EQ(formatIso8601(Date::fromUnix(-0.5)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(Date::fromUnix(951782400)), "2000-02-29T00:00:00Z");
    EXPECT_EQ(formatIso8601(Date::fromReference(-63113904000.0)), "0001-01-01T00:00:00Z");
}

TEST(Iso8601Test, ParsesZoneAndOffsetsAndRejectsAnythingElse)
{
    EXPECT_EQ(parseIso8601("2026-03-08T14:05:00Z"), Date::fromUnix(1772978700));
    // The offset is taken off to reach UTC: 23:05 less 9:00 is 14:05, and below 09:35 plus 4:30 is
    // 14:05 too.
    EXPECT_EQ(parseIso8601("2026-03-08T23:05:00+09:00"), Date::fromUnix(1772978700));
    EXPECT_EQ(parseIso8601("2026-03-08T09:35:00-04:30"), Date::fromUnix(1772978700));
    EXPECT_EQ(parseIso8601("0001-01-01T00:00:00Z"), Date::fromReference(-63113904000.0));
    for (const char* text :
        {"", "2026-03-08T14:05:00", "2026-03-08T14:05:00.000Z", "2026-03-08 14:05:00Z", "2026-02-29T00:00:00Z",
            "2026-13-01T00:00:00Z", "2026-03-08T24:00:00Z", "2026-03-08T14:60:00Z", "2026-03-08T14:05:00+0900",
            "2026-03-08T14:05:00z", "2026-03-08T14:05:00Z ", "20260308T140500Z", "2026-3-08T14:05:00Z"}) {
        EXPECT_FALSE(parseIso8601(text).has_value()) << text;
    }
    // Formatting drops the fraction of the second, so the date read back equals the present time
    // rounded down, not the time itself.
    const Date now = Date::now();
    EXPECT_EQ(parseIso8601(formatIso8601(now)), Date::fromUnix(std::floor(now.unixTime())));
}

} // namespace
} // namespace quillfen
