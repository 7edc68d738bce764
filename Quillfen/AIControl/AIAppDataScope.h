#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The readable scopes of the application's data, in declaration order.
enum class AIAppDataScope {
    overview,
    wallpaper,
    localTime,
    weather,
    radar,
    moon,
    tides,
    earthquakes,
    temperature,
    system,
    calculator,
    audioVisualizer,
    session,
    calendar,
    note,
    todos,
    clocks,
    vocabulary,
    modules,
    videoEditor,
    audioClipEditor,
    audioRecorder,
    synthesizer,
    djDeck,
    flightTracker,
    xFeed,
    podcasts,
};

const std::vector<AIAppDataScope>& allAppDataScopes();
// The tool name ("local_time" ...).
std::string_view rawValue(AIAppDataScope scope);

// Parses a loose scope name: letter case, surrounding space, hyphens and spaces for underscores,
// the aliases and the raw values without underscores are accepted.
std::optional<AIAppDataScope> appDataScopeFromToolName(const std::optional<std::string>& name);

// Turns the arguments of a read_halvane_data call into a read_app_data tool call.
Result<AIWorkspaceToolCall, AIAppControlError> readDataToolCall(const AIJSONValue::Object& arguments);

// The parameters schema of read_halvane_data.
AIJSONValue readDataToolParametersSchema();

} // namespace quillfen
