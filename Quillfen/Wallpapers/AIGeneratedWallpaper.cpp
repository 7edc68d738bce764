/*
 * Reads a scene (a background color and layers of repeated shapes) from JSON, writes it back and
 * paints it for a given moment. There are two ways in: validated() enforces known keys, ranges and
 * totals and fills in defaults, while fromJsonValue() asks only for presence and type, so a scene
 * it returns may still fail isValid(). isValid() has no rules of its own but sends the scene
 * through its JSON text into validated(). draw() therefore guards against values out of range
 * itself. It keeps nothing between frames: positions follow from seed, object index and time
 * alone.
 */
#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSizeF>
#include <QString>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

// The position in these tables is the enum value in both directions: caseNamed() casts the index
// to the enum and rawValue() indexes with it. Reordering one side alone would swap meanings
// without an error. The names are also what toJson() writes, so renaming one makes scenes saved
// with the old name unreadable.
constexpr const char* shapeNames[] = {"circle", "ring", "star", "wave"};
constexpr const char* motionNames[] = {"drift", "orbit", "pulse", "still"};
constexpr const char* shapeMotionMessage = "shape: circle/ring/star/wave; motion: drift/orbit/pulse/still";

// The keys toJson() writes must be listed here and in layerKeys(), or isValid() would refuse
// scenes that are in order.
const std::set<std::string>& sceneKeys()
{
    static const std::set<std::string> keys{"name", "background", "layers", "speed", "opacity"};
    return keys;
}

const std::set<std::string>& layerKeys()
{
    static const std::set<std::string> keys{
        "shape", "motion", "color", "count", "x", "y", "size", "spread", "speed", "opacity", "seed"};
    return keys;
}

// The match is exact, including case: "star" in shapeNames gives index 2, "Star" gives nothing.
template <typename E, std::size_t N> std::optional<E> caseNamed(const char* const (&names)[N], std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Counts characters as a reader sees them, not bytes: an "e" followed by a combining accent is
// three bytes in UTF-8 but counts as one. The finder starts at position 0, so "abc" stops at 1, 2
// and 3 before -1 ends the loop, and an empty text gives 0.
std::size_t graphemeCount(const std::string& text)
{
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool isBlank(const std::string& text)
{
    return QString::fromStdString(text).trimmed().isEmpty();
}

// Exactly seven bytes, so the short form "#FFF" and color names are refused.
bool isHexColor(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// A bound as the assistant's messages print it: shortest form, always with a fractional digit.
std::string boundText(double value)
{
    std::string text = nlohmann::json(value).dump();
    // Looking for an exponent as well keeps ".0" from being put behind one, where the text would
    // no longer be a number.
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Both bounds belong to the range. With `whole` set, 2.0 passes and 2.5 does not.
struct NumberRule {
    const char* key;
    double minimum;
    double maximum;
    bool whole;
};

// The fallback serves a missing key only and is not held against the rule itself. A value that is
// present but wrong is an error: a count of 2.5 gives "count must be a whole number in
// 1.0...48.0".
Result<double, std::string> numberArgument(
    const AIJSONValue::Object& arguments, const NumberRule& rule, double fallback)
{
    const auto it = arguments.find(rule.key);
    if (it == arguments.end()) {
        return fallback;
    }
    const double* number = it->second.asNumber();
    const bool fits = number && std::isfinite(*number) && *number >= rule.minimum && *number <= rule.maximum
        && (!rule.whole || std::trunc(*number) == *number);
    if (!fits) {
        return Failure(std::string(rule.key) + " must be a " + (rule.whole ? "whole " : "") + "number in "
            + boundText(rule.minimum) + "..." + boundText(rule.maximum));
    }
    return *number;
}

// A layer's numbers in the order of its fields: count, x, y, size, spread, speed, opacity, seed.
void setLayerNumbers(AIGeneratedWallpaper::Layer& layer, const double (&numbers)[8])
{
    // The casts need whole numbers that fit 64 bits. Both callers see to that first: validated()
    // through its rules, fromJsonValue() through its own size test.
    layer.count = static_cast<std::int64_t>(numbers[0]);
    layer.x = numbers[1];
    layer.y = numbers[2];
    layer.size = numbers[3];
    layer.spread = numbers[4];
    layer.speed = numbers[5];
    layer.opacity = numbers[6];
    layer.seed = static_cast<std::int64_t>(numbers[7]);
}

// The pointer leads into the object itself, so it must not outlive it. A missing key gives null.
const AIJSONValue* member(const AIJSONValue::Object& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

} // namespace

std::string_view rawValue(AIGeneratedWallpaper::Shape shape)
{
    return shapeNames[static_cast<int>(shape)];
}

std::string_view rawValue(AIGeneratedWallpaper::Motion motion)
{
    return motionNames[static_cast<int>(motion)];
}

Result<void, std::string> rejectUnknownWallpaperFields(
    const AIJSONValue::Object& arguments, const std::set<std::string>& allowed)
{
    // The object's keys are kept in ascending order: the first unknown one is the one reported.
    for (const auto& [key, value] : arguments) {
        if (!allowed.contains(key)) {
            return Failure("Unknown wallpaper field '" + key + "'");
        }
    }
    return {};
}

// A fallback covers only a missing key: a motion of 5 fails although motion has a default. Without
// a fallback, a missing key and a wrong type give the same message.
Result<std::string, std::string> wallpaperStringArgument(
    const AIJSONValue::Object& arguments, const std::string& key, std::optional<std::string> fallback)
{
    const auto it = arguments.find(key);
    if (it == arguments.end()) {
        if (fallback) {
            return *fallback;
        }
        return Failure(key + " must be a string");
    }
    if (const std::string* text = it->second.asString()) {
        return *text;
    }
    return Failure(key + " must be a string");
}

Result<std::string, std::string> wallpaperColorArgument(const AIJSONValue::Object& arguments, const std::string& key)
{
    auto text = wallpaperStringArgument(arguments, key);
    if (!text) {
        return text;
    }
    if (!isHexColor(text.value())) {
        return Failure(key + " must be a #RRGGBB color");
    }
    return text;
}

// Does not fail: text that cannot be read as a color gives black, which matters because
// fromJsonValue() lets color texts through unchecked. "#FF8000" becomes 0xFF8000, hence red
// 255/255 = 1, green 128/255 ≈ 0.502 and blue 0. The result is opaque; draw() applies the layer's
// opacity.
QColor wallpaperColor(std::string_view hex)
{
    unsigned value = 0;
    if (hex.size() == 7 && hex[0] == '#') {
        bool ok = false;
        value = QString::fromLatin1(hex.data() + 1, 6).toUInt(&ok, 16);
        if (!ok) {
            value = 0;
        }
    }
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
        float((value & 0xFF) / 255.0), 1.0f);
}

// Stops at the first problem, so the order of the steps decides which message is reported. Shape
// and color are required; motion and the numbers have defaults.
Result<AIGeneratedWallpaper::Layer, std::string> AIGeneratedWallpaper::Layer::validated(
    const AIJSONValue& arguments, std::size_t index)
{
    const AIJSONValue::Object* object = arguments.asObject();
    if (!object) {
        return Failure(std::string("Each layer must be an object"));
    }
    if (auto rejected = rejectUnknownWallpaperFields(*object, layerKeys()); !rejected) {
        return Failure(rejected.error());
    }
    auto shape = wallpaperStringArgument(*object, "shape");
    if (!shape) {
        return Failure(shape.error());
    }
    auto motion = wallpaperStringArgument(*object, "motion", std::string("drift"));
    if (!motion) {
        return Failure(motion.error());
    }
    const auto shapeCase = caseNamed<Shape>(shapeNames, shape.value());
    const auto motionCase = caseNamed<Motion>(motionNames, motion.value());
    if (!shapeCase || !motionCase) {
        return Failure(std::string(shapeMotionMessage));
    }
    auto color = wallpaperColorArgument(*object, "color");
    if (!color) {
        return Failure(color.error());
    }
    Layer layer;
    layer.shape = *shapeCase;
    layer.motion = *motionCase;
    layer.color = std::move(color).value();
    // The rows must stand in the order setLayerNumbers() expects, since the values are handed over
    // by position. A missing seed becomes the layer's index plus one (1 for the first layer, 2 for
    // the second), so that otherwise equal layers without seeds do not lie on top of each other.
    const struct {
        NumberRule rule;
        double fallback;
    } numbers[] = {
        {{"count", 1, 48, true}, 1},
        {{"x", 0, 1, false}, 0.5},
        {{"y", 0, 1, false}, 0.5},
        {{"size", 0.002, 0.5, false}, 0.04},
        {{"spread", 0, 1, false}, 0.5},
        {{"speed", -1, 1, false}, 0.2},
        {{"opacity", 0.01, 1, false}, 0.8},
        {{"seed", 0, 100000, true}, double(index + 1)},
    };
    // Sized by the table, while setLayerNumbers() takes exactly eight values: a row added to the
    // table alone does not compile.
    double values[std::size(numbers)] = {};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        auto value = numberArgument(*object, numbers[i].rule, numbers[i].fallback);
        if (!value) {
            return Failure(value.error());
        }
        values[i] = value.value();
    }
    setLayerNumbers(layer, values);
    return layer;
}

Result<AIGeneratedWallpaper, std::string> AIGeneratedWallpaper::validated(const AIJSONValue::Object& arguments)
{
    if (auto rejected = rejectUnknownWallpaperFields(arguments, sceneKeys()); !rejected) {
        return Failure(rejected.error());
    }
    auto name = wallpaperStringArgument(arguments, "name");
    if (!name) {
        return Failure(name.error());
    }
    // The blank test also catches the empty name, so only the upper limit is left for the count. A
    // name of spaces alone is refused.
    if (isBlank(name.value()) || graphemeCount(name.value()) > 80) {
        return Failure(std::string("name must contain 1...80 characters"));
    }
    auto background = wallpaperColorArgument(arguments, "background");
    if (!background) {
        return Failure(background.error());
    }
    const AIJSONValue* layersValue = member(arguments, "layers");
    const AIJSONValue::Array* layers = layersValue ? layersValue->asArray() : nullptr;
    // A missing key, a value that is not an array, an empty array and one that is too long share
    // this message.
    if (!layers || layers->empty() || layers->size() > 6) {
        return Failure(std::string("layers must contain 1...6 layer objects"));
    }
    AIGeneratedWallpaper scene;
    scene.name = std::move(name).value();
    scene.background = std::move(background).value();
    for (std::size_t i = 0; i < layers->size(); ++i) {
        auto layer = Layer::validated((*layers)[i], i);
        if (!layer) {
            return Failure(layer.error());
        }
        scene.layers.push_back(std::move(layer).value());
    }
    // The totals are needed besides the limits of the single layers: six layers of 48 would pass
    // one by one and still make 288 objects. Four full layers reach exactly 192.
    std::int64_t objects = 0;
    double glow = 0;
    for (const Layer& layer : scene.layers) {
        objects += layer.count;
        if (layer.shape == Shape::circle) {
            // Circles are painted as gradient discs whose radius grows with size, so count × size²
            // stands for the area they fill. Six circles of size 0.5 give 6 × 0.25 = 1.5 and just
            // pass; a seventh gives 1.75 and is refused.
            glow += double(layer.count) * layer.size * layer.size;
        }
    }
    if (objects > 192) {
        return Failure(std::string("Use at most 192 total objects across all layers"));
    }
    if (!(glow <= 1.5)) {
        return Failure(std::string("Reduce glow count or size: sum of circle count × size² must be at most 1.5"));
    }
    return scene;
}

// Going by way of the JSON keeps the rules in one place: a limit changed in validated() holds here
// too. An empty text means the scene could not be written, so it is not valid either.
bool AIGeneratedWallpaper::isValid() const
{
    const std::string text = toJsonText();
    if (text.empty()) {
        return false;
    }
    // With exceptions turned off, a parse error comes back as a discarded value, which the next
    // test catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return false;
    }
    const AIJSONValue value = AIJSONValue::fromJson(json);
    const AIJSONValue::Object* object = value.asObject();
    return object && AIGeneratedWallpaper::validated(*object).ok();
}

// For a still layer or one of speed 0, time drops out of the sums in draw(), so without other
// layers the picture is the same at every moment. A scene without layers is not animated.
bool AIGeneratedWallpaper::isAnimated() const
{
    return std::any_of(layers.begin(), layers.end(),
        [](const Layer& layer) { return layer.motion != Motion::still && layer.speed != 0; });
}

// Writes the numbers even when they equal the defaults, because fromJsonValue() fills in none and
// refuses a layer that lacks one.
nlohmann::json AIGeneratedWallpaper::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    json["name"] = name;
    json["background"] = background;
    nlohmann::json stored = nlohmann::json::array();
    for (const Layer& layer : layers) {
        nlohmann::json object = nlohmann::json::object();
        object["shape"] = std::string(rawValue(layer.shape));
        object["motion"] = std::string(rawValue(layer.motion));
        object["color"] = layer.color;
        object["count"] = layer.count;
        object["x"] = layer.x;
        object["y"] = layer.y;
        object["size"] = layer.size;
        object["spread"] = layer.spread;
        object["speed"] = layer.speed;
        object["opacity"] = layer.opacity;
        object["seed"] = layer.seed;
        stored.push_back(std::move(object));
    }
    json["layers"] = std::move(stored);
    return json;
}

std::string AIGeneratedWallpaper::toJsonText() const
{
    try {
        // The strict handler throws on text that is not UTF-8 instead of replacing the bad bytes,
        // so a damaged name is not written in altered form.
        return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot be written.
        return {};
    }
}

AIJSONValue AIGeneratedWallpaper::toJsonValue() const
{
    return AIJSONValue::fromJson(toJson());
}

// Checks structure only: unknown keys are ignored, and ranges, totals and color texts are not
// looked at. Callers that need those kept must ask isValid() afterwards.
Result<AIGeneratedWallpaper, std::string> AIGeneratedWallpaper::fromJsonValue(const AIJSONValue& value)
{
    const AIJSONValue::Object* object = value.asObject();
    if (!object) {
        return Failure(std::string("The scene is not an object"));
    }
    const auto text = [&](const AIJSONValue::Object& from, const char* key) -> const std::string* {
        const AIJSONValue* found = member(from, key);
        return found ? found->asString() : nullptr;
    };
    const std::string* name = text(*object, "name");
    const std::string* background = text(*object, "background");
    const AIJSONValue* layersValue = member(*object, "layers");
    const AIJSONValue::Array* layers = layersValue ? layersValue->asArray() : nullptr;
    if (!name || !background || !layers) {
        return Failure(std::string("The scene lacks its name, background or layers"));
    }
    AIGeneratedWallpaper scene;
    scene.name = *name;
    scene.background = *background;
    for (const AIJSONValue& element : *layers) {
        const AIJSONValue::Object* stored = element.asObject();
        if (!stored) {
            return Failure(std::string("A layer is not an object"));
        }
        const std::string* shape = text(*stored, "shape");
        const std::string* motion = text(*stored, "motion");
        const std::string* color = text(*stored, "color");
        const auto shapeCase = shape ? caseNamed<Shape>(shapeNames, *shape) : std::nullopt;
        const auto motionCase = motion ? caseNamed<Motion>(motionNames, *motion) : std::nullopt;
        if (!shapeCase || !motionCase || !color) {
            return Failure(std::string("A layer lacks its shape, motion or color"));
        }
        double numbers[8] = {};
        // The same order as in setLayerNumbers(); positions 0 and 7, count and seed, are the ones
        // that must be whole.
        const char* keys[8] = {"count", "x", "y", "size", "spread", "speed", "opacity", "seed"};
        for (std::size_t i = 0; i < 8; ++i) {
            const AIJSONValue* found = member(*stored, keys[i]);
            const double* number = found ? found->asNumber() : nullptr;
            const bool whole = i == 0 || i == 7;
            // 9.2e18 lies just below the largest 64-bit integer (about 9.22e18), so the later cast
            // stays in range. Infinity fails this limit, and NaN fails the comparison with its
            // truncated self.
            if (!number || (whole && (std::trunc(*number) != *number || std::abs(*number) > 9.2e18))) {
                return Failure(std::string("A layer's ") + keys[i] + " is missing or of the wrong type");
            }
            numbers[i] = *number;
        }
        Layer layer;
        layer.shape = *shapeCase;
        layer.motion = *motionCase;
        layer.color = *color;
        setLayerNumbers(layer, numbers);
        scene.layers.push_back(std::move(layer));
    }
    return scene;
}

void AIGeneratedWallpaper::draw(QPainter& painter, double time, double opacity, const QSizeF& size) const
{
    const double W = size.width();
    const double H = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Multiplied with the opacity already set, so a caller's own fade is kept: 0.5 on a painter at
    // 0.5 draws at 0.25. The background fades along with the layers.
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillRect(QRectF(0, 0, W, H), wallpaperColor(background));
    // Sizes follow the shorter side, positions follow width and height separately. At 800 × 600 a
    // size of 0.1 gives a radius of 60.
    const double M = std::min(W, H);
    for (const Layer& layer : layers) {
        // A scene from fromJsonValue() may carry a count of zero or below.
        if (layer.count <= 0) {
            continue;
        }
        QColor C = wallpaperColor(layer.color);
        C.setAlphaF(float(C.alphaF() * std::clamp(layer.opacity, 0.0, 1.0)));
        QColor clear = C;
        clear.setAlphaF(0);
        const double R = M * layer.size;
        const double B = double(layer.seed) * 0.731;
        const double P = time * layer.speed;
        // P is time scaled by speed, so a negative speed runs the motion backwards. Q turns the
        // whole layer and is used by orbit alone; V shifts the phase of a wave and runs for every
        // motion but still.
        const double Q = layer.motion == Motion::orbit ? P * 0.4 : 0;
        const double V = layer.motion == Motion::still ? 0 : P;
        // Repeats the limit of validated(), since an unvalidated count could be huge and hold up
        // painting.
        const std::int64_t count = std::min<std::int64_t>(layer.count, 48);
        for (std::int64_t i = 0; i < count; ++i) {
            // The square root spaces the objects evenly by area rather than crowding them in the
            // middle: four objects at spread 0.5 lie at 0.25, 0.354, 0.433 and 0.5, and the next
            // lines halve that. Each is turned 2.399963 radians (about 137.5 degrees) further than
            // the last. A lone object sits on the layer's own point.
            const double D = count == 1 ? 0 : layer.spread * std::sqrt(double(i + 1) / double(count));
            const double a = B + double(i) * 2.399963;
            double X = layer.x + std::cos(Q + a) * D * 0.5;
            double Y = layer.y + std::sin(Q + a) * D * 0.5;
            // Runs between 0.5 and 1, so a pulsing shape only shrinks and stays within the size
            // that the glow limit counted.
            const double K = layer.motion == Motion::pulse ? std::sin(P + a) * 0.25 + 0.75 : 1;
            if (layer.motion == Motion::drift) {
                // Uses the spread and not D, so a lone object sways too, by up to 0.15 × spread.
                // The different rates for X and Y keep the path from being a plain circle.
                X += layer.spread * std::sin(P * 0.3 + a) * 0.15;
                Y += layer.spread * std::cos(P * 0.2 + a) * 0.15;
            }
            const double r = R * K;
            const QPointF centre(W * X, H * Y);
            switch (layer.shape) {
            case Shape::circle: {
                // An unvalidated size can be zero or negative; such a circle is not drawn.
                if (r <= 0) {
                    break;
                }
                QRadialGradient glow(centre, r);
                glow.setColorAt(0, C);
                glow.setColorAt(1, clear);
                painter.setPen(Qt::NoPen);
                painter.setBrush(glow);
                painter.drawEllipse(centre, r, r);
                break;
            }
            case Shape::ring: {
                // The line is 3.5 % of the radius but at least 0.5 wide: radius 60 gives 2.1,
                // radius 10 would give 0.35 and gets 0.5.
                QPen pen(C, std::max(r * 0.035, 0.5), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(centre, r, r);
                break;
            }
            case Shape::star: {
                QPolygonF star;
                // Eight corners 45 degrees apart, in turn at the full radius and at 0.22 of it,
                // make a star with four tips, the first pointing right. At radius 100 the notches
                // lie 22 from the centre.
                for (int k = 0; k < 8; ++k) {
                    const double angle = k * std::numbers::pi / 4;
                    const double radius = k % 2 == 0 ? r : 0.22 * r;
                    star << QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
                }
                // Pen and brush carry over from the shape drawn before, so each case sets both;
                // without this a star after a ring would get an outline.
                painter.setPen(Qt::NoPen);
                painter.setBrush(C);
                painter.drawPolygon(star, Qt::WindingFill);
                break;
            }
            case Shape::wave: {
                QPainterPath path;
                // 49 points joined by 48 straight pieces span the full width. The phase grows by
                // 4π on the way, which makes two whole waves of 24 pieces each. Only the height of
                // the centre counts here, not its X.
                for (int j = 0; j <= 48; ++j) {
                    const double u = j / 48.0;
                    const QPointF point(W * u, centre.y() + r * std::sin(V + a + u * 4 * std::numbers::pi));
                    if (j == 0) {
                        path.moveTo(point);
                    } else {
                        path.lineTo(point);
                    }
                }
                QPen pen(C, std::max(r * 0.08, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
                pen.setMiterLimit(10);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(path);
                break;
            }
            }
        }
    }
    painter.restore();
}

} // namespace quillfen
