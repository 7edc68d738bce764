#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The image editor's failures, with their fixed English messages (shown as they are).
enum class ImageEditorFailure { invalid, tooLarge, render };
const char* message(ImageEditorFailure failure);

struct ImagePoint {
    double x = 0;
    double y = 0;
    bool operator==(const ImagePoint&) const = default;
};

struct ImageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const ImageRect&) const = default;
};

// An affine map in the y-up pixel space: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
struct ImageTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    ImagePoint apply(ImagePoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    ImageTransform inverted() const;
    // This map followed by `next`.
    ImageTransform then(const ImageTransform& next) const;
};

// One annotation. Points are normalised to the cropped output (origin top-left, y down); `width` is a
// fraction of the output's width.
struct ImageMarkup {
    static constexpr std::string_view kinds[] = {"Pen", "Arrow", "Rectangle", "Text"};
    static constexpr int maximumTextLength = 500;

    std::string kind;
    std::vector<ImagePoint> points;
    std::string text;
    double red = 1;
    double green = 0;
    double blue = 0;
    double width = 0.005;

    bool isValid() const;
    bool operator==(const ImageMarkup&) const = default;
};

// The geometry of a recipe for a source of a given size: the map from the source to the transformed
// image (y up, starting at the origin), the transformed size and the crop in its pixels (y up).
struct ImageGeometry {
    ImageTransform transform;
    double width = 0;
    double height = 0;
    ImageRect crop;
};

// Everything done to the current image: the unit of undo, the input of every render and what the
// session file keeps.
struct ImageEditRecipe {
    static constexpr int maximumMarks = 200;
    static constexpr int maximumMarkPoints = 10000;

    VideoEditorColor color;
    double exposure = 0; // EV, -3 ... 3
    double sharpness = 0; // 0 ... 2
    double angle = 0; // degrees counter-clockwise, -15 ... 15
    int turns = 0; // quarter turns counter-clockwise, 0 ... 3
    bool flipX = false;
    bool flipY = false;
    ImageRect crop{0, 0, 1, 1}; // normalised to the transformed image, origin top-left
    std::vector<ImageMarkup> marks;

    // Fails with `invalid` on the first broken rule (the colour grade is not checked).
    Result<void, ImageEditorFailure> validate() const;
    ImageGeometry geometry(double width, double height) const;
    // Carries the annotations of `before` (the recipe before a geometry edit) over to this recipe's
    // geometry, so that they stay on the same picture content. Nothing changes when the geometry did not,
    // or when the source size is empty.
    void remapMarks(const ImageEditRecipe& before, double width, double height);
    int markPointCount() const;

    bool operator==(const ImageEditRecipe&) const = default;
};

// The content of "session.json": the imported copy's bare file name, where it came from (an absolute
// file URL) and the current recipe.
struct ImageEditorSession {
    std::string source;
    std::optional<std::string> original;
    ImageEditRecipe recipe;

    bool operator==(const ImageEditorSession&) const = default;
};

// The number of user-perceived characters of UTF-8 text.
int userPerceivedLength(std::string_view text);
// The first `count` user-perceived characters of UTF-8 text.
std::string userPerceivedPrefix(std::string_view text, int count);

std::string encodeImageEditorSession(const ImageEditorSession& session);
// Fails with the decoder's own message.
Result<ImageEditorSession, std::string> decodeImageEditorSession(std::string_view json);
std::string encodeImageEditRecipe(const ImageEditRecipe& recipe);
Result<ImageEditRecipe, std::string> decodeImageEditRecipe(std::string_view json);

} // namespace quillfen

namespace quillfen {

// The Double fields of a recipe that sliders drive.
enum class ImageRecipeField { exposure, sharpness, angle, contrast, vibrance, shadows, highlights, temperature, tint };
double& recipeField(ImageEditRecipe& recipe, ImageRecipeField field);
double recipeField(const ImageEditRecipe& recipe, ImageRecipeField field);

} // namespace quillfen
