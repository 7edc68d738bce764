// The edit recipe: its validation limits, its geometry, how annotations follow geometry edits, and the
// session file's JSON form.
#include "Quillfen/ImageEditor/ImageEditRecipe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <numbers>

namespace quillfen {
namespace imageeditrecipetest {

// Gives a mark that passes validation as it stands, so a test can spoil one property and know that
// this property caused the refusal.
ImageMarkup pen(std::vector<ImagePoint> points, double width = 0.01)
{
    ImageMarkup mark;
    mark.kind = "Pen";
    mark.points = std::move(points);
    mark.width = width;
    return mark;
}

// Counts pieces, not bytes: a piece of several code points is repeated whole. A count of zero or
// less gives an empty string.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Every case starts from a fresh default recipe and changes one setting, so a wrong result points
// at that one limit. Values come in pairs around a limit where the exact edge matters, such as 3
// and 4 turns.
TEST(ImageEditRecipe, ValidationKeepsEveryLimitExactly)
{
    struct Case {
        const char* name;
        std::function<void(ImageEditRecipe&)> edit;
        bool valid;
    };
    // With a single point in each mark, 200 or 201 copies stay far below the limit on points, so
    // the number of marks alone decides those two cases.
    const ImageMarkup point = pen({{0.5, 0.5}});
    const std::vector<Case> cases = {
        {"default", [](ImageEditRecipe&) {}, true},
        {"exposure 3", [](ImageEditRecipe& r) { r.exposure = 3; }, true},
        {"exposure -3.0001", [](ImageEditRecipe& r) { r.exposure = -3.0001; }, false},
        {"exposure NaN", [](ImageEditRecipe& r) { r.exposure = std::nan(""); }, false},
        {"sharpness -0.0", [](ImageEditRecipe& r) { r.sharpness = -0.0; }, true},
        {"sharpness -0.001", [](ImageEditRecipe& r) { r.sharpness = -0.001; }, false},
        {"sharpness 2.01", [](ImageEditRecipe& r) { r.sharpness = 2.01; }, false},
        {"angle -15", [](ImageEditRecipe& r) { r.angle = -15; }, true},
        {"angle -15.0001", [](ImageEditRecipe& r) { r.angle = -15.0001; }, false},
        {"turns 3", [](ImageEditRecipe& r) { r.turns = 3; }, true},
        {"turns 4", [](ImageEditRecipe& r) { r.turns = 4; }, false},
        {"turns -1", [](ImageEditRecipe& r) { r.turns = -1; }, false},
        {"crop right edge 1.000001",
            [](ImageEditRecipe& r) {
                // A crop is x, y, width, height, and its right edge is x + width. An edge one
                // millionth past 1 still passes, which leaves room for rounding; two millionths do
                // not.
                r.crop = {0, 0, 1.000001, 1};
            },
            true},
        {"crop right edge 1.000002",
            [](ImageEditRecipe& r) {
                r.crop = {0, 0, 1.000002, 1};
            },
            false},
        {"crop bottom edge 1.000002",
            [](ImageEditRecipe& r) {
                // Both numbers are within 0 to 1 by themselves; their sum, 0.5 + 0.500002 =
                // 1.000002, is what goes over.
                r.crop = {0, 0.5, 1, 0.500002};
            },
            false},
        {"crop width 0",
            [](ImageEditRecipe& r) {
                r.crop = {0, 0, 0, 1};
            },
            false},
        {"crop negative y",
            [](ImageEditRecipe& r) {
                // The bottom edge is at 0.4 and fits, so the negative start is the reason for the
                // refusal.
                r.crop = {0, -0.1, 1, 0.5};
            },
            false},
        {"200 marks", [&](ImageEditRecipe& r) { r.marks.assign(200, point); }, true},
        {"201 marks", [&](ImageEditRecipe& r) { r.marks.assign(201, point); }, false},
        {"10000 points",
            [](ImageEditRecipe& r) {
                // One mark may hold the entire allowance of points; there is no smaller limit for
                // a single mark.
                r.marks = {pen(std::vector<ImagePoint>(10000, {0.1, 0.1}))};
            },
            true},
        {"10001 points",
            [](ImageEditRecipe& r) {
                // Each mark is under 10,000 points, but 5000 + 5001 = 10001, so the limit has to
                // be counted over the marks together.
                r.marks
                    = {pen(std::vector<ImagePoint>(5000, {0.1, 0.1})), pen(std::vector<ImagePoint>(5001, {0.1, 0.1}))};
            },
            false},
    };
    for (const Case& c : cases) {
        ImageEditRecipe recipe;
        c.edit(recipe);
        const auto result = recipe.validate();
        EXPECT_EQ(result.ok(), c.valid) << c.name;
        // The error is read only after a refusal. Whichever limit is broken, the failure value is
        // the same.
        if (!result.ok()) {
            EXPECT_EQ(result.error(), ImageEditorFailure::invalid) << c.name;
        }
    }
}

// Each case spoils or stretches one field of a valid one-point pen mark. Kinds are matched with
// their case, so "pen" is refused where "Pen" passes.
TEST(ImageMarkup, ChecksKindTextColourWidthAndPoints)
{
    struct Case {
        const char* name;
        std::function<void(ImageMarkup&)> edit;
        bool valid;
    };
    // A family emoji: seven code points, one character.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    // Text is limited by characters as a reader sees them: 500 family emoji are 3,500 code points
    // and 12,500 bytes in UTF-8, yet they count as 500 and pass.
    const std::vector<Case> cases = {
        {"pen", [](ImageMarkup&) {}, true},
        {"lower-case kind", [](ImageMarkup& m) { m.kind = "pen"; }, false},
        {"text kind", [](ImageMarkup& m) { m.kind = "Text"; }, true},
        {"500 characters", [](ImageMarkup& m) { m.text = repeated("a", 500); }, true},
        {"501 characters", [](ImageMarkup& m) { m.text = repeated("a", 501); }, false},
        {"500 composed emoji", [&](ImageMarkup& m) { m.text = repeated(family, 500); }, true},
        {"width 0", [](ImageMarkup& m) { m.width = 0; }, false},
        {"width 999.9", [](ImageMarkup& m) { m.width = 999.9; }, true},
        {"width 1000", [](ImageMarkup& m) { m.width = 1000; }, false},
        {"red 1.0", [](ImageMarkup& m) { m.red = 1.0; }, true},
        {"red 1.01", [](ImageMarkup& m) { m.red = 1.01; }, false},
        {"blue -0.0", [](ImageMarkup& m) { m.blue = -0.0; }, true},
        {"infinite point",
            [](ImageMarkup& m) {
                m.points.push_back({INFINITY, 0});
            },
            false},
        {"point far outside",
            [](ImageMarkup& m) {
                // Points are fractions of the picture but may lie outside 0 to 1, because a crop
                // can leave an annotation beyond its edge. The bound is exclusive: 999,999 passes
                // and 1,000,000 does not.
                m.points.push_back({-999999, 2});
            },
            true},
        {"point a million away",
            [](ImageMarkup& m) {
                m.points.push_back({1'000'000, 0});
            },
            false},
    };
    for (const Case& c : cases) {
        ImageMarkup mark = pen({{0.2, 0.2}});
        c.edit(mark);
        EXPECT_EQ(mark.isValid(), c.valid) << c.name;
    }
    // The letter e with a combining accent is two code points but one character, so the total is 1
    // + 1.
    EXPECT_EQ(userPerceivedLength(family + "e\u0301"), 2);
    // The cut falls between whole characters, so the joined emoji is kept in one piece and counts
    // as the first of the two.
    EXPECT_EQ(userPerceivedPrefix(family + "xyz", 2), family + "x");
}

TEST(ImageEditRecipe, GeometryTurnsExactlyAndGrowsForAStraightenAngle)
{
    ImageEditRecipe recipe;
    recipe.turns = 1;
    ImageGeometry g = recipe.geometry(400, 300);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.height, 400);
    // Compared exactly, not nearly: a cosine of 90 degrees computed in floating point comes out
    // around 6e-17, so a quarter turn has to use true zeros and ones.
    EXPECT_EQ(g.transform.a, 0);
    EXPECT_EQ(g.transform.d, 0);
    EXPECT_EQ(std::abs(g.transform.b), 1);
    EXPECT_EQ(std::abs(g.transform.c), 1);
    // The source's bottom-left corner lands at the transformed bottom-right (counter-clockwise turn).
    const ImagePoint corner = g.transform.apply({0, 0});
    EXPECT_EQ(corner.x, 300);
    EXPECT_EQ(corner.y, 0);

    // Starting over drops the quarter turn, which would otherwise swap the width and height
    // expected below.
    recipe = ImageEditRecipe();
    recipe.angle = 10;
    recipe.crop = {0.25, 0.5, 0.5, 0.25};
    g = recipe.geometry(400, 300);
    const double radians = 10 * std::numbers::pi / 180;
    // The picture grows to the box around the tilted image: 400 × cos 10° + 300 × sin 10° is about
    // 446.0 wide, and 400 × sin 10° + 300 × cos 10° about 364.9 high.
    EXPECT_NEAR(g.width, 400 * std::cos(radians) + 300 * std::sin(radians), 1e-9);
    EXPECT_NEAR(g.height, 400 * std::sin(radians) + 300 * std::cos(radians), 1e-9);
    // The crop is measured from the top-left; in pixels it is y-up.
    EXPECT_NEAR(g.crop.x, 0.25 * g.width, 1e-9);
    // The crop starts 0.5 from the top and is 0.25 high, so 1 - 0.5 - 0.25 = 0.25 of the height
    // remains below it, and that is its y when counting upwards.
    EXPECT_NEAR(g.crop.y, 0.25 * g.height, 1e-9);
    EXPECT_NEAR(g.crop.width, 0.5 * g.width, 1e-9);
    EXPECT_NEAR(g.crop.height, 0.25 * g.height, 1e-9);
}

// The order in each part matters: the copy still carries the old marks when its geometry changes,
// and remapMarks then needs the old recipe to know what those marks were measured against.
TEST(ImageEditRecipe, AnnotationsFollowCropsFlipsAndTurns)
{
    ImageEditRecipe before;
    before.marks = {pen({{0.75, 0.5}, {0.2, 0.3}}, 0.01)};

    // An edit that keeps the geometry leaves the annotations bit for bit.
    ImageEditRecipe exposed = before;
    exposed.exposure = 1;
    exposed.remapMarks(before, 400, 300);
    // Exact equality is asked for here, since mapping points out and back again could alter their
    // last bits with every colour edit.
    EXPECT_EQ(exposed.marks, before.marks);

    ImageEditRecipe cropped = before;
    cropped.crop = {0.5, 0, 0.5, 1};
    cropped.remapMarks(before, 400, 300);
    // The new left edge is 0.5 and the new width 0.5, so x becomes (0.75 - 0.5) / 0.5 = 0.5. The
    // stroke keeps its size on the picture, so as a share of half the width it doubles to 0.02.
    EXPECT_NEAR(cropped.marks[0].points[0].x, 0.5, 1e-12);
    EXPECT_NEAR(cropped.marks[0].points[0].y, 0.5, 1e-12);
    EXPECT_NEAR(cropped.marks[0].width, 0.02, 1e-12);

    ImageEditRecipe flipped = before;
    flipped.flipX = true;
    flipped.remapMarks(before, 400, 300);
    // A mirror image turns x into 1 - x, here 1 - 0.2, and leaves y alone.
    EXPECT_NEAR(flipped.marks[0].points[1].x, 0.8, 1e-12);
    EXPECT_NEAR(flipped.marks[0].points[1].y, 0.3, 1e-12);

    ImageEditRecipe turned = before;
    turned.turns = 1;
    turned.remapMarks(before, 400, 300);
    // A counter-clockwise quarter turn takes (x, y), measured from the top-left, to (y, 1 - x):
    // (0.2, 0.3) becomes (0.3, 0.8).
    EXPECT_NEAR(turned.marks[0].points[1].x, 0.3, 1e-12);
    EXPECT_NEAR(turned.marks[0].points[1].y, 0.8, 1e-12);

    // Without an image nothing moves.
    ImageEditRecipe empty = before;
    empty.crop = {0.5, 0, 0.5, 1};
    empty.remapMarks(before, 0, 0);
    EXPECT_EQ(empty.marks, before.marks);
}

TEST(ImageEditorSession, RoundTripsAndRefusesMissingKeys)
{
    ImageEditorSession session;
    session.source = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    session.original = "file:///home/user/Pictures/harbour%20view.png";
    // A plain recipe would hide a setting lost on the way, since it would read back as the default
    // it already had. One curve differs from the others for the same reason.
    session.recipe.exposure = 1.5;
    session.recipe.turns = 2;
    session.recipe.flipY = true;
    session.recipe.crop = {0.1, 0.2, 0.3, 0.4};
    session.recipe.color.contrast = 1.4;
    session.recipe.color.curves[2] = {0, 0.3, 0.6, 0.8, 1};
    ImageMarkup text;
    text.kind = "Text";
    text.text = "Hello";
    text.points = {{0.1, 0.9}};
    session.recipe.marks = {text};

    const std::string json = encodeImageEditorSession(session);
    const auto decoded = decodeImageEditorSession(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), session);
    const auto object = nlohmann::json::parse(json);
    // A round trip alone would still pass if writer and reader changed together, so the file's
    // form is pinned too: the crop is two pairs, origin and then size, and a point is a pair.
    EXPECT_EQ(object["recipe"]["crop"], nlohmann::json::parse("[[0.1, 0.2], [0.3, 0.4]]"));
    EXPECT_EQ(object["recipe"]["marks"][0]["points"], nlohmann::json::parse("[[0.1, 0.9]]"));

    // Without an original the key is left out and reads back as none.
    session.original.reset();
    const std::string bare = encodeImageEditorSession(session);
    EXPECT_FALSE(nlohmann::json::parse(bare).contains("original"));
    ASSERT_TRUE(decodeImageEditorSession(bare).ok());
    EXPECT_EQ(decodeImageEditorSession(bare).value().original, std::nullopt);

    for (const char* key : {"marks", "crop", "turns", "color", "flipX"}) {
        // Each round starts from the intact text again, so one absent key is enough for the
        // refusal.
        nlohmann::json broken = nlohmann::json::parse(json);
        broken["recipe"].erase(key);
        EXPECT_FALSE(decodeImageEditorSession(broken.dump()).ok()) << key;
    }
    nlohmann::json wrongType = nlohmann::json::parse(json);
    // A fractional number of turns must be refused, not cut down to 1.
    wrongType["recipe"]["turns"] = 1.5;
    EXPECT_FALSE(decodeImageEditorSession(wrongType.dump()).ok());
    nlohmann::json noText = nlohmann::json::parse(json);
    noText["recipe"]["marks"][0].erase("text");
    EXPECT_FALSE(decodeImageEditorSession(noText.dump()).ok());
    // Text that does not parse has to come back as a failed result; an exception leaving the
    // decoder would fail the test.
    EXPECT_FALSE(decodeImageEditorSession("not json").ok());
}

TEST(ImageEditorSession, TheColourGradeReadsItsOwnOptionalClampedForm)
{
    // Built from a valid session, so the colour object put in next is the one thing that can
    // affect the outcome.
    nlohmann::json object = nlohmann::json::parse(encodeImageEditorSession({"a", std::nullopt, {}}));
    object["recipe"]["color"] = {{"contrast", 5}, {"tint", -500}, {"curves", {{0, 0.25, 0.5, 0.75, 1.4}}}};
    const auto decoded = decodeImageEditorSession(object.dump());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const VideoEditorColor& color = decoded.value().recipe.color;
    // Numbers out of range are pulled to the nearest bound, 5 to 2 and -500 to -150, while a key
    // that is left out, like highlights, takes its default.
    EXPECT_EQ(color.contrast, 2);
    EXPECT_EQ(color.tint, -150);
    EXPECT_EQ(color.highlights, 1);
    EXPECT_EQ(color.curves, VideoEditorColor::identityCurves()) << "one curve is the wrong shape";
    object["recipe"]["color"] = {{"contrast", "high"}};
    // Clamping is for numbers only: a value of the wrong type makes the whole session fail.
    EXPECT_FALSE(decodeImageEditorSession(object.dump()).ok());
}

} // namespace imageeditrecipetest
} // namespace quillfen
