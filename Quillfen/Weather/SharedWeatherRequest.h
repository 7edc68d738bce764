#pragma once

#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Weather/WeatherError.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// One fetch that several requests await on the main thread: it runs in a task of its own (not tied to
// any of its callers) and hands its outcome to every caller that joined it. Whoever holds the request
// keeps it alive; a request nobody holds any more lets its fetch end unheard.
template <typename T> class SharedWeatherRequest {
public:
    using Fetch = std::function<QCoro::Task<WeatherResult<T>>(CancellationToken)>;

    static std::shared_ptr<SharedWeatherRequest> start(Fetch fetch)
    {
        auto request = std::shared_ptr<SharedWeatherRequest>(new SharedWeatherRequest);
        std::weak_ptr<SharedWeatherRequest> weak = request;
        request->m_task = TaskHandle::start([weak, fetch = std::move(fetch)](CancellationToken token) -> QCoro::Task<> {
            auto result = co_await fetch(token);
            if (auto self = weak.lock()) {
                self->finish(std::move(result));
            }
        });
        return request;
    }

    // Asks the fetch to stop; its callers still receive whatever it ends with.
    void cancel() const { m_task.cancel(); }

    struct Awaiter {
        std::shared_ptr<SharedWeatherRequest> request;
        bool await_ready() const { return request->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { request->m_waiters.push_back(handle); }
        WeatherResult<T> await_resume() const { return *request->m_result; }
    };
    // `co_await SharedWeatherRequest::outcome(request)` gives the fetch's result.
    static Awaiter outcome(std::shared_ptr<SharedWeatherRequest> request) { return Awaiter{std::move(request)}; }

private:
    SharedWeatherRequest() = default;

    void finish(WeatherResult<T> result)
    {
        m_result.emplace(std::move(result));
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto handle : waiters) {
            handle.resume();
        }
    }

    TaskHandle m_task;
    std::optional<WeatherResult<T>> m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace quillfen
