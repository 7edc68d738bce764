/*
 * Pins down the planner's plain data rules: day keys and their parsing, calendar display names,
 * the JSON of day entries and to-do items, and the hours proposed for reminders. Dates are built
 * with localDate and compared with what the planner functions return, so expectations are in local
 * time. The JSON tests decode literal text, encode records, or send a record through both. No
 * state passes between the tests, so they can run in any order.
 */
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/CalendarDayEntry.h"
#include "Quillfen/Planner/CalendarRecords.h"
#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"

#include <gtest/gtest.h>

namespace quillfen::plannerrecordstest {

using plannertesting::localDate;

TEST(PlannerRecords, DayKeysAreTheLocalDayWithPaddedFields)
{
    EXPECT_EQ(calendarDayKey(localDate(2026, 3, 7, 9, 30)), "2026-03-07");
    // The year is padded to four digits as well, so 987 becomes 0987.
    EXPECT_EQ(calendarDayKey(localDate(987, 1, 5, 12)), "0987-01-05");
    // The last fraction of a second still belongs to its own day: 59.9 is not rounded up into
    // 2027-01-01.
    EXPECT_EQ(calendarDayKey(localDate(2026, 12, 31, 23, 59, 59.9)), "2026-12-31");
}

TEST(PlannerRecords, DayKeysParseToNoonOfTheirDay)
{
    struct Case {
        std::string key;
        std::optional<Date> expected;
    };
    // Pieces that are empty or not numeric are skipped, and exactly three numbers must remain:
    // "--2026--03-07-" still gives 7 March, while two or four numbers give nothing. 30 February is
    // refused, not rolled over into March.
    const std::vector<Case> cases = {
        {"2026-03-07", localDate(2026, 3, 7, 12)},
        {"2026-3-7", localDate(2026, 3, 7, 12)},
        {"x-2026-03-07", localDate(2026, 3, 7, 12)},
        {"--2026--03-07-", localDate(2026, 3, 7, 12)},
        {"2026-03", std::nullopt},
        {"2026-03-07-01", std::nullopt},
        {"", std::nullopt},
        {"2026-02-30", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendarDate(c.key), c.expected) << c.key;
    }
}

TEST(PlannerRecords, CalendarDisplayNameNamesTheAccountAfterAnEmDash)
{
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((EvolutionCalendarOption{"1", "Work", "iCloud"}.displayName()), "Work \u2014 iCloud");
    EXPECT_EQ((EvolutionCalendarOption{"1", "Work", ""}.displayName()), "Work");
}

TEST(PlannerRecords, DayEntriesCodeOptionalMembersOnlyWhenSet)
{
    const auto decoded = decodeCalendarEntries(R"({"2026-03-07":{"text":"Dentist"}})");
    ASSERT_TRUE(decoded);
    const CalendarDayEntry& entry = decoded.value().at("2026-03-07");
    EXPECT_EQ(entry.text, "Dentist");
    EXPECT_FALSE(entry.evolutionEventIdentifier);
    EXPECT_FALSE(entry.reminderDate);
    // The second entry has no text, and that fails the whole decode; the complete first entry is
    // not returned alone.
    EXPECT_FALSE(decodeCalendarEntries(R"({"2026-03-07":{"text":"a"},"2026-03-08":{"reminderDate":3}})"));

    const auto encoded = encodeCalendarEntries({{"2026-03-07", CalendarDayEntry{"a", std::nullopt, std::nullopt}}});
    ASSERT_TRUE(encoded);
    // Unset members are left out entirely, not written as null.
    EXPECT_EQ(*encoded, R"({"2026-03-07":{"text":"a"}})");
}

TEST(PlannerRecords, TodoItemsWriteNoReminderWithoutOneAndNeedTheirCompletion)
{
    DesktopTodoItem item;
    item.text = "Milk";
    const auto encoded = encodeDesktopTodoItems({item});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->find("reminderDate"), std::string::npos);
    const auto back = decodeDesktopTodoItems(*encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), std::vector<DesktopTodoItem>{item});
    // An item without its completion state is refused; no default is filled in.
    EXPECT_FALSE(decodeDesktopTodoItems(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a"}])"));
}

TEST(PlannerRecords, ReminderProposalsFollowTheLocalClock)
{
    struct Case {
        const char* what;
        Date result;
        Date expected;
    };
    const Date today0815 = localDate(2026, 5, 4, 8, 15);
    const Date today1020 = localDate(2026, 5, 4, 10, 20);
    // Nine o'clock is proposed while it is still ahead, otherwise the next whole hour from now: at
    // 10:20 both today and the past 1 May give 11:00 on 4 May. The next hour is strictly later, so
    // 10:00 gives 11:00, and 23:40 crosses into 5 May. Trigger moments drop the fraction, so 30.7
    // s becomes 30, not 31.
    const std::vector<Case> cases = {
        {"today before nine", defaultReminderDate(today0815, today0815), localDate(2026, 5, 4, 9)},
        {"today after nine", defaultReminderDate(today1020, today1020), localDate(2026, 5, 4, 11)},
        {"a past day", defaultReminderDate(localDate(2026, 5, 1, 12), today1020), localDate(2026, 5, 4, 11)},
        {"tomorrow", defaultReminderDate(localDate(2026, 5, 5, 12), today1020), localDate(2026, 5, 5, 9)},
        {"a whole hour", nextReminderHour(localDate(2026, 5, 4, 10)), localDate(2026, 5, 4, 11)},
        {"before midnight", nextReminderHour(localDate(2026, 5, 4, 23, 40)), localDate(2026, 5, 5, 0)},
        {"14:23", nextReminderHour(localDate(2026, 5, 4, 14, 23)), localDate(2026, 5, 4, 15)},
        {"a fraction of a second", reminderTriggerMoment(localDate(2026, 5, 4, 8, 0, 30.7)),
            localDate(2026, 5, 4, 8, 0, 30)},
    };
    for (const Case& c : cases) {
        // The day key in front lets a failure show the local day beside the raw number.
        EXPECT_EQ(calendarDayKey(c.result) + " " + std::to_string(c.result.sinceReference),
            calendarDayKey(c.expected) + " " + std::to_string(c.expected.sinceReference))
            << c.what;
    }
}

} // namespace quillfen::plannerrecordstest
