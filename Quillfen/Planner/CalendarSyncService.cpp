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

int compareWithoutCase(const std::string& a, const std::string& b)
{
    return QString::localeAwareCompare(
        QString::fromStdString(a).toCaseFolded(), QString::fromStdString(b).toCaseFolded());
}

} // namespace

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
    if (hasFullAccess()) {
        co_return true;
    }
    co_return co_await m_store->requestFullAccess();
}

std::vector<EvolutionCalendarOption> CalendarSyncService::writableCalendars() const
{
    std::vector<EvolutionCalendarOption> options;
    if (!hasFullAccess()) {
        return options;
    }
    for (const CalendarStoreCalendar& calendar : m_store->calendars()) {
        if (calendar.allowsContentModifications) {
            options.push_back({calendar.id, calendar.title, calendar.sourceTitle});
        }
    }
    std::stable_sort(options.begin(), options.end(),
        [](const auto& a, const auto& b) { return compareWithoutCase(a.displayName(), b.displayName()) < 0; });
    return options;
}

std::optional<std::string> CalendarSyncService::defaultCalendarIdentifier() const
{
    if (const auto calendar = m_store->defaultCalendarForNewEvents()) {
        return calendar->id;
    }
    const auto writable = writableCalendars();
    if (!writable.empty()) {
        return writable.front().id;
    }
    return std::nullopt;
}

std::optional<CalendarStoreEvent> CalendarSyncService::dayEntryEvent(Date date) const
{
    const Date start = startOfLocalDay(date);
    const Date end = addingLocalDays(start, 1);
    const std::string url = calendarEntryURL(calendarDayKey(date));
    for (const CalendarStoreEvent& event : m_store->events(start, end)) {
        if (event.url && *event.url == url) {
            return event;
        }
    }
    return std::nullopt;
}

Result<std::optional<std::string>, std::string> CalendarSyncService::saveDayEntry(const std::string& text, Date date,
    const std::string& calendarIdentifier, const std::optional<std::string>& existingEventIdentifier,
    std::optional<Date> reminderDate)
{
    if (!hasFullAccess()) {
        return Failure(message(CalendarSyncError::accessDenied));
    }
    const std::string trimmed = trimmedText(text);
    std::optional<CalendarStoreEvent> event;
    if (existingEventIdentifier) {
        event = m_store->event(*existingEventIdentifier);
    }
    if (!event) {
        event = dayEntryEvent(date);
    }
    if (trimmed.empty()) {
        if (event) {
            if (auto removed = m_store->removeEvent(event->identifier); !removed) {
                return Failure(removed.error());
            }
        }
        return std::optional<std::string>{};
    }
    auto calendar = m_store->calendar(calendarIdentifier);
    if (!calendar) {
        calendar = m_store->defaultCalendarForNewEvents();
    }
    if (!calendar || !calendar->allowsContentModifications) {
        return Failure(message(CalendarSyncError::noWritableCalendar));
    }
    CalendarStoreEvent mirrored = event.value_or(CalendarStoreEvent{});
    mirrored.calendarId = calendar->id;
    mirrored.calendarTitle = calendar->title;
    mirrored.title = firstLine(trimmed);
    mirrored.notes = trimmed;
    mirrored.isAllDay = true;
    mirrored.startDate = startOfLocalDay(date);
    mirrored.endDate = addingLocalDays(mirrored.startDate, 1);
    mirrored.url = calendarEntryURL(calendarDayKey(date));
    mirrored.alarms.clear();
    if (reminderDate) {
        mirrored.alarms.push_back(*reminderDate);
    }
    auto saved = m_store->saveEvent(mirrored);
    if (!saved) {
        return Failure(saved.error());
    }
    if (saved.value().empty()) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>(saved.value());
}

std::map<std::string, std::vector<EvolutionCalendarEvent>> CalendarSyncService::eventsByDay(Date date) const
{
    std::map<std::string, std::vector<EvolutionCalendarEvent>> days;
    if (!hasFullAccess()) {
        return days;
    }
    const QDate first = localDateTime(date).date();
    const QDate monthStartDay(first.year(), first.month(), 1);
    const Date monthStart = dateFromDateTime(monthStartDay.startOfDay());
    const Date monthEnd = dateFromDateTime(monthStartDay.addMonths(1).startOfDay());
    for (const CalendarStoreEvent& event : m_store->events(monthStart, monthEnd)) {
        const Date end = event.endDate.value_or(event.startDate);
        const EvolutionCalendarEvent snapshot{
            event.title.value_or("Untitled event"), event.startDate, end, event.isAllDay, event.calendarTitle};
        Date day = startOfLocalDay(std::max(event.startDate, monthStart));
        const Date last = startOfLocalDay(std::min(end - 1.0, monthEnd - 1.0));
        for (int guard = 0; day <= last && guard < 62; ++guard) {
            days[calendarDayKey(day)].push_back(snapshot);
            day = addingLocalDays(day, 1);
        }
    }
    for (auto& [key, list] : days) {
        sortDayEvents(list);
    }
    return days;
}

} // namespace quillfen
