// The glass behind a column's text: WCAG's contrast, the ground a wallpaper gives the ink, and the least
// glass that keeps the text at 4.5:1 on it, for both palettes.
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Each ratio below is worked out by WCAG's formula, (lighter + 0.05) / (darker + 0.05), on
// luminances from 0 to 1.
TEST(DesktopColumnLegibility, ContrastIsWcags)
{
    // White has luminance 1 and black 0, so this is 1.05 / 0.05 = 21, the largest ratio there is.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21, 1e-9);
    // Grey 0x77 has a luminance of about 0.184, so white on it gives 1.05 / 0.234, or 4.48, just
    // short of 4.5. A slip in the gamma curve would show here.
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, QColor(0x77, 0x77, 0x77)), 4.48, 0.01) << "either way round";
    EXPECT_EQ(blendedOver(Qt::white, 0.5, Qt::black).red(), 128);
}

// Each case asks for the least glass and then rebuilds the card with it, so the answer is judged
// by the contrast it gives and not by a stored opacity. The same ground can pass for one palette
// and fail for the other: white needs no glass under dark ink but some under light ink.
TEST(DesktopColumnLegibility, TheGlassIsAsStrongAsTheGroundNeeds)
{
    const auto& light = DesktopDashboardPalette::lightWallpaper();
    const auto& dark = DesktopDashboardPalette::darkWallpaper();
    const struct {
        const char* name;
        QColor ground;
        const DesktopDashboardPalette& palette;
        bool needsGlass;
    } cases[] = {
        {"dark ink on Debian's dark teal", QColor(7, 73, 89), light, true},
        {"dark ink on black", Qt::black, light, true},
        {"dark ink on a light grey wallpaper", QColor(214, 220, 224), light, true},
        {"dark ink on white", Qt::white, light, false},
        {"light ink on a light wallpaper", QColor(230, 232, 225), dark, true},
        {"light ink on white", Qt::white, dark, true},
        {"light ink on dark teal", QColor(7, 73, 89), dark, true},
        {"light ink on near black", QColor(20, 22, 26), dark, false},
    };
    for (const auto& c : cases) {
        const double glass = legibleGlassOpacity(c.ground, c.palette);
        EXPECT_EQ(glass > 0, c.needsGlass) << c.name << ": " << glass;
        EXPECT_LT(glass, 1) << c.name << ": a see-through glass reaches it";
        // The text is translucent too, so its colour depends on the card: the ink is laid over the
        // finished card at dimmestTextOpacity, and that blend is measured against the same card.
        const auto contrastWith = [&](double opacity) {
            const QColor card = cardGround(c.ground, c.palette, opacity);
            return contrastRatio(blendedOver(c.palette.ink, dimmestTextOpacity, card), card);
        };
        EXPECT_GE(contrastWith(glass), minimumTextContrast) << c.name;
        if (glass > 0) {
            // The least: a little less no longer reaches it (with its margin).
            EXPECT_LT(contrastWith(glass - 0.02), minimumTextContrast + 0.15) << c.name;
        }
    }
    // The user's own tint, where it is stronger, stays.
    EXPECT_EQ(legibleGlassOpacity(Qt::white, light, 0.3), 0.3);
}

TEST(DesktopColumnLegibility, AVeilIsAsStrongAsTheTextOnItNeeds)
{
    // Faint white text on a dark veil over what lies behind it.
    const QColor veil = QColor::fromRgbF(0.025f, 0.035f, 0.065f);
    // The ink's opacity decides as much as the ground. On (58, 60, 65) full white reaches about
    // 11:1 and needs no veil, while half white blends to a mid grey of about 4.1:1 and does.
    const struct {
        const char* name;
        QColor ground;
        double inkOpacity;
        bool needsVeil;
    } cases[] = {
        {"half ink on white", Qt::white, 0.5, true},
        {"half ink on a dimmed light picture", QColor(58, 60, 65), 0.5, true},
        {"half ink on a dimmed dark picture", QColor(7, 23, 33), 0.5, false},
        {"full ink on white", Qt::white, 1.0, true},
        {"full ink on a dimmed light picture", QColor(58, 60, 65), 1.0, false},
    };
    for (const auto& c : cases) {
        const double opacity = legibleVeilOpacity(c.ground, veil, Qt::white, c.inkOpacity);
        EXPECT_EQ(opacity > 0, c.needsVeil) << c.name << ": " << opacity;
        EXPECT_LT(opacity, 1) << c.name;
        // The veil goes over the ground first and the ink over the result, so a stronger veil
        // darkens the backdrop and also any translucent ink on it.
        const auto contrastWith = [&](double veiled) {
            const QColor under = blendedOver(veil, veiled, c.ground);
            return contrastRatio(blendedOver(Qt::white, c.inkOpacity, under), under);
        };
        EXPECT_GE(contrastWith(opacity), minimumTextContrast) << c.name;
        if (opacity > 0) {
            EXPECT_LT(contrastWith(opacity - 0.02), minimumTextContrast + 0.15) << c.name << ": the least";
        }
    }
    // A default QColor is invalid, the same answer hardestGround gives for a null image.
    EXPECT_EQ(legibleVeilOpacity(QColor(), veil, Qt::white, 0.5), 0) << "no ground, no veil";
}

TEST(DesktopColumnLegibility, AHighlightIsShadedUntilItsTextReads)
{
    // White on the highlight blue reaches only about 3.7:1, so that blue is darkened; black on the
    // last blue reaches about 2.7:1, so that one has to go lighter. The shade moves away from the
    // text, in either direction.
    const struct {
        const char* name;
        QColor backdrop;
        QColor text;
        bool shaded;
    } cases[] = {
        {"white on the default highlight blue", QColor(0x30, 0x8c, 0xc6), Qt::white, true},
        {"white on a dark blue", QColor(0x1a, 0x4d, 0x80), Qt::white, false},
        {"black on a dark blue", QColor(0x30, 0x50, 0x90), Qt::black, true},
    };
    for (const auto& c : cases) {
        const QColor shade = legibleBackdropShade(c.backdrop, c.text);
        // QColor compares the colour specification as well as the components, so a backdrop that
        // already reads has to come back as it was given, not converted to HSV.
        EXPECT_EQ(shade != c.backdrop, c.shaded) << c.name << ": " << shade.name().toStdString();
        EXPECT_GE(contrastRatio(c.text, shade), minimumTextContrast) << c.name;
        EXPECT_NEAR(shade.hsvHueF(), c.backdrop.hsvHueF(), 0.01) << c.name << " keeps its hue";
        if (c.shaded) {
            EXPECT_LT(contrastRatio(c.text, shade), minimumTextContrast + 0.3) << c.name << ": no further than needed";
        }
    }
}

TEST(DesktopColumnLegibility, SecondaryTextAndWarningColoursReadOnEveryCard)
{
    const auto& light = DesktopDashboardPalette::lightWallpaper();
    const auto& dark = DesktopDashboardPalette::darkWallpaper();
    const QColor orange(255, 149, 0);
    const QColor red(255, 59, 48);
    const struct {
        const char* name;
        QColor ground;
        const DesktopDashboardPalette& palette;
    } cases[] = {
        {"dark ink on Debian's dark teal", QColor(7, 73, 89), light},
        {"dark ink on a light grey wallpaper", QColor(214, 220, 224), light},
        {"dark ink on white", Qt::white, light},
        {"light ink on a light wallpaper", QColor(230, 232, 225), dark},
        {"light ink on dark teal", QColor(7, 73, 89), dark},
        {"light ink on near black", QColor(20, 22, 26), dark},
    };
    for (const auto& c : cases) {
        // The card carries only the least glass its ground needs, so the captions and warnings
        // below get no spare contrast from a heavier tint.
        const QColor card = cardGround(c.ground, c.palette, legibleGlassOpacity(c.ground, c.palette));
        EXPECT_GE(contrastRatio(blendedOver(c.palette.ink, secondaryTextOpacity, card), card), minimumTextContrast)
            << c.name << ": a caption";
        for (const QColor& warning : {orange, red}) {
            // The shade is asked for with the palette alone, without the ground or the card, so
            // one shade has to read on the card of each ground listed for that palette.
            const QColor shade = legibleCardShade(warning, c.palette);
            EXPECT_GE(contrastRatio(shade, card), minimumTextContrast)
                << c.name << ": " << warning.name().toStdString();
            EXPECT_NEAR(shade.hueF(), warning.hueF(), 0.02) << c.name << ": the same hue";
            // A small text's shade goes as far from the card as the small secondary ink, in the same hue.
            const QColor small = smallLegibleCardShade(warning, c.palette);
            EXPECT_GE(contrastRatio(small, card) + 0.05,
                contrastRatio(blendedOver(c.palette.ink, smallSecondaryTextOpacity, card), card))
                << c.name << ": " << warning.name().toStdString() << " in small text";
            EXPECT_GE(contrastRatio(small, card), contrastRatio(shade, card));
            EXPECT_NEAR(small.hueF(), warning.hueF(), 0.02) << c.name << ": the same hue in small text";
        }
    }
    // Light ink's orange on a dark card reads as it is; dark ink's is darkened, no further than it needs.
    EXPECT_EQ(legibleCardShade(orange, dark), orange);
    const QColor darkened = legibleCardShade(orange, light);
    // Orange has an HSL lightness of 0.5. Under dark ink the shades must step down from there, the
    // normal one staying above 0.15 and the small one below the normal one.
    EXPECT_LT(darkened.lightnessF(), orange.lightnessF());
    EXPECT_GT(darkened.lightnessF(), 0.15) << "still an orange, not black";
    EXPECT_LT(smallLegibleCardShade(orange, light).lightnessF(), darkened.lightnessF()) << "darker for small text";
}

TEST(DesktopColumnLegibility, TheHardestGroundIsTheWallpapersDarkOrLightPart)
{
    // A light picture of 400 rows with a dark band of `rows` of them.
    const auto banded = [](int rows) {
        // Only the band's height varies, so the share of dark pixels is rows / 400: 80 rows are 20
        // %, 8 are 2 % and 2 are 0.5 %.
        QImage image(200, 400, QImage::Format_RGB32);
        image.fill(QColor(235, 235, 235));
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is returned.
        QPainter(&image).fillRect(0, 0, 200, rows, QColor(10, 40, 60));
        return image;
    };
    const auto& light = DesktopDashboardPalette::lightWallpaper();
    const auto& dark = DesktopDashboardPalette::darkWallpaper();
    // The exact colours are expected back, so the pick must not average the band with the rest.
    EXPECT_EQ(hardestGround(banded(80), light), QColor(10, 40, 60)) << "dark ink fears the dark band";
    EXPECT_EQ(hardestGround(banded(80), dark), QColor(235, 235, 235)) << "light ink the light ground";
    EXPECT_EQ(hardestGround(banded(8), light), QColor(10, 40, 60)) << "a dark part of 2 % counts: text lies on it";
    EXPECT_EQ(hardestGround(banded(2), light), QColor(235, 235, 235)) << "a few dark pixels do not";
    EXPECT_FALSE(hardestGround(QImage(), light).isValid());
}

} // namespace
} // namespace quillfen
