#pragma once

#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace quillfen {

// The application's own entry for one day, with the mirrored system-calendar event and a reminder.
struct CalendarDayEntry {
    std::string text;
    std::optional<std::string> evolutionEventIdentifier;
    std::optional<Date> reminderDate;

    friend bool operator==(const CalendarDayEntry&, const CalendarDayEntry&) = default;

    // {"text", "appleEventIdentifier", "reminderDate"}; absent members are left out.
    nlohmann::json toJson() const
    {
        JsonEncoder encoder;
        encoder.set("text", text);
        encoder.setOptional("appleEventIdentifier", evolutionEventIdentifier);
        encoder.setOptional("reminderDate", reminderDate);
        return encoder.json();
    }

    static Result<CalendarDayEntry, std::string> fromJson(const nlohmann::json& json)
    {
        if (!json.is_object()) {
            return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
        }
        JsonDecoder decoder(json);
        CalendarDayEntry entry;
        auto text = decoder.requiredString("text");
        entry.evolutionEventIdentifier = decoder.optionalString("appleEventIdentifier");
        entry.reminderDate = decoder.optionalDate("reminderDate");
        if (decoder.failed()) {
            return Failure(decoder.errorMessage());
        }
        entry.text = std::move(*text);
        return entry;
    }
};

using CalendarEntries = std::map<std::string, CalendarDayEntry>;

// The stored form of the day entries: a JSON object keyed by day "yyyy-MM-dd"; no value when a date
// cannot be encoded.
inline std::optional<std::string> encodeCalendarEntries(const CalendarEntries& entries)
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [day, entry] : entries) {
        json[day] = entry.toJson();
    }
    auto text = encodeJsonText(json);
    if (!text) {
        return std::nullopt;
    }
    return std::move(text).value();
}

inline Result<CalendarEntries, std::string> decodeCalendarEntries(const std::string& data)
{
    auto json = parseJsonText(data);
    if (!json) {
        return Failure(json.error());
    }
    return decodeJsonDictionary<CalendarDayEntry>(json.value(), CalendarDayEntry::fromJson);
}

} // namespace quillfen
