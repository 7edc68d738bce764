/*
 * Carries a cancellation from a source to its tokens through one shared state, which holds the
 * flag and the waiting callbacks. Registrations point to that state weakly, so they do not keep it
 * alive. The mutex orders registering, unregistering and cancelling, while callbacks run outside
 * it.
 */
#include "Quillfen/Foundation/Cancellation.h"

#include <algorithm>
#include <utility>

namespace quillfen {

namespace detail {

struct CancellationState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    // Ids start at 1, since 0 marks a registration that holds nothing.
    std::uint64_t nextId = 1;
};

} // namespace detail

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        // The callback held so far must be unregistered first, or its id would be lost and it
        // would stay in the list.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    if (auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        // Once cancel() has taken the list there is nothing to erase, and reset() does not wait
        // for callbacks that are still running.
        std::erase_if(state->callbacks, [this](const auto& entry) { return entry.first == m_id; });
    }
    m_state.reset();
    m_id = 0;
}

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled.load();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state)
        return {};
    {
        std::lock_guard lock(m_state->mutex);
        // Checked under the mutex that cancel() holds while setting the flag, so a callback is
        // either in the list it takes or run below.
        if (!m_state->cancelled.load()) {
            const std::uint64_t id = m_state->nextId++;
            m_state->callbacks.emplace_back(id, std::move(callback));
            return CancellationRegistration(m_state, id);
        }
    }
    callback();
    return {};
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

void CancellationSource::cancel()
{
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true))
            return;
        // Taking the list out lets callbacks call onCancel or reset without locking the mutex
        // twice.
        callbacks.swap(m_state->callbacks);
    }
    for (auto& entry : callbacks)
        entry.second();
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled.load();
}

} // namespace quillfen
