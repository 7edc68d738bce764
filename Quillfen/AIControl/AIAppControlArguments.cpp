/*
 * Turns a command's loosely typed JSON arguments into checked values or a refusal that names the
 * argument. The optional readers do the work and report an absent key as a success holding
 * nothing; most required readers build on them and turn that nothing into a missing error.
 * Text-based forms such as timestamps, days and UUIDs first pass through the string readers, so
 * they are parsed after trimming. No state is kept between calls.
 */
#include "Quillfen/AIControl/AIAppControlArguments.h"

#include "Quillfen/AIControl/AINativeToolAdapters.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"
#include "core/Iso8601.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <utility>

namespace quillfen {

namespace {

AIAppControlError mustBe(std::string_view key, std::string_view text)
{
    return AIAppControlError::invalid("'" + std::string(key) + "' must " + std::string(text));
}

// Returns a pointer into the caller's map, so it is valid only as long as that map is left alone.
// A key holding JSON null is still found; only an absent key gives nullptr.
const AIJSONValue* find(std::string_view key, const AIJSONValue::Object& arguments)
{
    const auto it = arguments.find(std::string(key));
    return it == arguments.end() ? nullptr : &it->second;
}

constexpr std::string_view timestampForm = "be an ISO-8601 timestamp with timezone, such as 2026-09-04T09:00:00+09:00";

// 2^63 as a double: the first value above the signed 64-bit range.
constexpr double int64Bound = 9223372036854775808.0;

// Noon of a "YYYY-MM-DD" day in the system's zone, when the text is exactly that day's key.
std::optional<Date> dateForDayKey(const std::string& text)
{
    // Static, so the pattern is compiled once and reused by later calls.
    static const QRegularExpression form(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
    const QRegularExpressionMatch match = form.match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks only digits and dashes. "2026-02-30" passes it and is turned away here.
    if (!day.isValid() || day.year() < 1) {
        return std::nullopt;
    }
    // Noon leaves hours of margin on both sides, so a clock change around midnight does not move
    // the result to a neighbouring day.
    const QDateTime noon(day, QTime(12, 0), QTimeZone::systemTimeZone());
    return Date::fromUnix(static_cast<double>(noon.toSecsSinceEpoch()));
}

// The value of one JSON kind, or nothing when the argument is absent.
template <typename T, typename Access>
AIArgumentResult<std::optional<T>> readKind(
    std::string_view key, const AIJSONValue::Object& arguments, Access access, std::string_view form)
{
    const AIJSONValue* value = find(key, arguments);
    if (value == nullptr) {
        // Absence is a success with an empty optional, which lets requirePresent tell it from a
        // value of the wrong kind.
        return std::optional<T>{};
    }
    const T* typed = access(*value);
    if (typed == nullptr) {
        return Failure(mustBe(key, form));
    }
    return std::optional<T>(*typed);
}

// An earlier failure is passed on as it is, so a wrong kind is reported as invalid and not as
// missing. Only a successful but empty read becomes missing.
template <typename T> AIArgumentResult<T> requirePresent(AIArgumentResult<std::optional<T>> read, std::string_view key)
{
    if (!read) {
        return Failure(read.error());
    }
    if (!read.value()) {
        return Failure(AIAppControlError::missing(std::string(key)));
    }
    return *read.value();
}

} // namespace

AIArgumentResult<std::optional<std::string>> optionalStringArgument(
    std::string_view key, const AIJSONValue::Object& arguments)
{
    auto text = readKind<std::string>(
        key, arguments, [](const AIJSONValue& value) { return value.asString(); }, "be a string");
    // Trims the copy inside the result. Text made of blanks stays present as an empty string and
    // does not turn into an absent one.
    if (text && text.value()) {
        *text.value() = trimmingWhitespaceAndNewlines(*text.value());
    }
    return text;
}

AIArgumentResult<std::string> requiredStringArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    auto read = optionalStringArgument(key, arguments);
    // A blank text was read successfully, so requirePresent would accept it. It has to be caught
    // here to count as missing.
    if (read && read.value() && read.value()->empty()) {
        return Failure(AIAppControlError::missing(std::string(key)));
    }
    return requirePresent(std::move(read), key);
}

AIArgumentResult<std::optional<double>> optionalNumberArgument(
    std::string_view key, const AIJSONValue::Object& arguments)
{
    const AIJSONValue* value = find(key, arguments);
    if (value == nullptr) {
        return std::optional<double>{};
    }
    const double* number = value->asNumber();
    // The finite check is why this reader does not go through readKind, which tests the kind
    // alone.
    if (number == nullptr || !std::isfinite(*number)) {
        return Failure(mustBe(key, "be a finite number"));
    }
    return std::optional<double>(*number);
}

AIArgumentResult<double> requiredNumberArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    return requirePresent(optionalNumberArgument(key, arguments), key);
}

AIArgumentResult<std::optional<std::int64_t>> optionalIntegerArgument(
    std::string_view key, const AIJSONValue::Object& arguments)
{
    const auto number = optionalNumberArgument(key, arguments);
    if (!number) {
        return Failure(number.error());
    }
    if (!number.value()) {
        return std::optional<std::int64_t>{};
    }
    const double value = *number.value();
    // The range is tested before the cast, because converting a double outside the target's range
    // is undefined. The bounds are uneven on purpose: -2^63 fits in 64 signed bits, 2^63 does not.
    // So 3.0 passes, while 3.5 and 9223372036854775808.0 are refused.
    if (value != std::trunc(value) || value < -int64Bound || value >= int64Bound) {
        return Failure(mustBe(key, "be an integer"));
    }
    return std::optional<std::int64_t>(static_cast<std::int64_t>(value));
}

AIArgumentResult<std::int64_t> requiredIntegerArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    return requirePresent(optionalIntegerArgument(key, arguments), key);
}

// The elements are copied into the result, so it stays usable after the arguments are gone.
AIArgumentResult<std::optional<AIJSONValue::Array>> optionalArrayArgument(
    std::string_view key, const AIJSONValue::Object& arguments)
{
    return readKind<AIJSONValue::Array>(
        key, arguments, [](const AIJSONValue& value) { return value.asArray(); }, "be an array");
}

AIArgumentResult<std::optional<bool>> optionalBoolArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    return readKind<bool>(
        key, arguments, [](const AIJSONValue& value) { return value.asBool(); }, "be true or false");
}

AIArgumentResult<std::optional<Date>> optionalTimestampArgument(
    std::string_view key, const AIJSONValue::Object& arguments)
{
    const auto text = optionalStringArgument(key, arguments);
    if (!text) {
        return Failure(text.error());
    }
    if (!text.value()) {
        return std::optional<Date>{};
    }
    // A blank string counts as present and reaches the parser; only an absent key skips it.
    const std::optional<Date> date = parseIso8601AllowingFraction(*text.value());
    if (!date) {
        return Failure(mustBe(key, timestampForm));
    }
    return date;
}

AIArgumentResult<Uuid> requiredUUIDArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    // Absent or blank text is refused as missing here, so the message about the UUID form is kept
    // for text that was really given.
    const auto text = requiredStringArgument(key, arguments);
    if (!text) {
        return Failure(text.error());
    }
    const std::optional<Uuid> uuid = Uuid::fromString(text.value());
    if (!uuid) {
        return Failure(mustBe(key, "be a UUID returned by Zentrova"));
    }
    return *uuid;
}

AIArgumentResult<std::optional<Date>> optionalDayArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    const auto text = optionalStringArgument(key, arguments);
    if (!text) {
        return Failure(text.error());
    }
    if (!text.value()) {
        return std::optional<Date>{};
    }
    // A blank day is present text that does not match the form, so it is refused as invalid.
    // requiredDayArgument reports the same input as missing.
    const std::optional<Date> day = dateForDayKey(*text.value());
    if (!day) {
        return Failure(mustBe(key, "use YYYY-MM-DD"));
    }
    return day;
}

AIArgumentResult<Date> requiredDayArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    const auto text = requiredStringArgument(key, arguments);
    if (!text) {
        return Failure(text.error());
    }
    const std::optional<Date> day = dateForDayKey(text.value());
    if (!day) {
        return Failure(mustBe(key, "use YYYY-MM-DD"));
    }
    return *day;
}

Result<void, AIAppControlError> requireFutureReminder(const std::optional<Date>& reminder, Date now)
{
    if (reminder && !(*reminder > now)) {
        return Failure(AIAppControlError::invalid("reminder_at must be a future ISO-8601 timestamp"));
    }
    return {};
}

// Tries the exact identifier, then the letters of identifiers and display names, then the aliases.
// The order matters: an alias can never take over a name that belongs to an instrument itself.
std::optional<SynthInstrument> synthInstrument(std::string_view matching)
{
    if (const auto exact = synthInstrumentFromRawValue(matching)) {
        return exact;
    }
    const std::string letters = aiLetterKey(matching);
    for (const SynthInstrument instrument : allSynthInstruments()) {
        if (aiLetterKey(rawValue(instrument)) == letters || aiLetterKey(displayName(instrument)) == letters) {
            return instrument;
        }
    }
    // Aliases are compared with the letter key by plain equality, so a new one must be written in
    // that reduced form: "grandpiano", not "Grand Piano".
    static constexpr std::pair<std::string_view, SynthInstrument> aliases[]{
        {"piano", SynthInstrument::concertPiano},
        {"grand", SynthInstrument::concertPiano},
        {"grandpiano", SynthInstrument::concertPiano},
        {"acousticpiano", SynthInstrument::concertPiano},
        {"concertgrandpiano", SynthInstrument::concertPiano},
        {"epiano", SynthInstrument::electricPiano},
        {"electricgrand", SynthInstrument::electricPiano},
        {"electricgrandpiano", SynthInstrument::electricPiano},
        {"guitar", SynthInstrument::nylonGuitar},
        {"acousticguitar", SynthInstrument::nylonGuitar},
        {"classicalguitar", SynthInstrument::nylonGuitar},
        {"cello", SynthInstrument::warmCello},
        {"strings", SynthInstrument::warmCello},
        {"brass", SynthInstrument::brassEnsemble},
        {"horns", SynthInstrument::brassEnsemble},
        {"organ", SynthInstrument::tidalOrgan},
    };
    for (const auto& [alias, instrument] : aliases) {
        if (alias == letters) {
            return instrument;
        }
    }
    return std::nullopt;
}

AIArgumentResult<int> midiNoteArgument(std::string_view key, const AIJSONValue::Object& arguments)
{
    const AIJSONValue* value = find(key, arguments);
    if (value == nullptr) {
        return Failure(AIAppControlError::missing(std::string(key)));
    }
    constexpr std::string_view noteForm = "be a MIDI integer 0...127 or a note name such as C4";
    if (const std::string* name = value->asString()) {
        if (const auto note = midiNote(*name)) {
            return *note;
        }
        return Failure(mustBe(key, noteForm));
    }
    // Checked before the integer reader runs, so a boolean or an array is answered with the
    // wording that mentions note names and not with the one about finite numbers.
    if (value->asNumber() == nullptr) {
        return Failure(mustBe(key, noteForm));
    }
    const auto number = optionalIntegerArgument(key, arguments);
    if (!number) {
        return Failure(number.error());
    }
    // The key was found above, so a successful read holds a value. 60 passes, 60.5 was already
    // refused as no integer, and 128 fails the range below.
    const std::int64_t note = *number.value();
    if (note < 0 || note > 127) {
        return Failure(mustBe(key, "be between 0 and 127"));
    }
    return static_cast<int>(note);
}

AIArgumentResult<AudioRecorderSource> recordingSourceArgument(const AIJSONValue::Object& arguments)
{
    const auto text = optionalStringArgument("source", arguments);
    if (!text) {
        return Failure(text.error());
    }
    // Only an absent source falls back to system audio. A blank or unknown one goes to the lookup
    // and is refused if that finds nothing.
    if (!text.value()) {
        return AudioRecorderSource::systemAudio;
    }
    if (const auto source = audioRecorderSourceFromRaw(*text.value())) {
        return *source;
    }
    return Failure(AIAppControlError::invalid("source must be system-audio, audio-input, or audio-input-2"));
}

// Works on bytes with fixed ASCII ranges, so the locale has no influence and each byte of a
// multi-byte UTF-8 character counts as a non-hex digit.
bool containsNonHexDigit(std::string_view text)
{
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return true;
        }
    }
    return false;
}

} // namespace quillfen
