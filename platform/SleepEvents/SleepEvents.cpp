#include "platform/SleepEvents/SleepEvents.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillfen {

struct SleepEvents::Subscription::Registry {
    std::uint64_t nextID = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> observers;

    void remove(std::uint64_t id)
    {
        std::erase_if(observers, [id](const auto& entry) { return entry.first == id; });
    }
    bool contains(std::uint64_t id) const
    {
        return std::any_of(observers.begin(), observers.end(), [id](const auto& entry) { return entry.first == id; });
    }
};

bool isSuspendingSleepEvent(SleepEvent event)
{
    return event == SleepEvent::systemWillSleep || event == SleepEvent::screensDidSleep
        || event == SleepEvent::sessionDidResignActive;
}

SleepEvent suspendingSleepEventOf(SleepEvent event)
{
    switch (event) {
    case SleepEvent::systemWillSleep:
    case SleepEvent::systemDidWake:
        return SleepEvent::systemWillSleep;
    case SleepEvent::screensDidSleep:
    case SleepEvent::screensDidWake:
        return SleepEvent::screensDidSleep;
    case SleepEvent::sessionDidResignActive:
    case SleepEvent::sessionDidBecomeActive:
        return SleepEvent::sessionDidResignActive;
    }
    return event;
}

const char* sleepEventName(SleepEvent event)
{
    switch (event) {
    case SleepEvent::systemWillSleep:
        return "systemWillSleep";
    case SleepEvent::systemDidWake:
        return "systemDidWake";
    case SleepEvent::screensDidSleep:
        return "screensDidSleep";
    case SleepEvent::screensDidWake:
        return "screensDidWake";
    case SleepEvent::sessionDidResignActive:
        return "sessionDidResignActive";
    case SleepEvent::sessionDidBecomeActive:
        return "sessionDidBecomeActive";
    }
    return "";
}

SleepEvents::Subscription::Subscription(std::weak_ptr<Registry> registry, std::uint64_t id)
    : m_registry(std::move(registry))
    , m_id(id)
{
}

SleepEvents::Subscription::~Subscription()
{
    reset();
}

SleepEvents::Subscription::Subscription(Subscription&& other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_id(std::exchange(other.m_id, 0))
{
}

SleepEvents::Subscription& SleepEvents::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void SleepEvents::Subscription::reset()
{
    if (const auto registry = m_registry.lock()) {
        registry->remove(m_id);
    }
    m_registry.reset();
    m_id = 0;
}

bool SleepEvents::Subscription::isActive() const
{
    const auto registry = m_registry.lock();
    return registry && registry->contains(m_id);
}

SleepEvents::SleepEvents()
    : m_registry(std::make_shared<Subscription::Registry>())
{
}

SleepEvents::~SleepEvents() = default;

SleepEvents::Subscription SleepEvents::observe(Observer observer)
{
    const std::uint64_t id = m_registry->nextID++;
    m_registry->observers.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    return Subscription(m_registry, id);
}

std::size_t SleepEvents::observerCount() const
{
    return m_registry->observers.size();
}

void SleepEvents::post(SleepEvent event)
{
    // An observer may add or remove observers (its own included) while it runs.
    const auto registry = m_registry;
    const auto observers = registry->observers;
    for (const auto& [id, observer] : observers) {
        if (registry->contains(id) && *observer) {
            (*observer)(event);
        }
    }
}

} // namespace quillfen
