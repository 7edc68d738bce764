// The occurrences of repeating events as the calendar's module works them out, against the iCalendar
// library's own iterator walked from each event's start, and the bounds that keep one rule from holding
// the rest.

#include "platform/Calendar/module/EvolutionOccurrences.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

namespace quillfen {
namespace {

Date utc(const char* text)
{
    return Date::fromUnix(static_cast<double>(icaltime_as_timet(icaltime_from_string(text))));
}

// A VEVENT of one second, starting at `start` (UTC), repeating by `rule`.
icalcomponent* repeating(const std::string& start, const std::string& rule, const std::string& uid = "series")
{
    return icalcomponent_new_from_string(("BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART:" + start
        + "\r\nDURATION:PT1S\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n")
                                             .c_str());
}

struct Collected {
    std::vector<double> starts;
    std::uint64_t more = 0;
    EvolutionCollection collection;
};

Collected collect(const std::vector<icalcomponent*>& components, Date from, Date to,
    EvolutionOccurrenceLimits limits = {}, std::size_t places = 100'000)
{
    EvolutionOccurrenceShare share(places);
    Collected result;
    collectOccurrences(
        components, from, to, [](const char*) -> icaltimezone* { return nullptr; }, limits, 0, share,
        result.collection);
    for (const auto& group : share.take(result.more)) {
        for (const auto& occurrence : group.occurrences) {
            result.starts.push_back(occurrence.start.unixTime());
        }
    }
    std::sort(result.starts.begin(), result.starts.end());
    return result;
}

// The starts the library's iterator gives from the event's start, within [from, to), with the start itself.
std::vector<double> walked(const std::string& start, const std::string& rule, Date from, Date to)
{
    icalrecur_iterator* iterator
        = icalrecur_iterator_new(icalrecurrencetype_from_string(rule.c_str()), icaltime_from_string(start.c_str()));
    std::vector<double> starts;
    const double first = utc(start.c_str()).unixTime();
    if (first >= from.unixTime() && first < to.unixTime()) {
        starts.push_back(first);
    }
    for (;;) {
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            break;
        }
        const auto at = static_cast<double>(icaltime_as_timet(next));
        if (at >= to.unixTime()) {
            break;
        }
        if (at >= from.unixTime() && at != first) {
            starts.push_back(at);
        }
    }
    icalrecur_iterator_free(iterator);
    return starts;
}

// The starts as UTC times, for a failure's message.
std::string described(const std::vector<double>& starts)
{
    std::string text;
    for (const double start : starts) {
        text += std::string(icaltime_as_ical_string(
                    icaltime_from_timet_with_zone(static_cast<time_t>(start), 0, icaltimezone_get_utc_timezone())))
            + " ";
    }
    return text;
}

TEST(EvolutionOccurrences, SubDailyRulesGiveWhatTheLibraryGivesFromTheirStart)
{
    const Date from = utc("20260301T000000Z");
    const Date to = utc("20260401T000000Z");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"20260101T000300Z", "FREQ=MINUTELY;BYHOUR=5;BYMINUTE=0,30"},
        {"20260101T000300Z", "FREQ=MINUTELY;INTERVAL=13;BYMONTHDAY=10,20"},
        {"20260101T041500Z", "FREQ=HOURLY;BYMINUTE=10,40;BYDAY=MO,FR"},
        {"20260101T000000Z", "FREQ=SECONDLY;INTERVAL=977;BYMONTH=3;BYMONTHDAY=31"},
        {"20260101T040000Z", "FREQ=HOURLY;BYHOUR=5,7"},
        {"20260101T040000Z", "FREQ=HOURLY;INTERVAL=3;BYYEARDAY=70,71"},
        {"20260101T040000Z", "FREQ=MINUTELY;INTERVAL=60;BYMINUTE=5;BYMONTH=3"},
        {"20260110T000000Z", "FREQ=MINUTELY;COUNT=2000;BYMONTHDAY=15;BYHOUR=3"},
        {"20260101T000000Z", "FREQ=MINUTELY;UNTIL=20260315T120000Z;BYDAY=SU;BYHOUR=12"},
    };
    for (const auto& [start, rule] : cases) {
        icalcomponent* event = repeating(start, rule);
        const auto got = collect({event}, from, to);
        const auto expected = walked(start, rule, from, to);
        EXPECT_EQ(got.starts, expected) << rule << "\n" << described(got.starts) << "\n" << described(expected);
        EXPECT_TRUE(got.collection.unexpanded.empty()) << rule;
        EXPECT_FALSE(got.collection.incomplete) << rule;
        icalcomponent_free(event);
    }
}

// Days counted from the end of their month or year, which the library's iterator follows for ever or
// not at all in a sub-daily rule.
TEST(EvolutionOccurrences, SubDailyRulesCountDaysFromTheEnd)
{
    const Date from = utc("20260301T000000Z");
    const Date to = utc("20260401T000000Z");
    const std::vector<std::tuple<std::string, std::string, std::vector<double>>> cases = {
        {"20260101T000000Z", "FREQ=MINUTELY;BYMONTHDAY=-1;BYHOUR=23;BYMINUTE=59", {utc("20260331T235900Z").unixTime()}},
        {"20260101T000000Z", "FREQ=HOURLY;INTERVAL=12;BYYEARDAY=-300", // 7 March of a common year
            {utc("20260307T000000Z").unixTime(), utc("20260307T120000Z").unixTime()}},
    };
    for (const auto& [start, rule, expected] : cases) {
        icalcomponent* event = repeating(start, rule);
        const auto got = collect({event}, from, to);
        EXPECT_EQ(got.starts, expected) << rule << "\n" << described(got.starts);
        icalcomponent_free(event);
    }
}

TEST(EvolutionOccurrences, RulesThatCannotMatchAreKnownBeforeTheyAreFollowed)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", true},
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29", false}, // leap years
        {"FREQ=HOURLY;BYMONTH=4,6,9,11;BYMONTHDAY=31,-31", true},
        {"FREQ=HOURLY;BYMONTH=4,5;BYMONTHDAY=31", false},
        {"FREQ=DAILY;BYMONTH=1;BYYEARDAY=-1", true},
        {"FREQ=DAILY;BYMONTH=12;BYYEARDAY=-1", false},
        {"FREQ=MINUTELY;BYYEARDAY=60;BYMONTHDAY=1", false}, // 1 March in a common year
        {"FREQ=MINUTELY;BYYEARDAY=61;BYMONTHDAY=2;BYMONTH=2", true},
        {"FREQ=MINUTELY;BYDAY=1MO", true},
        {"FREQ=MONTHLY;BYDAY=1MO", false},
        {"FREQ=DAILY;BYWEEKNO=3", true},
        {"FREQ=YEARLY;BYWEEKNO=3", false},
        {"FREQ=SECONDLY", false},
    };
    for (const auto& [rule, impossible] : cases) {
        EXPECT_EQ(ruleCannotMatch(icalrecurrencetype_from_string(rule.c_str())), impossible) << rule;
    }
}

// An impossible rule, and one whose work passes its bound before it gives anything, are shown at their
// start only and told; another event beside them is worked out in full.
TEST(EvolutionOccurrences, ARuleThatCannotMatchOrPassesItsBoundIsShownOnce)
{
    const Date from = utc("20260301T000000Z");
    const Date to = utc("20260401T000000Z");
    icalcomponent* impossible = repeating("20260310T100000Z", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", "impossible");
    // Every second of the month is looked at, one day in the year matches.
    icalcomponent* sparse = repeating("20260310T110000Z", "FREQ=SECONDLY;BYYEARDAY=-1;BYHOUR=1", "sparse");
    icalcomponent* daily = repeating("20260301T080000Z", "FREQ=DAILY", "daily");
    EvolutionOccurrenceLimits limits;
    limits.ruleSteps = 50'000;
    const auto began = std::chrono::steady_clock::now();
    const auto got = collect({impossible, sparse, daily}, from, to, limits);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    EXPECT_EQ(got.collection.unexpanded, (std::vector<icalcomponent*>{impossible, sparse}));
    EXPECT_EQ(got.starts.size(), 31u + 2u);
    EXPECT_TRUE(std::binary_search(got.starts.begin(), got.starts.end(), utc("20260310T100000Z").unixTime()));
    EXPECT_TRUE(std::binary_search(got.starts.begin(), got.starts.end(), utc("20260310T110000Z").unixTime()));
    for (auto* component : {impossible, sparse, daily}) {
        icalcomponent_free(component);
    }
}

// A month's places shared: each event keeps up to an equal share of what the others leave, whatever
// order they come in, and the rest is counted.
TEST(EvolutionOccurrences, TheRangesPlacesAreSharedAmongItsEvents)
{
    const auto group = [](std::size_t size) {
        EvolutionOccurrenceGroup made;
        made.occurrences.resize(size);
        return made;
    };
    EvolutionOccurrenceShare share(10);
    for (const std::size_t size : {1, 8, 8, 2}) {
        share.add(group(size));
    }
    std::uint64_t more = 0;
    std::vector<std::size_t> kept;
    for (const auto& each : share.take(more)) {
        kept.push_back(each.occurrences.size());
    }
    EXPECT_EQ(kept, (std::vector<std::size_t>{1, 4, 3, 2}));
    EXPECT_EQ(more, 9u);

    // Many large events: what is held stays near the places while they come, and all are counted.
    EvolutionOccurrenceShare many(10);
    for (int index = 0; index < 100; ++index) {
        many.add(group(50));
    }
    more = 0;
    std::size_t total = 0;
    for (const auto& each : many.take(more)) {
        EXPECT_LE(each.occurrences.size(), 1u);
        total += each.occurrences.size();
    }
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(more, 4990u);

    // An endless series beside single events leaves every one of them its place.
    const Date from = utc("20260301T000000Z");
    const Date to = utc("20260401T000000Z");
    icalcomponent* endless = repeating("19700101T000000Z", "FREQ=SECONDLY", "endless");
    std::vector<icalcomponent*> components{endless};
    for (int index = 0; index < 20; ++index) {
        components.push_back(icalcomponent_new_from_string(("BEGIN:VEVENT\r\nUID:single-" + std::to_string(index)
            + "\r\nDTSTART:20260315T0900" + (index < 10 ? "0" : "") + std::to_string(index) + "Z\r\nEND:VEVENT\r\n")
                                                               .c_str()));
    }
    const auto got = collect(components, from, to, {}, 100);
    EXPECT_EQ(got.starts.size(), 100u);
    EXPECT_EQ(got.more, 31u * 86400u - 80u);
    EXPECT_FALSE(got.collection.incomplete);
    for (int index = 0; index < 20; ++index) {
        const std::string at = "20260315T0900" + std::string(index < 10 ? "0" : "") + std::to_string(index) + "Z";
        // The singles' moments are also seconds of the series: each is there at least twice.
        EXPECT_GE(std::count(got.starts.begin(), got.starts.end(), utc(at.c_str()).unixTime()), 1) << at;
    }
    for (auto* component : components) {
        icalcomponent_free(component);
    }
}

// Each occurrence's own start and end: a date listed as a period lasts that period, not the series'
// length; a time without an end is a moment; a series' other occurrences keep the series' length.
TEST(EvolutionOccurrences, ListedPeriodsKeepTheirOwnLengthAndATimeWithoutAnEndIsAMoment)
{
    const auto local = [](int day, int hour) {
        return Date::fromUnix(
            static_cast<double>(QDateTime(QDate(2027, 1, day), QTime(hour, 0), Qt::LocalTime).toSecsSinceEpoch()));
    };
    struct Occurrence {
        Date start;
        Date end;
        bool hasEnd;
    };
    struct Case {
        const char* what;
        std::string event; // the VEVENT's lines between BEGIN and END
        Date from;
        Date to;
        std::vector<Occurrence> expected;
    };
    const std::string evening = "DTSTART:20270126T190000Z\r\nDTEND:20270126T230000Z\r\n";
    const std::vector<Case> cases = {
        {"a period with an end", evening + "RDATE;VALUE=PERIOD:20270127T190000Z/20270128T080000Z\r\n",
            utc("20270101T000000Z"), utc("20270201T000000Z"),
            {{utc("20270126T190000Z"), utc("20270126T230000Z"), true},
                {utc("20270127T190000Z"), utc("20270128T080000Z"), true}}},
        {"a period with a length", evening + "RDATE;VALUE=PERIOD:20270127T190000Z/PT13H\r\n", utc("20270101T000000Z"),
            utc("20270201T000000Z"),
            {{utc("20270126T190000Z"), utc("20270126T230000Z"), true},
                {utc("20270127T190000Z"), utc("20270128T080000Z"), true}}},
        {"the period's morning after, alone in the range",
            evening + "RDATE;VALUE=PERIOD:20270127T190000Z/20270128T080000Z\r\n", utc("20270128T000000Z"),
            utc("20270129T000000Z"), {{utc("20270127T190000Z"), utc("20270128T080000Z"), true}}},
        {"a listed time takes the series' length", evening + "RDATE:20270127T190000Z\r\n", utc("20270101T000000Z"),
            utc("20270201T000000Z"),
            {{utc("20270126T190000Z"), utc("20270126T230000Z"), true},
                {utc("20270127T190000Z"), utc("20270127T230000Z"), true}}},
        {"a period on a start of the rule",
            evening + "RRULE:FREQ=DAILY;COUNT=3\r\nRDATE;VALUE=PERIOD:20270127T190000Z/PT13H\r\n",
            utc("20270101T000000Z"), utc("20270201T000000Z"),
            {{utc("20270126T190000Z"), utc("20270126T230000Z"), true},
                {utc("20270127T190000Z"), utc("20270128T080000Z"), true},
                {utc("20270128T190000Z"), utc("20270128T230000Z"), true}}},
        {"an excluded period", evening + "RDATE;VALUE=PERIOD:20270127T190000Z/PT13H\r\nEXDATE:20270127T190000Z\r\n",
            utc("20270101T000000Z"), utc("20270201T000000Z"),
            {{utc("20270126T190000Z"), utc("20270126T230000Z"), true}}},
        {"a floating time without an end", "DTSTART:20270119T000000\r\n", local(1, 0), local(31, 0),
            {{local(19, 0), local(19, 0), false}}},
        {"a repeating floating time without an end", "DTSTART:20270119T000000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n",
            local(1, 0), local(31, 0), {{local(19, 0), local(19, 0), false}, {local(20, 0), local(20, 0), false}}},
        {"an end at the start", "DTSTART:20270119T000000\r\nDTEND:20270119T000000\r\n", local(1, 0), local(31, 0),
            {{local(19, 0), local(19, 0), true}}},
    };
    for (const Case& c : cases) {
        icalcomponent* component
            = icalcomponent_new_from_string(("BEGIN:VEVENT\r\nUID:case\r\n" + c.event + "END:VEVENT\r\n").c_str());
        ASSERT_NE(component, nullptr) << c.what;
        EvolutionOccurrenceShare share(100);
        EvolutionCollection collection;
        collectOccurrences(
            {component}, c.from, c.to, [](const char*) -> icaltimezone* { return nullptr; }, {}, 0, share, collection);
        std::uint64_t more = 0;
        std::vector<Occurrence> found;
        for (const auto& group : share.take(more)) {
            for (const auto& occurrence : group.occurrences) {
                found.push_back({occurrence.start, occurrence.end, occurrence.hasEnd});
            }
        }
        EXPECT_EQ(found.size(), c.expected.size()) << c.what;
        for (std::size_t index = 0; index < std::min(found.size(), c.expected.size()); ++index) {
            EXPECT_EQ(found[index].start, c.expected[index].start) << c.what << " #" << index;
            EXPECT_EQ(found[index].end, c.expected[index].end) << c.what << " #" << index;
            EXPECT_EQ(found[index].hasEnd, c.expected[index].hasEnd) << c.what << " #" << index;
        }
        icalcomponent_free(component);
    }

    // One occurrence read alone by its recurrence id: the period it is listed as, or none.
    const std::string lines = "BEGIN:VEVENT\r\nUID:case\r\n" + evening
        + "RDATE;VALUE=PERIOD:20270127T190000Z/20270128T080000Z\r\nRDATE:20270129T190000Z\r\n"
        + "RDATE;VALUE=PERIOD:20270130T190000Z/PT1H\r\nEXDATE:20270130T190000Z\r\nEND:VEVENT\r\n";
    icalcomponent* listed = icalcomponent_new_from_string(lines.c_str());
    const EvolutionZoneLookup noZones = [](const char*) -> icaltimezone* { return nullptr; };
    EXPECT_EQ(listedPeriodLength(listed, utc("20270127T190000Z"), noZones), 13 * 3600.0);
    EXPECT_EQ(listedPeriodLength(listed, utc("20270129T190000Z"), noZones), std::nullopt);
    EXPECT_EQ(listedPeriodLength(listed, utc("20270126T190000Z"), noZones), std::nullopt);
    EXPECT_EQ(listedPeriodLength(listed, utc("20270130T190000Z"), noZones), std::nullopt) << "excluded";
    icalcomponent_free(listed);
}

} // namespace
} // namespace quillfen
