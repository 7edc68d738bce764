#pragma once

#include "platform/Calendar/CalendarStore.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quillfen {

// The system calendar on Linux: Evolution Data Server (the store GNOME Calendar and Evolution use),
// reached through libecal on the session bus by a thread of the store's own, so that no call waits on
// the main thread; each call gives up after its time limit (`connectTimeout` for reaching a calendar).
// Access is full while the service answers and "not available" while it does not (no Evolution Data
// Server running, or it went away); the store follows the service's names on the bus and its calendars'
// changes, opens its calendars again when the service returns, and tells its change handler. Event
// identifiers are "<calendar uid>/<event uid>", with "#<recurrence id>" for one occurrence of a
// repeating event; repeating events are read as their occurrences within the range asked for. Called on
// the main thread.
class EvolutionCalendarStore final : public CalendarStore {
public:
    explicit EvolutionCalendarStore(std::chrono::seconds connectTimeout = std::chrono::seconds(5));
    ~EvolutionCalendarStore() override;
    EvolutionCalendarStore(const EvolutionCalendarStore&) = delete;
    EvolutionCalendarStore& operator=(const EvolutionCalendarStore&) = delete;

    CalendarAuthorization authorizationStatus() override;
    QCoro::Task<CalendarAuthorization> settledAuthorizationStatus() override;
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override;
    QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() override;
    QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() override;
    QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string id) override;
    QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string identifier) override;
    QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(
        Date start, Date end, std::size_t limit) override;
    QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent event) override;
    QCoro::Task<Result<void, std::string>> removeEvent(std::string identifier) override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    // The store of the module quillfen-evolution (libecal), made on first use; one that answers "not
    // available" when the module cannot be opened.
    CalendarStore& backend();
    std::chrono::seconds m_connectTimeout;
    std::unique_ptr<CalendarStore> m_backend;
    std::function<void()> m_changeHandler; // until the backend is made
};

} // namespace quillfen
