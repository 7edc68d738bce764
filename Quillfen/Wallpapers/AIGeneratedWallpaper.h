#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QColor;
class QPainter;
class QSizeF;

namespace quillfen {

// A wallpaper scene the assistant designs: a background colour and one to six layers of procedurally
// drawn objects (soft glows, rings, four-pointed stars, waves), each layer with its own motion. It is
// validated strictly when the assistant writes it and again whenever a stored copy is read.
struct AIGeneratedWallpaper {
    enum class Shape { circle, ring, star, wave };
    enum class Motion { drift, orbit, pulse, still };

    struct Layer {
        Shape shape = Shape::circle;
        Motion motion = Motion::drift;
        std::string color;
        std::int64_t count = 1;
        double x = 0.5;
        double y = 0.5;
        double size = 0.04;
        double spread = 0.5;
        double speed = 0.2;
        double opacity = 0.8;
        std::int64_t seed = 1;

        friend bool operator==(const Layer&, const Layer&) = default;

        // One element of "layers" from a tool call; `index` (zero-based) gives the default seed. A
        // failure carries the message the assistant is shown.
        static Result<Layer, std::string> validated(const AIJSONValue& arguments, std::size_t index);
    };

    std::string name;
    std::string background;
    std::vector<Layer> layers;

    friend bool operator==(const AIGeneratedWallpaper&, const AIGeneratedWallpaper&) = default;

    // The argument object of a tool call as a scene; a failure carries the message the assistant is
    // shown ("Invalid app action: " is the router's).
    static Result<AIGeneratedWallpaper, std::string> validated(const AIJSONValue::Object& arguments);

    // Whether this scene, stored and read back, still passes validation.
    bool isValid() const;
    // Whether any layer moves: a motion other than still, at a speed other than 0.
    bool isAnimated() const;

    // Draws the scene over (0, 0, size): `time` is the wallpaper's animation time in seconds and
    // `opacity` the wallpaper's own, which multiplies everything, the background included.
    void draw(QPainter& painter, double time, double opacity, const QSizeF& size) const;

    // The stored form: {"name", "background", "layers": [{all eleven keys}]}; every key is required
    // when it is read back.
    nlohmann::json toJson() const;
    std::string toJsonText() const; // compact; empty when it cannot be written
    AIJSONValue toJsonValue() const;
    static Result<AIGeneratedWallpaper, std::string> fromJsonValue(const AIJSONValue& value);
};

std::string_view rawValue(AIGeneratedWallpaper::Shape shape);
std::string_view rawValue(AIGeneratedWallpaper::Motion motion);

// The argument readers that the scene and the wallpaper command share. Each failure is the message.
// The first key of `arguments`, in ascending order, outside `allowed`.
Result<void, std::string> rejectUnknownWallpaperFields(
    const AIJSONValue::Object& arguments, const std::set<std::string>& allowed);
// The string under `key`; absent: `fallback` when given, else a failure.
Result<std::string, std::string> wallpaperStringArgument(
    const AIJSONValue::Object& arguments, const std::string& key, std::optional<std::string> fallback = std::nullopt);
// A required "#RRGGBB" colour, returned as written.
Result<std::string, std::string> wallpaperColorArgument(const AIJSONValue::Object& arguments, const std::string& key);
// An opaque sRGB colour from "#RRGGBB"; a text that does not read is black.
QColor wallpaperColor(std::string_view hex);

} // namespace quillfen
