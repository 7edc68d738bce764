#pragma once

#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopDisplayMode.h"
#include "Quillfen/Foundation/Observable.h"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The three groups of the Desktop tab, in the order of its picker.
enum class DesktopSettingsCategory { layout, modules, services };

inline constexpr std::array<DesktopSettingsCategory, 3> allDesktopSettingsCategories{
    DesktopSettingsCategory::layout, DesktopSettingsCategory::modules, DesktopSettingsCategory::services};

std::string_view rawValue(DesktopSettingsCategory category);
// Exactly one of the three raw values; anything else makes no category.
std::optional<DesktopSettingsCategory> desktopSettingsCategoryFromRawValue(std::string_view raw);
// "Layout", "Modules", "Services", localised.
QString title(DesktopSettingsCategory category);
// The symbol of the category's segment.
const char* symbolName(DesktopSettingsCategory category);

// What the Settings window keeps while it is open and never stores: which dialog or sheet is up, the
// Desktop tab's category and editing choice, the place search text and the flight key's draft and
// feedback. It starts anew with every window.
struct SettingsWindowState {
    Observable<bool> confirmingClearHistory{false};
    Observable<bool> confirmingResetAIHistory{false};
    Observable<bool> showingAPIUsage{false};
    Observable<bool> showingAIMemoryManager{false};
    Observable<std::string> weatherLocationQuery;
    Observable<std::string> aviationstackAPIKeyDraft;
    Observable<std::optional<std::string>> flightTrackerKeyFeedback;
    // The outcome of the last solid wallpaper request.
    Observable<std::optional<std::string>> wallpaperFeedback;
    Observable<DesktopSettingsCategory> desktopSettingsCategory{DesktopSettingsCategory::layout};
    Observable<DesktopDisplayContext> desktopModuleEditingContext{DesktopDisplayContext::primary};

    // The display whose layout the module rows edit: the chosen one only in the separate mode, else
    // the built-in display's live layout.
    DesktopDisplayContext moduleEditingContext(DesktopDisplayMode mode) const
    {
        return mode == DesktopDisplayMode::separate ? desktopModuleEditingContext.get()
                                                    : DesktopDisplayContext::primary;
    }
    // Whether the editing bar shows: outside the Layout category in the separate mode.
    bool showsEditingBar(DesktopDisplayMode mode) const
    {
        return mode == DesktopDisplayMode::separate && desktopSettingsCategory.get() != DesktopSettingsCategory::layout;
    }
};

} // namespace quillfen
