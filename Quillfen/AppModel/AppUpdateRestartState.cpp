/*
 * Converts the workspace record to JSON text and back, and stores it in the settings. Saving
 * builds an ordered JSON object, refuses it if a number is not finite, dumps it to text and
 * synchronizes the store. Loading goes the other way: it parses the text without exceptions, reads
 * the members through one JsonDecoder that gathers failures, and builds the state only if none was
 * recorded. Failures leave as a kind, which selects the user's text, with a detail that names the
 * cause.
 */
#include "Quillfen/AppModel/AppUpdateRestartState.h"

#include "Quillfen/Foundation/RestartStateCoding.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <cmath>

namespace quillfen {

using namespace restartcoding;

std::string AppUpdateRestartStateError::localizedDescription() const
{
    // Corrupted data leaves the switch and shares the final return with a kind outside the
    // enumeration, so the function always has a text to give.
    switch (kind) {
    case Kind::valueMissing:
        return "The data couldn’t be read because it is missing.";
    case Kind::dataCorrupted:
        break;
    case Kind::invalidValue:
        return "The data couldn’t be written because it isn’t in the correct format.";
    case Kind::synchronizeFailed:
        return "The file couldn’t be saved.";
    }
    return "The data couldn’t be read because it isn’t in the correct format.";
}

namespace {

// The first number that is not finite, as the path of keys and indexes that leads to it.
std::optional<std::string> nonFinitePath(const nlohmann::ordered_json& value, const std::string& path)
{
    // The library writes NaN and infinity as null, so an unchecked record would be saved and then
    // fail on reading as a missing value. Integers cannot hold such values and are passed over.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return path;
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // Depth first in the order the keys were written, stopping at the first hit. The top
            // level has an empty path and adds no dot: a NaN zoom in the astronomy record gives
            // "astronomy.zoom", and the third element of an array "a" gives "a[2]".
            if (auto found = nonFinitePath(member, path.empty() ? key : path + "." + key)) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (auto found = nonFinitePath(value[index], path + "[" + std::to_string(index) + "]")) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// A reading failure, classed as the platform's decoder classes it: a missing key or a null where
// a value is required is a missing value; everything else is corrupted data.
AppUpdateRestartStateError readingError(std::string message)
{
    // The decoder reports only text, so the kind is found by matching its wording. If these
    // phrases change in the decoder they must change here as well, or missing values will be
    // classed as corrupted data.
    const bool missing = message.find("No value associated with key") != std::string::npos
        || message.find("but found null value instead") != std::string::npos;
    return AppUpdateRestartStateError{
        missing ? AppUpdateRestartStateError::Kind::valueMissing : AppUpdateRestartStateError::Kind::dataCorrupted,
        std::move(message)};
}

std::optional<DesktopModule> optionalModule(JsonDecoder& decoder, const char* key)
{
    // An empty result has two meanings: the key gave no string, or the decoding failed. Only the
    // decoder tells them apart, so the caller must check failed() before it uses the value.
    const auto raw = decoder.optionalString(key);
    if (!raw) {
        return std::nullopt;
    }
    auto module = desktopModuleFromJson(nlohmann::json(*raw));
    if (!module) {
        // A name that is no known module is recorded as a failure of the whole record instead of
        // being treated as absent. The key is put in front so that the message shows which member
        // was wrong.
        decoder.fail(std::string(key) + ": " + module.error());
        return std::nullopt;
    }
    return module.value();
}

} // namespace

nlohmann::ordered_json encodeAppUpdateRestartStateJson(const AppUpdateRestartState& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["calculator"] = encodeCalculatorState(state.calculator);
    json["chatDraft"] = state.chatDraft;
    json["conversationID"] = state.conversationID.toString();
    json["audioEditor"] = encodeAudioEditorRestartState(state.audioEditor);
    json["videoEditor"] = encodeVideoEditorRestartState(state.videoEditor);
    // An absent deck writes no key at all, not a null; the same holds for the modules, the session
    // and the converter anchor below.
    if (state.firstDeck) {
        json["firstDeck"] = encodeDJDeckRestartState(*state.firstDeck);
    }
    if (state.secondDeck) {
        json["secondDeck"] = encodeDJDeckRestartState(*state.secondDeck);
    }
    json["decksAreSwapped"] = state.decksAreSwapped;
    json["crossfader"] = state.crossfader;
    json["podcasts"] = encodePodcastRestartState(state.podcasts);
    json["astronomy"] = encodeAstronomyRestartState(state.astronomy);
    if (state.expandedModule) {
        json["expandedModule"] = std::string(rawValue(*state.expandedModule));
    }
    if (state.fullDesktopModule) {
        json["fullDesktopModule"] = std::string(rawValue(*state.fullDesktopModule));
    }
    json["expandedSynth"] = state.expandedSynth;
    json["expandedDJ"] = state.expandedDJ;
    json["expandedAudioEditor"] = state.expandedAudioEditor;
    json["expandedVideoEditor"] = state.expandedVideoEditor;
    if (state.session) {
        json["session"] = encodeSession(*state.session);
    }
    json["timeZoneConverterActive"] = state.timeZoneConverterActive;
    if (state.timeZoneConverterAnchor) {
        // Dates are written as the plain number they hold, so a date that is not finite is caught
        // by the same check as the other numbers.
        json["timeZoneConverterAnchor"] = state.timeZoneConverterAnchor->sinceReference;
    }
    json["timeZoneConverterOffset"] = state.timeZoneConverterOffset;
    return json;
}

Result<std::string, AppUpdateRestartStateError> encodeAppUpdateRestartState(const AppUpdateRestartState& state)
{
    const auto json = encodeAppUpdateRestartStateJson(state);
    // The check runs on the finished JSON, not on the state, so it also covers numbers inside
    // nested records. A NaN crossfader ends the message with "(crossfader)."
    if (const auto path = nonFinitePath(json, "")) {
        return Failure(AppUpdateRestartStateError{AppUpdateRestartStateError::Kind::invalidValue,
            "Unable to encode a number that is not finite directly in JSON (" + *path + ")."});
    }
    // Text is always valid UTF-8 in the record's own terms; stray bytes become U+FFFD, never a throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<AppUpdateRestartState, AppUpdateRestartStateError> decodeAppUpdateRestartStateJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    AppUpdateRestartState state;
    // The reads below run to the end even if an early one fails, and the single failed() check
    // after them decides. A key added here needs its counterpart in
    // encodeAppUpdateRestartStateJson, under the same name.
    auto calculator = requiredRecord<CalculatorState>(decoder, "calculator", decodeCalculatorState);
    auto chatDraft = decoder.requiredString("chatDraft");
    const auto conversationID = requiredUuid(decoder, "conversationID");
    auto audioEditor = requiredRecord<AudioEditorRestartState>(decoder, "audioEditor", decodeAudioEditorRestartState);
    auto videoEditor = requiredRecord<VideoEditorRestartState>(decoder, "videoEditor", decodeVideoEditorRestartState);
    // Optional members go straight into the state, which is discarded if the check below finds a
    // failure.
    state.firstDeck = optionalRecord<DJDeckRestartState>(decoder, "firstDeck", decodeDJDeckRestartState);
    state.secondDeck = optionalRecord<DJDeckRestartState>(decoder, "secondDeck", decodeDJDeckRestartState);
    const auto swapped = decoder.requiredBool("decksAreSwapped");
    const auto crossfader = decoder.requiredDouble("crossfader");
    auto podcasts = requiredRecord<PodcastRestartState>(decoder, "podcasts", decodePodcastRestartState);
    auto astronomy = requiredRecord<AstronomyRestartState>(decoder, "astronomy", decodeAstronomyRestartState);
    state.expandedModule = optionalModule(decoder, "expandedModule");
    state.fullDesktopModule = optionalModule(decoder, "fullDesktopModule");
    const auto expandedSynth = decoder.requiredBool("expandedSynth");
    const auto expandedDJ = decoder.requiredBool("expandedDJ");
    const auto expandedAudioEditor = decoder.requiredBool("expandedAudioEditor");
    const auto expandedVideoEditor = decoder.requiredBool("expandedVideoEditor");
    state.session = optionalRecord<Session>(decoder, "session", decodeSession);
    const auto converterActive = decoder.requiredBool("timeZoneConverterActive");
    state.timeZoneConverterAnchor = decoder.optionalDate("timeZoneConverterAnchor");
    const auto converterOffset = decoder.requiredDouble("timeZoneConverterOffset");
    // The required values are optionals until this point; the dereferences below rely on this
    // return for every missing or mistyped member.
    if (decoder.failed()) {
        return Failure(readingError(decoder.errorMessage()));
    }
    state.calculator = std::move(*calculator);
    state.chatDraft = std::move(*chatDraft);
    state.conversationID = *conversationID;
    state.audioEditor = std::move(*audioEditor);
    state.videoEditor = *videoEditor;
    state.decksAreSwapped = *swapped;
    state.crossfader = *crossfader;
    state.podcasts = std::move(*podcasts);
    state.astronomy = std::move(*astronomy);
    state.expandedSynth = *expandedSynth;
    state.expandedDJ = *expandedDJ;
    state.expandedAudioEditor = *expandedAudioEditor;
    state.expandedVideoEditor = *expandedVideoEditor;
    state.timeZoneConverterActive = *converterActive;
    state.timeZoneConverterOffset = *converterOffset;
    return state;
}

Result<AppUpdateRestartState, AppUpdateRestartStateError> decodeAppUpdateRestartState(std::string_view data)
{
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, and
    // it has to be tested before any member is read.
    nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded()) {
        return Failure(AppUpdateRestartStateError{
            AppUpdateRestartStateError::Kind::dataCorrupted, "The given data was not valid JSON."});
    }
    return decodeAppUpdateRestartStateJson(json);
}

Result<void, AppUpdateRestartStateError> AppUpdateRestartState::save(SettingsStore& defaults) const
{
    // Encoding comes first so that a record that cannot be written leaves the previously stored
    // data untouched.
    auto data = encodeAppUpdateRestartState(*this);
    if (!data) {
        return Failure(data.error());
    }
    defaults.setValue(defaultsKey, SettingsValue(settingsData(data.value())));
    if (!defaults.synchronize()) {
        return Failure(AppUpdateRestartStateError{
            AppUpdateRestartStateError::Kind::synchronizeFailed, "The settings could not be saved."});
    }
    return {};
}

Result<std::optional<AppUpdateRestartState>, AppUpdateRestartStateError> AppUpdateRestartState::load(
    const SettingsStore& defaults)
{
    const auto data = defaults.readData(defaultsKey);
    // No stored data is a normal result, a success holding an empty optional. Data that is there
    // but cannot be decoded is a failure, so callers can tell a first start from a damaged record.
    if (!data.found()) {
        return std::optional<AppUpdateRestartState>();
    }
    auto state = decodeAppUpdateRestartState(settingsDataString(*data.value));
    if (!state) {
        return Failure(state.error());
    }
    return std::optional<AppUpdateRestartState>(std::move(state).value());
}

} // namespace quillfen
