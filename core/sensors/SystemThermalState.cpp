/*
 * Converts thermal states to and from text and source levels, and decides which of them end a
 * session. The raw text is the base for both parsing and the display name, so a changed raw value
 * changes those two with it.
 */
#include "core/sensors/SystemThermalState.h"

namespace quillfen {

std::string_view rawValue(SystemThermalState state)
{
    switch (state) {
    case SystemThermalState::nominal:
        return "nominal";
    case SystemThermalState::fair:
        return "fair";
    case SystemThermalState::serious:
        return "serious";
    case SystemThermalState::critical:
        return "critical";
    }
    return "nominal";
}

std::optional<SystemThermalState> systemThermalStateFromRawValue(std::string_view text)
{
    for (const SystemThermalState state : allSystemThermalStates) {
        if (rawValue(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

std::string displayName(SystemThermalState state)
{
    std::string name(rawValue(state));
    // Only an ASCII lower-case first letter is shifted, so the result does not depend on the
    // locale.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return name;
}

bool requiresSessionShutdown(SystemThermalState state)
{
    return state == SystemThermalState::serious || state == SystemThermalState::critical;
}

SystemThermalState systemThermalStateFromLevel(std::int64_t level)
{
    switch (level) {
    case 1:
        return SystemThermalState::fair;
    case 2:
        return SystemThermalState::serious;
    case 3:
        return SystemThermalState::critical;
    // Negative levels and those above 3 land here together with 0, so an unknown level does not
    // call for a session shutdown.
    default:
        return SystemThermalState::nominal;
    }
}

} // namespace quillfen
