/*
 * Checks the to-do list of the application model: its edits, its reminders and what reaches the
 * settings store. The tests act through the model and then compare three things, namely the list
 * in memory, the log of the fake scheduler and the stored data. Reminder and storage work may
 * finish later than the call that caused it, so a test advances the manual clock or processes
 * events before it looks. The log is cleared after each set-up step whose own calls would blur the
 * check.
 */
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::plannertodomodeltest {

using namespace std::chrono_literals;
using plannertesting::PlannerTestModel;

// Each test gets a fresh model with empty in-memory settings. The helpers reach through
// `fixture.model`, so none of those that call model() may be used once a test has reset it.
class TodoModelTest : public ::testing::Test {
protected:
    AppModel& model() { return *fixture.model; }
    // Uses at(), so a wrong index throws instead of reading outside the list.
    const DesktopTodoItem& item(std::size_t index) { return model().todoItems.peek().at(index); }
    QUuid add(const std::string& text)
    {
        // New items go to the end, which is why back() is the one just added. The text must not be
        // blank: a blank one adds nothing, and back() would then name an earlier item or read an
        // empty list.
        model().addTodoItem(text);
        return model().todoItems.peek().back().id;
    }
    bool setReminder(const QUuid& id, std::optional<Date> date)
    {
        return fixture.run(model().setTodoReminder(id, date));
    }
    std::vector<std::string>& calls() { return fixture.reminders->calls; }
    std::string identifier(const QUuid& id) { return AppModel::todoReminderIdentifier(id); }

    PlannerTestModel fixture;
};

TEST_F(TodoModelTest, AddingTrimsTheTextAndIgnoresBlankOnes)
{
    // Only the ends are trimmed: "  two words \n" keeps its inner space. The entries without a
    // second value must leave the list's size alone.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases
        = {{"  two words \n", "two words"}, {" \n\t ", std::nullopt}, {"", std::nullopt}, {"Milk", "Milk"}};
    for (const auto& [typed, stored] : cases) {
        const auto before = model().todoItems.peek().size();
        model().addTodoItem(typed);
        if (stored) {
            ASSERT_EQ(model().todoItems.peek().size(), before + 1) << typed;
            EXPECT_EQ(model().todoItems.peek().back().text, *stored);
            EXPECT_FALSE(model().todoItems.peek().back().isCompleted);
        } else {
            EXPECT_EQ(model().todoItems.peek().size(), before) << typed;
        }
    }
    // Persisted by the end of the turn.
    plannertesting::processEvents();
    const auto stored = decodeDesktopTodoItems(settingsDataString(*model().defaults().readData("todoItems").value));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value(), model().todoItems.peek());
}

TEST_F(TodoModelTest, TextEditsRescheduleAFutureReminderOnceWithTheLastText)
{
    const QUuid id = add("Call");
    ASSERT_TRUE(setReminder(id, fixture.clock->now() + 3600));
    // Pins the exact form of the identifier: the prefix, then the id in lower case without braces.
    EXPECT_EQ(identifier(id), "halvane.todo." + id.toString(QUuid::WithoutBraces).toLower().toStdString());
    calls().clear();
    // Five edits 100 ms apart: when the log is checked, the first edit is 500 ms old and the last
    // 100 ms, and nothing has been scheduled. Another 500 ms makes the last edit 600 ms old, and a
    // single call with "Call Bob" is due by then.
    for (const char* text : {"C", "Ca", "Cal", "Call", "Call Bob"}) {
        model().updateTodoText(id, text);
        fixture.clock->advance(100ms);
    }
    EXPECT_TRUE(calls().empty());
    fixture.clock->advance(500ms);
    plannertesting::processEvents();
    EXPECT_EQ(calls(), std::vector<std::string>{"schedule " + identifier(id) + " TO DO reminder Call Bob"});

    // A completed item's edits schedule nothing; nor do an item's whose reminder has passed.
    model().toggleTodoCompletion(id);
    // Completing the item logs a cancel of its own, which must not count against the edit that
    // follows.
    calls().clear();
    model().updateTodoText(id, "Done");
    fixture.clock->advance(1s);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(item(0).text, "Done");
}

TEST_F(TodoModelTest, CompletingCancelsAndReopeningSchedulesWhileTheReminderIsAhead)
{
    const QUuid id = add("Water plants");
    const Date reminder = fixture.clock->now() + 3600;
    ASSERT_TRUE(setReminder(id, reminder));
    calls().clear();
    model().toggleTodoCompletion(id);
    EXPECT_EQ(calls(), std::vector<std::string>{"cancel " + identifier(id)});
    // The date stays on a completed item; reopening needs it to schedule the reminder again.
    EXPECT_EQ(item(0).reminderDate, reminder);
    model().toggleTodoCompletion(id);
    // The cancel above is in the log as soon as the toggle returns, while the schedule call is
    // looked for only after the event loop has run.
    plannertesting::processEvents();
    EXPECT_EQ(calls().back(), "schedule " + identifier(id) + " TO DO reminder Water plants");

    // After the reminder's time, reopening schedules nothing.
    model().toggleTodoCompletion(id);
    // Moves the model's own idea of the present and leaves the clock where it is. The fake logs a
    // call before it looks at the date, so an empty log shows that the model did not ask at all.
    model().now = reminder + 1;
    calls().clear();
    model().toggleTodoCompletion(id);
    plannertesting::processEvents();
    EXPECT_TRUE(calls().empty());
}

TEST_F(TodoModelTest, ReminderResultsFollowTheItemsStateAfterTheAwait)
{
    const QUuid id = add("Pay rent");
    const Date first = fixture.clock->now() + 600;
    ASSERT_TRUE(setReminder(id, first));

    // A moment in the past: false, the message, the old reminder kept.
    EXPECT_FALSE(setReminder(id, fixture.clock->now() - 60));
    EXPECT_EQ(model().errorMessage.peek(), "Choose a reminder time in the future.");
    EXPECT_EQ(item(0).reminderDate, first);

    // Completed while the scheduler works: false, nothing stored.
    fixture.reminders->delay = 1s;
    bool done = false;
    // Starts as true, so that the false expected below can only come from the model.
    bool answer = true;
    // Written out here because setReminder runs its task to the end and would leave no chance to
    // toggle the item in between.
    auto body = [&]() -> QCoro::Task<> {
        answer = co_await model().setTodoReminder(id, fixture.clock->now() + 7200);
        done = true;
    };
    auto pending = body();
    model().toggleTodoCompletion(id);
    // Moves the clock in steps of 100 ms, so the scheduler's one second passes and the model
    // resumes with an item that is now completed.
    plannertesting::finish(*fixture.clock, [&] { return done; });
    EXPECT_FALSE(answer);
    EXPECT_EQ(item(0).reminderDate, first);

    // On a completed item: posted, but false and unchanged; clearing works whatever the state.
    fixture.reminders->delay = 0ms;
    calls().clear();
    EXPECT_FALSE(setReminder(id, fixture.clock->now() + 900));
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(item(0).reminderDate, first);
    EXPECT_TRUE(setReminder(id, std::nullopt));
    EXPECT_FALSE(item(0).reminderDate);
    EXPECT_EQ(calls().back(), "cancel " + identifier(id));

    // An id that is not in the list gets false, even with a moment that lies ahead.
    EXPECT_FALSE(setReminder(QUuid::createUuid(), fixture.clock->now() + 60));
}

TEST_F(TodoModelTest, MovingAndRemovingKeepTheRestInOrder)
{
    const QUuid a = add("a");
    const QUuid b = add("b");
    const QUuid c = add("c");
    auto order = [&] {
        std::string text;
        for (const auto& item : model().todoItems.peek()) {
            text += item.text;
        }
        return text;
    };
    // The moved item lands in front of the target: "abc" becomes "cab".
    model().moveTodoItem(c, a);
    EXPECT_EQ(order(), "cab");
    // Moving an item onto itself sends it to the end, as if it were taken out first and its target
    // then not found: "cab" becomes "abc".
    model().moveTodoItem(c, c);
    EXPECT_EQ(order(), "abc");
    // An unknown target also means the end, so "abc" becomes "bca"; an unknown item to move, as in
    // the next call, changes nothing.
    model().moveTodoItem(a, QUuid::createUuid());
    EXPECT_EQ(order(), "bca");
    model().moveTodoItem(QUuid::createUuid(), a);
    EXPECT_EQ(order(), "bca");

    model().toggleTodoCompletion(b);
    model().toggleTodoCompletion(a);
    calls().clear();
    model().removeCompletedTodoItems();
    EXPECT_EQ(order(), "c");
    // None of these items ever had a reminder, yet each removal cancels by identifier; the cancels
    // come in list order, b before a.
    EXPECT_EQ(calls(), (std::vector<std::string>{"cancel " + identifier(b), "cancel " + identifier(a)}));
    model().removeTodoItem(c);
    EXPECT_TRUE(model().todoItems.peek().empty());
    EXPECT_EQ(calls().back(), "cancel " + identifier(c));
}

// Changes that fall together (ticked items leaving at the same moment) are encoded and stored once, at
// the end of the turn, after the first one is stored at once; a removal of an id that is not in the
// list stores nothing; what a model that goes before the turn's end changed is stored too.
TEST_F(TodoModelTest, ChangesThatFallTogetherAreStoredOnceAtTheEndOfTheTurn)
{
    // Reads what the store holds at this moment, without processing events, so it can tell a
    // change stored at once from one still waiting. A missing value counts as an empty list.
    const auto stored = [&] {
        const auto data = model().defaults().readData("todoItems").value;
        return data ? decodeDesktopTodoItems(settingsDataString(*data)).value() : std::vector<DesktopTodoItem>{};
    };
    std::vector<DesktopTodoItem> items;
    for (int n = 0; n < 6; ++n) {
        DesktopTodoItem item;
        item.text = "Task " + std::to_string(n);
        items.push_back(item);
    }
    // Replaces the whole list in one assignment; the events that follow end that turn, so the next
    // removal is the first change of a new one.
    model().todoItems = items;
    plannertesting::processEvents();
    ASSERT_EQ(stored(), items);

    model().removeTodoItem(items[0].id);
    const auto afterFirst = model().todoItems.peek();
    EXPECT_EQ(stored(), afterFirst) << "the first change of a turn is stored at once";
    // Three more removals from the front take items 1 to 3, which leaves items 4 and 5 of the six.
    for (std::size_t n = 1; n < 4; ++n) {
        // By the id the list itself holds, which the removal replaces.
        model().removeTodoItem(model().todoItems.peek().front().id);
    }
    EXPECT_EQ(stored(), afterFirst) << "the others wait for the end of the turn";
    plannertesting::processEvents();
    EXPECT_EQ(stored(), model().todoItems.peek());
    ASSERT_EQ(stored().size(), 2u);
    // The stored text is byte for byte the list's standard encoding, whatever the texts hold.
    model().toggleTodoCompletion(items[4].id);
    // Quotes, a backslash, control characters and two- and three-byte UTF-8 take different paths
    // through JSON escaping, so comparing bytes finds differences that decoding would hide.
    model().updateTodoText(items[5].id, "Renamed \"quoted\" \\ back\nline\ttab\x01\x1f\x7f caf\xc3\xa9 \xe6\x97\xa5");
    plannertesting::processEvents();
    EXPECT_EQ(settingsDataString(*model().defaults().readData("todoItems").value),
        encodeDesktopTodoItems(model().todoItems.peek()).value());
    // Covers an empty text, a stray byte, a cut sequence, an encoded surrogate and a valid
    // four-byte character. The check does not say how malformed bytes are written, only that the
    // stored text agrees with the encoder.
    for (const std::string& text : {std::string(), std::string("bad \xff byte"), std::string("cut \xe6\x97"),
             std::string("surrogate \xed\xa0\x80"), std::string("\xf0\x9f\x98\x80 face")}) {
        model().updateTodoText(items[5].id, text);
        plannertesting::processEvents();
        EXPECT_EQ(settingsDataString(*model().defaults().readData("todoItems").value),
            encodeDesktopTodoItems(model().todoItems.peek()).value());
    }
    // Puts a date with a fraction straight into the list, without the scheduler, so that number
    // formatting is compared as well.
    model().todoItems.mutate([](auto& list) { list.front().reminderDate = Date::fromReference(757382400.25); });
    plannertesting::processEvents();
    EXPECT_EQ(settingsDataString(*model().defaults().readData("todoItems").value),
        encodeDesktopTodoItems(model().todoItems.peek()).value());

    // Nothing to remove: nothing changes and nothing is stored.
    model().defaults().setValue("todoItems", settingsData("[]"));
    model().removeTodoItem(QUuid::createUuid());
    plannertesting::processEvents();
    EXPECT_TRUE(stored().empty());

    // The first of these removals is stored at once and still leaves item 5 in the store; only the
    // save of the second makes the stored list empty, and the model is destroyed before events
    // could run it.
    model().removeTodoItem(items[4].id);
    model().removeTodoItem(items[5].id);
    fixture.model.reset();
    EXPECT_TRUE(
        decodeDesktopTodoItems(settingsDataString(*fixture.defaultsStore->readData("todoItems").value)).value().empty())
        << "the last change of a model that went before the end of its turn is stored";
}

// The list is well-formed JSON whose middle entry has an id that is no UUID, so the loss is
// expected to stop at that entry: "a" and "c" survive, along with the other settings.
TEST(TodoModelStart, ADamagedStoredListKeepsEveryToDoThatReadsAndItsDataAsideAndLeavesTheRest)
{
    const std::string damaged = R"([{"id":"8D4A5A3E-0B57-4C61-9F0B-3D1E2C4B5A69","text":"a","isCompleted":false},)"
                                R"({"id":"not a uuid","text":"b","isCompleted":false},)"
                                R"({"id":"1C2B3A49-5867-4A7B-8C9D-0E1F2A3B4C5D","text":"c","isCompleted":true}])";
    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    defaults->setValue("todoItems", settingsData(damaged));
    defaults->setValue("calendarEntries", settingsData(R"({"2026-03-07":{"text":"Dentist"}})"));
    defaults->setValue("desktopNote", std::string("Keep me"));
    testing::TemporaryDirectory support;
    const auto texts = [](const std::vector<DesktopTodoItem>& items) {
        std::string out;
        for (const auto& item : items) {
            out += item.text;
        }
        return out;
    };
    {
        // The scope ends the first model before the store and the folder are examined. Both models
        // get the same settings and support folder, which makes the second one a restart.
        PlannerTestModel fixture(defaults, nullptr, nullptr, support.path());
        EXPECT_EQ(texts(fixture.model->todoItems.peek()), "ac");
        EXPECT_TRUE(fixture.model->todoItems.peek()[1].isCompleted);
        EXPECT_EQ(fixture.model->calendarEntries.peek().at("2026-03-07").text, "Dentist");
        EXPECT_EQ(fixture.model->desktopNote.peek(), "Keep me");
    }
    const auto kept = std::filesystem::directory_iterator(support.file("Unreadable"));
    // An iterator over an empty folder equals the end iterator, so this must hold before `kept` is
    // dereferenced.
    ASSERT_NE(kept, std::filesystem::directory_iterator());
    EXPECT_TRUE(kept->path().filename().string().starts_with("todoItems "));
    EXPECT_EQ(testing::readFile(kept->path().string()), damaged);
    // The to-dos that read took the damaged list's place: the next start keeps nothing more.
    EXPECT_EQ(texts(decodeDesktopTodoItems(settingsDataString(*defaults->readData("todoItems").value)).value()), "ac");
    PlannerTestModel again(defaults, nullptr, nullptr, support.path());
    EXPECT_EQ(texts(again.model->todoItems.peek()), "ac");
    // Still one file: the second start found a list that reads and set nothing aside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(support.file("Unreadable")),
                  std::filesystem::directory_iterator()),
        1);
}

} // namespace quillfen::plannertodomodeltest
