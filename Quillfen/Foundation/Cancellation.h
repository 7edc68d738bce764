#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillfen {

namespace detail {
struct CancellationState;
}

// A registered cancellation callback; unregistered when destroyed or reset.
class [[nodiscard]] CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();
    void reset();

private:
    std::weak_ptr<detail::CancellationState> m_state;
    std::uint64_t m_id = 0;
};

// The receiving side of a cancellation: a task checks it where it may stop, and sleeps wake early
// when it is cancelled. A default token is never cancelled. Tokens are cheap to copy and may be
// checked from any thread.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    // Runs `callback` once, on the thread that cancels, when the token is cancelled; at once (on this
    // thread) when it already is. Nothing happens for a token that can never be cancelled.
    CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<detail::CancellationState> m_state;
};

// The owning side: cancels every token it gave out. Cancelling twice does nothing more.
class CancellationSource {
public:
    CancellationSource();

    CancellationToken token() const { return CancellationToken(m_state); }
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

} // namespace quillfen
