/*
 * Creates, cleans and stores the settings of one effect. Encoding writes the fields as they are,
 * and decoding gives them back without bringing them into range, so a caller that needs valid
 * ranges has to call `normalized()` afterwards. Decoding reads the fields first, checks once for
 * failure, and only then resolves the kind and the nested modulation.
 */
#include "Quillfen/SynthStudio/SynthPedalSettings.h"

#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/RawValueTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The finite test comes first because `std::clamp` would pass NaN through and turn +infinity into
// 1. So 1.7 gives 1, −0.2 gives 0 and either infinity gives 0.
double unitRange(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

SynthPedalSettings SynthPedalSettings::newEffect(SynthPedalKind kind)
{
    SynthPedalSettings settings;
    settings.id = Uuid::random();
    settings.kind = kind;
    settings.mix = isFilter(kind) || kind == SynthPedalKind::sidechainCompressor ? 1.0 : 0.35;
    return settings;
}

SynthPedalSettings SynthPedalSettings::normalized() const
{
    SynthPedalSettings result = *this;
    result.mix = unitRange(mix);
    result.amount = unitRange(amount);
    result.character = unitRange(character);
    if (modulation) {
        result.modulation = modulation->normalized();
    }
    // An unusable track is removed, not clamped: turning 4 into 3 would make the effect listen to
    // a different track.
    if (sidechainTrack && (*sidechainTrack < 0 || *sidechainTrack > 3)) {
        result.sidechainTrack.reset();
    }
    return result;
}

nlohmann::ordered_json encodeSynthPedalSettings(const SynthPedalSettings& settings)
{
    // `ordered_json` keeps keys in insertion order, so the order of these assignments is the order
    // in the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = settings.id.toString();
    json["kind"] = rawValue(settings.kind);
    json["bypassed"] = settings.bypassed;
    json["mix"] = settings.mix;
    json["amount"] = settings.amount;
    json["character"] = settings.character;
    if (settings.modulation) {
        json["modulation"] = encodeSynthEffectModulation(*settings.modulation);
    }
    if (settings.sidechainTrack) {
        json["sidechainTrack"] = *settings.sidechainTrack;
    }
    return json;
}

Result<SynthPedalSettings, std::string> decodeSynthPedalSettings(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto id = requiredUuid(decoder, "id");
    const auto kindText = decoder.requiredString("kind");
    const auto bypassed = decoder.requiredBool("bypassed");
    const auto mix = decoder.requiredDouble("mix");
    const auto amount = decoder.requiredDouble("amount");
    const auto character = decoder.requiredDouble("character");
    const nlohmann::json* modulationJson = decoder.optionalObject("modulation");
    const auto sidechainTrack = decoder.optionalInt("sidechainTrack");
    // The dereferences below rely on this one check covering the required fields read above.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    const auto kind = synthPedalKindFromRawValue(*kindText);
    // An unknown kind fails the whole decode; falling back to the default would silently turn the
    // effect into an analog delay.
    if (!kind) {
        return Failure(detail::invalidRawValueMessage("SynthPedalKind", *kindText));
    }
    SynthPedalSettings settings;
    settings.id = *id;
    settings.kind = *kind;
    settings.bypassed = *bypassed;
    settings.mix = *mix;
    settings.amount = *amount;
    settings.character = *character;
    if (modulationJson) {
        auto modulation = decodeSynthEffectModulation(*modulationJson);
        if (!modulation) {
            return Failure(modulation.error());
        }
        settings.modulation = modulation.value();
    }
    if (sidechainTrack) {
        // Checked before the narrowing cast, so 2147483648 is an error instead of a wrapped
        // number. A track of 7 passes here and is dropped only by `normalized()`.
        if (*sidechainTrack < INT32_MIN || *sidechainTrack > INT32_MAX) {
            return Failure(std::string("Number does not fit in Int."));
        }
        settings.sidechainTrack = static_cast<int>(*sidechainTrack);
    }
    return settings;
}

} // namespace quillfen
