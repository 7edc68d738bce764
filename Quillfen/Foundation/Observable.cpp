/*
 * Delivers change callbacks for observable values and records which values a function reads, so
 * that one callback can follow them together. Each value owns an ObserverList; connections hold it
 * weakly and remove their entry by id. While withObservationTracking runs apply, recordAccess adds
 * the lists read to a thread-local log. Afterwards one callback is registered on each of those
 * lists, all sharing a TrackingState, and the first to fire removes the others.
 */
#include "Quillfen/Foundation/Observable.h"

#include <QObject>

#include <algorithm>

namespace quillfen {

namespace detail {

std::uint64_t ObserverList::add(std::function<void()> callback)
{
    // Ids start at 1 and are not reused, so the 0 of an empty connection matches no entry, and
    // removing an id twice does nothing.
    const std::uint64_t id = nextId++;
    entries.emplace_back(id, std::move(callback));
    return id;
}

void ObserverList::remove(std::uint64_t id)
{
    std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
}

void ObserverList::notify()
{
    // Callbacks may add or remove entries, which would invalidate iterators, so the ids are copied
    // first. With observers 1, 2 and 3, if 1 removes 2 and adds 4, this round calls 1 and 3, and 4
    // waits for the next change.
    std::vector<std::uint64_t> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries)
        ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        // An earlier observer may have removed this one (or everything): look it up again.
        const auto it
            = std::find_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry.first == id; });
        if (it == entries.end())
            continue;
        const std::function<void()> callback = it->second; // the entry may go while it runs
        callback();
    }
}

} // namespace detail

ObserverConnection::ObserverConnection(std::weak_ptr<detail::ObserverList> list, std::uint64_t id)
    : m_list(std::move(list))
    , m_id(id)
{
}

ObserverConnection::ObserverConnection(ObserverConnection&& other) noexcept
    : m_list(std::move(other.m_list))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObserverConnection& ObserverConnection::operator=(ObserverConnection&& other) noexcept
{
    if (this != &other) {
        // The observer held until now must be removed first; overwriting the id would leave it
        // registered with nothing to remove it.
        disconnect();
        m_list = std::move(other.m_list);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ObserverConnection::~ObserverConnection()
{
    disconnect();
}

void ObserverConnection::disconnect()
{
    if (auto list = m_list.lock())
        list->remove(m_id);
    m_list.reset();
    m_id = 0;
}

bool ObserverConnection::connected() const
{
    const auto list = m_list.lock();
    return list && std::any_of(list->entries.begin(), list->entries.end(), [this](const auto& entry) {
        return entry.first == m_id;
    });
}

ObserverConnection ObservableBase::observe(std::function<void()> onChange) const
{
    const std::uint64_t id = m_observers->add(std::move(onChange));
    return ObserverConnection(m_observers, id);
}

void ObservableBase::observe(QObject* context, std::function<void()> onChange) const
{
    const std::uint64_t id = m_observers->add(std::move(onChange));
    // Weak, because the observable may be destroyed before context; the handler then finds no list
    // and does nothing.
    std::weak_ptr<detail::ObserverList> list = m_observers;
    QObject::connect(context, &QObject::destroyed, [list, id] {
        if (auto observers = list.lock())
            observers->remove(id);
    });
}

namespace {

// The lists read during the innermost running tracking, on this thread.
thread_local std::vector<std::shared_ptr<detail::ObserverList>>* currentAccessLog = nullptr;

// Shared by the callbacks of one tracking. The ObservationTracking owns it and the callbacks hold
// it weakly, so dropping the tracking ends the observation.
struct TrackingState {
    bool fired = false;
    std::vector<ObserverConnection> connections;
    std::function<void()> onChange;
};

} // namespace

void ObservableBase::recordAccess() const
{
    if (currentAccessLog == nullptr)
        return;
    // A value read several times is logged once, and so gets one callback.
    for (const auto& list : *currentAccessLog) {
        if (list == m_observers)
            return;
    }
    currentAccessLog->push_back(m_observers);
}

void ObservableBase::announceChange() const
{
    // Keep the list alive while observers run, even if one of them destroys the observable.
    const std::shared_ptr<detail::ObserverList> observers = m_observers;
    observers->notify();
}

ObservationTracking& ObservationTracking::operator=(ObservationTracking&& other) noexcept
{
    if (this != &other) {
        disconnect();
        m_state = std::move(other.m_state);
    }
    return *this;
}

ObservationTracking::~ObservationTracking()
{
    disconnect();
}

void ObservationTracking::disconnect()
{
    // The void pointer hides TrackingState from the header, so the cast relies on the state having
    // come from withObservationTracking.
    if (auto state = std::static_pointer_cast<TrackingState>(m_state)) {
        state->fired = true;
        state->connections.clear();
        state->onChange = nullptr;
    }
    m_state.reset();
}

ObservationTracking withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange)
{
    std::vector<std::shared_ptr<detail::ObserverList>> accessed;
    // The enclosing log is put aside and restored after apply, which lets trackings nest.
    auto* outer = currentAccessLog;
    currentAccessLog = &accessed;
    apply();
    currentAccessLog = outer;
    if (outer != nullptr) {
        // Reads inside a nested tracking are reads of the enclosing one too.
        for (const auto& list : accessed) {
            if (std::find(outer->begin(), outer->end(), list) == outer->end())
                outer->push_back(list);
        }
    }

    auto state = std::make_shared<TrackingState>();
    state->onChange = std::move(onChange);
    std::weak_ptr<TrackingState> weakState = state;
    // Callbacks are registered only after apply has returned, so changes that apply itself makes
    // do not trigger onChange.
    for (const auto& list : accessed) {
        const std::uint64_t id = list->add([weakState] {
            const auto current = weakState.lock();
            if (!current || current->fired)
                return;
            // Set before the callback runs, so a tracked value changed by onChange cannot call it
            // again.
            current->fired = true;
            // This removes the very entry being notified, which is possible because notify runs a
            // copy of the callback.
            current->connections.clear();
            // Moved to a local because onChange may disconnect or replace its own tracking, which
            // clears the stored function while this one is still running.
            const std::function<void()> callback = std::move(current->onChange);
            current->onChange = nullptr;
            if (callback)
                callback();
        });
        state->connections.emplace_back(list, id);
    }
    return ObservationTracking(state);
}

} // namespace quillfen
