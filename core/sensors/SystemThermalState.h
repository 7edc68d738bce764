#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The machine's four-level thermal pressure. Its stored form is the raw value: "nominal", "fair",
// "serious" or "critical" (lower case; nothing else is a state).
enum class SystemThermalState {
    nominal,
    fair,
    serious,
    critical,
};

// The four states in order, from cool to hot.
inline constexpr std::array<SystemThermalState, 4> allSystemThermalStates = {
    SystemThermalState::nominal, SystemThermalState::fair, SystemThermalState::serious, SystemThermalState::critical};

std::string_view rawValue(SystemThermalState state);
// The state with this raw value; any other string (including "Nominal") gives nothing.
std::optional<SystemThermalState> systemThermalStateFromRawValue(std::string_view rawValue);
// The raw value with its first letter in upper case: "Nominal", "Fair", "Serious", "Critical".
std::string displayName(SystemThermalState state);
// True for serious and critical: a keep-awake session must end when the machine is this hot.
bool requiresSessionShutdown(SystemThermalState state);

// The state for the machine's thermal level as its thermal source reports it (0 nominal, 1 fair,
// 2 serious, 3 critical). A level outside 0...3 gives nominal.
SystemThermalState systemThermalStateFromLevel(std::int64_t level);

} // namespace quillfen
