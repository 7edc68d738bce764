#pragma once

#include "platform/Calendar/CalendarStore.h"

#include <chrono>
#include <memory>

namespace quillfen {

// The system calendar on Linux: Evolution Data Server (the store GNOME Calendar and Evolution use),
// reached through libecal on the session bus. Access is full while the store answers and "not
// available" while it does not (no Evolution Data Server running); it is looked for again at the next
// call after a short pause. Event identifiers are "<calendar uid>/<event uid>". Recurring events are
// read as their first occurrence. Main thread only.
class EvolutionCalendarStore final : public CalendarStore {
public:
    explicit EvolutionCalendarStore(std::chrono::seconds connectTimeout = std::chrono::seconds(5));
    ~EvolutionCalendarStore() override;
    EvolutionCalendarStore(const EvolutionCalendarStore&) = delete;
    EvolutionCalendarStore& operator=(const EvolutionCalendarStore&) = delete;

    CalendarAuthorization authorizationStatus() override;
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override;
    std::vector<CalendarStoreCalendar> calendars() override;
    std::optional<CalendarStoreCalendar> defaultCalendarForNewEvents() override;
    std::optional<CalendarStoreCalendar> calendar(const std::string& id) override;
    std::optional<CalendarStoreEvent> event(const std::string& identifier) override;
    std::vector<CalendarStoreEvent> events(Date start, Date end) override;
    Result<std::string, std::string> saveEvent(const CalendarStoreEvent& event) override;
    Result<void, std::string> removeEvent(const std::string& identifier) override;

private:
    // The store of the module quillfen-evolution (libecal), made on first use; one that answers "not
    // available" when the module cannot be opened.
    CalendarStore& backend();
    std::chrono::seconds m_connectTimeout;
    std::unique_ptr<CalendarStore> m_backend;
};

} // namespace quillfen
