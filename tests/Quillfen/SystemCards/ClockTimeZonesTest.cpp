// The world clocks' zone rules: the stored list, suggestions, labels, the catalogue and its search,
// the converter's half-hour anchor and the call test, in zones set here (never the machine's own).
#include "ClockModelFixture.h"

#include "Quillfen/SystemCards/ClockTimeZones.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen {
namespace {

using testing::localInstant;
using testing::ScopedSystemZone;

TEST(ClockTimeZones, NormalizedListKeepsValidZonesInOrderUpToFour)
{
    // Unknown names are dropped, but repeats stay: two clocks may show the same zone.
    EXPECT_EQ(normalizedClockTimeZoneIdentifiers({"Europe/Paris", "Not/AZone", "Europe/Paris"}, "UTC"),
        (std::vector<std::string>{"Europe/Paris", "Europe/Paris"}));
    EXPECT_EQ(normalizedClockTimeZoneIdentifiers({}, "Asia/Tokyo"), std::vector<std::string>{"Asia/Tokyo"});
    // The fallback is used as given, without being checked itself, so the list is not empty even
    // when no name is valid.
    EXPECT_EQ(normalizedClockTimeZoneIdentifiers({"Not/AZone", ""}, "Nor/This"), std::vector<std::string>{"Nor/This"});
    // All six are valid, so the cut after the fourth comes from the limit alone.
    EXPECT_EQ(
        normalizedClockTimeZoneIdentifiers(
            {"UTC", "Asia/Tokyo", "Europe/London", "Asia/Kolkata", "America/New_York", "Australia/Sydney"}, "UTC"),
        (std::vector<std::string>{"UTC", "Asia/Tokyo", "Europe/London", "Asia/Kolkata"}));
    // The system's own zone stays where the zone tables leave its name out, as the picker offers it.
    const ScopedSystemZone zone("Etc/UTC");
    EXPECT_EQ(normalizedClockTimeZoneIdentifiers({"Etc/UTC", "Asia/Tokyo"}, "UTC"),
        (std::vector<std::string>{"Etc/UTC", "Asia/Tokyo"}));
}

TEST(ClockTimeZones, SuggestionSkipsListedZonesAndFollowsTheSystemZone)
{
    {
        // The system's zone is the first suggestion, followed by a fixed order that starts with
        // Los Angeles and New York. Here the system's zone is already listed, so New York is next.
        const ScopedSystemZone zone("America/Los_Angeles");
        EXPECT_EQ(defaultWorldClockZones({"America/Los_Angeles"}), "America/New_York");
        EXPECT_EQ(defaultWorldClockZones({}), "America/Los_Angeles");
    }
    {
        const ScopedSystemZone zone("Asia/Kolkata");
        EXPECT_EQ(defaultWorldClockZones({}), "Asia/Kolkata");
        // With both the system's zone and Los Angeles listed, the search moves on to New York.
        EXPECT_EQ(defaultWorldClockZones({"Asia/Kolkata", "America/Los_Angeles"}), "America/New_York");
        // Every suggestion listed: the current zone again.
        EXPECT_EQ(defaultWorldClockZones({"Asia/Kolkata", "America/Los_Angeles", "America/New_York", "Europe/London",
                      "Asia/Tokyo", "Asia/Singapore", "Australia/Sydney"}),
            "Asia/Kolkata");
    }
}

TEST(ClockTimeZones, LabelsNameTheCityAndTheOffsetWithATrueMinus)
{
    // Two dates half a year apart show that the offset belongs to the given instant: New York is
    // five hours behind in January and four in July.
    const Date january = localInstant("UTC", "2026-01-15T12:00:00");
    const Date july = localInstant("UTC", "2026-07-15T12:00:00");
    struct Case {
        const char* identifier;
        Date at;
        const char* label;
    };
    // The city is the last part of the name with underscores as spaces, and minutes appear only
    // when they are not zero. An unknown zone gets its city without an offset, and "//", which has
    // no last part, comes back unchanged.
    for (const Case& c : {Case{"Asia/Kolkata", january, "Kolkata \u00B7 GMT+5:30"},
             Case{"America/Argentina/Buenos_Aires", january, "Buenos Aires \u00B7 GMT\u22123"},
             Case{"UTC", january, "UTC \u00B7 GMT+0"}, Case{"America/New_York", january, "New York \u00B7 GMT\u22125"},
             Case{"America/New_York", july, "New York \u00B7 GMT\u22124"},
             Case{"Asia/Kathmandu", july, "Kathmandu \u00B7 GMT+5:45"},
             Case{"America/St_Johns", january, "St Johns \u00B7 GMT\u22123:30"},
             Case{"Not/Some_Place", january, "Some Place"}, Case{"", january, ""}, Case{"//", january, "//"}}) {
        EXPECT_EQ(timeZoneOffsetLabel(c.identifier, c.at), c.label) << c.identifier;
    }
}

TEST(ClockTimeZones, CatalogueHoldsEveryZoneOnceOrderedByCity)
{
    const auto& catalogue = allClockTimeZoneIdentifiers();
    ASSERT_GT(catalogue.size(), 300U);
    // Every zone the tables name, and the system's own zone, which they may leave out ("Etc/UTC").
    const auto tables = QTimeZone::availableTimeZoneIds();
    // Decides the expected size: the catalogue is one longer than the tables when they leave out
    // the system's zone, and equally long otherwise.
    const bool currentListed = tables.contains(QByteArray::fromStdString(currentTimeZoneIdentifier()));
    EXPECT_EQ(catalogue.size(), static_cast<std::size_t>(tables.size()) + (currentListed ? 0 : 1));
    // The system's zone must not appear twice when the tables already name it.
    EXPECT_EQ(std::count(catalogue.begin(), catalogue.end(), currentTimeZoneIdentifier()), 1);
    const auto position = [&](const char* identifier) {
        return std::find(catalogue.begin(), catalogue.end(), identifier) - catalogue.begin();
    };
    // By city, not by region: Abidjan before Berlin before Zurich; case-insensitive.
    EXPECT_LT(position("Africa/Abidjan"), position("Europe/Berlin"));
    EXPECT_LT(position("Europe/Berlin"), position("Europe/Zurich"));
    // Ordered by the whole identifier, America would come before Europe; by city, London comes
    // before Los Angeles.
    EXPECT_LT(position("Europe/London"), position("America/Los_Angeles"));
}

TEST(ClockTimeZones, SearchMatchesEveryTokenIgnoringCase)
{
    const std::vector<std::string>& catalogue = allClockTimeZoneIdentifiers();
    // A query without tokens filters nothing and returns the whole catalogue in its order.
    EXPECT_EQ(clockTimeZoneSearchResults("   "), catalogue);
    EXPECT_EQ(clockTimeZoneSearchResults(""), catalogue);
    // Tokens are split at spaces and tabs, and their order does not matter.
    for (const char* query : {"new york", "NEW YORK", "  york\tnew "}) {
        const auto results = clockTimeZoneSearchResults(query);
        EXPECT_NE(std::find(results.begin(), results.end(), "America/New_York"), results.end()) << query;
        // The upper bound shows that the query really narrows the catalogue and does not just
        // return all of it.
        EXPECT_LT(results.size(), 10U) << query;
    }
    // "york" alone would match New York, but "zz" does not, and every token has to.
    EXPECT_TRUE(clockTimeZoneSearchResults("york zz").empty());
    EXPECT_TRUE(clockTimeZoneMatches("America/Argentina/Buenos_Aires", {"buenos", "aires"}));
    // A token may match the identifier as written, underscore included, as well as the city with
    // its space.
    EXPECT_TRUE(clockTimeZoneMatches("America/Argentina/Buenos_Aires", {"Buenos_Aires"}));
    EXPECT_FALSE(clockTimeZoneMatches("America/Argentina/Buenos_Aires", {"buenos", "paris"}));
}

TEST(ClockTimeZones, SearchTellsTheTrueMinusFromTheHyphen)
{
    const Date january = localInstant("UTC", "2026-01-15T12:00:00");
    // The date matters because offsets are searched too: in July New York's label would carry the
    // 4 that the next line rejects for January.
    EXPECT_TRUE(clockTimeZoneMatches("America/New_York", {"GMT\u22125"}, january));
    EXPECT_FALSE(clockTimeZoneMatches("America/New_York", {"GMT\u22124"}, january));
    // The hyphen form is not in New York's label; Etc/GMT-5 names it in its identifier.
    EXPECT_FALSE(clockTimeZoneMatches("Asia/Tokyo", {"GMT-5"}, january));
    // Names of the Etc/GMT kind have their sign reversed: this zone is five hours ahead of UTC, so
    // the match comes from the identifier and not from the offset.
    EXPECT_TRUE(clockTimeZoneMatches("Etc/GMT-5", {"GMT-5"}, january));
}

// The converter's anchor lies on the half hours of the zone's own clock.
TEST(ClockTimeZones, RoundingToTheHalfHourInTwoZones)
{
    struct Case {
        const char* local;
        const char* rounded;
    };
    // Minute 15 and minute 45 already round up, one second earlier still rounds down, and 23:50
    // carries over into the next day.
    const std::vector<Case> cases = {{"2026-07-15T10:14:59", "2026-07-15T10:00:00"},
        {"2026-07-15T10:15:00", "2026-07-15T10:30:00"}, {"2026-07-15T10:44:59", "2026-07-15T10:30:00"},
        {"2026-07-15T10:45:00", "2026-07-15T11:00:00"}, {"2026-07-15T23:50:00", "2026-07-16T00:00:00"}};
    for (const char* zone : {"America/New_York", "Asia/Kathmandu"}) {
        const QTimeZone tz{QByteArray(zone)};
        for (const Case& c : cases) {
            EXPECT_EQ(roundedToNearestHalfHour(localInstant(zone, c.local), tz), localInstant(zone, c.rounded))
                << zone << ' ' << c.local;
        }
    }
    // In Kathmandu (GMT+5:45) the local half hours fall at a quarter past and to the hour of UTC.
    const Date kathmandu
        = roundedToNearestHalfHour(localInstant("UTC", "2026-07-15T04:20:00"), QTimeZone(QByteArray("Asia/Kathmandu")));
    // 04:20 UTC is 10:05 in Kathmandu, which rounds to 10:00, or 04:15 UTC. Rounding in UTC would
    // have given 04:30.
    EXPECT_EQ(kathmandu, localInstant("UTC", "2026-07-15T04:15:00"));
}

TEST(ClockTimeZones, CallTimesInTwoZones)
{
    struct Case {
        const char* local;
        bool good;
    };
    // Good times run from 08:00:00 through midnight to 01:00:00, both ends included; 07:59:59 and
    // 01:00:01 are already outside.
    const std::vector<Case> cases = {{"2026-03-02T00:30:00", true}, {"2026-03-02T01:00:00", true},
        {"2026-03-02T01:00:01", false}, {"2026-03-02T01:30:00", false}, {"2026-03-02T07:30:00", false},
        {"2026-03-02T07:59:59", false}, {"2026-03-02T08:00:00", true}, {"2026-03-02T23:59:00", true}};
    // The same local times must give the same answers in zones with different offsets, so the test
    // reads the zone's own clock and not UTC.
    for (const char* zone : {"Europe/Berlin", "Asia/Kolkata"}) {
        const QTimeZone tz{QByteArray(zone)};
        for (const Case& c : cases) {
            EXPECT_EQ(isGoodTimeForCall(localInstant(zone, c.local), tz), c.good) << zone << ' ' << c.local;
        }
    }
}

} // namespace
} // namespace quillfen
