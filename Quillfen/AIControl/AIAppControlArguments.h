#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

enum class SynthInstrument;
enum class AudioRecorderSource;

// Typed readers of a command's arguments, shared by every module's commands so that a bad argument
// reads the same everywhere. A reader accepts only the JSON kind it expects (the string "5" is not a
// number, 1 is not true, null is not an absent argument). String results are trimmed. A wrong kind
// or form is refused with `invalid` and "'<key>' must be ..."; a required argument that is absent
// (or blank, for text) with `missing` and the key.

template <typename T> using AIArgumentResult = Result<T, AIAppControlError>;

AIArgumentResult<std::optional<std::string>> optionalStringArgument(
    std::string_view key, const AIJSONValue::Object& arguments);
AIArgumentResult<std::string> requiredStringArgument(std::string_view key, const AIJSONValue::Object& arguments);

// Finite numbers only.
AIArgumentResult<std::optional<double>> optionalNumberArgument(
    std::string_view key, const AIJSONValue::Object& arguments);
AIArgumentResult<double> requiredNumberArgument(std::string_view key, const AIJSONValue::Object& arguments);

// A number without a fractional part inside the signed 64-bit range (3.0 reads as 3).
AIArgumentResult<std::optional<std::int64_t>> optionalIntegerArgument(
    std::string_view key, const AIJSONValue::Object& arguments);
AIArgumentResult<std::int64_t> requiredIntegerArgument(std::string_view key, const AIJSONValue::Object& arguments);

// The elements of a JSON array.
AIArgumentResult<std::optional<AIJSONValue::Array>> optionalArrayArgument(
    std::string_view key, const AIJSONValue::Object& arguments);

AIArgumentResult<std::optional<bool>> optionalBoolArgument(std::string_view key, const AIJSONValue::Object& arguments);

// An internet date-time with an explicit zone ("2026-09-04T09:00:00+09:00", "...Z"), with or
// without fractional seconds.
AIArgumentResult<std::optional<Date>> optionalTimestampArgument(
    std::string_view key, const AIJSONValue::Object& arguments);

// The 36-character UUID text, upper or lower case.
AIArgumentResult<Uuid> requiredUUIDArgument(std::string_view key, const AIJSONValue::Object& arguments);

// A calendar day written exactly "YYYY-MM-DD"; the result is noon of that day in the system's zone.
AIArgumentResult<std::optional<Date>> optionalDayArgument(std::string_view key, const AIJSONValue::Object& arguments);
AIArgumentResult<Date> requiredDayArgument(std::string_view key, const AIJSONValue::Object& arguments);

// A reminder must lie strictly after `now`; an absent one needs no check. The refusal always names
// "reminder_at".
Result<void, AIAppControlError> requireFutureReminder(const std::optional<Date>& reminder, Date now);

// The synthesizer instrument a spoken or written name stands for: an exact identifier
// ("concertPiano"), else the first instrument whose identifier or display name has the same letters
// ignoring case ("Concert Grand", "concert-grand"), else a common name ("piano", "E. Piano", "cello",
// "organ"). Nothing when no instrument fits; the caller words its own refusal.
std::optional<SynthInstrument> synthInstrument(std::string_view matching);

// A required MIDI note: a whole number 0...127 or a note name such as "C#4" (middle C is "C4", 60).
AIArgumentResult<int> midiNoteArgument(std::string_view key, const AIJSONValue::Object& arguments);

// The "source" of a recording: "system-audio" (also when absent), "audio-input" or "audio-input-2".
AIArgumentResult<AudioRecorderSource> recordingSourceArgument(const AIJSONValue::Object& arguments);

// Whether any character lies outside "0123456789abcdefABCDEF" (false for the empty text).
bool containsNonHexDigit(std::string_view text);

} // namespace quillfen
