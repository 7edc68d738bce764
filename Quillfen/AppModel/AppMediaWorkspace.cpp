/*
 * Turns the media workspace into JSON text and back, and keeps that text as one value in the
 * settings store. Saving encodes, stores and then synchronizes; loading reads the value and
 * decodes it into a fresh record. Failures come back as text in the Result, so what the JSON
 * writer throws is caught here and the parser runs without exceptions.
 */
#include "Quillfen/AppModel/AppMediaWorkspace.h"

#include "Quillfen/Foundation/RestartStateCoding.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <nlohmann/json.hpp>

namespace quillfen {

using namespace restartcoding;

Result<std::string, std::string> encodeAppMediaWorkspace(const AppMediaWorkspace& workspace)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["audioEditor"] = encodeAudioEditorRestartState(workspace.audioEditor);
    if (workspace.firstDeck) {
        json["firstDeck"] = encodeDJDeckRestartState(*workspace.firstDeck);
    }
    if (workspace.secondDeck) {
        json["secondDeck"] = encodeDJDeckRestartState(*workspace.secondDeck);
    }
    json["podcasts"] = encodePodcastRestartState(workspace.podcasts);
    try {
        // Compact output (indent -1). Bytes that are not valid UTF-8 are written as U+FFFD, where
        // the default handler would throw and the whole record would be lost.
        return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const nlohmann::json::exception& error) {
        return Failure(std::string(error.what()));
    }
}

Result<AppMediaWorkspace, std::string> decodeAppMediaWorkspace(std::string_view data)
{
    const nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    // With exceptions off, a syntax error gives a discarded value; valid JSON that is no object,
    // such as [1], is refused alike.
    if (json.is_discarded() || !json.is_object()) {
        return Failure(std::string("The given data was not valid JSON."));
    }
    JsonDecoder decoder(json);
    AppMediaWorkspace workspace;
    auto audioEditor = requiredRecord<AudioEditorRestartState>(decoder, "audioEditor", decodeAudioEditorRestartState);
    workspace.firstDeck = optionalRecord<DJDeckRestartState>(decoder, "firstDeck", decodeDJDeckRestartState);
    workspace.secondDeck = optionalRecord<DJDeckRestartState>(decoder, "secondDeck", decodeDJDeckRestartState);
    auto podcasts = requiredRecord<PodcastRestartState>(decoder, "podcasts", decodePodcastRestartState);
    // Must come before the two required records are dereferenced below.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    workspace.audioEditor = std::move(*audioEditor);
    workspace.podcasts = std::move(*podcasts);
    return workspace;
}

Result<void, std::string> AppMediaWorkspace::save(SettingsStore& defaults) const
{
    auto data = encodeAppMediaWorkspace(*this);
    // An encoding failure leaves the value stored earlier untouched.
    if (!data) {
        return Failure(data.error());
    }
    defaults.setValue(defaultsKey, SettingsValue(settingsData(data.value())));
    // The new value is already in the store here; this tells whether it was also written out.
    if (!defaults.synchronize()) {
        return Failure(std::string("The settings could not be saved."));
    }
    return {};
}

Result<std::optional<AppMediaWorkspace>, std::string> AppMediaWorkspace::load(const SettingsStore& defaults)
{
    const auto data = defaults.readData(defaultsKey);
    if (!data.found()) {
        return std::optional<AppMediaWorkspace>();
    }
    auto workspace = decodeAppMediaWorkspace(settingsDataString(*data.value));
    if (!workspace) {
        return Failure(workspace.error());
    }
    return std::optional<AppMediaWorkspace>(std::move(workspace).value());
}

} // namespace quillfen
