// The chat card's drawn line symbols: each named symbol draws in its ink within the requested square,
// fainter when disabled, and an unknown name gives no icon rather than an invisible one.
#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"

#include "AIChatWindowTestSupport.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace quillfen;

namespace line_symbol_test {

struct Inked {
    int pixels = 0; // pixels with any ink
    int strongestAlpha = 0;
    bool onlyInk = true; // every inked pixel has the ink's colour
};

Inked inkOf(const QPixmap& pixmap, const QColor& ink)
{
    Inked found;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++found.pixels;
            found.strongestAlpha = std::max(found.strongestAlpha, pixel.alpha());
            if (pixel.alpha() > 128
                && (std::abs(pixel.red() - ink.red()) > 2 || std::abs(pixel.green() - ink.green()) > 2
                    || std::abs(pixel.blue() - ink.blue()) > 2)) {
                found.onlyInk = false;
            }
        }
    }
    return found;
}

TEST(AIChatLineSymbolTest, EachSymbolDrawsInItsInkAndFadesWhenDisabled)
{
    quillfen::testing::ensureAIChatWindowApplication();
    const QColor ink(235, 120, 40);
    for (const char* name : {"trash", "clock.arrow.circlepath", "chevron.down", "plus.bubble", "folder", "ladybug",
             "doc.text.magnifyingglass", "checkmark", "bubble.left", "bubble.left.and.bubble.right", "key"}) {
        SCOPED_TRACE(name);
        const QIcon icon = aiChatLineSymbol(name, ink);
        ASSERT_FALSE(icon.isNull());
        const QPixmap normal = icon.pixmap(QSize(24, 24), 1.0);
        EXPECT_EQ(normal.size(), QSize(24, 24));
        const Inked drawn = inkOf(normal, ink);
        // A line drawing: visible, yet far from a filled square.
        EXPECT_GT(drawn.pixels, 24);
        EXPECT_LT(drawn.pixels, 24 * 24 / 2);
        EXPECT_EQ(drawn.strongestAlpha, 255);
        EXPECT_TRUE(drawn.onlyInk);
        // Twice the pixels at twice the pixel ratio: drawn, not scaled up.
        EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48));
        EXPECT_LT(inkOf(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled), ink).strongestAlpha, 128);
    }
}

TEST(AIChatLineSymbolTest, AnUnknownNameGivesNoIcon)
{
    EXPECT_TRUE(aiChatLineSymbol("sparkles.rectangle", Qt::white).isNull());
}

} // namespace line_symbol_test
