/*
 * Runs the planner's to-do, calendar and notepad commands against a test model and compares each
 * reply or refusal with what the model holds afterwards. The to-do and calendar commands go
 * through the fixture's run, which yields their result, while the notepad command answers
 * directly. Commands in one test share one model, so the expected texts depend on the steps before
 * them. The last test needs no model: it gives plain data to the functions that describe the note,
 * the to-dos and the calendar, and checks where they cut long content.
 */
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/PlannerScopeTexts.h"
#include "Quillfen/Planner/Views/PlannerAIControl.h"

#include <gtest/gtest.h>

namespace quillfen::planneraicontroltest {

using plannertesting::localDate;
using plannertesting::PlannerTestModel;
using Arguments = AIJSONValue::Object;

AIJSONValue text(const std::string& value)
{
    return AIJSONValue::string(value);
}

// Writes the instant in UTC, so a command reads the same moment whatever zone the machine is in.
// The cast drops fractions of a second; an hour after the test clock's start reads
// 2026-01-01T01:00:00Z.
std::string iso(Date date)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date.unixTime()), Qt::UTC)
        .toString(Qt::ISODate)
        .toStdString();
}

class PlannerCommandsTest : public ::testing::Test {
protected:
    PlannerCommandsTest()
    {
        // The replies write reminders in this zone, so the expected texts do not depend on the
        // machine: 01:00 UTC is told as 10:00 +09:00.
        fixture.model->weatherTimeZoneIdentifier = std::string("Asia/Tokyo");
        // The model holds a time of its own beside the clock's. Both must agree, since the tests
        // place reminders just before or after the clock's time.
        fixture.model->now = fixture.clock->now();
    }
    AIModuleCommandResult todo(const std::string& command, Arguments arguments = {})
    {
        return fixture.run(runTodoCommand(*fixture.model, command, std::move(arguments)));
    }
    AIModuleCommandResult calendar(const std::string& command, Arguments arguments = {})
    {
        return fixture.run(runCalendarCommand(*fixture.model, command, std::move(arguments)));
    }
    // A result that succeeded has no error to read, so it gives a fixed word instead; a comparison
    // that fails then shows that the command was accepted.
    std::string refusal(const AIModuleCommandResult& result)
    {
        return result ? "accepted" : result.error().errorDescription();
    }

    // Google Test makes a new fixture object for each test, so a test starts with a model of its
    // own.
    PlannerTestModel fixture;
};

TEST_F(PlannerCommandsTest, TodoCommandsReplyWithTheItemAndItsReminder)
{
    EXPECT_EQ(todo("status").value(), "Todo List: 0 item(s), 0 completed.");
    const Date reminder = fixture.clock->now() + 3600;
    const auto added = todo("add", {{"text", text(" Call Ana ")}, {"reminder_at", text(iso(reminder))}});
    // Stops here on a refusal, because front() below must not be called on an empty list.
    ASSERT_TRUE(added) << refusal(added);
    // The command makes the identifier itself, so it is read back from the model. The item is
    // copied, since later commands change and delete the one in the list.
    const DesktopTodoItem item = fixture.model->todoItems.peek().front();
    const std::string id = todoIdentifierText(item.id);
    EXPECT_EQ(added.value(), "Added todo " + id + ": Call Ana; reminder 2026-01-01 Thu 10:00:00 +09:00 [Asia/Tokyo]");

    // An identifier is found whatever its case, and the reply spells it as the model does, not as
    // the caller did.
    const std::string lower = QString::fromStdString(id).toLower().toStdString();
    EXPECT_EQ(todo("complete", {{"id", text(lower)}}).value(),
        "Todo " + id + " updated; reminder 2026-01-01 Thu 10:00:00 +09:00 [Asia/Tokyo].");
    // Completing twice gives the same reply and leaves the item completed: the command sets the
    // state and does not toggle it.
    EXPECT_EQ(todo("complete", {{"id", text(id)}}).value(),
        "Todo " + id + " updated; reminder 2026-01-01 Thu 10:00:00 +09:00 [Asia/Tokyo].");
    EXPECT_TRUE(fixture.model->todoItems.peek().front().isCompleted);
    EXPECT_EQ(todo("status").value(), "Todo List: 1 item(s), 1 completed.");
    EXPECT_EQ(todo("delete", {{"id", text(id)}}).value(), "Todo " + id + " deleted.");
    // The expected text comes from the same error factory, so the test fixes the message but not
    // the wording the factory may put around it.
    EXPECT_EQ(refusal(todo("delete", {{"id", text(id)}})),
        refusal(AIModuleCommandResult(Failure(
            AIAppControlError::unavailable("Todo item " + id + " was not found. Read the todos scope again.")))));
}

TEST_F(PlannerCommandsTest, TodoRefusalsLeaveTheListAsItWas)
{
    // Text of spaces alone counts as no text.
    EXPECT_FALSE(todo("add", {{"text", text("   ")}}));
    EXPECT_FALSE(todo("add", {{"text", text("Late")}, {"reminder_at", text(iso(fixture.clock->now() - 60))}}));
    // Both refusals above came before anything was added.
    EXPECT_TRUE(fixture.model->todoItems.peek().empty());
    // A reminder the scheduler refuses: the item goes again and the scheduler's reason is the refusal.
    fixture.reminders->failure = ReminderFailure{ReminderNotificationError::permissionDenied, "Notifications are off."};
    // The reminder lies a minute ahead, so its time is no ground for refusal and the request gets
    // as far as the scheduler.
    const auto refused = todo("add", {{"text", text("Soon")}, {"reminder_at", text(iso(fixture.clock->now() + 60))}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().errorDescription().find("Notifications are off."), std::string::npos);
    EXPECT_TRUE(fixture.model->todoItems.peek().empty());
    EXPECT_NE(refusal(todo("archive")).find("unsupported todo command 'archive'"), std::string::npos);
}

TEST_F(PlannerCommandsTest, CalendarDayCommandsSaveAppendAndDelete)
{
    EXPECT_EQ(calendar("status").value(), "Calendar: 0 local day entry/entries; system calendar sync inactive.");
    // On a day without an entry, append saves the text alone; the second append puts a line break
    // between the old text and the new.
    EXPECT_EQ(calendar("append", {{"date", text("2026-03-07")}, {"text", text("Dentist")}}).value(),
        "Calendar entry for 2026-03-07 saved locally.");
    EXPECT_EQ(calendar("append", {{"date", text("2026-03-07")}, {"text", text("Bring card")}}).value(),
        "Calendar entry for 2026-03-07 saved locally.");
    EXPECT_EQ(fixture.model->calendarEntryText(localDate(2026, 3, 7, 12)), "Dentist\nBring card");
    // A reminder needs an entry to belong to. Neither reminder command creates one for the empty
    // day, and this refusal names the command that does.
    EXPECT_NE(refusal(calendar("set_reminder",
                          {{"date", text("2026-03-08")}, {"reminder_at", text(iso(fixture.clock->now() + 60))}}))
                  .find(". Create it with set first."),
        std::string::npos);
    EXPECT_NE(
        refusal(calendar("clear_reminder", {{"date", text("2026-03-08")}})).find("2026-03-08."), std::string::npos);
    // Month and day need two digits each: 2026-2-5 is refused, not read as 2026-02-05.
    EXPECT_FALSE(calendar("set", {{"date", text("2026-2-5")}, {"text", text("x")}}));
    // The unknown command is refused with and without a date; the message about the command itself
    // is checked with a valid date, so that a missing date cannot be the reason.
    EXPECT_FALSE(calendar("rename"));
    EXPECT_NE(refusal(calendar("rename", {{"date", text("2026-03-07")}})).find("unsupported calendar command"),
        std::string::npos);
    // Deleting a day that has no entry succeeds with the usual reply, so a caller may repeat a
    // delete.
    EXPECT_EQ(
        calendar("delete", {{"date", text("2026-03-09")}}).value(), "Calendar entry for 2026-03-09 deleted locally.");
    EXPECT_EQ(
        calendar("delete", {{"date", text("2026-03-07")}}).value(), "Calendar entry for 2026-03-07 deleted locally.");
    EXPECT_TRUE(fixture.model->calendarEntries.peek().empty());
}

TEST_F(PlannerCommandsTest, ACarriedOverPastReminderFailsWithTheModelsMessage)
{
    // The entry is put into the model directly, because a save would not leave a reminder that is
    // already a minute past.
    fixture.model->calendarEntries = CalendarEntries{{"2026-03-07", {"Old", std::nullopt, fixture.clock->now() - 60}}};
    // No reminder is passed, so the entry's old one is carried over and is what makes the command
    // fail.
    const auto answer = calendar("set", {{"date", text("2026-03-07")}, {"text", text("New")}});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().errorDescription().find("Choose a reminder time in the future."), std::string::npos);
    // The new text is kept although the command failed: a refusal here does not mean that nothing
    // changed.
    EXPECT_EQ(fixture.model->calendarEntryText(localDate(2026, 3, 7, 12)), "New");
}

TEST_F(PlannerCommandsTest, SyncAndConfigureReportTheModelsFeedback)
{
    fixture.store->status = CalendarAuthorization::denied;
    fixture.store->accessAnswer = false;
    const auto sync = calendar("sync");
    // Denied access is told as an ordinary reply, not as a refusal, since its text is feedback
    // from the model.
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync.value(), message(CalendarSyncError::accessDenied));
    fixture.store->accessAnswer = true;
    fixture.store->calendarList = {{"home", "Home", "Local", true}};
    EXPECT_EQ(calendar("configure", {{"apple_sync", AIJSONValue::boolean(true)}}).value(),
        "Calendar configured; system calendar sync active.");
    // An identifier that is not among the store's calendars is refused.
    EXPECT_FALSE(calendar("configure", {{"apple_calendar_id", text("nope")}}));
    // Only feedback that speaks of a failure is a refusal.
    fixture.model->calendarEntries = CalendarEntries{{"2026-03-07", {"Dentist", std::nullopt, std::nullopt}}};
    fixture.store->failSave = "The calendar is full.";
    EXPECT_EQ(calendar("sync").value(), "Some local entries could not be synced: The calendar is full.");
    // The two store failures differ only in wording: "is full" comes back as a reply and "failed"
    // as a refusal, so rewording a message can change the outcome.
    fixture.store->failSave = "Writing the event failed.";
    const auto failing = calendar("sync");
    ASSERT_FALSE(failing);
    EXPECT_NE(failing.error().errorDescription().find("Writing the event failed."), std::string::npos);
}

TEST_F(PlannerCommandsTest, NotepadCommandsChangeTheNoteAndCountWhatItHolds)
{
    // One command and what must hold after it. The steps run in order on one model, so `note` is
    // also the starting text of the next step.
    struct Step {
        std::string command;
        Arguments arguments;
        // The reply, or the refusal's text when the command is refused.
        std::string answer;
        std::string note;
    };
    // Two code points that are shown as one flag. They take eight bytes in UTF-8 but must count as
    // one character in the replies.
    const std::string flag = "\U0001F1EF\U0001F1F5";
    // Text is trimmed before it is used: "Milk", a line break and "Eggs" make 4 + 1 + 4 = 9
    // characters. A blank set is refused as missing text and does not empty the note; clear is the
    // command for that.
    const std::vector<Step> steps{
        {"status", {}, "The notepad is empty.", ""},
        {"append", {{"text", text("Milk")}}, "Notepad updated (4 characters).", "Milk"},
        {"append", {{"text", text(" Eggs\n")}}, "Notepad updated (9 characters).", "Milk\nEggs"},
        {"set", {{"text", text("  word  ")}}, "Notepad updated (4 characters).", "word"},
        {"set", {{"text", text("   ")}}, AIAppControlError::missing("text").errorDescription(), "word"},
        {"append", {}, AIAppControlError::missing("text").errorDescription(), "word"},
        {"erase", {}, AIAppControlError::invalid("unsupported notepad command 'erase'").errorDescription(), "word"},
        {"clear", {}, "Notepad updated (0 characters).", ""},
        {"append", {{"text", text(flag)}}, "Notepad updated (1 characters).", flag},
        {"status", {}, "The notepad holds 1 characters.", flag},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command + " → " + step.note);
        const auto answer = runNotepadCommand(*fixture.model, step.command, step.arguments);
        // Replies and refusals are compared through one field, so a step that is wrongly accepted
        // or refused fails by its text.
        EXPECT_EQ(answer ? answer.value() : answer.error().errorDescription(), step.answer);
        EXPECT_EQ(fixture.model->desktopNote.peek(), step.note);
    }
}

// A settings file that cannot be written (the config folder full): the note and the to-do are not
// told saved; the refusal says so and that the change is kept.
TEST_F(PlannerCommandsTest, ANoteOrATodoThatCannotBeSavedIsNotToldSaved)
{
    // From here the settings store reports that its writes do not reach the file.
    fixture.model->defaults().setSynchronizeResult(false);
    const auto note = runNotepadCommand(*fixture.model, "append", {{"text", text("Milk")}});
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().errorDescription(),
        AIAppControlError::unavailable("The notepad could not be saved: the settings file cannot be written. The "
                                       "change is kept in Zentrova and is saved as soon as the file can be written.")
            .errorDescription());
    EXPECT_EQ(fixture.model->desktopNote.peek(), "Milk");
    const auto added = todo("add", {{"text", text("Call Ana")}});
    ASSERT_FALSE(added);
    EXPECT_NE(refusal(added).find("could not be saved: the settings file cannot be written"), std::string::npos)
        << refusal(added);
    EXPECT_EQ(fixture.model->todoItems.peek().size(), 1u) << "kept, to be saved once it can be";

    fixture.model->defaults().setSynchronizeResult(true);
    // Nine characters, not four: "Milk" from the append that could not be saved is still there,
    // and "Eggs" follows it after a line break.
    EXPECT_EQ(runNotepadCommand(*fixture.model, "append", {{"text", text("Eggs")}}).value(),
        "Notepad updated (9 characters).");
}

// A note the settings file could not hold is refused, and the answer says the notepad is full; the
// note stays as it was.
TEST_F(PlannerCommandsTest, ANoteTheSettingsFileCannotHoldIsRefusedAsFull)
{
    const std::string note(60'000'000, 'n');
    fixture.model->desktopNote = note;
    // The append would bring the note to 70,000,001 bytes with its line break.
    const auto appended = runNotepadCommand(*fixture.model, "append", {{"text", text(std::string(10'000'000, 'x'))}});
    ASSERT_FALSE(appended);
    EXPECT_NE(appended.error().errorDescription().find("The notepad is full"), std::string::npos)
        << appended.error().errorDescription();
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both notes of 60 million
    // characters when they differ.
    EXPECT_TRUE(fixture.model->desktopNote.peek() == note);
    EXPECT_TRUE(fixture.model->desktopNoteIsFull.peek());
    EXPECT_EQ(
        runNotepadCommand(*fixture.model, "set", {{"text", text("Milk")}}).value(), "Notepad updated (4 characters).");
    // The mark of a full notepad goes away with the next change that fits.
    EXPECT_FALSE(fixture.model->desktopNoteIsFull.peek());
}

TEST(PlannerScopeTexts, CalendarNoteAndTodoTexts)
{
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(noteScopeText(" \n \n"), "The Zentrova desktop note is empty.");
    // The cut comes after 20,000 characters, and the mark is added beyond them.
    EXPECT_EQ(noteScopeText(std::string(25000, 'n')),
        "Zentrova desktop note:\n" + std::string(20000, 'n') + "\u2026 [truncated]");

    CalendarEntries entries;
    for (int day = 1; day <= 28; ++day) {
        char key[48];
        std::snprintf(key, sizeof key, "2026-02-%02d", day);
        // The first day is one character over the 1,000 shown of an entry, the second is empty,
        // and the others are short.
        entries[key] = {day == 2 ? std::string() : std::string(day == 1 ? 1001 : 3, 'x'), std::nullopt, std::nullopt};
    }
    for (int day = 1; day <= 40; ++day) {
        char key[48];
        // Forty more days in months of 28: days 1 to 28 fall in March, and 29 to 40 become 1 to 12
        // April. The keys sort by date as text.
        std::snprintf(key, sizeof key, "2026-%02d-%02d", 3 + (day - 1) / 28, 1 + (day - 1) % 28);
        entries[key] = {"later", std::nullopt, std::nullopt};
    }
    // The event shares its day with a local entry, and being an all-day event it is listed without
    // hours.
    const std::map<std::string, std::vector<EvolutionCalendarEvent>> events
        = {{"2026-03-07", {{"Trip", Date{}, Date{}, true, "Home"}}}};
    const std::vector<EvolutionCalendarOption> calendars = {{"cal-1", "Work", "Local"}};
    const std::string calendarText = calendarScopeText({entries, events, calendars, false, "cal-1"}, utc);
    EXPECT_NE(calendarText.find("- 2026-02-01: " + std::string(1000, 'x') + "\u2026 [truncated]"), std::string::npos);
    // The empty day gets no line but still takes a place in the count: 28 days of February, 28 of
    // March and 4 of April make the 60.
    EXPECT_EQ(calendarText.find("- 2026-02-02:"), std::string::npos);
    EXPECT_NE(calendarText.find("- 2026-04-04: later"), std::string::npos); // the 60th day
    EXPECT_EQ(calendarText.find("- 2026-04-05:"), std::string::npos);
    EXPECT_NE(calendarText.find("- 2026-03-07: Trip; all day; calendar Home"), std::string::npos);
    EXPECT_NE(calendarText.find("System calendar sync: inactive; selected id: cal-1\nAvailable system calendars:\n"
                                "- id cal-1; Work \u2014 Local"),
        std::string::npos);

    EXPECT_EQ(todosScopeText({}, utc), "The Zentrova todo list is empty.");
    std::vector<DesktopTodoItem> items(150);
    items[0].text = "Line one\nline two";
    items[0].isCompleted = true;
    const std::string todos = todosScopeText(items, utc);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the first item.
    EXPECT_EQ(todos.rfind("- id " + todoIdentifierText(items[0].id) + " [x] Line one\nline two", 0), 0u);
    // Index 99 is the hundredth item and the last one listed. The check relies on each
    // default-made item having an identifier of its own.
    EXPECT_NE(todos.find(todoIdentifierText(items[99].id)), std::string::npos);
    EXPECT_EQ(todos.find(todoIdentifierText(items[100].id)), std::string::npos);
}

} // namespace quillfen::planneraicontroltest
