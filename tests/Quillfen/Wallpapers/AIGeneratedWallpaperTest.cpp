// The assistant's wallpaper scene: strict validation with its messages, the stored form, and drawing.
#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

using nlohmann::json;

// The result of asObject() is dereferenced without a check, so callers must pass a JSON object.
// Returning by value copies the fields out before the temporary value is destroyed.
AIJSONValue::Object arguments(const json& object)
{
    return *AIJSONValue::fromJson(object).asObject();
}

// Shape and colour are the only fields set here, so each other property of the layer takes its
// default. Tests add one field at a time to this base.
json layer(const char* shape = "circle")
{
    return json{{"shape", shape}, {"color", "#33AAFF"}};
}

// The scene passes validation as it stands, so a case that changes one thing fails for that reason
// alone.
json scene(json layers = json::array({layer()}))
{
    return json{{"name", "Blue field"}, {"background", "#000010"}, {"layers", std::move(layers)}};
}

// Turns both outcomes into text, so that accepted and rejected scenes can share one table:
// "passed" or the validation message.
std::string failure(const json& object)
{
    const auto result = AIGeneratedWallpaper::validated(arguments(object));
    return result ? std::string("passed") : result.error();
}

TEST(AIGeneratedWallpaper, ValidationFailsWithTheFirstFaultsMessage)
{
    // Each emoji takes four bytes in UTF-8, so this name is 320 bytes long but 80 characters. It
    // passes only if the limit counts characters and not bytes.
    const std::string emoji80 = [] {
        std::string text;
        for (int i = 0; i < 80; ++i) {
            text += "\xF0\x9F\x8C\x8A"; // one wave emoji, one user-perceived character
        }
        return text;
    }();
    struct Case {
        const char* what;
        json object;
        std::string message;
    };
    // This scene has three faults and must report one. The JSON object keeps its keys sorted, so
    // "alpha" comes before "zeta" although it was added later, and unknown keys are looked for
    // before the type of the name.
    json extraKeys = scene();
    extraKeys["zeta"] = 1;
    extraKeys["alpha"] = 1;
    extraKeys["name"] = 5; // not examined: the unknown key comes first
    json layerObject = scene();
    layerObject["layers"] = json{{"shape", "circle"}};
    json eightyOne = scene();
    eightyOne["name"] = emoji80 + "\xF0\x9F\x8C\x8A";
    json spaces = scene();
    // A name of nothing but whitespace counts as empty and gets the same message as one that is
    // too long.
    spaces["name"] = "   \n ";
    json noName = scene();
    noName.erase("name");
    const auto withLayer = [](json l) { return scene(json::array({std::move(l)})); };
    json capitalMotion = layer();
    capitalMotion["motion"] = "Drift";
    json badShape = layer("hexagon");
    json noShape = layer();
    noShape.erase("shape");
    json countFraction = layer();
    // The value lies inside the range 1 to 48, so being a fraction is the only thing wrong with
    // it.
    countFraction["count"] = 2.5;
    json countText = layer();
    countText["count"] = "3";
    json sizeLarge = layer();
    sizeLarge["size"] = 0.6;
    json speedLow = layer();
    speedLow["speed"] = -1.5;
    json seedHigh = layer();
    seedHigh["seed"] = 100001;
    json opacityLow = layer();
    // Zero is refused because the range starts at 0.01, so a layer cannot be fully invisible.
    opacityLow["opacity"] = 0;
    json layerExtra = layer();
    layerExtra["blur"] = 1;
    json sevenLayers = scene(json::array());
    for (int i = 0; i < 7; ++i) {
        sevenLayers["layers"].push_back(layer("ring"));
    }
    // Four layers of 48 rings make exactly 192 objects, the highest total allowed.
    json fiveLayers = scene(json::array());
    for (int i = 0; i < 4; ++i) {
        json big = layer("ring");
        big["count"] = 48;
        fiveLayers["layers"].push_back(big);
    }
    // The copy must be taken before the next line adds the star. That star has the default count
    // of 1 and brings the five-layer scene to 193 objects.
    json fourLayers = fiveLayers;
    fiveLayers["layers"].push_back(layer("star"));
    // Count and size are each within their own range, but together they exceed the glow budget: 48
    // × 0.18² = 48 × 0.0324 = 1.5552, above 1.5.
    json glow = layer("circle");
    glow["count"] = 48;
    glow["size"] = 0.18;
    // The same numbers with another shape must pass, since only circles count towards the glow
    // budget.
    json ringGlow = glow;
    ringGlow["shape"] = "ring";

    const Case cases[] = {
        {"two unknown keys", extraKeys, "Unknown wallpaper field 'alpha'"},
        {"no name", noName, "name must be a string"},
        {"81 characters", eightyOne, "name must contain 1...80 characters"},
        {"blank name", spaces, "name must contain 1...80 characters"},
        {"background without #",
            [] {
                json s = scene();
                // Seven characters is the right length for a colour, so the missing # alone must
                // cause the refusal.
                s["background"] = "1234567";
                return s;
            }(),
            "background must be a #RRGGBB color"},
        {"five digits",
            [] {
                json s = scene();
                s["background"] = "#12345";
                return s;
            }(),
            "background must be a #RRGGBB color"},
        {"non-hex digit",
            [] {
                json s = scene();
                s["background"] = "#12345G";
                return s;
            }(),
            "background must be a #RRGGBB color"},
        {"background number",
            [] {
                json s = scene();
                s["background"] = 7;
                return s;
            }(),
            "background must be a string"},
        {"layers as object", layerObject, "layers must contain 1...6 layer objects"},
        {"no layers", scene(json::array()), "layers must contain 1...6 layer objects"},
        {"seven layers", sevenLayers, "layers must contain 1...6 layer objects"},
        {"layer not an object", scene(json::array({3})), "Each layer must be an object"},
        {"unknown layer key", withLayer(layerExtra), "Unknown wallpaper field 'blur'"},
        {"capitalised motion", withLayer(capitalMotion),
            "shape: circle/ring/star/wave; motion: drift/orbit/pulse/still"},
        {"unknown shape", withLayer(badShape), "shape: circle/ring/star/wave; motion: drift/orbit/pulse/still"},
        {"no shape", withLayer(noShape), "shape must be a string"},
        {"count 2.5", withLayer(countFraction), "count must be a whole number in 1.0...48.0"},
        {"count as text", withLayer(countText), "count must be a whole number in 1.0...48.0"},
        {"size 0.6", withLayer(sizeLarge), "size must be a number in 0.002...0.5"},
        {"speed -1.5", withLayer(speedLow), "speed must be a number in -1.0...1.0"},
        {"seed 100001", withLayer(seedHigh), "seed must be a whole number in 0.0...100000.0"},
        {"opacity 0", withLayer(opacityLow), "opacity must be a number in 0.01...1.0"},
        {"193 objects", fiveLayers, "Use at most 192 total objects across all layers"},
        {"192 objects", fourLayers, "passed"},
        {"glow budget", withLayer(glow), "Reduce glow count or size: sum of circle count × size² must be at most 1.5"},
        {"rings have no glow budget", withLayer(ringGlow), "passed"},
        {"80 emoji",
            [&] {
                json s = scene();
                s["name"] = emoji80;
                return s;
            }(),
            "passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.object), c.message);
    }
}

// Fields left out get defaults, and text that was given is kept as written: the spaces around the
// name and the mixed case of the colour survive validation.
TEST(AIGeneratedWallpaper, DefaultsAndWhatIsStored)
{
    json mixedCase = scene(json::array({layer("ring"), layer("wave")}));
    mixedCase["name"] = "  Spaced  ";
    mixedCase["background"] = "#aBcDeF";
    mixedCase["speed"] = 0.5; // read by the wallpaper command, allowed here
    const auto result = AIGeneratedWallpaper::validated(arguments(mixedCase));
    ASSERT_TRUE(result) << result.error();
    const AIGeneratedWallpaper& s = result.value();
    EXPECT_EQ(s.name, "  Spaced  ");
    EXPECT_EQ(s.background, "#aBcDeF");
    ASSERT_EQ(s.layers.size(), 2U);
    EXPECT_EQ(s.layers[0].motion, AIGeneratedWallpaper::Motion::drift);
    // The default seed follows the layer's place in the list, counted from 1, so two layers that
    // give no seed still get different ones.
    EXPECT_EQ(s.layers[0].seed, 1);
    EXPECT_EQ(s.layers[1].seed, 2);
    EXPECT_EQ(s.layers[1].count, 1);
    EXPECT_DOUBLE_EQ(s.layers[1].size, 0.04);
    EXPECT_DOUBLE_EQ(s.layers[1].opacity, 0.8);
    EXPECT_TRUE(s.isValid());
    EXPECT_TRUE(s.isAnimated());

    // Writing the scene out and reading it back must give an equal scene, with the filled-in
    // defaults included.
    const auto back = AIGeneratedWallpaper::fromJsonValue(s.toJsonValue());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), s);

    AIGeneratedWallpaper broken = s;
    // The fields can be changed freely after validation, so isValid() has to check the limits
    // again. Here 60 is above the highest count of 48.
    broken.layers[0].count = 60;
    EXPECT_FALSE(broken.isValid());
    // Starting again from the valid scene removes the bad count, so the name is the only fault
    // left to find.
    broken = s;
    broken.name = std::string("\xFF\xFE"); // not UTF-8: cannot be stored
    EXPECT_FALSE(broken.isValid());
}

TEST(AIGeneratedWallpaper, StillScenesAndColours)
{
    AIGeneratedWallpaper s
        = AIGeneratedWallpaper::validated(arguments(scene(json::array({layer("star"), layer("ring")})))).value();
    // Each layer stands still for a different reason: the first has the motion "still", the second
    // has speed 0 while its motion stays at the default drift. A scene is animated only if some
    // layer escapes both.
    s.layers[0].motion = AIGeneratedWallpaper::Motion::still;
    s.layers[1].speed = 0;
    EXPECT_FALSE(s.isAnimated());
    const auto frame = [&s](double t) {
        QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        s.draw(painter, t, 0.5, QSizeF(160, 90));
        return image;
    };
    // Two distant times must give the same picture, pixel for pixel, because nothing in the scene
    // may depend on time.
    EXPECT_EQ(frame(0), frame(137.5));

    // Each pair of hex digits is divided by 255, so 80 is 128 / 255 and not exactly one half. Text
    // that is not a colour gives black and no failure.
    EXPECT_EQ(wallpaperColor("#FF8000"), QColor::fromRgbF(1.0f, float(128 / 255.0), 0.0f, 1.0f));
    EXPECT_EQ(wallpaperColor("#zzzzzz"), QColor(Qt::black));
}

// With a single object, even the orbit motion at time 10 must not move it away from the layer's
// position. That position is a fraction of the canvas: 0.25 × 400 = 100 and 0.75 × 200 = 150.
TEST(AIGeneratedWallpaper, ALoneObjectSitsAtTheLayerCentre)
{
    json star = layer("star");
    star["motion"] = "orbit";
    star["x"] = 0.25;
    star["y"] = 0.75;
    star["size"] = 0.1;
    star["color"] = "#FF0000";
    // Full opacity makes the star's pixels pure red; a lower value would mix in the background and
    // break the exact comparisons.
    star["opacity"] = 1;
    const AIGeneratedWallpaper s = AIGeneratedWallpaper::validated(arguments(scene(json::array({star})))).value();
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    s.draw(painter, 10, 1, QSizeF(400, 200));
    // Painting is ended before the pixels are read, so that the image holds the finished drawing.
    painter.end();
    // The star's centre: red; a point on its right arm; between the arms: the background.
    EXPECT_EQ(image.pixelColor(100, 150), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(110, 150), QColor(255, 0, 0));
    // This point is 12 pixels right of the centre and 12 above it, on the diagonal between two
    // arms. The expected colour is the scene's background #000010, whose last pair is 16, and it
    // replaces the transparent fill.
    EXPECT_EQ(image.pixelColor(112, 138), QColor(0, 0, 16));
    // The point opposite the star across the middle of the canvas shows that no second copy is
    // drawn there.
    EXPECT_EQ(image.pixelColor(300, 50), QColor(0, 0, 16));
}

} // namespace
} // namespace quillfen
