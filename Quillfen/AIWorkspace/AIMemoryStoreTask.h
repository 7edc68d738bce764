#pragma once

#include "Quillfen/AIWorkspace/AIMemoryStore.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillfen {

// Awaits one operation of the memory store without holding up the calling thread:
//
//     auto items = co_await performOnMemoryStore(store, [](AIMemoryStore& s) { return s.activeMemories(5000); });
//
// The operation runs on the store's own thread, after those asked for before it; the awaiting
// coroutine resumes on its own thread's event loop with the operation's result. The store must
// outlive the operation (a store runs its queued operations before it goes).
template <typename Operation>
QCoro::Task<std::invoke_result_t<Operation&, AIMemoryStore&>> performOnMemoryStore(
    AIMemoryStore& store, Operation operation)
{
    using Outcome = std::invoke_result_t<Operation&, AIMemoryStore&>;
    struct Handover {
        QPromise<void> promise;
        std::optional<Outcome> result;
    };
    auto handover = std::make_shared<Handover>();
    handover->promise.start();
    QFuture<void> finished = handover->promise.future();
    AIMemoryStore* target = &store;
    store.post([handover, target, operation = std::move(operation)]() mutable {
        handover->result.emplace(operation(*target));
        handover->promise.finish();
    });
    co_await finished;
    co_return std::move(*handover->result);
}

} // namespace quillfen
