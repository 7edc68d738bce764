/*
 * Starts a thread that sleeps until its due time or until cancel() sets the shared flag and wakes
 * it.
 */
#include "core/DelayedWork.h"

namespace quillfen {

DelayedWork::DelayedWork(std::chrono::milliseconds delay, std::function<void()> work)
{
    const auto due = std::chrono::steady_clock::now() + delay;
    m_thread = std::thread([this, due, work = std::move(work)] {
        {
            std::unique_lock lock(m_lock);
            if (m_wake.wait_until(lock, due, [this] { return m_cancelled; })) {
                return;
            }
        }
        // The lock is released by now, so cancel() can set the flag meanwhile and wait in join().
        work();
    });
}

DelayedWork::~DelayedWork()
{
    cancel();
}

void DelayedWork::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace quillfen
