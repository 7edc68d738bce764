#pragma once

#include "core/Copied.h"
#include "platform/Calendar/CalendarStore.h"

#include <algorithm>
#include <coroutine>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

// An in-memory calendar store for tests: `calendarList`, `storedEvents` and `storedSeries` are what the
// store holds (in store order), `status` its authorization, `accessAnswer` what an access request grants
// (the status becomes full access when it grants), `failSave`/`failRemove`/`failRead` a store error for
// the next calls. Every write is logged in `calls` ("save <id>", "remove <id>"); `notifyChanged()` tells
// the store's reader of a change. While `holdAnswers` is set, every call is carried out at once but its
// answer waits until `releaseAnswers()` (a store that answers slowly: what it answers is the store as it
// was when asked).
class FakeCalendarStore final : public CalendarStore {
public:
    // A repeating event as the store keeps it: `event` as its own identifier reads it (the first
    // occurrence's start and end), `starts` its occurrences' starts. Its occurrences are read as events
    // of their own ("<series identifier>#<start in seconds>"); one saved by its own identifier is kept in
    // `changed`, one removed in `removed`, by its start, and the others stay as they were.
    struct Series {
        CalendarStoreEvent event;
        std::vector<Date> starts;
        std::map<double, CalendarStoreEvent> changed;
        std::set<double> removed;

        std::vector<CalendarStoreEvent> occurrences() const
        {
            std::vector<CalendarStoreEvent> found;
            const double length = event.endDate.value_or(event.startDate) - event.startDate;
            for (const Date start : starts) {
                if (removed.contains(start.unixTime())) {
                    continue;
                }
                if (const auto own = changed.find(start.unixTime()); own != changed.end()) {
                    found.push_back(own->second);
                    continue;
                }
                CalendarStoreEvent occurrence = event;
                occurrence.identifier = occurrenceIdentifier(start);
                occurrence.isOccurrence = true;
                occurrence.repeats = false;
                occurrence.startDate = start;
                occurrence.endDate = start + length;
                found.push_back(std::move(occurrence));
            }
            return found;
        }
        std::string occurrenceIdentifier(Date start) const
        {
            return event.identifier + "#" + std::to_string(static_cast<long long>(start.unixTime()));
        }
    };

    CalendarAuthorization status = CalendarAuthorization::fullAccess;
    Result<bool, std::string> accessAnswer = true;
    std::vector<CalendarStoreCalendar> calendarList;
    std::optional<std::string> defaultCalendarId;
    std::vector<CalendarStoreEvent> storedEvents;
    std::vector<Series> storedSeries;
    std::optional<std::string> failSave;
    std::optional<std::string> failRemove;
    std::optional<CalendarReadFailure> failRead;
    std::vector<std::string> calls;
    int accessRequests = 0;
    bool holdAnswers = false;
    int reads = 0; // calls of `events`

    ~FakeCalendarStore() override { releaseAnswers(); }

    // Answers the calls that wait, in the order they came, and the later ones at once.
    void releaseAnswers()
    {
        holdAnswers = false;
        while (!m_held.empty()) {
            const auto waiting = m_held.front();
            m_held.erase(m_held.begin());
            waiting.resume();
        }
    }
    std::size_t heldCalls() const { return m_held.size(); }

    // Every event of the store as a range reads it: the single events, then each series' occurrences.
    std::vector<CalendarStoreEvent> allEvents() const
    {
        std::vector<CalendarStoreEvent> all = storedEvents;
        for (const Series& series : storedSeries) {
            for (CalendarStoreEvent& occurrence : series.occurrences()) {
                all.push_back(std::move(occurrence));
            }
        }
        return all;
    }

    CalendarAuthorization authorizationStatus() override { return status; }
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override
    {
        ++accessRequests;
        if (accessAnswer && accessAnswer.value()) {
            status = CalendarAuthorization::fullAccess;
        }
        co_return copied(accessAnswer);
    }
    QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() override
    {
        auto answer = answerCalendars();
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() override
    {
        auto answer = answerDefaultCalendar();
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string id) override
    {
        auto answer = answerCalendar(id);
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string identifier) override
    {
        auto answer = answerEvent(identifier);
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(
        Date start, Date end, std::size_t limit) override
    {
        ++reads;
        auto answer = answerEvents(start, end, limit);
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent event) override
    {
        calls.push_back("save " + event.identifier);
        auto answer = answerSave(event);
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    QCoro::Task<Result<void, std::string>> removeEvent(std::string identifier) override
    {
        calls.push_back("remove " + identifier);
        auto answer = answerRemove(identifier);
        Hold hold{this};
        co_await hold;
        co_return answer;
    }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }
    void notifyChanged()
    {
        if (m_changed) {
            m_changed();
        }
    }

private:
    std::vector<CalendarStoreCalendar> answerCalendars() const { return calendarList; }
    std::optional<CalendarStoreCalendar> answerDefaultCalendar() const
    {
        std::optional<CalendarStoreCalendar> found;
        if (defaultCalendarId) {
            found = find(*defaultCalendarId);
        }
        return found;
    }
    std::optional<CalendarStoreCalendar> answerCalendar(const std::string& id) const { return find(id); }
    std::optional<CalendarStoreEvent> answerEvent(const std::string& identifier) const
    {
        for (const Series& series : storedSeries) {
            if (series.event.identifier == identifier) {
                CalendarStoreEvent found = series.event;
                found.repeats = true;
                return found;
            }
        }
        for (const auto& event : allEvents()) {
            if (event.identifier == identifier) {
                return event;
            }
        }
        return std::nullopt;
    }
    Result<CalendarStoreOccurrences, CalendarReadFailure> answerEvents(Date start, Date end, std::size_t limit) const
    {
        if (failRead) {
            return Failure(*failRead);
        }
        if (status == CalendarAuthorization::notAvailable) {
            return Failure(CalendarReadFailure{
                CalendarReadFailure::Kind::unavailable, UnavailableCalendarStore::unavailableMessage});
        }
        CalendarStoreOccurrences found;
        for (const auto& event : allEvents()) {
            const Date eventEnd = event.endDate.value_or(event.startDate);
            const bool overlaps = event.startDate < end
                && (eventEnd > start || (eventEnd == event.startDate && event.startDate >= start));
            if (!overlaps) {
                continue;
            }
            if (found.events.size() < limit) {
                found.events.push_back(event);
            } else {
                ++found.more;
            }
        }
        return found;
    }
    Result<std::string, std::string> answerSave(const CalendarStoreEvent& event)
    {
        if (failSave) {
            return Failure(*failSave);
        }
        CalendarStoreEvent stored = event;
        stored.repeats = false;
        if (const auto owner = find(event.calendarId)) {
            stored.calendarTitle = owner->title;
        }
        for (Series& series : storedSeries) {
            if (series.event.identifier == event.identifier) {
                series.event = stored; // the whole series
                return stored.identifier;
            }
            for (const Date start : series.starts) {
                if (series.occurrenceIdentifier(start) == event.identifier
                    && !series.removed.contains(start.unixTime())) {
                    stored.isOccurrence = true;
                    series.changed[start.unixTime()] = stored; // this occurrence only
                    return stored.identifier;
                }
            }
        }
        for (auto& existing : storedEvents) {
            if (!event.identifier.empty() && existing.identifier == event.identifier) {
                existing = stored;
                return stored.identifier;
            }
        }
        stored.identifier = "event-" + std::to_string(++m_nextIdentifier);
        storedEvents.push_back(stored);
        return stored.identifier;
    }
    Result<void, std::string> answerRemove(const std::string& identifier)
    {
        if (failRemove) {
            return Failure(*failRemove);
        }
        std::erase_if(storedEvents, [&](const CalendarStoreEvent& event) { return event.identifier == identifier; });
        std::erase_if(storedSeries, [&](const Series& series) { return series.event.identifier == identifier; });
        for (Series& series : storedSeries) {
            for (const Date start : series.starts) {
                if (series.occurrenceIdentifier(start) == identifier) {
                    series.removed.insert(start.unixTime()); // this occurrence only
                }
            }
        }
        return {};
    }

    struct Hold {
        FakeCalendarStore* store;
        bool await_ready() const noexcept { return !store->holdAnswers; }
        void await_suspend(std::coroutine_handle<> waiting) { store->m_held.push_back(waiting); }
        void await_resume() const noexcept { }
    };

    std::optional<CalendarStoreCalendar> find(const std::string& id) const
    {
        for (const auto& calendar : calendarList) {
            if (calendar.id == id) {
                return calendar;
            }
        }
        return std::nullopt;
    }

    int m_nextIdentifier = 0;
    std::function<void()> m_changed;
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace quillfen
