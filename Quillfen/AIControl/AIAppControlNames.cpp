/*
 * Turns the loosely written command and module names of a tool call into keys that can be compared
 * exactly. A module name is normalised, then looked up among the aliases and last among the
 * identifiers of the dashboard modules; text that fits neither is refused. The animated wallpaper
 * has its own test, on a key without underscores.
 */
#include "Quillfen/AIControl/AIAppControlNames.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <array>
#include <utility>

namespace quillfen {

namespace {

constexpr std::array<std::pair<std::string_view, DesktopModule>, 11> moduleAliases{{
    {"note", DesktopModule::notepad},
    {"notes", DesktopModule::notepad},
    {"todo", DesktopModule::todoList},
    {"todos", DesktopModule::todoList},
    {"tasks", DesktopModule::todoList},
    {"synth", DesktopModule::synthesizer},
    {"recorder", DesktopModule::audioRecorder},
    {"video", DesktopModule::videoEditor},
    {"audio_editor", DesktopModule::audioClipEditor},
    {"dj", DesktopModule::djDeck},
    {"session", DesktopModule::temperature},
}};

} // namespace

std::string aiCommandKey(std::string_view text)
{
    // Trimming comes before the replacement, or outer spaces would turn into underscores. Inner
    // runs are not merged: "audio - editor" gives "audio___editor", which misses the alias
    // "audio_editor".
    std::string key = trimmingWhitespaceAndNewlines(text);
    for (char& c : key) {
        if (c == '-' || c == ' ') {
            c = '_';
        }
    }
    return lowercased(key);
}

std::string aiWallpaperKey(std::string_view module)
{
    std::string key;
    for (const char c : aiCommandKey(module)) {
        if (c != '_') {
            key.push_back(c);
        }
    }
    return key;
}

bool addressesAnimatedWallpaper(std::string_view module)
{
    const std::string key = aiWallpaperKey(module);
    return key == "wallpaper" || key == "animatedwallpaper";
}

Result<DesktopModule, AIAppControlError> desktopModuleFromAIModuleName(const std::string& module)
{
    const std::string key = aiCommandKey(module);
    for (const auto& [alias, candidate] : moduleAliases) {
        if (alias == key) {
            return candidate;
        }
    }
    for (const DesktopModule candidate : allDesktopModules()) {
        // The identifier passes through the same key as the input, so its letter case does not
        // matter.
        if (aiCommandKey(rawValue(candidate)) == key) {
            return candidate;
        }
    }
    return Failure(AIAppControlError::invalid("unknown module '" + module + "'"));
}

} // namespace quillfen
