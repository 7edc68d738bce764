#pragma once

// The assistant's app calls sent through a router as the assistant sends them, for the suites that test
// a feature's commands end to end. Header-only, for the suites that link the assistant's control.

#include "Quillfen/AIControl/AIAppControlRouter.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <utility>

namespace quillfen::testing {

// Runs the call to its end: the reply text, or "error: " and the refusal's description.
inline std::string performAppToolCall(AIAppControlRouter& router, AIWorkspaceToolCall call)
{
    std::optional<AIAppControlRouter::Reply> reply;
    const auto runner = [&]() -> QCoro::Task<> { reply.emplace(co_await router.performAppToolCall(std::move(call))); };
    QCoro::waitFor(runner());
    return *reply ? reply->value() : "error: " + errorDescription(reply->error());
}

} // namespace quillfen::testing
