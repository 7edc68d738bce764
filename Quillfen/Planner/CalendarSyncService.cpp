/*
 * Mirrors the application's day entries into the system calendar and reads a month of events from
 * it, all through the CalendarStore. An entry's event is known by its identifier or else by the
 * URL made from its day key, which saveDayEntry writes and dayEntryEvent looks for. The methods
 * are coroutines that wait for the store, so the service must live until their tasks are done.
 * Store errors on reading events, saving and removing come back as failures, not as empty results.
 */
#include "Quillfen/Planner/CalendarSyncService.h"

#include "Quillfen/Planner/LocalTime.h"

#include "platform/Calendar/CalendarStore.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Negative, zero or positive like strcmp, in the order of the user's locale. Titles that differ
// only in case compare as equal, so the stable sorts leave them in the order the store gave.
int compareWithoutCase(const std::string& a, const std::string& b)
{
    return QString::localeAwareCompare(
        QString::fromStdString(a).toCaseFolded(), QString::fromStdString(b).toCaseFolded());
}

} // namespace

// Cuts before the first line break, Unicode's line and paragraph separators included:
// "Lunch\r\nwith Eve" gives "Lunch". A text that begins with a break gives an empty line, which is
// why saveDayEntry passes trimmed text.
std::string firstLine(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    for (qsizetype index = 0; index < value.size(); ++index) {
        const char16_t c = value.at(index).unicode();
        if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            return value.left(index).toStdString();
        }
    }
    return text;
}

// All-day events come first, then the order is by start, end and title. Events equal in all four
// keep their order.
void sortDayEvents(std::vector<EvolutionCalendarEvent>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        if (a.isAllDay != b.isAllDay) {
            return a.isAllDay;
        }
        if (a.startDate != b.startDate) {
            return a.startDate < b.startDate;
        }
        if (a.endDate != b.endDate) {
            return a.endDate < b.endDate;
        }
        return compareWithoutCase(a.title, b.title) < 0;
    });
}

// The store must not be null; the methods use it without a check.
CalendarSyncService::CalendarSyncService(std::shared_ptr<CalendarStore> store)
    : m_store(std::move(store))
{
}

CalendarSyncService::~CalendarSyncService() = default;

bool CalendarSyncService::hasFullAccess() const
{
    return m_store->authorizationStatus() == CalendarAuthorization::fullAccess;
}

QCoro::Task<Result<bool, std::string>> CalendarSyncService::requestAccess()
{
    // With access already granted the store is not asked again.
    if (hasFullAccess()) {
        co_return true;
    }
    co_return co_await m_store->requestFullAccess();
}

// Without full access the list is empty, which a caller cannot tell from having no writable
// calendar; hasFullAccess tells the two apart.
QCoro::Task<std::vector<EvolutionCalendarOption>> CalendarSyncService::writableCalendars() const
{
    std::vector<EvolutionCalendarOption> options;
    if (!hasFullAccess()) {
        co_return options;
    }
    auto reading = m_store->calendars();
    auto calendars = co_await std::move(reading);
    for (const CalendarStoreCalendar& calendar : calendars) {
        if (calendar.allowsContentModifications) {
            options.push_back({calendar.id, calendar.title, calendar.sourceTitle});
        }
    }
    std::stable_sort(options.begin(), options.end(),
        [](const auto& a, const auto& b) { return compareWithoutCase(a.displayName(), b.displayName()) < 0; });
    co_return options;
}

// Without a default calendar, takes the first writable one in the order of writableCalendars. An
// empty string means that there is neither.
QCoro::Task<std::string> CalendarSyncService::defaultCalendarIdentifier() const
{
    auto asking = m_store->defaultCalendarForNewEvents();
    auto calendar = co_await std::move(asking);
    std::string identifier;
    if (calendar) {
        identifier = calendar->id;
    } else {
        auto listing = writableCalendars();
        auto writable = co_await std::move(listing);
        if (!writable.empty()) {
            identifier = writable.front().id;
        }
    }
    co_return identifier;
}

// Tells a failed read from a day without an entry event: the first is a failure, the second a
// success holding no value. The first event with the day's URL is taken.
QCoro::Task<Result<std::optional<CalendarStoreEvent>, std::string>> CalendarSyncService::dayEntryEvent(Date date) const
{
    const Date start = startOfLocalDay(date);
    const Date end = addingLocalDays(start, 1);
    const std::string url = calendarEntryURL(calendarDayKey(date));
    auto reading = m_store->events(start, end, maximumOccurrences);
    auto events = co_await std::move(reading);
    if (!events) {
        // Without the day's events, a new event could double the one the day has.
        co_return Failure(events.error().description);
    }
    for (const CalendarStoreEvent& event : events.value().events) {
        if (event.url && *event.url == url) {
            co_return std::optional<CalendarStoreEvent>(event);
        }
    }
    co_return std::optional<CalendarStoreEvent>{};
}

// Creates, updates or removes the event of one day's entry. A success holds the event's
// identifier, or no value when the entry has no event any more or the store returned an empty
// identifier. The parameters are taken by value, since the coroutine needs them after it has been
// suspended and the caller's own strings may be gone by then.
QCoro::Task<Result<std::optional<std::string>, std::string>> CalendarSyncService::saveDayEntry(
    std::string text, Date date, std::string calendarIdentifier, std::optional<std::string> existingEventIdentifier)
{
    if (!hasFullAccess()) {
        co_return Failure(message(CalendarSyncError::accessDenied));
    }
    const std::string trimmed = trimmedText(text);
    std::optional<CalendarStoreEvent> event;
    if (existingEventIdentifier) {
        auto finding = m_store->event(*existingEventIdentifier);
        event = co_await std::move(finding);
        if (event && event->repeats) {
            // The user made a series of the entry's event in their calendar: the entry is its occurrence
            // of the entry's day, found among the day's events; the rest of the series is theirs.
            event.reset();
        }
    }
    // Reached without an identifier, with one the store no longer finds, or with a series. The
    // search by URL keeps an entry whose identifier was lost from getting a second event.
    if (!event) {
        auto searching = dayEntryEvent(date);
        auto found = co_await std::move(searching);
        if (!found) {
            co_return Failure(found.error());
        }
        event = std::move(found).value();
    }
    // A text of nothing but white space counts as deleted. With no event to remove this is still a
    // success.
    if (trimmed.empty()) {
        if (event) {
            auto removing = m_store->removeEvent(event->identifier);
            auto removed = co_await std::move(removing);
            if (!removed) {
                co_return Failure(removed.error());
            }
        }
        co_return std::optional<std::string>{};
    }
    auto choosing = m_store->calendar(calendarIdentifier);
    auto calendar = co_await std::move(choosing);
    // The default calendar stands in only for a calendar that is not found. One that is found but
    // cannot be written to fails at the next check, so the entry does not land in another calendar
    // unnoticed.
    if (!calendar) {
        auto falling = m_store->defaultCalendarForNewEvents();
        calendar = co_await std::move(falling);
    }
    if (!calendar || !calendar->allowsContentModifications) {
        co_return Failure(message(CalendarSyncError::noWritableCalendar));
    }
    // Starts from the event that was found, so its identifier and the fields not set below are
    // carried over; a new entry starts from a blank event.
    CalendarStoreEvent mirrored = event.value_or(CalendarStoreEvent{});
    mirrored.calendarId = calendar->id;
    mirrored.calendarTitle = calendar->title;
    mirrored.title = firstLine(trimmed);
    mirrored.notes = trimmed;
    mirrored.isAllDay = true;
    mirrored.startDate = startOfLocalDay(date);
    // The end is the start of the next day: an entry for 9 March runs from the start of 9 March to
    // the start of 10 March.
    mirrored.endDate = addingLocalDays(mirrored.startDate, 1);
    mirrored.url = calendarEntryURL(calendarDayKey(date));
    // No alarm: the program shows the entry's reminder itself, and an alarm beside it would be shown a
    // second time where the desktop runs Evolution's alarm notifier (and not at all where it does not).
    mirrored.alarms.clear();
    auto saving = m_store->saveEvent(mirrored);
    auto saved = co_await std::move(saving);
    if (!saved) {
        co_return Failure(saved.error());
    }
    if (saved.value().empty()) {
        co_return std::optional<std::string>{};
    }
    co_return std::optional<std::string>(saved.value());
}

// Lists the events of the month that holds `date` under the key of each day they touch. Without
// access the month is empty but a success, while a failed read is a failure. Days without events
// have no key.
QCoro::Task<Result<CalendarMonthEvents, CalendarReadFailure>> CalendarSyncService::eventsByDay(Date date) const
{
    CalendarMonthEvents month;
    const CalendarAuthorization status = m_store->authorizationStatus();
    if (status != CalendarAuthorization::fullAccess && status != CalendarAuthorization::notAvailable) {
        co_return month;
    }
    // A store that is not there says why (it went away, or there is none), for the card to say it.
    const QDate first = localDateTime(date).date();
    // Counted from the first of the month, because adding a month to a late day is cut short: 31
    // January would become the end of February.
    const QDate monthStartDay(first.year(), first.month(), 1);
    const Date monthStart = dateFromDateTime(monthStartDay.startOfDay());
    const Date monthEnd = dateFromDateTime(monthStartDay.addMonths(1).startOfDay());
    auto reading = m_store->events(monthStart, monthEnd, maximumOccurrences);
    auto read = co_await std::move(reading);
    if (!read) {
        co_return Failure(read.error());
    }
    month.more = read.value().more;
    month.moreAtLeast = read.value().moreAtLeast;
    month.shownOnce = read.value().shownOnce;
    month.calendarsNotRead = read.value().calendarsNotRead;
    for (const CalendarStoreEvent& event : read.value().events) {
        const Date end = event.endDate.value_or(event.startDate);
        const EvolutionCalendarEvent snapshot{
            event.title.value_or("Untitled event"), event.startDate, end, event.isAllDay, event.calendarTitle};
        // An event that began before the month is listed from the month's first day: one from 28
        // January to 3 February starts at 1 February here.
        Date day = startOfLocalDay(std::max(event.startDate, monthStart));
        // A moment without an end (as a calendar file may give one) is on the day it is at, midnight too.
        const Date last = event.endDate ? startOfLocalDay(std::min(end - 1.0, monthEnd - 1.0)) : day;
        // Both ends lie within the month, so at most 31 rounds are needed; the guard merely bounds
        // the loop should the day fail to advance.
        for (int guard = 0; day <= last && guard < 62; ++guard) {
            month.days[calendarDayKey(day)].push_back(snapshot);
            day = addingLocalDays(day, 1);
        }
    }
    // Sorted once all events are in, since a longer event is added to several days in the order of
    // the store.
    for (auto& [key, list] : month.days) {
        sortDayEvents(list);
    }
    co_return month;
}

} // namespace quillfen
