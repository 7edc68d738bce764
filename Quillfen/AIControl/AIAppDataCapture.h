#pragma once

#include "Quillfen/AIControl/AIAppControlModel.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"

#include <optional>
#include <set>
#include <string>

namespace quillfen {

// Captures the requested scopes (all when none are given) at `capturedAt`: overview, modules,
// local_time and wallpaper here, every other scope by the text its module registered. A scope nobody
// provides a text for has no section. Main thread; never fails.
AIAppDataSnapshot makeAIAppDataSnapshot(const AIAppControlModel& model, const AIAppControlRegistry& registry,
    Date capturedAt, const std::optional<std::set<AIAppDataScope>>& scopes = std::nullopt);

// The texts of the overview and modules scopes.
std::string overviewScopeText(const AIAppOverviewState& state);
std::string modulesScopeText(const AIAppControlModel& model);

} // namespace quillfen
