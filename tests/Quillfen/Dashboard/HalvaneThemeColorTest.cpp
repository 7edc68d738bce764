/*
 * Checks how the theme colour is picked, stored and read back, and the two desktop palettes it is
 * matched against. The default colour ties the parts together: it equals the palettes'
 * precipitation accent, and unusable stored data falls back to it. Picked colours are clamped to
 * the range 0 to 1, while stored components are taken as they are.
 */
#include "Quillfen/Dashboard/HalvaneThemeColor.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen {
namespace {

TEST(HalvaneThemeColorTest, DefaultIsThePrecipitationAccent)
{
    const HalvaneThemeColor color = HalvaneThemeColor::defaultColor();
    // The components are 8-bit values over 255: 61 / 255, 185 / 255 and 220 / 255.
    EXPECT_DOUBLE_EQ(color.red, 0.23921568627450981);
    EXPECT_DOUBLE_EQ(color.green, 0.7254901960784313);
    EXPECT_DOUBLE_EQ(color.blue, 0.8627450980392157);
    const QColor accent = DesktopDashboardPalette::darkWallpaper().precipitationAccent;
    EXPECT_EQ(color.color().rgba(), accent.rgba());
    EXPECT_EQ(color.color().alphaF(), 1.0F);
}

TEST(HalvaneThemeColorTest, PickedColoursAreClampedToSrgbRange)
{
    // Red 1.02 comes down to 1 and blue -0.1 up to 0. The alpha of 0.3 has no counterpart in the
    // result, which holds three components.
    const auto over = HalvaneThemeColor::fromColor(QColor::fromRgbF(1.02F, 0.5F, -0.1F, 0.3F));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->red, 1.0);
    EXPECT_NEAR(over->green, 0.5, 1e-4);
    EXPECT_EQ(over->blue, 0.0);

    // A colour given as HSV has to be converted first: hue 0 at full saturation and value is pure
    // red.
    const auto hsv = HalvaneThemeColor::fromColor(QColor::fromHsvF(0.0F, 1.0F, 1.0F));
    ASSERT_TRUE(hsv);
    EXPECT_EQ(*hsv, (HalvaneThemeColor{1.0, 0.0, 0.0}));

    // A picked 8-bit colour keeps its exact components.
    const auto accent = HalvaneThemeColor::fromColor(QColor(61, 185, 220));
    ASSERT_TRUE(accent);
    EXPECT_NEAR(accent->red, HalvaneThemeColor::defaultColor().red, 1e-7);
    EXPECT_NEAR(accent->green, HalvaneThemeColor::defaultColor().green, 1e-7);
    EXPECT_NEAR(accent->blue, HalvaneThemeColor::defaultColor().blue, 1e-7);

    // A default-constructed QColor is invalid and gives no colour, rather than black.
    EXPECT_FALSE(HalvaneThemeColor::fromColor(QColor()));
}

TEST(HalvaneThemeColorTest, StoredDataReadsBackWithFallbacks)
{
    const HalvaneThemeColor picked{0.1, 0.2, 0.3};
    const auto data = picked.storedData();
    ASSERT_TRUE(data);
    // Comparing parsed JSON leaves key order and spacing free.
    EXPECT_EQ(nlohmann::json::parse(*data), (nlohmann::json{{"red", 0.1}, {"green", 0.2}, {"blue", 0.3}}));
    EXPECT_EQ(HalvaneThemeColor::fromStoredData(data), picked);

    struct Case {
        const char* name;
        std::optional<std::string> data;
    };
    // One bad component discards the whole colour, and text such as "0.3" is not converted to a
    // number. The last two rows are complete colours that are replaced all the same; blue matches
    // whether it is written 1 or 1.0.
    const std::vector<Case> fallbacks{
        {"absent", std::nullopt},
        {"empty data", std::string()},
        {"not json", std::string("red")},
        {"missing blue", std::string(R"({"red": 0.1, "green": 0.2})")},
        {"blue is text", std::string(R"({"red": 0.1, "green": 0.2, "blue": "0.3"})")},
        {"earlier default", std::string(R"({"red": 0.08, "green": 0.52, "blue": 1})")},
        {"other earlier default", std::string(R"({"red": 0.18, "green": 0.68, "blue": 1.0})")},
    };
    for (const Case& c : fallbacks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HalvaneThemeColor::fromStoredData(c.data), HalvaneThemeColor::defaultColor());
    }

    // Components read from storage are not clamped; a colour close to an earlier default is kept.
    EXPECT_EQ(HalvaneThemeColor::fromStoredData(std::string(R"({"red": 1.5, "green": 0, "blue": 0})")),
        (HalvaneThemeColor{1.5, 0.0, 0.0}));
    EXPECT_EQ(HalvaneThemeColor::fromStoredData(std::string(R"({"red": 0.08, "green": 0.52, "blue": 0.99})")),
        (HalvaneThemeColor{0.08, 0.52, 0.99}));

    // A colour that cannot be encoded gives no data (the owner stores empty data, read back as default).
    EXPECT_FALSE((HalvaneThemeColor{std::numeric_limits<double>::quiet_NaN(), 0, 0}.storedData()));
}

TEST(HalvaneThemeColorTest, PalettesForDarkAndLightWallpaper)
{
    const auto& dark = DesktopDashboardPalette::forDarkDesktopAppearance(true);
    const auto& light = DesktopDashboardPalette::forDarkDesktopAppearance(false);
    // Addresses are compared, so the default has to be the very same palette object as the dark
    // one, not an equal copy.
    EXPECT_EQ(&DesktopDashboardPalette::defaultPalette(), &dark);
    EXPECT_TRUE(dark.isForDarkWallpaper);
    EXPECT_FALSE(light.isForDarkWallpaper);
    EXPECT_EQ(dark.ink, QColor(Qt::white));
    EXPECT_EQ(dark.appKitInk, QColor(Qt::white));
    EXPECT_EQ(dark.surface, QColor(Qt::black));
    // rgb() leaves the alpha out, so the shadow's opacity is checked separately, with a tolerance
    // because QColor stores it in limited precision.
    EXPECT_EQ(dark.shadow.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(dark.shadow.alphaF(), 0.45, 1e-3);
    EXPECT_EQ(light.ink, QColor(Qt::black));
    EXPECT_EQ(light.surface, QColor(Qt::white));
    EXPECT_EQ(light.shadow.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(light.shadow.alphaF(), 0.38, 1e-3);
    EXPECT_EQ(light.precipitationAccent, dark.precipitationAccent);
    EXPECT_EQ(dark.precipitationAccent.red(), 61);
    EXPECT_EQ(dark.precipitationAccent.green(), 185);
    EXPECT_EQ(dark.precipitationAccent.blue(), 220);
}

} // namespace
} // namespace quillfen
