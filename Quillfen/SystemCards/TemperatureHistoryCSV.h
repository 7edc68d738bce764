#pragma once

#include "core/history/TemperatureHistory.h"

#include <optional>
#include <string>

namespace quillfen {

inline constexpr const char* temperatureHistoryCSVHeader
    = "timestamp,battery_celsius,thermal_state,session_active,lid_closed";
inline constexpr const char* temperatureHistoryCSVFileName = "halvane-temperature-history.csv";

// "2026-03-01T14:05:00Z" (UTC, whole seconds: the fraction is dropped).
std::string iso8601UTC(Date date);

// One sample's line, without a line feed: time, battery "%.2f" (empty without a reading or for one
// that is not a number), thermal
// state, session and lid as "true" or "false".
std::string temperatureHistoryCSVLine(const TemperatureSample& sample);

// The header and one line per sample in stored order, joined by line feeds, none after the last.
std::string temperatureHistoryCSV(const TemperatureHistory& history);

// Writes `text` to `path` whole or not at all: through a temporary file beside it that then replaces
// it. Gives the reason when the write failed.
std::optional<std::string> saveTextFileAtomically(const std::string& path, const std::string& text);

} // namespace quillfen
