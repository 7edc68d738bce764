#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillfen {

// Runs a piece of work once, a while after it is made, on a thread of its own. Cancelling it (or
// destroying it) before the time comes means the work is not done; doing so while the work runs waits
// for its end. Either way no thread outlives it.
class DelayedWork {
public:
    DelayedWork(std::chrono::milliseconds delay, std::function<void()> work);
    ~DelayedWork();
    DelayedWork(const DelayedWork&) = delete;
    DelayedWork& operator=(const DelayedWork&) = delete;

    // The work is not started from now on; returns once a run of it that had started has ended.
    void cancel();

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

} // namespace quillfen
