#include "platform/Calendar/EvolutionCalendarStore.h"

#include "platform/Calendar/CalendarStore.h"
#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

using MakeFunction = CalendarStore* (*)(std::chrono::seconds);

} // namespace

EvolutionCalendarStore::EvolutionCalendarStore(std::chrono::seconds connectTimeout)
    : m_connectTimeout(connectTimeout)
{
}

EvolutionCalendarStore::~EvolutionCalendarStore() = default;

CalendarStore& EvolutionCalendarStore::backend()
{
    if (!m_backend) {
        const auto make = backendModuleSymbol("quillfen-evolution", "quillfenMakeEvolutionCalendarStore");
        if (make) {
            m_backend.reset(reinterpret_cast<MakeFunction>(make.value())(m_connectTimeout));
        } else {
            m_backend = std::make_unique<UnavailableCalendarStore>();
        }
    }
    return *m_backend;
}

CalendarAuthorization EvolutionCalendarStore::authorizationStatus()
{
    return backend().authorizationStatus();
}

QCoro::Task<Result<bool, std::string>> EvolutionCalendarStore::requestFullAccess()
{
    return backend().requestFullAccess();
}

std::vector<CalendarStoreCalendar> EvolutionCalendarStore::calendars()
{
    return backend().calendars();
}

std::optional<CalendarStoreCalendar> EvolutionCalendarStore::defaultCalendarForNewEvents()
{
    return backend().defaultCalendarForNewEvents();
}

std::optional<CalendarStoreCalendar> EvolutionCalendarStore::calendar(const std::string& id)
{
    return backend().calendar(id);
}

std::optional<CalendarStoreEvent> EvolutionCalendarStore::event(const std::string& identifier)
{
    return backend().event(identifier);
}

std::vector<CalendarStoreEvent> EvolutionCalendarStore::events(Date start, Date end)
{
    return backend().events(start, end);
}

Result<std::string, std::string> EvolutionCalendarStore::saveEvent(const CalendarStoreEvent& event)
{
    return backend().saveEvent(event);
}

Result<void, std::string> EvolutionCalendarStore::removeEvent(const std::string& identifier)
{
    return backend().removeEvent(identifier);
}

} // namespace quillfen
