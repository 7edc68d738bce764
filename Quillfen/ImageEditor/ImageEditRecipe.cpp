/*
 * Turns an image edit recipe into geometry, checks its limits and converts it to and from JSON.
 * One source-to-output map is derived from angle, turns, flips and crop; when these change,
 * annotations run back through the old map and forward through the new one. Decoders check
 * structure and types and throw DecodeError, which decodeText() turns into a failed Result. Ranges
 * outside the colour grade are left to validate(), which decoding does not call, so a decoded
 * recipe has to pass it separately.
 */
#include "Quillfen/ImageEditor/ImageEditRecipe.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillfen {

const char* message(ImageEditorFailure failure)
{
    switch (failure) {
    case ImageEditorFailure::invalid:
        return "This file could not be read as an image.";
    case ImageEditorFailure::tooLarge:
        return "Choose an image up to 40 megapixels and 100 MB.";
    case ImageEditorFailure::render:
        return "The image could not be rendered or saved.";
    }
    return "";
}

// The offset is computed from the already inverted a to d, so those have to be set first. With a =
// 2, d = 1 and tx = 10, the inverse has a = 0.5 and tx = -5, which takes x = 14 back to 2. A map
// with determinant 0 has no inverse and comes back unchanged.
ImageTransform ImageTransform::inverted() const
{
    const double determinant = a * d - b * c;
    if (determinant == 0) {
        return *this;
    }
    ImageTransform inverse;
    inverse.a = d / determinant;
    inverse.b = -b / determinant;
    inverse.c = -c / determinant;
    inverse.d = a / determinant;
    inverse.tx = -(inverse.a * tx + inverse.c * ty);
    inverse.ty = -(inverse.b * tx + inverse.d * ty);
    return inverse;
}

// Order matters: a shift by 10 followed by a doubling gives tx = 20, the reverse order gives 10.
ImageTransform ImageTransform::then(const ImageTransform& next) const
{
    ImageTransform result;
    result.a = next.a * a + next.c * b;
    result.b = next.b * a + next.d * b;
    result.c = next.a * c + next.c * d;
    result.d = next.b * c + next.d * d;
    result.tx = next.a * tx + next.c * ty + next.tx;
    result.ty = next.b * tx + next.d * ty + next.ty;
    return result;
}

double& recipeField(ImageEditRecipe& recipe, ImageRecipeField field)
{
    switch (field) {
    case ImageRecipeField::exposure:
        return recipe.exposure;
    case ImageRecipeField::sharpness:
        return recipe.sharpness;
    case ImageRecipeField::angle:
        return recipe.angle;
    case ImageRecipeField::contrast:
        return recipe.color.contrast;
    case ImageRecipeField::vibrance:
        return recipe.color.vibrance;
    case ImageRecipeField::shadows:
        return recipe.color.shadows;
    case ImageRecipeField::highlights:
        return recipe.color.highlights;
    case ImageRecipeField::temperature:
        return recipe.color.temperature;
    case ImageRecipeField::tint:
        return recipe.color.tint;
    }
    return recipe.exposure;
}

double recipeField(const ImageEditRecipe& recipe, ImageRecipeField field)
{
    // The cast selects the mutable overload; without it this function would call itself endlessly.
    // The reference is only read, so the const recipe is not written.
    return recipeField(const_cast<ImageEditRecipe&>(recipe), field);
}

// Counts grapheme clusters, not bytes: an e followed by a combining acute accent is three bytes
// but counts as one. The finder starts at position 0 and gives -1 past the end, so empty text
// counts 0.
int userPerceivedLength(std::string_view text)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// Cuts at a grapheme boundary, so no cluster is split. Text shorter than `count` comes back whole,
// and a count of 0 or less gives an empty string.
std::string userPerceivedPrefix(std::string_view text, int count)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            break;
        }
        end = next;
    }
    return string.left(end).toStdString();
}

namespace {

bool finite(double value)
{
    return std::isfinite(value);
}

bool inUnitRange(double value)
{
    return finite(value) && value >= 0 && value <= 1;
}

// Quarter turns give exact zeros and ones.
double snapped(double value)
{
    // The cosine of 90 degrees comes out near 6e-17 instead of 0, which would leak into the size
    // of a turned image.
    return std::abs(value) < 1e-12 ? 0 : value;
}

} // namespace

// Checks one mark by itself; the limits on how many marks and points there are belong to
// validate(). `kind` has to match a name in `kinds` exactly, including case, and a mark without
// points passes.
bool ImageMarkup::isValid() const
{
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)) {
        return false;
    }
    if (userPerceivedLength(text) > maximumTextLength) {
        return false;
    }
    if (!inUnitRange(red) || !inUnitRange(green) || !inUnitRange(blue)) {
        return false;
    }
    // The width is a fraction but may exceed 1, and points may lie outside 0 to 1, because
    // remapMarks() rescales both to a smaller crop: halving the crop's width turns 0.6 into 1.2.
    if (!finite(width) || width <= 0 || width >= 1000) {
        return false;
    }
    return std::all_of(points.begin(), points.end(), [](const ImagePoint& p) {
        return finite(p.x) && finite(p.y) && std::abs(p.x) < 1'000'000 && std::abs(p.y) < 1'000'000;
    });
}

int ImageEditRecipe::markPointCount() const
{
    int total = 0;
    for (const ImageMarkup& mark : marks) {
        total += static_cast<int>(mark.points.size());
    }
    return total;
}

// Each range check tests finite() as well, because comparisons with NaN are false and NaN would
// pass a test such as abs(exposure) > 3.
Result<void, ImageEditorFailure> ImageEditRecipe::validate() const
{
    const auto invalid = Failure(ImageEditorFailure::invalid);
    if (!finite(exposure) || std::abs(exposure) > 3) {
        return invalid;
    }
    if (!finite(sharpness) || sharpness < 0 || sharpness > 2) {
        return invalid;
    }
    if (!finite(angle) || std::abs(angle) > 15) {
        return invalid;
    }
    if (turns < 0 || turns > 3) {
        return invalid;
    }
    // The far edges may pass 1 by a millionth to allow for rounding: x + width = 1.0000005 is
    // accepted, 1.00001 is not. An empty crop is refused, as remapMarks() divides by the crop's
    // size.
    if (!finite(crop.x) || !finite(crop.y) || !finite(crop.width) || !finite(crop.height) || crop.x < 0 || crop.y < 0
        || crop.x + crop.width > 1.000001 || crop.y + crop.height > 1.000001 || crop.width <= 0 || crop.height <= 0) {
        return invalid;
    }
    if (marks.size() > static_cast<std::size_t>(maximumMarks)) {
        return invalid;
    }
    std::size_t points = 0;
    for (const ImageMarkup& mark : marks) {
        points += mark.points.size();
    }
    if (points > static_cast<std::size_t>(maximumMarkPoints)) {
        return invalid;
    }
    if (!std::all_of(marks.begin(), marks.end(), [](const ImageMarkup& mark) { return mark.isValid(); })) {
        return invalid;
    }
    return {};
}

// Rotates about the origin, mirrors, then shifts the bounding box of the four corners to start at
// (0, 0). For a 400 x 300 source with turns = 1 and angle = 0, the corners span x from -300 to 0
// and y from 0 to 400, so tx is 300 and the result is 300 x 400.
ImageGeometry ImageEditRecipe::geometry(double width, double height) const
{
    const double theta = (angle + 90.0 * turns) * std::numbers::pi / 180.0;
    const double c = snapped(std::cos(theta));
    const double s = snapped(std::sin(theta));
    ImageTransform m1{c, s, -s, c, 0, 0};
    // Negating a and c, the terms that yield x, mirrors after the rotation, so the flips follow
    // the axes of the turned image and not those of the source.
    if (flipX) {
        m1.a = -m1.a;
        m1.c = -m1.c;
    }
    if (flipY) {
        m1.b = -m1.b;
        m1.d = -m1.d;
    }
    const ImagePoint corners[]
        = {m1.apply({0, 0}), m1.apply({width, 0}), m1.apply({0, height}), m1.apply({width, height})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const ImagePoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    ImageGeometry result;
    result.transform = m1;
    result.transform.tx = -minX;
    result.transform.ty = -minY;
    result.width = maxX - minX;
    result.height = maxY - minY;
    // `crop` counts y down from the top while this space counts up, so the crop's lower edge
    // becomes y: with crop.y = 0.1, crop.height = 0.5 and a height of 400, y is 0.4 * 400 = 160.
    result.crop = {crop.x * result.width, (1 - crop.y - crop.height) * result.height, crop.width * result.width,
        crop.height * result.height};
    return result;
}

// Call this after changing the geometry fields. The marks are taken from `before`, so any already
// set on this recipe are replaced when they are remapped.
void ImageEditRecipe::remapMarks(const ImageEditRecipe& before, double width, double height)
{
    if (angle == before.angle && turns == before.turns && flipX == before.flipX && flipY == before.flipY
        && crop == before.crop) {
        return;
    }
    const ImageGeometry old = before.geometry(width, height);
    const ImageGeometry now = geometry(width, height);
    // Written as !(x > 0) so that NaN is caught along with zero and negative sizes.
    if (!(old.crop.width > 0) || !(now.crop.width > 0) || !(now.crop.height > 0)) {
        return;
    }
    const ImageTransform toSource = old.transform.inverted();
    std::vector<ImageMarkup> moved = before.marks;
    for (ImageMarkup& mark : moved) {
        for (ImagePoint& point : mark.points) {
            // Goes from fractions of the old crop, y down, to pixels, y up: in a 400 x 300 crop at
            // the origin, (0.5, 0.25) becomes (200, 225).
            const ImagePoint p{old.crop.minX() + point.x * old.crop.width, old.crop.maxY() - point.y * old.crop.height};
            const ImagePoint q = now.transform.apply(toSource.apply(p));
            point = {(q.x - now.crop.minX()) / now.crop.width, (now.crop.maxY() - q.y) / now.crop.height};
        }
        // The maps do not scale, so the stroke keeps its pixel width and only the fraction
        // changes: 0.01 of a 400 pixel crop is 4 pixels, or 0.02 of a 200 pixel crop.
        mark.width *= old.crop.width / now.crop.width;
    }
    marks = std::move(moved);
}

// ---- JSON ---------------------------------------------------------------------------------------

namespace {

using nlohmann::json;

// Carries an error out of nested decoders in one step. Only decodeText() catches it, so the code
// that throws it has to run inside its `decode` call.
struct DecodeError {
    std::string message;
};

// The result refers into `object`, which has to outlive it. A key holding null counts as present
// and is left to the caller's type check.
const json& member(const json& object, const char* key)
{
    if (!object.is_object()) {
        throw DecodeError{"expected an object"};
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodeError{std::string("missing key \"") + key + "\""};
    }
    return *found;
}

double number(const json& value, const char* key)
{
    if (!value.is_number()) {
        throw DecodeError{std::string("\"") + key + "\" is not a number"};
    }
    return value.get<double>();
}

std::string string(const json& value, const char* key)
{
    if (!value.is_string()) {
        throw DecodeError{std::string("\"") + key + "\" is not a string"};
    }
    return value.get<std::string>();
}

bool boolean(const json& value, const char* key)
{
    if (!value.is_boolean()) {
        throw DecodeError{std::string("\"") + key + "\" is not true or false"};
    }
    return value.get<bool>();
}

ImagePoint pair(const json& value, const char* key)
{
    if (!value.is_array() || value.size() != 2) {
        throw DecodeError{std::string("\"") + key + "\" holds a value that is not a pair of numbers"};
    }
    return {number(value[0], key), number(value[1], key)};
}

json encodeColor(const VideoEditorColor& color)
{
    json curves = json::array();
    for (const auto& curve : color.curves) {
        curves.push_back(curve);
    }
    return json{{"contrast", color.contrast}, {"vibrance", color.vibrance}, {"shadows", color.shadows},
        {"highlights", color.highlights}, {"temperature", color.temperature}, {"tint", color.tint},
        {"neutralRed", color.neutralRed}, {"neutralGreen", color.neutralGreen}, {"neutralBlue", color.neutralBlue},
        {"curves", curves}};
}

// Every key is optional (missing or null keeps the neutral value), a wrong type fails, and the values are
// brought into the grade's ranges.
VideoEditorColor decodeColor(const json& object)
{
    if (!object.is_object()) {
        throw DecodeError{"\"color\" is not an object"};
    }
    VideoEditorColor color;
    const auto read = [&](const char* key, double& field) {
        const auto found = object.find(key);
        if (found != object.end() && !found->is_null()) {
            field = number(*found, key);
        }
    };
    read("contrast", color.contrast);
    read("vibrance", color.vibrance);
    read("shadows", color.shadows);
    read("highlights", color.highlights);
    read("temperature", color.temperature);
    read("tint", color.tint);
    read("neutralRed", color.neutralRed);
    read("neutralGreen", color.neutralGreen);
    read("neutralBlue", color.neutralBlue);
    const auto curves = object.find("curves");
    if (curves != object.end() && !curves->is_null()) {
        if (!curves->is_array()) {
            throw DecodeError{"\"curves\" is not an array"};
        }
        // Curves in the data replace the default ones instead of adding to them. Unlike a null
        // key, a null inside a curve is refused by number().
        color.curves.clear();
        for (const json& curve : *curves) {
            if (!curve.is_array()) {
                throw DecodeError{"\"curves\" holds a value that is not an array"};
            }
            VideoEditorColor::Curve values;
            for (const json& value : curve) {
                values.push_back(number(value, "curves"));
            }
            color.curves.push_back(std::move(values));
        }
    }
    color.normalize();
    return color;
}

json encodeMark(const ImageMarkup& mark)
{
    json points = json::array();
    for (const ImagePoint& p : mark.points) {
        points.push_back(json::array({p.x, p.y}));
    }
    return json{{"kind", mark.kind}, {"text", mark.text}, {"points", points}, {"red", mark.red}, {"green", mark.green},
        {"blue", mark.blue}, {"width", mark.width}};
}

// All seven keys are required. Values are not judged here: a kind such as "Circle" decodes and is
// refused later by isValid().
ImageMarkup decodeMark(const json& object)
{
    ImageMarkup mark;
    mark.kind = string(member(object, "kind"), "kind");
    mark.text = string(member(object, "text"), "text");
    const json& points = member(object, "points");
    if (!points.is_array()) {
        throw DecodeError{"\"points\" is not an array"};
    }
    for (const json& p : points) {
        mark.points.push_back(pair(p, "points"));
    }
    mark.red = number(member(object, "red"), "red");
    mark.green = number(member(object, "green"), "green");
    mark.blue = number(member(object, "blue"), "blue");
    mark.width = number(member(object, "width"), "width");
    return mark;
}

// The keys and shapes have to match decodeRecipe(), which requires all nine; dropping one here
// would make newly saved recipes unreadable.
json encodeRecipe(const ImageEditRecipe& recipe)
{
    json marks = json::array();
    for (const ImageMarkup& mark : recipe.marks) {
        marks.push_back(encodeMark(mark));
    }
    return json{{"color", encodeColor(recipe.color)}, {"exposure", recipe.exposure}, {"sharpness", recipe.sharpness},
        {"angle", recipe.angle}, {"turns", recipe.turns}, {"flipX", recipe.flipX}, {"flipY", recipe.flipY},
        {"crop",
            json::array(
                {json::array({recipe.crop.x, recipe.crop.y}), json::array({recipe.crop.width, recipe.crop.height})})},
        {"marks", marks}};
}

ImageEditRecipe decodeRecipe(const json& object)
{
    ImageEditRecipe recipe;
    recipe.color = decodeColor(member(object, "color"));
    recipe.exposure = number(member(object, "exposure"), "exposure");
    recipe.sharpness = number(member(object, "sharpness"), "sharpness");
    recipe.angle = number(member(object, "angle"), "angle");
    const json& turns = member(object, "turns");
    if (!turns.is_number_integer()) {
        throw DecodeError{"\"turns\" is not an integer"};
    }
    // A count of 7 becomes 4 and -9 becomes -1, both outside 0 to 3. Cast straight to a 32-bit
    // int, 4294967297 would turn into 1 and pass.
    const auto turnCount = turns.get<std::int64_t>();
    // Out-of-range counts are kept out of the int and refused by validation.
    recipe.turns = static_cast<int>(std::clamp<std::int64_t>(turnCount, -1, 4));
    recipe.flipX = boolean(member(object, "flipX"), "flipX");
    recipe.flipY = boolean(member(object, "flipY"), "flipY");
    const json& crop = member(object, "crop");
    if (!crop.is_array() || crop.size() != 2) {
        throw DecodeError{"\"crop\" is not [[x, y], [width, height]]"};
    }
    const ImagePoint origin = pair(crop[0], "crop");
    const ImagePoint size = pair(crop[1], "crop");
    recipe.crop = {origin.x, origin.y, size.x, size.y};
    const json& marks = member(object, "marks");
    if (!marks.is_array()) {
        throw DecodeError{"\"marks\" is not an array"};
    }
    for (const json& mark : marks) {
        recipe.marks.push_back(decodeMark(mark));
    }
    return recipe;
}

// The false argument makes parse() return a discarded value instead of throwing. `parsed` lives
// until `decode` returns, which keeps the references from member() valid.
template <typename T, typename Decode> Result<T, std::string> decodeText(std::string_view text, Decode decode)
{
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return Failure(std::string("The data is not valid JSON."));
    }
    try {
        return decode(parsed);
    } catch (const DecodeError& error) {
        return Failure(error.message);
    }
}

} // namespace

// Strings in the recipe have to be valid UTF-8, as dump() throws on malformed bytes.
std::string encodeImageEditRecipe(const ImageEditRecipe& recipe)
{
    return encodeRecipe(recipe).dump();
}

Result<ImageEditRecipe, std::string> decodeImageEditRecipe(std::string_view json)
{
    return decodeText<ImageEditRecipe>(json, [](const nlohmann::json& object) { return decodeRecipe(object); });
}

std::string encodeImageEditorSession(const ImageEditorSession& session)
{
    json object{{"source", session.source}, {"recipe", encodeRecipe(session.recipe)}};
    // The key is left out when unset, and the decoder reads a missing or null key back as unset.
    if (session.original) {
        object["original"] = *session.original;
    }
    return object.dump();
}

Result<ImageEditorSession, std::string> decodeImageEditorSession(std::string_view json)
{
    return decodeText<ImageEditorSession>(json, [](const nlohmann::json& object) {
        ImageEditorSession session;
        session.source = string(member(object, "source"), "source");
        const auto original = object.find("original");
        if (original != object.end() && !original->is_null()) {
            session.original = string(*original, "original");
        }
        session.recipe = decodeRecipe(member(object, "recipe"));
        return session;
    });
}

} // namespace quillfen
