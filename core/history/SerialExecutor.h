#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillfen {

// One worker thread that runs the jobs posted to it one at a time, in the order they were posted.
// Destroying the executor runs the jobs still queued, then ends the thread.
class SerialExecutor {
public:
    // `threadName` is shown by the system's tools (at most 15 characters are kept).
    explicit SerialExecutor(const std::string& threadName);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quillfen
