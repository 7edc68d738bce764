#pragma once

#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

// The handler the chat window gives a turn for application calls (read_app_data, control_app):
// it takes the call and a progress callback and gives the result text, or the failure's text.
using AIAppActionProgress = std::function<void(const std::string&)>;
using AIAppActionHandler = std::function<QCoro::Task<Result<std::string, std::string>>(
    const AIWorkspaceToolCall& call, const AIAppActionProgress& progress)>;

} // namespace quillfen
