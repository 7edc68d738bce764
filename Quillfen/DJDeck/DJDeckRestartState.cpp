/*
 * Turns one deck's restart state into a JSON object and back. Both directions spell the same seven
 * keys, so a key renamed in one function has to be renamed in the other, or a record just written
 * no longer decodes.
 */
#include "Quillfen/DJDeck/DJDeckRestartState.h"

#include "Quillfen/Foundation/RestartStateCoding.h"

namespace quillfen {

using namespace restartcoding;

nlohmann::ordered_json encodeDJDeckRestartState(const DJDeckRestartState& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["sourceURL"] = state.sourceURL;
    json["currentTime"] = state.currentTime;
    json["playbackRate"] = state.playbackRate;
    json["outputGain"] = state.outputGain;
    json["highPassAmount"] = state.highPassAmount;
    json["lowPassEnabled"] = state.lowPassEnabled;
    json["wasPlaying"] = state.wasPlaying;
    return json;
}

Result<DJDeckRestartState, std::string> decodeDJDeckRestartState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    auto sourceURL = requiredUrl(decoder, "sourceURL");
    const auto currentTime = decoder.requiredDouble("currentTime");
    const auto rate = decoder.requiredDouble("playbackRate");
    const auto gain = decoder.requiredDouble("outputGain");
    const auto highPass = decoder.requiredDouble("highPassAmount");
    const auto lowPass = decoder.requiredBool("lowPassEnabled");
    const auto wasPlaying = decoder.requiredBool("wasPlaying");
    // One check stands for all seven reads; the values below are dereferenced only once it has
    // passed, and a failure hands back the decoder's message instead of a partly filled state.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return DJDeckRestartState{std::move(*sourceURL), *currentTime, *rate, *gain, *highPass, *lowPass, *wasPlaying};
}

} // namespace quillfen
