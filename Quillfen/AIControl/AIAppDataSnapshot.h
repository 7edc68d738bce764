#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIControl/AIAppDataScope.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QTimeZone>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen {

// A scope name that names no readable scope, as the caller wrote it.
struct AIAppDataError {
    std::string unknownScope;

    std::string errorDescription() const;
    bool operator==(const AIAppDataError&) const = default;
};

// Every refusal of an application tool call: the control error or an unknown scope.
using AIAppToolError = std::variant<AIAppControlError, AIAppDataError>;
std::string errorDescription(const AIAppToolError& error);

// The longest section a batch read returns whole, in user-perceived characters (header included).
inline constexpr std::size_t aiAppDataSectionLimit = 4000;
inline constexpr std::size_t aiAppDataBatchLimit = 6;

// The application's data as plain text, cut into scopes, as one instant saw it. A plain value: made
// on the main thread, then read anywhere.
struct AIAppDataSnapshot {
    Date capturedAt;
    // The system's zone at capture ("Asia/Tokyo").
    std::string localTimeZoneIdentifier;
    // The text of each captured scope; a scope that was not captured has no entry.
    std::map<AIAppDataScope, std::string> sections;

    // One scope framed as untrusted data, whole. Any name the scope parser accepts.
    Result<std::string, AIAppDataError> envelope(const std::optional<std::string>& scopeName) const;
    // One to six names: each scope once, in order of first appearance, each section cut to
    // `aiAppDataSectionLimit` characters, joined by an empty line.
    Result<std::string, AIAppToolError> renderedText(const std::vector<std::string>& scopeNames) const;

    // The chat instruction block and the realtime voice prompt (time, zone and the read rules).
    std::string instructionsText() const;
    std::string realtimeVoiceInstructions() const;

    bool operator==(const AIAppDataSnapshot&) const = default;
};

// "2026-09-03 Thu 14:05:09 +09:00 [Asia/Tokyo]": Gregorian, English weekday, "Z" for a zero offset.
std::string aiAppDataTimestamp(Date date, const QTimeZone& zone);

// The zone an identifier names, or the system's zone when it names none.
QTimeZone aiTimeZoneOrSystem(std::string_view identifier);

// User-written text inside a scope text: NUL characters removed, and a text longer than `limit`
// user-perceived characters cut to that many followed by "… [truncated]".
std::string aiAppDataCleanText(std::string_view text, std::size_t limit);

} // namespace quillfen
