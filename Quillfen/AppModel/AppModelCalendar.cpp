// Calendar coordination: the day entries, their mirror in the system calendar and their reminders.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Planner/CalendarRecords.h"
#include "Quillfen/Planner/CalendarSyncService.h"
#include "platform/Calendar/CalendarStore.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace quillfen {

namespace {

// Only the first "%@" is replaced, so a format with two markers takes two nested calls. A format
// without a marker comes back unchanged.
std::string filled(const std::string& format, const std::string& value)
{
    std::string text = format;
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

// What the card says of the occurrences of a month that were not read: repeating events shown once, calendars
// that did not answer, and how many occurrences there are beyond those shown.
std::optional<std::string> unreadNotice(const CalendarMonthEvents& month)
{
    // Each kind of gap adds at most one line, so the notice holds no more than three: repetitions,
    // then calendars, then the count of what is left over.
    std::vector<std::string> lines;
    if (!month.shownOnce.empty()) {
        const std::string first = "\u201c" + firstLine(month.shownOnce.front()) + "\u201d";
        if (month.shownOnce.size() == 1) {
            lines.push_back(
                filled("The repetition of %@ cannot be worked out; it is shown once, at its start.", first));
        } else {
            // The inner call puts the title in the first marker, and the outer call then finds the
            // second one for the count. With three titles in `shownOnce`, the first is quoted and
            // the number shown is 2.
            lines.push_back(
                filled(filled("The repetitions of %@ and %@ more events cannot be worked out; each is shown "
                              "once, at its start.",
                           first),
                    QLocale().toString(static_cast<qulonglong>(month.shownOnce.size() - 1)).toStdString()));
        }
    }
    if (month.calendarsNotRead > 0) {
        lines.push_back(month.calendarsNotRead == 1
                ? std::string("One calendar did not answer in time; its events are not shown yet.")
                : filled("%@ calendars did not answer in time; their events are not shown yet.",
                    QLocale().toString(static_cast<qulonglong>(month.calendarsNotRead)).toStdString()));
    }
    const std::string count = QLocale().toString(static_cast<qulonglong>(month.more)).toStdString();
    if (month.more > 0) {
        // The singular needs an exact count of one. `more` = 1 without `moreAtLeast` gives "1 more
        // event", while `more` = 5 with it gives "at least 5 more events".
        const bool one = month.more == 1 && !month.moreAtLeast;
        lines.push_back(filled(month.moreAtLeast
                ? "And at least %@ more events this month are not shown."
                : (one ? "And %@ more event this month is not shown." : "And %@ more events this month are not shown."),
            count));
    } else if (month.moreAtLeast && month.calendarsNotRead == 0) {
        // Reached when `more` is 0 but the reading is known to be incomplete. If a calendar did
        // not answer, the line above has already told of the gap, so this one is left out.
        lines.push_back("Some repeating events of this month are not shown.");
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    // Joined with a line break between the lines and none at the end. The empty case has returned
    // above, so `front()` has a line to give.
    std::string text = lines.front();
    for (std::size_t index = 1; index < lines.size(); ++index) {
        text += "\n" + lines[index];
    }
    return text;
}

// Reads the system calendar's writable calendars into the model's list; false when the model went, or
// the list is no longer wanted (`wanted`), while they were read (and nothing of it was touched then).
QCoro::Task<bool> readWritableCalendars(QPointer<AppModel> model, std::function<bool()> wanted)
{
    // `model` is used here before the first wait without a check, so the caller must pass a model
    // that is still there. Both parameters are taken by value, which keeps them alive in the
    // coroutine while it waits.
    auto reading = model->calendarSyncService().writableCalendars();
    auto writable = co_await std::move(reading);
    // The model is tested first, so `wanted` is not asked once the model has gone. Callers must
    // stop on false without touching the list or their own flags.
    if (!model || !wanted()) {
        co_return false;
    }
    model->availableEvolutionCalendars = std::move(writable);
    co_return true;
}

} // namespace

// A day without an entry gives an empty string, so the result does not tell a missing entry from
// an empty one; `calendarEntry` does, by returning no value.
std::string AppModel::calendarEntryText(Date date) const
{
    const auto& entries = calendarEntries.get();
    const auto found = entries.find(calendarDayKey(date));
    return found != entries.end() ? found->second.text : std::string();
}

std::optional<CalendarDayEntry> AppModel::calendarEntry(Date date) const
{
    const auto& entries = calendarEntries.get();
    const auto found = entries.find(calendarDayKey(date));
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

// True for a day with either a local text or a system event. Text made only of white space does
// not count, but such a day is still looked up among the events, as is one with no entry.
bool AppModel::hasCalendarContent(Date date) const
{
    const std::string key = calendarDayKey(date);
    const auto& entries = calendarEntries.get();
    if (const auto found = entries.find(key); found != entries.end() && !trimmedText(found->second.text).empty()) {
        return true;
    }
    const auto& events = evolutionCalendarEventsByDay.get();
    const auto day = events.find(key);
    // A day can have a key with an empty list, so finding the key is not enough.
    return day != events.end() && !day->second.empty();
}

// The setting alone does not tell this: it stays on when access is withdrawn (see
// `refreshEvolutionCalendarAccess`), so the access is asked for as well.
bool AppModel::isCalendarSyncEffectivelyOn() const
{
    return syncsCalendarEntriesToEvolution.get() && m_calendarSyncService->hasFullAccess();
}

// Works in three steps: the local entry is changed before the first wait, then the day is written
// to the system calendar if the mirror is on, then the reminder is scheduled or cancelled. After
// each wait it checks that the model is still there and, before going on to the reminder, that no
// later save of the same day has taken over.
QCoro::Task<> AppModel::saveCalendarEntry(std::string text, Date date, std::optional<Date> reminderDate)
{
    const std::string key = calendarDayKey(date);
    const std::string trimmed = trimmedText(text);
    const QUuid token = QUuid::createUuid();
    // Replacing the token is what overtakes an earlier save of this day; other days have keys of
    // their own. If save A stored token 1 and save B then stores token 2, A finds 2 at its next
    // check and leaves the rest to B.
    m_calendarReminderRequests[key] = token;
    // Whether a later save of the day was asked for since: it carries the day's newer state.
    const auto superseded = [this, key, token] {
        const auto current = m_calendarReminderRequests.find(key);
        return current == m_calendarReminderRequests.end() || current->second != token;
    };

    // Taken over from the old entry before that is replaced or erased below; otherwise a changed
    // text would lose its link to the event already made for the day.
    std::optional<std::string> eventIdentifier;
    if (const auto found = calendarEntries.peek().find(key); found != calendarEntries.peek().end()) {
        eventIdentifier = found->second.evolutionEventIdentifier;
    }
    const std::string notificationIdentifier = calendarReminderIdentifier(key);
    if (!trimmed.empty()) {
        calendarEntries.mutate([&](CalendarEntries& entries) {
            // The text is stored as typed. The trimmed copy only decides whether the day is empty
            // and serves as the reminder's body.
            entries[key] = CalendarDayEntry{text, eventIdentifier, reminderDate};
        });
    } else {
        // An emptied day loses its entry, and with the date reset the scheduling step at the end
        // cancels any reminder the day still had.
        calendarEntries.mutate([&](CalendarEntries& entries) { entries.erase(key); });
        reminderDate.reset();
    }

    QPointer<AppModel> self(this);
    if (syncsCalendarEntriesToEvolution.peek()) {
        // One write of a day at a time: a save made while an earlier one is on its way (a slow system
        // calendar) waits for it, and then acts on the event it made.
        auto taking = m_calendarEntryTurns.take(key);
        DayEntryTurns::Turn turn = co_await std::move(taking);
        if (!self || superseded()) {
            co_return; // the later save writes the day's newer state and schedules its reminder
        }
        // Asked again because the mirror may have been switched off during the wait for the turn.
        // In that case nothing is written to the system calendar, but the reminder below is still
        // handled.
        if (syncsCalendarEntriesToEvolution.peek()) {
            // The identifier the earlier writes stored; an emptied entry has none to store it in, and its
            // event is found by the day's URL.
            if (const auto found = calendarEntries.peek().find(key); found != calendarEntries.peek().end()) {
                eventIdentifier = found->second.evolutionEventIdentifier;
            }
            auto saving = m_calendarSyncService->saveDayEntry(
                text, date, selectedEvolutionCalendarIdentifier.peek(), eventIdentifier);
            auto saved = co_await std::move(saving);
            if (!self) {
                co_return;
            }
            // Given back before the month is read again, so that a later save of this day does not
            // have to wait for that reading as well.
            turn = DayEntryTurns::Turn(); // the next write of the day may go
            if (saved) {
                // A later save may have emptied the day during the wait. Without the `contains`
                // test, `entries[key]` would bring the erased day back as a blank entry.
                if (!trimmed.empty() && calendarEntries.peek().contains(key)) {
                    calendarEntries.mutate(
                        [&](CalendarEntries& entries) { entries[key].evolutionEventIdentifier = saved.value(); });
                }
                calendarSyncFeedback = std::optional<std::string>("Saved to the system calendar.");
                // Tested only after the identifier is stored: an overtaken save still hands its
                // event on to the later one, and leaves out just the reading and the reminder.
                if (superseded()) {
                    co_return;
                }
                co_await reloadEvolutionCalendarEvents(date);
                if (!self) {
                    co_return;
                }
            } else {
                // The local entry stays as saved, and the reminder is still scheduled below.
                calendarSyncFeedback = std::optional<std::string>(
                    filled("Saved locally, but the system calendar could not be updated: %@", saved.error()));
            }
            // Both the reading of the month and a failed write come through here after a wait, and
            // an older save must not put its reminder in place of a newer one.
            if (superseded()) {
                co_return;
            }
        }
    }
    // The program reminds of its entries itself, mirrored or not: a desktop need not run anything that
    // would show an event's alarm, and the mirrored event holds none, so the reminder comes once.
    auto scheduling = scheduleCalendarReminder(reminderDate, trimmed, notificationIdentifier, key, token);
    co_await std::move(scheduling);
    if (!self) {
        co_return;
    }
    finishCalendarReminderRequest(key, token);
}

// Without a date, the reminder held under `identifier` is cancelled. With one, a failure is
// reported only if `requestID` is still the day's current token.
QCoro::Task<> AppModel::scheduleCalendarReminder(
    std::optional<Date> date, std::string body, std::string identifier, std::string dayKey, QUuid requestID)
{
    if (!date) {
        m_reminderNotifications->cancelReminder(identifier);
        co_return;
    }
    QPointer<AppModel> self(this);
    std::string title = "Calendar reminder";
    auto scheduling = m_reminderNotifications->scheduleReminder(identifier, title, body, *date);
    auto scheduled = co_await std::move(scheduling);
    // After a success there is nothing left to do, as the entry already holds its reminder date.
    if (!self || scheduled) {
        co_return;
    }
    // The failure of an overtaken request must not wipe the date that a later save has just
    // stored.
    const auto current = m_calendarReminderRequests.find(dayKey);
    if (current == m_calendarReminderRequests.end() || current->second != requestID) {
        co_return;
    }
    // A cancelled request is no failure to tell the user about, so the entry and the error message
    // stay as they are.
    if (scheduled.error().isCancellation()) {
        co_return;
    }
    // The date is taken off so that the entry does not show a reminder that will not come. The
    // `contains` test keeps `entries[dayKey]` from creating a day that was emptied meanwhile.
    if (calendarEntries.peek().contains(dayKey)) {
        calendarEntries.mutate([&](CalendarEntries& entries) { entries[dayKey].reminderDate.reset(); });
    }
    errorMessage = std::optional<std::string>(filled(
        "The calendar entry was saved, but its reminder could not be scheduled: %@", scheduled.error().description));
}

// Erases the token only if it is still this request's own. Erasing that of a later save would make
// it take itself for superseded, and it would stop before scheduling its reminder.
void AppModel::finishCalendarReminderRequest(const std::string& dayKey, const QUuid& requestID)
{
    const auto current = m_calendarReminderRequests.find(dayKey);
    if (current != m_calendarReminderRequests.end() && current->second == requestID) {
        m_calendarReminderRequests.erase(current);
    }
}

// Switching on asks for access, lists the writable calendars, settles on one of them, writes the
// local entries to it and reads the current month. Switching off takes effect at once, without a
// wait, and leaves the local entries alone.
QCoro::Task<> AppModel::setCalendarSyncEnabled(bool enabled)
{
    // Each call takes a new number, which makes any update still waiting stale. If switching on
    // took 4 and switching off then takes 5, the first finds 4 != 5 after its wait and returns.
    const std::uint64_t update = ++m_calendarSyncUpdates;
    calendarSyncFeedback = std::optional<std::string>();
    if (!enabled) {
        // A switching on still on its way stops at its next step.
        isUpdatingCalendarSync = false;
        if (syncsCalendarEntriesToEvolution.peek()) {
            syncsCalendarEntriesToEvolution = false;
            availableEvolutionCalendars = std::vector<EvolutionCalendarOption>{};
            evolutionCalendarEventsByDay = std::map<std::string, std::vector<EvolutionCalendarEvent>>{};
        }
        co_return;
    }
    isUpdatingCalendarSync = true;
    const bool previous = syncsCalendarEntriesToEvolution.peek();
    QPointer<AppModel> self(this);
    // Whether the model is there and this is still the latest update of the mirror asked for.
    const auto wanted = [self, this, update] { return self && update == m_calendarSyncUpdates; };
    auto access = co_await m_calendarSyncService->requestAccess();
    // An overtaken update leaves without touching `isUpdatingCalendarSync`, here and after each
    // later wait: by then the flag belongs to the newer update.
    if (!wanted()) {
        co_return;
    }
    std::optional<std::string> failure;
    // Three outcomes: the request itself failed, it was answered with a refusal, or access was
    // given.
    if (!access) {
        failure = access.error();
    } else if (!access.value()) {
        failure = message(CalendarSyncError::accessDenied);
    } else {
        auto listing = readWritableCalendars(self, wanted);
        if (!co_await std::move(listing)) {
            co_return;
        }
        // A copy, since the property may be given a new list during the waits below while
        // `calendars.front()` is still needed.
        const auto calendars = availableEvolutionCalendars.peek();
        if (calendars.empty()) {
            failure = message(CalendarSyncError::noWritableCalendar);
        } else {
            const bool listed
                = std::any_of(calendars.begin(), calendars.end(), [&](const EvolutionCalendarOption& option) {
                      return option.id == selectedEvolutionCalendarIdentifier.peek();
                  });
            // A selection that is still listed is kept. Otherwise the service's default is taken
            // or, if that is empty, the first calendar; the list is known not to be empty here.
            if (!listed) {
                auto chosenTask = m_calendarSyncService->defaultCalendarIdentifier();
                auto chosen = co_await std::move(chosenTask);
                if (!wanted()) {
                    co_return;
                }
                selectedEvolutionCalendarIdentifier = chosen.empty() ? calendars.front().id : chosen;
            }
            // Has to be on before the two calls below: with the mirror off, the first stops before
            // writing any entry and the second clears the days instead of reading them.
            syncsCalendarEntriesToEvolution = true;
            co_await syncLocalCalendarEntriesToEvolution();
            if (!wanted()) {
                co_return;
            }
            co_await reloadEvolutionCalendarEvents(m_clock->now());
            if (!wanted()) {
                co_return;
            }
        }
    }
    // A failure leaves the setting as it was before the call, so a mirror that was already on
    // stays on.
    if (failure) {
        syncsCalendarEntriesToEvolution = previous;
        calendarSyncFeedback = failure;
    }
    isUpdatingCalendarSync = false;
}

// Accepts only an identifier in the list last read and ignores any other. No event is moved or
// written here; the selection is passed along with the next save of each day.
void AppModel::selectEvolutionCalendar(const std::string& identifier)
{
    const auto& calendars = availableEvolutionCalendars.peek();
    const bool listed = std::any_of(calendars.begin(), calendars.end(),
        [&](const EvolutionCalendarOption& option) { return option.id == identifier; });
    if (!listed) {
        return;
    }
    selectedEvolutionCalendarIdentifier = identifier;
    calendarSyncFeedback = std::optional<std::string>("New and edited Zentrova entries will use this system calendar.");
}

// With the mirror on and access given, writes the local entries again and then reads the month of
// `date`. Otherwise it goes through the whole switching on, which may ask for access. A call made
// while an update is running does nothing.
QCoro::Task<> AppModel::refreshEvolutionCalendar(Date date)
{
    if (isUpdatingCalendarSync.peek()) {
        co_return;
    }
    QPointer<AppModel> self(this);
    if (syncsCalendarEntriesToEvolution.peek() && m_calendarSyncService->hasFullAccess()) {
        const std::uint64_t update = ++m_calendarSyncUpdates;
        const auto wanted = [self, this, update] { return self && update == m_calendarSyncUpdates; };
        calendarSyncFeedback = std::optional<std::string>();
        isUpdatingCalendarSync = true;
        co_await syncLocalCalendarEntriesToEvolution();
        if (!wanted()) {
            co_return;
        }
        co_await reloadEvolutionCalendarEvents(date);
        if (!wanted()) {
            co_return;
        }
        // Cleared above so that a message from the sync, a partial failure included, is not
        // overwritten. The sync sets none when there are no local entries and no error, and that
        // is when this text appears.
        if (!calendarSyncFeedback.peek()) {
            calendarSyncFeedback = std::optional<std::string>("The system calendar is up to date.");
        }
        isUpdatingCalendarSync = false;
        co_return;
    }
    co_await setCalendarSyncEnabled(true);
    if (!self) {
        co_return;
    }
    // Switching on has read the month of the present day, so the month asked for still has to be
    // read. After a failed switching on without access, this is left out.
    if (syncsCalendarEntriesToEvolution.peek() && m_calendarSyncService->hasFullAccess()) {
        co_await reloadEvolutionCalendarEvents(date);
    }
}

// Writes the days one after the other and goes on after a failure, so one bad day does not hold
// back the rest; only the first error is reported.
QCoro::Task<> AppModel::syncLocalCalendarEntriesToEvolution()
{
    // The keys are copied because entries may be added or erased during the waits below, which a
    // loop over the map itself would not survive. Sorting gives the writes a fixed order.
    std::vector<std::string> keys;
    for (const auto& [key, entry] : calendarEntries.peek()) {
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    std::optional<std::string> firstError;
    QPointer<AppModel> self(this);
    for (const std::string& key : keys) {
        // After the day's writes on their way, acting on what they made.
        auto taking = m_calendarEntryTurns.take(key);
        // Held for one pass of the loop only, so a save the user makes of another day need not
        // wait for the whole sync.
        const DayEntryTurns::Turn turn = co_await std::move(taking);
        if (!self) {
            co_return;
        }
        if (!syncsCalendarEntriesToEvolution.peek()) {
            break; // switched off meanwhile
        }
        // The day is looked up afresh, as it may have been emptied since the keys were copied.
        // Keys that give no date and blank texts are skipped.
        const auto date = calendarDate(key);
        const auto found = calendarEntries.peek().find(key);
        if (!date || found == calendarEntries.peek().end() || trimmedText(found->second.text).empty()) {
            continue;
        }
        // Copied, since `found` may no longer be valid once the save below is waited for.
        const CalendarDayEntry entry = found->second;
        auto saving = m_calendarSyncService->saveDayEntry(
            entry.text, *date, selectedEvolutionCalendarIdentifier.peek(), entry.evolutionEventIdentifier);
        auto saved = co_await std::move(saving);
        if (!self) {
            co_return;
        }
        if (saved) {
            // The entry may have been changed or emptied while the save was on its way.
            if (calendarEntries.peek().contains(key)) {
                calendarEntries.mutate(
                    [&](CalendarEntries& entries) { entries[key].evolutionEventIdentifier = saved.value(); });
            }
        } else if (!firstError) {
            firstError = saved.error();
        }
    }
    if (firstError) {
        calendarSyncFeedback
            = std::optional<std::string>(filled("Some local entries could not be synced: %@", *firstError));
    } else if (!calendarEntries.peek().empty()) {
        calendarSyncFeedback = std::optional<std::string>("Local entries synced to the system calendar.");
    }
    co_return;
}

// Reads the month of `date` and replaces the shown days and the notice with it. With the mirror
// off or access not given, both are cleared instead.
QCoro::Task<> AppModel::reloadEvolutionCalendarEvents(Date date)
{
    QPointer<AppModel> self(this);
    // Only the latest reading asked for is shown: an earlier one may hold the month before a change.
    const std::uint64_t load = ++m_evolutionCalendarLoads;
    const auto wanted = [self, this, load] { return self && load == m_evolutionCalendarLoads; };
    if (!syncsCalendarEntriesToEvolution.peek()) {
        evolutionCalendarEventsByDay = std::map<std::string, std::vector<EvolutionCalendarEvent>>{};
        evolutionCalendarNotice = std::optional<std::string>();
        co_return;
    }
    const CalendarAuthorization status = m_calendarSyncService->store().authorizationStatus();
    // `notAvailable` goes on: the calendar list is then left as it is, but the month is still
    // asked for, so that the error can become the notice. Any other status short of full access
    // clears the card.
    if (status != CalendarAuthorization::fullAccess && status != CalendarAuthorization::notAvailable) {
        evolutionCalendarEventsByDay = std::map<std::string, std::vector<EvolutionCalendarEvent>>{};
        evolutionCalendarNotice = std::optional<std::string>();
        co_return;
    }
    // Remembered before the first wait, so `followEvolutionCalendarChange` reads this month again
    // even if the present reading fails.
    m_evolutionCalendarMonth = date;
    if (status == CalendarAuthorization::fullAccess) {
        auto calendarsTask = m_calendarSyncService->writableCalendars();
        auto calendars = co_await std::move(calendarsTask);
        if (!wanted() || !syncsCalendarEntriesToEvolution.peek()) {
            co_return;
        }
        availableEvolutionCalendars = std::move(calendars);
    }
    auto monthTask = m_calendarSyncService->eventsByDay(date);
    auto month = co_await std::move(monthTask);
    if (!wanted() || !syncsCalendarEntriesToEvolution.peek()) {
        co_return; // switched off, or another reading (of this month or another) asked for, meanwhile
    }
    if (!month) {
        // The days keep what they showed; the card says why they may be old.
        evolutionCalendarNotice = std::optional<std::string>(month.error().description);
        co_return;
    }
    // No value here clears the notice of an earlier reading, such as a failed one.
    evolutionCalendarNotice = unreadNotice(month.value());
    evolutionCalendarEventsByDay = std::move(month.value().days);
}

// Does nothing during an update, since a switching on or refresh that succeeds reads the month
// itself at its end. Before any month has been read, the present one is used.
QCoro::Task<> AppModel::followEvolutionCalendarChange()
{
    if (!syncsCalendarEntriesToEvolution.peek() || isUpdatingCalendarSync.peek()) {
        co_return;
    }
    co_await reloadEvolutionCalendarEvents(m_evolutionCalendarMonth.value_or(m_clock->now()));
}

// Checks the access again for a mirror that is already on; it neither asks the user for access nor
// writes entries. The setting stays on even when access is missing, and only the feedback tells of
// it.
QCoro::Task<> AppModel::refreshEvolutionCalendarAccess()
{
    if (!syncsCalendarEntriesToEvolution.peek()) {
        co_return;
    }
    QPointer<AppModel> self(this);
    const CalendarAuthorization status = co_await m_calendarSyncService->store().settledAuthorizationStatus();
    if (!self || !syncsCalendarEntriesToEvolution.peek()) {
        co_return;
    }
    if (!m_calendarSyncService->hasFullAccess()) {
        calendarSyncFeedback = std::optional<std::string>(message(CalendarSyncError::accessDenied));
        if (status == CalendarAuthorization::notAvailable) {
            // The service is not there (yet): the card says so, and the month is read when it comes.
            co_await reloadEvolutionCalendarEvents(m_clock->now());
        }
        co_return;
    }
    // Goes by the setting and not by an update number: this method takes no number, so it does not
    // overtake a running update.
    const std::function<bool()> stillOn = [self] { return self && self->syncsCalendarEntriesToEvolution.peek(); };
    auto listing = readWritableCalendars(self, stillOn);
    if (!co_await std::move(listing)) {
        co_return;
    }
    const auto calendars = availableEvolutionCalendars.peek();
    const bool listed = std::any_of(calendars.begin(), calendars.end(),
        [&](const EvolutionCalendarOption& option) { return option.id == selectedEvolutionCalendarIdentifier.peek(); });
    // The selected calendar may have been removed or become read-only; the service's default then
    // takes its place.
    if (!listed) {
        auto chosenTask = m_calendarSyncService->defaultCalendarIdentifier();
        auto chosen = co_await std::move(chosenTask);
        if (!self || !syncsCalendarEntriesToEvolution.peek()) {
            co_return;
        }
        selectedEvolutionCalendarIdentifier = chosen;
    }
    co_await reloadEvolutionCalendarEvents(m_clock->now());
}

} // namespace quillfen
