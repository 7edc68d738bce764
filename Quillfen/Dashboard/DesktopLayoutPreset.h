#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

// A complete arrangement of the dashboard: which modules are shown, in which column, in which order.
// Each column shows, in `moduleOrder`, the visible modules of its side (a module without a side entry
// counts as right).
struct DesktopLayoutPreset {
    std::set<DesktopModule> visibleModules;
    std::map<DesktopModule, DesktopSide> moduleSides;
    std::vector<DesktopModule> moduleOrder;

    // The normalising constructor: every module without a side gets right, and the order is repaired
    // with `normalizedModuleOrder` (repeats dropped keeping the first, missing modules appended in
    // canonical order).
    static DesktopLayoutPreset normalizing(std::set<DesktopModule> visibleModules,
        std::map<DesktopModule, DesktopSide> moduleSides, std::vector<DesktopModule> moduleOrder);
    // This preset passed through the normalising constructor.
    DesktopLayoutPreset normalized() const;

    // The module's side entry, or right when it has none.
    DesktopSide side(DesktopModule module) const;

    // Moves a module in place: it is taken out of the (repaired) order, given `side`, and put directly
    // before `target` when the target is in the order; otherwise directly after the last module whose
    // side is `side`, or at the very end when no module has that side. Visibility is not changed.
    void move(DesktopModule module, std::optional<DesktopModule> target, DesktopSide side);

    // JSON object {"visibleModules": [...], "moduleSides": [module, side, module, side, ...],
    // "moduleOrder": [...]}. Reading needs all three keys and fails as a whole on an unknown module or
    // side, or an odd-length "moduleSides"; a repeated module in "moduleSides" takes its last side.
    // The order read is kept as stored (repair it with `normalized()`).
    nlohmann::json toJson() const;
    static Result<DesktopLayoutPreset, std::string> fromJson(const nlohmann::json& json);

    friend bool operator==(const DesktopLayoutPreset&, const DesktopLayoutPreset&) = default;
};

// The stored form of the preset list: JSON data holding an array of presets.
std::string encodeDesktopLayoutPresets(const std::vector<DesktopLayoutPreset>& presets);
Result<std::vector<DesktopLayoutPreset>, std::string> decodeDesktopLayoutPresets(const std::string& data);

} // namespace quillfen
