#pragma once

#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

// The handler the chat window gives a turn for application calls (read_app_data, control_app):
// it takes the call, a progress callback and the turn's cancellation, and gives the result text, or the
// failure's text. A command that waits (an export, an import, a performance) stops when the token is
// cancelled: the user stopped the turn.
using AIAppActionProgress = std::function<void(const std::string&)>;
using AIAppActionHandler = std::function<QCoro::Task<Result<std::string, std::string>>(
    const AIWorkspaceToolCall& call, const AIAppActionProgress& progress, CancellationToken cancellation)>;

} // namespace quillfen
