// The symbols of the cards and buttons come from the fonts the program carries: on a machine whose only
// typeface is a Latin one they are still drawn, not shown as missing-glyph boxes. The picture of every
// card's symbols in that setting is kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/Views/SymbolFonts.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "tests/Quillfen/Dashboard/GuiApplicationForTests.h"
#include "tests/support/LatinOnlyFonts.h"
#include "tests/support/TestSupport.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quillfen::symbol_fonts_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* latinOnlyChildVariable = "QUILLFEN_SYMBOLS_WITH_A_LATIN_FONT_ONLY_CHILD";

struct CardSymbols {
    std::string where;
    QString symbols;
};

// The symbols each card and window shows as text, beside the dashboard's named ones.
std::vector<CardSymbols> cardSymbols()
{
    std::vector<CardSymbols> cards{
        {"flight tracker", QStringLiteral("\u2708\u2193\u2197\u2298\u25D4\u26A0\u2715")},
        {"recorder", QStringLiteral("\u25CC\u21D5\u25AD")},
        {"vocabulary", QStringLiteral("\u25BE")},
        {"synthesizer", QStringLiteral("\u2328\u25BE\u266B\u2750\u2669\u266D\u266F")},
        {"DJ deck", QStringLiteral("\u25B6\u275A\u25C9\u223F\u2726\u2195\u2630\u2328\u2669\u238B\u2196")},
        {"tides", QStringLiteral("\u2912\u2913\u2197\u2198\u224B\u2298")},
        {"update button", QStringLiteral("\u2913")},
        {"podcasts", QStringLiteral("\u2315\u25CC\u2304\u232B\u21BA\u2716\u26A0")},
        {"first start",
            QStringLiteral("\u263E\u2630\u25A3\u2726\u2922\u2315\u25AD\u25CF\u2766\u03DF\u223F\u25CE"
                           "\u2668\u2724\u25C9\u2714\u2192\u2190\u2610\u2611\u25B0\u2581\u2585\u2588")},
        {"assistant", QStringLiteral("\u2295\u22EF\u2709\u2B06\u25A0\u25C9\u25CE\u2630\u26A0")},
        {"documents", QStringLiteral("\u21E9\u2296\u232B\u21BB\u25A4")},
        {"image editor", QStringLiteral("\u21B6\u21B7\u21BA\u25A8")},
        {"earthquakes", QStringLiteral("\u2295\u25A6")},
        {"weather map", QStringLiteral("\u2614\u224B\u2298\u25A6")},
        {"clock and temperature", QStringLiteral("\u2297\u2103\u25D4")},
        {"visualizer", QStringLiteral("\u2016\u25C0\u25C2\u266A")},
        {"tray menu", QStringLiteral("\u263E\u2699")},
    };
    QString named;
    for (const QString& glyph : systemSymbolGlyphs())
        named += glyph;
    cards.insert(cards.begin(), {"dashboard controls", named});
    return cards;
}

QImage drawn(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage image(std::max(1, metrics.horizontalAdvance(text)) + 8, metrics.height() + 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4, 4 + metrics.ascent()), text);
    return image;
}

// The characters of `text` drawn as the font's missing-glyph box: alike, to the pixel, to a character
// that no font has.
QString shownAsMissing(const QString& text, const QFont& font)
{
    const QImage missing = drawn(QString(QChar(0xE000)), font);
    QString boxes;
    for (const char32_t character : text.toUcs4()) {
        const QString one = QString::fromUcs4(&character, 1);
        if (drawn(one, font) == missing && !boxes.contains(one))
            boxes += one;
    }
    return boxes;
}

} // namespace

// Every symbol of the table is in one of the carried fonts.
TEST(SymbolFonts, TheCarriedFontsHaveEverySymbolOfTheCards)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::guiApplication();
    for (const CardSymbols& card : cardSymbols()) {
        SCOPED_TRACE(card.where);
        EXPECT_EQ(charactersMissingFromSymbolFonts(card.symbols), QString()) << card.symbols.toStdString();
    }
    EXPECT_EQ(charactersMissingFromSymbolFonts(QStringLiteral("Plain text")), QString());
    // A character that none has is named.
    EXPECT_EQ(charactersMissingFromSymbolFonts(QStringLiteral("a\uE000")), QStringLiteral("\uE000"));
}

// With Quicksand alone, the cards' symbols are boxes unless the carried fonts are registered (as the
// program does before it draws anything: the font matcher keeps the fallbacks it has once looked up),
// and then every one is drawn.
TEST(SymbolFonts, ChildDrawsTheSymbolsWithALatinFontOnly)
{
    const char* picture = std::getenv(latinOnlyChildVariable);
    if (picture == nullptr)
        GTEST_SKIP() << "runs as the child of TheCardsNeedNoSymbolFontOfTheMachine";
    testing::guiApplication();
    QFont font(QStringLiteral("Quicksand"));
    font.setPixelSize(22);
    if (std::string(picture).empty()) {
        QString boxes;
        for (const CardSymbols& card : cardSymbols())
            boxes += shownAsMissing(card.symbols, font);
        EXPECT_GT(boxes.size(), 40) << "the child's only font has the symbols itself: the check shows nothing";
        return;
    }
    ASSERT_FALSE(installSymbolFonts().isEmpty());
    const std::vector<CardSymbols> cards = cardSymbols();
    int widest = 0;
    for (const CardSymbols& card : cards)
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(card.symbols));
    QImage sheet(widest + 200, 40 * static_cast<int>(cards.size()) + 20, QImage::Format_RGB32);
    sheet.fill(QColor(0x1c, 0x1e, 0x22));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    int y = 10;
    for (const CardSymbols& card : cards) {
        SCOPED_TRACE(card.where);
        EXPECT_EQ(shownAsMissing(card.symbols, font), QString()) << "drawn as boxes";
        QFont small = font;
        small.setPixelSize(13);
        painter.setFont(small);
        painter.drawText(QRectF(10, y, 170, 34), Qt::AlignVCenter, QString::fromStdString(card.where));
        painter.setFont(font);
        painter.drawText(QRectF(180, y, widest + 10, 34), Qt::AlignVCenter | Qt::TextSingleLine, card.symbols);
        y += 40;
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromLatin1(picture)));
}

TEST(SymbolFonts, TheCardsNeedNoSymbolFontOfTheMachine)
{
    if (std::getenv(latinOnlyChildVariable) != nullptr)
        GTEST_SKIP();
    if (!std::filesystem::exists(testing::latinOnlyFontFolder()))
        GTEST_SKIP() << "the Quicksand typeface (fonts-quicksand) is needed as the only font";
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "card-symbols-with-a-latin-font-only.png").string();
    std::filesystem::remove(picture);
    // Without the carried fonts (no picture asked for), then with them.
    for (const std::string& asked : {std::string(), picture}) {
        SCOPED_TRACE(asked.empty() ? "without the carried fonts" : "with the carried fonts");
        const auto status = testing::runWithALatinFontOnly(
            "SymbolFonts.ChildDrawsTheSymbolsWithALatinFontOnly", {{latinOnlyChildVariable, asked}});
        ASSERT_TRUE(status.has_value()) << "the child did not end";
        EXPECT_EQ(*status, 0) << "the child's checks failed (see its output above)";
    }
    EXPECT_TRUE(std::filesystem::exists(picture));
}

} // namespace quillfen::symbol_fonts_test
