/*
 * Turns the restart state into a JSON object and back. Encoding keeps a fixed key order; decoding
 * reads all four fields through one decoder and asks it for failure once, at the end.
 */
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"

#include "Quillfen/Foundation/RestartStateCoding.h"

namespace quillfen {

using namespace restartcoding;

nlohmann::ordered_json encodeVideoEditorRestartState(const VideoEditorRestartState& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["currentTime"] = state.currentTime;
    if (state.selectedClipID) {
        json["selectedClipID"] = state.selectedClipID->toString();
    }
    if (state.selectedTextClipID) {
        json["selectedTextClipID"] = state.selectedTextClipID->toString();
    }
    json["wasPlaying"] = state.wasPlaying;
    return json;
}

Result<VideoEditorRestartState, std::string> decodeVideoEditorRestartState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto currentTime = decoder.requiredDouble("currentTime");
    const auto clip = optionalUuid(decoder, "selectedClipID");
    const auto textClip = optionalUuid(decoder, "selectedTextClipID");
    const auto wasPlaying = decoder.requiredBool("wasPlaying");
    // This check must come before the return below, which dereferences the two required values.
    // The selections may be absent and are passed on as optionals.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return VideoEditorRestartState{*currentTime, clip, textClip, *wasPlaying};
}

} // namespace quillfen
