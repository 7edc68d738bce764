/*
 * Writes the astronomy record as a JSON object and reads it back through a JsonDecoder, which
 * gathers failures so that a single check guards the result.
 */
#include "Quillfen/Astronomy/AstronomyRestartState.h"

#include "core/JsonCoding.h"

namespace quillfen {

nlohmann::ordered_json encodeAstronomyRestartState(const AstronomyRestartState& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The key names are the stored format: renaming one makes records that are already saved
    // unreadable, since the decoder requires each of them.
    json["referenceDate"] = state.referenceDate.sinceReference;
    json["followsCurrentDate"] = state.followsCurrentDate;
    json["offsetDays"] = state.offsetDays;
    json["speed"] = state.speed;
    json["selectedBody"] = state.selectedBody;
    json["zoom"] = state.zoom;
    json["yaw"] = state.yaw;
    json["tilt"] = state.tilt;
    json["wasPlaying"] = state.wasPlaying;
    return json;
}

Result<AstronomyRestartState, std::string> decodeAstronomyRestartState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto referenceDate = decoder.requiredDate("referenceDate");
    const auto follows = decoder.requiredBool("followsCurrentDate");
    const auto offsetDays = decoder.requiredDouble("offsetDays");
    auto speed = decoder.requiredString("speed");
    auto body = decoder.requiredString("selectedBody");
    const auto zoom = decoder.requiredDouble("zoom");
    const auto yaw = decoder.requiredDouble("yaw");
    const auto tilt = decoder.requiredDouble("tilt");
    const auto wasPlaying = decoder.requiredBool("wasPlaying");
    // The reads above run even after a failure; the dereferences below depend on this check.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    // The values are matched by position, so their order must follow the field order of the
    // struct. Zoom, yaw and tilt are all doubles, and swapping them would still compile.
    return AstronomyRestartState{
        *referenceDate, *follows, *offsetDays, std::move(*speed), std::move(*body), *zoom, *yaw, *tilt, *wasPlaying};
}

} // namespace quillfen
