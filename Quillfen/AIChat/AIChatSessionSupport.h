#pragma once

// Helpers of the chat session's own source files.

#include "core/history/SerialExecutor.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillfen {

// Runs `operation` on `executor`'s thread after the jobs posted before it and resumes the awaiting
// coroutine on its own thread's event loop with the result. The operation must own (or share)
// everything it touches; the executor must not be released by the job itself.
template <typename Operation>
QCoro::Task<std::invoke_result_t<Operation&>> performOnExecutor(
    std::shared_ptr<SerialExecutor> executor, Operation operation)
{
    using Outcome = std::invoke_result_t<Operation&>;
    struct Handover {
        QPromise<void> promise;
        std::optional<Outcome> result;
    };
    auto handover = std::make_shared<Handover>();
    handover->promise.start();
    QFuture<void> finished = handover->promise.future();
    executor->post([handover, operation = std::move(operation)]() mutable {
        handover->result.emplace(operation());
        handover->promise.finish();
    });
    co_await finished;
    co_return std::move(*handover->result);
}

// Completes on a later turn of the event loop.
QCoro::Task<> nextTurnOfEventLoop();

} // namespace quillfen
