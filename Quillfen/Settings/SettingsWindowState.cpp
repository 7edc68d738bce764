/*
 * Maps the Desktop tab's categories to raw strings, translated titles and symbols, and raw strings
 * back to categories. The switches handle layout after the switch, which also gives a value
 * outside the enum a defined result.
 */
#include "Quillfen/Settings/SettingsWindowState.h"

#include "Quillfen/Settings/SettingsText.h"

namespace quillfen {

std::string_view rawValue(DesktopSettingsCategory category)
{
    switch (category) {
    case DesktopSettingsCategory::modules:
        return "modules";
    case DesktopSettingsCategory::services:
        return "services";
    case DesktopSettingsCategory::layout:
        break;
    }
    return "layout";
}

// Searches through rawValue itself, so both directions stay in step; a new category must also join
// allDesktopSettingsCategories to be found. The match is exact and case-sensitive.
std::optional<DesktopSettingsCategory> desktopSettingsCategoryFromRawValue(std::string_view raw)
{
    for (const DesktopSettingsCategory category : allDesktopSettingsCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

// Translated for display, unlike rawValue, which stays the same in each language.
QString title(DesktopSettingsCategory category)
{
    switch (category) {
    case DesktopSettingsCategory::modules:
        return settingsText("Modules");
    case DesktopSettingsCategory::services:
        return settingsText("Services");
    case DesktopSettingsCategory::layout:
        break;
    }
    return settingsText("Layout");
}

const char* symbolName(DesktopSettingsCategory category)
{
    switch (category) {
    case DesktopSettingsCategory::modules:
        return "square.grid.2x2";
    case DesktopSettingsCategory::services:
        return "slider.horizontal.3";
    case DesktopSettingsCategory::layout:
        break;
    }
    return "rectangle.on.rectangle";
}

} // namespace quillfen
