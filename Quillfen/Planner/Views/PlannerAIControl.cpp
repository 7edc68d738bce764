/*
 * Turns AI commands for the notepad, the to-do list and the calendar into calls on AppModel, and
 * hands out what those three hold as scope texts. registerPlannerAIControl ties the handlers to
 * the registry; a handler reads its arguments, acts on the model and answers with a sentence or a
 * Failure. The notepad handler runs straight through, while the to-do and calendar handlers are
 * coroutines that can suspend while the model schedules, saves or syncs. The model can be
 * destroyed during such a wait, so they hold a QPointer to it and check that, or a result that
 * implies it, before they touch the model again.
 */
#include "Quillfen/Planner/Views/PlannerAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Planner/PlannerScopeTexts.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillfen {

namespace {

// The zone in which replies write reminder times: the model's weather zone, or the system's when
// Qt does not know that identifier.
QTimeZone replyTimeZone(const AppModel& model)
{
    const QTimeZone named(QByteArray::fromStdString(model.weatherTimeZoneIdentifier.peek()));
    return named.isValid() ? named : QTimeZone::systemTimeZone();
}

std::string reminderText(const AppModel& model, Date date)
{
    return aiAppDataTimestamp(date, replyTimeZone(model));
}

// Gives a copy, not a reference, so that the caller's item stays as it was found while the list
// changes or a coroutine is suspended; none when the id is not in the list.
std::optional<DesktopTodoItem> todoItem(const AppModel& model, const QUuid& id)
{
    const auto& items = model.todoItems.peek();
    const auto found
        = std::find_if(items.begin(), items.end(), [&](const DesktopTodoItem& item) { return item.id == id; });
    if (found == items.end()) {
        return std::nullopt;
    }
    return *found;
}

// A change is told done only once it is on the disk: when the settings file cannot be written (a full
// disk, a link in its place), the command fails and says that the change is kept until it can be.
Result<void, AIAppControlError> savedToDisk(AppModel& model, const std::string& what)
{
    if (model.defaults().synchronize()) {
        return {};
    }
    // `what` opens the sentence, so callers pass a capitalised subject such as "The notepad",
    // which gives "The notepad could not be saved: …".
    return Failure(AIAppControlError::unavailable(what
        + " could not be saved: the settings file cannot be written. The change is kept in Zentrova and is "
          "saved as soon as the file can be written."));
}

// The argument parser and the model use different UUID types; the text form is the bridge between
// them.
QUuid toQUuid(const Uuid& id)
{
    return QUuid::fromString(QString::fromStdString(id.toString()));
}

// A reminder argument that must lie after the model's now, when given.
Result<std::optional<Date>, AIAppControlError> futureReminder(
    const AppModel& model, const AIJSONValue::Object& arguments)
{
    // An absent argument is a success that holds no date, not an error. Callers that cannot do
    // without a date must test the inner optional themselves, as set_reminder does.
    auto reminder = optionalTimestampArgument("reminder_at", arguments);
    if (!reminder) {
        return Failure(reminder.error());
    }
    if (auto future = requireFutureReminder(reminder.value(), model.now.peek()); !future) {
        return Failure(future.error());
    }
    return reminder.value();
}

// Prefers the model's own error message and uses `fallback` when there is none or it is empty. The
// message is read at the time of the call, so call this right after the step that failed, with the
// model known to be alive.
AIAppControlError schedulingFailure(const AppModel& model, const char* fallback)
{
    const auto& message = model.errorMessage.peek();
    return AIAppControlError::unavailable(message && !message->empty() ? *message : std::string(fallback));
}

AIAppControlError closingFailure()
{
    return AIAppControlError::unavailable("The application is closing.");
}

// Sets a to-do's reminder (none clears it); the refusal when the model goes meanwhile or, with
// `mustTakeEffect`, when the reminder did not take effect.
QCoro::Task<Result<void, AIAppControlError>> setReminder(
    AppModel& model, QUuid id, std::optional<Date> date, bool mustTakeEffect)
{
    // Taken before the wait, because the reference alone cannot show that the model is gone; the
    // QPointer turns null when the object is destroyed.
    QPointer<AppModel> alive(&model);
    auto setting = model.setTodoReminder(id, date);
    const bool set = co_await std::move(setting);
    if (!alive) {
        co_return Failure(closingFailure());
    }
    // Must stay below the check above, since schedulingFailure reads the model. With
    // `mustTakeEffect` false the model's answer is ignored and only its destruction counts as
    // failure.
    if (mustTakeEffect && !set) {
        co_return Failure(schedulingFailure(model, "The todo reminder could not be scheduled."));
    }
    co_return Result<void, AIAppControlError>{};
}

} // namespace

// The command and its arguments are taken by value so that they live in the coroutine's own frame:
// the registry's lambda passes them from a reference that need not last until a suspended command
// resumes.
QCoro::Task<AIModuleCommandResult> runTodoCommand(AppModel& model, std::string command, AIJSONValue::Object arguments)
{
    QPointer<AppModel> alive(&model);
    if (command == "status") {
        const auto& items = model.todoItems.peek();
        const auto completed
            = std::count_if(items.begin(), items.end(), [](const auto& item) { return item.isCompleted; });
        co_return "Todo List: " + std::to_string(items.size()) + " item(s), " + std::to_string(completed)
            + " completed.";
    }
    if (command == "add") {
        auto text = requiredStringArgument("text", arguments);
        if (!text) {
            co_return Failure(text.error());
        }
        // The reminder is checked before anything is added, so a malformed or past time leaves the
        // list untouched.
        auto reminder = futureReminder(model, arguments);
        if (!reminder) {
            co_return Failure(reminder.error());
        }
        // The growth of the list is how a refused text is noticed: with 3 items before, anything
        // but 4 afterwards means that nothing was added.
        const auto before = model.todoItems.peek().size();
        model.addTodoItem(text.value());
        if (model.todoItems.peek().size() != before + 1) {
            co_return Failure(AIAppControlError::invalid("todo text cannot be empty"));
        }
        // Relies on addTodoItem putting the new item last. The copy keeps the id and text usable
        // across the wait below, when the list may change.
        const DesktopTodoItem added = model.todoItems.peek().back();
        std::string reply = "Added todo " + todoIdentifierText(added.id) + ": " + added.text;
        if (auto saved = savedToDisk(model, "The todo " + todoIdentifierText(added.id)); !saved) {
            co_return Failure(saved.error());
        }
        if (!reminder.value()) {
            co_return reply;
        }
        auto setting = setReminder(model, added.id, reminder.value(), true);
        auto set = co_await std::move(setting);
        if (!set) {
            // A to-do whose reminder failed is taken out again, so that the failed command does
            // not leave it behind without its reminder. One possible failure is that the model has
            // gone, hence the check first.
            if (alive) {
                model.removeTodoItem(added.id);
            }
            co_return Failure(set.error());
        }
        // The model may be read here without a check of its own, because setReminder succeeds only
        // when the model outlived the wait.
        co_return reply + "; reminder " + reminderText(model, *reminder.value());
    }
    if (command == "clear_completed") {
        const auto& items = model.todoItems.peek();
        // Counted before the removal, since afterwards there would be no completed items left to
        // count.
        const auto completed
            = std::count_if(items.begin(), items.end(), [](const auto& item) { return item.isCompleted; });
        model.removeCompletedTodoItems();
        co_return "Removed " + std::to_string(completed) + " completed todo item(s).";
    }
    // Commands that act on one existing item. Unknown names are refused here, before the id is
    // read. The chain below ends in a plain else that deletes, so a name added to this list needs
    // a branch of its own, or it would delete the item.
    static const std::vector<std::string> itemCommands
        = {"update", "set_reminder", "clear_reminder", "complete", "reopen", "delete"};
    if (std::find(itemCommands.begin(), itemCommands.end(), command) == itemCommands.end()) {
        co_return Failure(AIAppControlError::invalid("unsupported todo command '" + command + "'"));
    }
    auto uuid = requiredUUIDArgument("id", arguments);
    if (!uuid) {
        co_return Failure(uuid.error());
    }
    const QUuid id = toQUuid(uuid.value());
    // The item as it was before the command; it is not refreshed by the changes below, so the
    // reply looks the item up again.
    const auto item = todoItem(model, id);
    if (!item) {
        co_return Failure(AIAppControlError::unavailable(
            "Todo item " + todoIdentifierText(id) + " was not found. Read the todos scope again."));
    }
    if (command == "update") {
        auto text = requiredStringArgument("text", arguments);
        if (!text) {
            co_return Failure(text.error());
        }
        model.updateTodoText(id, text.value());
        // Without the key the item keeps the reminder it has; only the text changes.
        if (arguments.contains("reminder_at")) {
            auto reminder = futureReminder(model, arguments);
            if (!reminder) {
                co_return Failure(reminder.error());
            }
            auto setting = setReminder(model, id, reminder.value(), true);
            if (auto set = co_await std::move(setting); !set) {
                co_return Failure(set.error());
            }
        }
    } else if (command == "set_reminder") {
        auto reminder = futureReminder(model, arguments);
        if (!reminder) {
            co_return Failure(reminder.error());
        }
        if (!reminder.value()) {
            co_return Failure(AIAppControlError::missing("reminder_at"));
        }
        auto setting = setReminder(model, id, reminder.value(), true);
        if (auto set = co_await std::move(setting); !set) {
            co_return Failure(set.error());
        }
    } else if (command == "clear_reminder") {
        // Clearing passes no date and does not insist on an effect, so an item that had no
        // reminder is not treated as an error on that account.
        auto clearing = setReminder(model, id, std::nullopt, false);
        if (auto cleared = co_await std::move(clearing); !cleared) {
            co_return Failure(cleared.error());
        }
    } else if (command == "complete") {
        // The model offers a toggle, so the state is tested first: completing an item that is
        // already done would otherwise reopen it. The same holds the other way round for reopen.
        if (!item->isCompleted) {
            model.toggleTodoCompletion(id);
        }
    } else if (command == "reopen") {
        if (item->isCompleted) {
            model.toggleTodoCompletion(id);
        }
    } else {
        model.removeTodoItem(id);
    }
    std::string reply = "Todo " + todoIdentifierText(id) + " " + (command == "delete" ? "deleted" : "updated");
    // Tells the reminder the model holds now, not the one that was asked for. An item no longer in
    // the list, as after delete, adds nothing.
    if (const auto after = todoItem(model, id); after && after->reminderDate) {
        reply += "; reminder " + reminderText(model, *after->reminderDate);
    }
    co_return reply + ".";
}

// Takes its command and arguments by value for the same reason as runTodoCommand. The commands
// status, configure and sync answer early; the rest need a date and share one save at the end.
QCoro::Task<AIModuleCommandResult> runCalendarCommand(
    AppModel& model, std::string command, AIJSONValue::Object arguments)
{
    QPointer<AppModel> alive(&model);
    const auto closing = [] { return Failure(closingFailure()); };
    // Reads the model through the reference at each call, so after a wait it may be called only
    // once `alive` has been checked.
    auto syncState = [&] { return std::string(model.isCalendarSyncEffectivelyOn() ? "active" : "inactive"); };
    if (command == "status") {
        co_return "Calendar: " + std::to_string(model.calendarEntries.peek().size())
            + " local day entry/entries; system calendar sync " + syncState() + ".";
    }
    if (command == "configure") {
        auto sync = optionalBoolArgument("apple_sync", arguments);
        if (!sync) {
            co_return Failure(sync.error());
        }
        auto calendarId = optionalStringArgument("apple_calendar_id", arguments);
        if (!calendarId) {
            co_return Failure(calendarId.error());
        }
        // The outer result says whether the argument was valid, the inner optional whether it was
        // given. When it is absent the sync setting stays as it is.
        if (sync.value()) {
            auto switching = model.setCalendarSyncEnabled(*sync.value());
            co_await std::move(switching);
            if (!alive) {
                co_return closing();
            }
        }
        if (calendarId.value()) {
            // Read after the switch has finished, so the id is compared with the calendars the
            // model knows by then.
            const auto& calendars = model.availableEvolutionCalendars.peek();
            const bool known = std::any_of(calendars.begin(), calendars.end(),
                [&](const EvolutionCalendarOption& option) { return option.id == *calendarId.value(); });
            if (!known) {
                co_return Failure(
                    AIAppControlError::invalid("unknown system calendar id; read the calendar scope again"));
            }
            model.selectEvolutionCalendar(*calendarId.value());
        }
        co_return "Calendar configured; system calendar sync " + syncState() + ".";
    }
    if (command == "sync") {
        auto date = optionalDayArgument("date", arguments);
        if (!date) {
            co_return Failure(date.error());
        }
        // Without a date the refresh is for the model's current day.
        auto refreshing = model.refreshEvolutionCalendar(date.value().value_or(model.now.peek()));
        co_await std::move(refreshing);
        if (!alive) {
            co_return closing();
        }
        const auto& feedback = model.calendarSyncFeedback.peek();
        // The outcome is known only from the feedback text: a message containing "fail" in upper
        // or lower case, such as "Sync failed", becomes an error, and any other is passed on as
        // the answer. Messages reworded in the model must keep to this.
        if (feedback && QString::fromStdString(*feedback).contains(QStringLiteral("fail"), Qt::CaseInsensitive)) {
            co_return Failure(AIAppControlError::unavailable(*feedback));
        }
        co_return feedback.value_or("System calendar sync finished.");
    }
    auto date = requiredDayArgument("date", arguments);
    if (!date) {
        co_return Failure(date.error());
    }
    const std::string key = calendarDayKey(date.value());
    const std::string existingText = model.calendarEntryText(date.value());
    const auto existing = model.calendarEntry(date.value());
    const std::optional<Date> existingReminder = existing ? existing->reminderDate : std::nullopt;
    // What the shared save below receives. The branches fill it in: clear_reminder sets the text
    // but leaves the reminder empty, and delete leaves both empty.
    std::string text;
    std::optional<Date> reminder;
    if (command == "set" || command == "append") {
        auto given = requiredStringArgument("text", arguments);
        if (!given) {
            co_return Failure(given.error());
        }
        auto newReminder = futureReminder(model, arguments);
        if (!newReminder) {
            co_return Failure(newReminder.error());
        }
        // Appending joins with a line break: "Gym" and "Dentist" become "Gym\nDentist". On a day
        // without text, append acts like set and there is no leading break.
        text = command == "append" && !existingText.empty() ? existingText + "\n" + given.value() : given.value();
        // The save is given the whole entry, so a reminder that is not mentioned has to be carried
        // over here or it would be lost.
        reminder = newReminder.value() ? newReminder.value() : existingReminder;
    } else if (command == "set_reminder") {
        if (existingText.empty()) {
            co_return Failure(AIAppControlError::unavailable(
                "No local calendar entry exists on " + key + ". Create it with set first."));
        }
        auto newReminder = futureReminder(model, arguments);
        if (!newReminder) {
            co_return Failure(newReminder.error());
        }
        if (!newReminder.value()) {
            co_return Failure(AIAppControlError::missing("reminder_at"));
        }
        text = existingText;
        reminder = newReminder.value();
    } else if (command == "clear_reminder") {
        if (existingText.empty()) {
            co_return Failure(AIAppControlError::unavailable("No local calendar entry exists on " + key + "."));
        }
        text = existingText;
    } else if (command != "delete") {
        co_return Failure(AIAppControlError::invalid("unsupported calendar command '" + command + "'"));
    }
    auto saving = model.saveCalendarEntry(text, date.value(), reminder);
    co_await std::move(saving);
    if (!alive) {
        co_return closing();
    }
    if (reminder) {
        // The save returns no verdict on the reminder, so the entry is read again. Its text counts
        // as saved even when the reminder is missing, and the error's fallback wording says so.
        const auto stored = model.calendarEntry(date.value());
        if (!stored || !stored->reminderDate) {
            co_return Failure(
                schedulingFailure(model, "The calendar entry was saved, but its reminder could not be scheduled."));
        }
    }
    // Text of nothing but white space is reported as deleted, just like the empty text of the
    // delete command.
    std::string reply = "Calendar entry for " + key + " " + (trimmedText(text).empty() ? "deleted" : "saved");
    if (reminder) {
        reply += "; reminder " + reminderText(model, *reminder);
    }
    reply += model.isCalendarSyncEffectivelyOn() ? " locally and synced with the system calendar" : " locally";
    co_return reply + ".";
}

// Runs without suspending, so the model needs no check for being alive. For status it changes
// nothing; the other commands share the character count and the write to disk at the end.
Result<std::string, AIAppControlError> runNotepadCommand(
    AppModel& model, std::string_view command, const AIJSONValue::Object& arguments)
{
    if (command == "set" || command == "append") {
        auto given = requiredStringArgument("text", arguments);
        if (!given) {
            return Failure(given.error());
        }
        const std::string& existing = model.desktopNote.peek();
        // The new text is built in full before the assignment replaces the note it is built from.
        model.desktopNote = command == "append" && !existing.empty() ? existing + "\n" + given.value() : given.value();
        // The assignment itself returns no result, so this flag, read straight afterwards, is what
        // tells that a note was too long and was not taken.
        if (model.desktopNoteIsFull.peek()) {
            return Failure(AIAppControlError::unavailable(
                "The notepad is full: the settings file cannot hold a longer note, so the note was left as it was."));
        }
    } else if (command == "clear") {
        model.desktopNote = std::string();
    } else if (command != "status") {
        return Failure(AIAppControlError::invalid("unsupported notepad command '" + std::string(command) + "'"));
    }
    // Characters as the user sees them: a flag or an accented letter made of two code points is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QString::fromStdString(model.desktopNote.peek()));
    int characters = 0;
    // Each boundary reached closes one character and -1 ends the count: "ab" yields 1, 2, -1 and
    // so counts 2, and an empty note counts 0. The whole note is counted, not the text given, so
    // appending "cd" to "ab" reports 5 with the line break.
    while (graphemes.toNextBoundary() != -1) {
        ++characters;
    }
    if (command == "status") {
        // Nothing was changed: the answer says what the notepad holds.
        return characters == 0 ? std::string("The notepad is empty.")
                               : "The notepad holds " + std::to_string(characters) + " characters.";
    }
    if (auto saved = savedToDisk(model, "The notepad"); !saved) {
        return Failure(saved.error());
    }
    return "Notepad updated (" + std::to_string(characters) + " characters).";
}

// The callbacks keep a reference to the model, so it must still exist whenever the registry calls
// one of them. The contents are read at each call, so a scope text shows the state at that moment,
// not at registration.
void registerPlannerAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::notepad, [&model](const AIModuleCommand& command) {
        // The notepad handler returns a plain result, which is wrapped as a finished one to fit
        // the asynchronous form the other two return.
        return readyAIModuleCommandResult(runNotepadCommand(model, command.commandKey, command.arguments));
    });
    registry.registerModuleCommands(DesktopModule::todoList, [&model](const AIModuleCommand& command) {
        return runTodoCommand(model, command.commandKey, command.arguments);
    });
    registry.registerModuleCommands(DesktopModule::calendar, [&model](const AIModuleCommand& command) {
        return runCalendarCommand(model, command.commandKey, command.arguments);
    });
    registry.registerScopeText(AIAppDataScope::calendar, [&model](const AIAppDataCaptureContext& context) {
        const CalendarScopeInput input{model.calendarEntries.peek(), model.evolutionCalendarEventsByDay.peek(),
            model.availableEvolutionCalendars.peek(), model.isCalendarSyncEffectivelyOn(),
            model.selectedEvolutionCalendarIdentifier.peek()};
        // Calendar text is written in the local zone, while the to-do text below uses the weather
        // zone, which is also the first choice of replyTimeZone.
        return calendarScopeText(input, context.localTimeZone);
    });
    registry.registerScopeText(AIAppDataScope::note,
        [&model](const AIAppDataCaptureContext&) { return noteScopeText(model.desktopNote.peek()); });
    registry.registerScopeText(AIAppDataScope::todos, [&model](const AIAppDataCaptureContext& context) {
        return todosScopeText(model.todoItems.peek(), context.weatherTimeZone);
    });
}

} // namespace quillfen
