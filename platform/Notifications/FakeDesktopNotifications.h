#pragma once

#include "platform/Notifications/DesktopNotifications.h"

#include <coroutine>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A notification server for tests: every notification shown is kept in `shown` (in order, with the id
// it replaced), closed ids in `closed`; `failure` makes every show fail with that text (as a server that
// is missing or does not answer), and `serverAppeared()` tells the follower that a server is there.
// While `holding`, each show waits (as for a server's answer) until `release()`.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    struct Shown {
        std::uint32_t id = 0;
        std::uint32_t replacesId = 0;
        std::string title;
        std::string body;
    };
    std::vector<Shown> shown;
    std::vector<std::uint32_t> closed;
    std::optional<std::string> failure;
    int failedShows = 0;
    bool holding = false;

    QCoro::Task<Result<std::uint32_t, std::string>> show(
        std::string title, std::string body, std::uint32_t replacesId) override
    {
        if (holding) {
            co_await Held{this};
        }
        if (failure) {
            ++failedShows;
            co_return Failure(*failure);
        }
        const std::uint32_t id = replacesId != 0 ? replacesId : ++m_nextId;
        shown.push_back({id, replacesId, std::move(title), std::move(body)});
        co_return id;
    }
    void close(std::uint32_t id) override { closed.push_back(id); }
    void followServer(std::function<void()> observer) override { m_observer = std::move(observer); }

    void serverAppeared()
    {
        if (m_observer) {
            m_observer();
        }
    }

    // Lets the held shows go on, each to its answer.
    void release()
    {
        holding = false;
        const auto held = std::move(m_held);
        m_held.clear();
        for (const auto handle : held) {
            handle.resume();
        }
    }
    std::size_t heldShows() const { return m_held.size(); }

private:
    struct Held {
        FakeDesktopNotifications* fake;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { fake->m_held.push_back(handle); }
        void await_resume() const noexcept { }
    };

    std::vector<std::coroutine_handle<>> m_held;
    std::uint32_t m_nextId = 0;
    std::function<void()> m_observer;
};

} // namespace quillfen
