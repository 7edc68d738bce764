#pragma once

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Planner/DesktopTodoItem.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The context window of a model in tokens, or nothing when the model is not known.
std::optional<long long> contextWindowTokens(AIProvider provider, const std::string& model);

// The chat models of a provider whose context window is known, in the order a picker lists them.
const std::vector<std::string>& knownChatModels(AIProvider provider);

// The user's to-do items as untrusted background data for a model.
std::string todoListContextBlock(const std::vector<DesktopTodoItem>& items);

// The system text of a request: the to-do block, then the caller's instructions when there are any.
std::string systemContextText(const std::vector<DesktopTodoItem>& todoItems, const std::string& instructions);

} // namespace quillfen
