/*
 * Converts a radar frame to and from its JSON object, using the same three keys both ways;
 * decoding also checks the form of both stamps before it builds a frame.
 */
#include "Quillfen/WeatherMaps/JMARadarFrame.h"

#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace quillfen {

namespace {
// Checks the form only, not the calendar: "20241399000000" passes here. The unsigned char
// parameter matters because isdigit is undefined for negative values.
bool isTimestamp(const std::string& text)
{
    return text.size() == 14
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}
} // namespace

nlohmann::json encodeJMARadarFrame(const JMARadarFrame& frame)
{
    JsonEncoder encoder;
    encoder.set("baseTime", frame.baseTime);
    encoder.set("validTime", frame.validTime);
    encoder.set("observedAt", frame.observedAt);
    return encoder.json();
}

Result<JMARadarFrame, std::string> decodeJMARadarFrame(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder decoder(json);
    auto baseTime = decoder.requiredString("baseTime");
    auto validTime = decoder.requiredString("validTime");
    const auto observedAt = decoder.requiredDate("observedAt");
    // The decoder gathers failures, so one check covers all three reads; it must come before the
    // optionals are dereferenced below.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    if (!isTimestamp(*baseTime) || !isTimestamp(*validTime)) {
        return Failure(std::string("A frame's time stamps are fourteen digits."));
    }
    return JMARadarFrame{std::move(*baseTime), std::move(*validTime), *observedAt};
}

} // namespace quillfen
