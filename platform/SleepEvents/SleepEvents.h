#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace quillfen {

// The computer's three sleep-like pauses, each a pair of a suspending and a resuming event.
enum class SleepEvent {
    systemWillSleep,
    systemDidWake,
    screensDidSleep,
    screensDidWake,
    // Another session (another user's, or the greeter) took over the seat, and later gave it back.
    sessionDidResignActive,
    sessionDidBecomeActive,
};

bool isSuspendingSleepEvent(SleepEvent event);
// The suspending event of the pair an event belongs to (the event itself when it suspends).
SleepEvent suspendingSleepEventOf(SleepEvent event);
// "systemWillSleep", "screensDidWake", ...
const char* sleepEventName(SleepEvent event);

// Tells its observers when the computer goes to sleep and wakes, when its screens go dark and come
// back, and when the user's session is switched away and back. Main thread only: observers run on
// the main thread, in the order they were added. Only changes are reported, never the state found
// when watching begins; a source that cannot be watched (no bus, no login manager, no screen saver)
// reports nothing.
class SleepEvents {
public:
    using Observer = std::function<void(SleepEvent)>;

    // Keeps one observer registered until it is destroyed or reset, also when it outlives the source.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        void reset();
        bool isActive() const;

    private:
        friend class SleepEvents;
        struct Registry;
        Subscription(std::weak_ptr<Registry> registry, std::uint64_t id);

        std::weak_ptr<Registry> m_registry;
        std::uint64_t m_id = 0;
    };

    SleepEvents();
    virtual ~SleepEvents();
    SleepEvents(const SleepEvents&) = delete;
    SleepEvents& operator=(const SleepEvents&) = delete;

    // Begins watching the system. Only the first call does anything.
    virtual void start() = 0;

    [[nodiscard]] Subscription observe(Observer observer);
    std::size_t observerCount() const;

protected:
    // Hands the event to every observer registered when it was posted and still registered when its
    // turn comes.
    void post(SleepEvent event);

private:
    std::shared_ptr<Subscription::Registry> m_registry;
};

} // namespace quillfen
