#pragma once

#include "core/Result.h"

#include <QColor>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillfen {

// The user's accent colour: sRGB components, normally 0 to 1, opacity always 1.
struct HalvaneThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    // 61/255, 185/255, 220/255: registered as the default and used when nothing readable is stored.
    static HalvaneThemeColor defaultColor();

    // From a picked colour: converted to sRGB, each component clamped to 0...1, alpha dropped. An
    // invalid colour gives no value (the caller keeps the old one).
    static std::optional<HalvaneThemeColor> fromColor(const QColor& color);

    // The colour as sRGB with opacity 1.
    QColor color() const;

    // JSON object {"red", "green", "blue"}; all three numbers are required when reading and are not
    // clamped.
    nlohmann::json toJson() const;
    static Result<HalvaneThemeColor, std::string> fromJson(const nlohmann::json& json);

    // The value stored under the settings key: JSON data. No value when the colour cannot be encoded
    // (a component that is not a finite number); the owner then stores empty data.
    std::optional<std::string> storedData() const;

    // The colour read back from the settings key: undecodable or absent data gives the default, and
    // so does either of the two earlier defaults (0.08, 0.52, 1) and (0.18, 0.68, 1).
    static HalvaneThemeColor fromStoredData(const std::optional<std::string>& data);

    friend bool operator==(const HalvaneThemeColor&, const HalvaneThemeColor&) = default;
};

} // namespace quillfen
