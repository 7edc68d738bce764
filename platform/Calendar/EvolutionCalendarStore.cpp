/*
 * Forwards each calendar call to one backend store, which `backend()` makes on the first such call
 * and keeps for this object's lifetime. A change handler set earlier waits in `m_changeHandler`
 * and is handed over when the backend is made; later ones go straight to it. There is no locking
 * here, so calls must stay on the main thread.
 */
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
            // The cast must match the module's exported function exactly, since the compiler
            // cannot check it. The function returns a newly allocated store, which `m_backend`
            // then owns.
            m_backend.reset(reinterpret_cast<MakeFunction>(make.value())(m_connectTimeout));
        } else {
            // Kept like a real backend, so a failed load is not tried again by this object.
            m_backend = std::make_unique<UnavailableCalendarStore>();
        }
        if (m_changeHandler) {
            m_backend->setChangeHandler(std::move(m_changeHandler));
            // A moved-from `std::function` has an unspecified value, so it is emptied explicitly.
            m_changeHandler = nullptr;
        }
    }
    return *m_backend;
}

// An early `notAvailable` may only mean that the service is still being looked for;
// `settledAuthorizationStatus()` waits for that.
CalendarAuthorization EvolutionCalendarStore::authorizationStatus()
{
    return backend().authorizationStatus();
}

// Not a coroutine itself: the caller awaits the backend's own task.
QCoro::Task<CalendarAuthorization> EvolutionCalendarStore::settledAuthorizationStatus()
{
    return backend().settledAuthorizationStatus();
}

QCoro::Task<Result<bool, std::string>> EvolutionCalendarStore::requestFullAccess()
{
    return backend().requestFullAccess();
}

QCoro::Task<std::vector<CalendarStoreCalendar>> EvolutionCalendarStore::calendars()
{
    return backend().calendars();
}

QCoro::Task<std::optional<CalendarStoreCalendar>> EvolutionCalendarStore::defaultCalendarForNewEvents()
{
    return backend().defaultCalendarForNewEvents();
}

QCoro::Task<std::optional<CalendarStoreCalendar>> EvolutionCalendarStore::calendar(std::string id)
{
    return backend().calendar(std::move(id));
}

QCoro::Task<std::optional<CalendarStoreEvent>> EvolutionCalendarStore::event(std::string identifier)
{
    return backend().event(std::move(identifier));
}

QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> EvolutionCalendarStore::events(
    Date start, Date end, std::size_t limit)
{
    return backend().events(start, end, limit);
}

QCoro::Task<Result<std::string, std::string>> EvolutionCalendarStore::saveEvent(CalendarStoreEvent event)
{
    return backend().saveEvent(std::move(event));
}

QCoro::Task<Result<void, std::string>> EvolutionCalendarStore::removeEvent(std::string identifier)
{
    return backend().removeEvent(std::move(identifier));
}

void EvolutionCalendarStore::setChangeHandler(std::function<void()> handler)
{
    // Kept until the store is first used: the calendar's libraries load with the store's first call, not
    // with the program's start.
    if (!m_backend) {
        // Replaces any handler still waiting, so only the last one reaches the backend.
        m_changeHandler = std::move(handler);
        return;
    }
    m_backend->setChangeHandler(std::move(handler));
}

} // namespace quillfen
