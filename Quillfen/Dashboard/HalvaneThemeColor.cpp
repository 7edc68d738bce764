#include "Quillfen/Dashboard/HalvaneThemeColor.h"

#include "core/JsonCoding.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

HalvaneThemeColor HalvaneThemeColor::defaultColor()
{
    return {61.0 / 255.0, 185.0 / 255.0, 220.0 / 255.0};
}

std::optional<HalvaneThemeColor> HalvaneThemeColor::fromColor(const QColor& color)
{
    if (!color.isValid()) {
        return std::nullopt;
    }
    // A colour given in extended sRGB keeps its components outside 0...1 for the clamp below; every
    // other colour is converted to plain sRGB (which keeps its full precision).
    // (Colours compare equal only in the same colour model, so this holds only for extended sRGB ones.)
    const bool extended = color == color.toExtendedRgb();
    const QColor srgb = extended ? color : color.toRgb();
    const auto clamp = [](float component) { return std::clamp(static_cast<double>(component), 0.0, 1.0); };
    return HalvaneThemeColor{clamp(srgb.redF()), clamp(srgb.greenF()), clamp(srgb.blueF())};
}

QColor HalvaneThemeColor::color() const
{
    const auto f = [](double component) { return static_cast<float>(component); };
    return QColor::fromRgbF(f(red), f(green), f(blue), 1.0F);
}

nlohmann::json HalvaneThemeColor::toJson() const
{
    return nlohmann::json{{"red", red}, {"green", green}, {"blue", blue}};
}

Result<HalvaneThemeColor, std::string> HalvaneThemeColor::fromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto r = decoder.requiredDouble("red");
    const auto g = decoder.requiredDouble("green");
    const auto b = decoder.requiredDouble("blue");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return HalvaneThemeColor{*r, *g, *b};
}

std::optional<std::string> HalvaneThemeColor::storedData() const
{
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) {
        return std::nullopt;
    }
    return toJson().dump();
}

HalvaneThemeColor HalvaneThemeColor::fromStoredData(const std::optional<std::string>& data)
{
    if (!data) {
        return defaultColor();
    }
    const nlohmann::json json = nlohmann::json::parse(*data, nullptr, false);
    if (json.is_discarded()) {
        return defaultColor();
    }
    const auto decoded = fromJson(json);
    if (!decoded) {
        return defaultColor();
    }
    const HalvaneThemeColor color = decoded.value();
    if (color == HalvaneThemeColor{0.08, 0.52, 1.0} || color == HalvaneThemeColor{0.18, 0.68, 1.0}) {
        return defaultColor();
    }
    return color;
}

} // namespace quillfen
