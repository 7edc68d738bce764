/*
 * A mutex guards the job queue and the stop flag, and the worker sleeps on a condition variable
 * until either changes.
 */
#include "core/history/SerialExecutor.h"

#include <pthread.h>

namespace quillfen {

SerialExecutor::SerialExecutor(const std::string& threadName)
{
    // Started in the body, once the queue, mutex and flag that run() uses are constructed.
    m_thread = std::thread([this] { run(); });
    ::pthread_setname_np(m_thread.native_handle(), threadName.substr(0, 15).c_str());
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialExecutor::run()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return; // stopping, and nothing left to run
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Called with the mutex released, so post() doesn't wait for a running job and a job may
        // itself post.
        job();
    }
}

} // namespace quillfen
