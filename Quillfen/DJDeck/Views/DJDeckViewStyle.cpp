/*
 * Supplies the deck views with fonts, the theme colour and symbol glyphs, computed on request and
 * with no state beyond a glyph table that is filled once.
 */
#include "Quillfen/DJDeck/Views/DJDeckViewStyle.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <map>

namespace quillfen {

QFont djFont(double size, double scale, QFont::Weight weight, double tracking)
{
    QFont font;
    font.setPointSizeF(size * scale);
    font.setWeight(weight);
    // Spacing is absolute, so it takes the same factor as the size: 7 points with tracking 0.55 at
    // scale 1.5 become 10.5 points and 0.825.
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking * scale);
    return font;
}

QColor djThemeColor(const AppModel& model)
{
    // peek() registers no observer, so a caller that must follow colour changes also reads the
    // value with get(), as the card's refresh() does.
    const HalvaneThemeColor& theme = model.halvaneThemeColor.peek();
    return QColor::fromRgbF(
        static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue));
}

QString djSymbol(const QString& name)
{
    static const std::map<QString, QString> glyphs{{QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pause.fill"), QStringLiteral("\u275A\u275A")},
        {QStringLiteral("record.circle"), QStringLiteral("\u25C9")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("\u223F")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("arrow.up.and.down"), QStringLiteral("\u2195")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("\u2630")},
        {QStringLiteral("keyboard"), QStringLiteral("\u2328")}, {QStringLiteral("metronome"), QStringLiteral("\u2669")},
        {QStringLiteral("escape"), QStringLiteral("\u238B")},
        {QStringLiteral("arrow.up.left"), QStringLiteral("\u2196")}};
    const auto found = glyphs.find(name);
    // A name outside the table, such as the drag handle's "line.3.horizontal", is answered by
    // systemSymbolGlyph().
    return found != glyphs.end() ? found->second : systemSymbolGlyph(name);
}

} // namespace quillfen
