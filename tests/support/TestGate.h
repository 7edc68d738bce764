#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <utility>

namespace quillfen::testing {

// A wait that the test ends with `open`; the waiter resumes on the event loop's next turn.
class TestGate {
public:
    struct Awaiter {
        TestGate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->m_waiter = handle; }
        void await_resume() const noexcept { }
    };
    Awaiter wait() { return {this}; }
    bool isWaiting() const { return static_cast<bool>(m_waiter); }
    void open()
    {
        m_open = true;
        if (auto handle = std::exchange(m_waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace quillfen::testing
