#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "core/Result.h"

#include <string>
#include <string_view>

namespace quillfen {

// Adapters that turn the arguments of the application-control native tools into control_app calls.
// Pure functions: they touch no model state and may run on any thread.

// The text in lower case with every character that is not a letter removed.
std::string aiLetterKey(std::string_view text);

// The control_app arguments of a control_halvane_module call: the nested "arguments" object (or an
// empty one); for a synthesizer play-sequence command the flat sequence fields are merged in and the
// notes normalised.
AIJSONValue::Object controlModuleArguments(
    const std::string& module, const std::string& command, const AIJSONValue::Object& arguments);

Result<AIWorkspaceToolCall, AIAppControlError> synthSequenceToolCall(const AIJSONValue::Object& arguments);
Result<AIWorkspaceToolCall, AIAppControlError> synthPresetToolCall(const AIJSONValue::Object& arguments);
AIWorkspaceToolCall playPodcastToolCall(const AIJSONValue::Object& arguments);
AIWorkspaceToolCall videoTimelineInspectionToolCall(const AIJSONValue::Object& arguments);
AIWorkspaceToolCall alignVideoToBeatsToolCall(const AIJSONValue::Object& arguments);

} // namespace quillfen
