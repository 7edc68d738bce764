#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QString>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace quillfen::testing {

// The characters of `shown`, laid out on one line in `font` as a view lays it out, in the order their
// glyphs stand on the screen from left to right: how the text reads to the eye. Each glyph is read back
// as the character of the text that has it; the glyphs without width of the directional controls are
// left out, and a glyph no single character has reads as U+FFFD.
inline QString visualTextOrder(const QString& shown, const QFont& font)
{
    QTextLayout layout(shown, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    std::vector<std::pair<double, QString>> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        std::map<quint32, QString> characterOf;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const qsizetype length = shown[i].isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
            const QString character = shown.mid(i, length);
            i += length - 1;
            if (character[0].category() == QChar::Other_Format) {
                continue;
            }
            const QList<quint32> indexes = raw.glyphIndexesForString(character);
            if (indexes.size() == 1) {
                characterOf.emplace(indexes[0], character);
            }
        }
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype k = 0; k < indexes.size() && k < positions.size(); ++k) {
            const auto found = characterOf.find(indexes[k]);
            glyphs.emplace_back(
                positions[k].x(), found != characterOf.end() ? found->second : QString(QChar::ReplacementCharacter));
        }
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A control is laid out as a space glyph without width, at the place of the glyph after it: of the
    // glyphs at one place, the spaces are left out where a glyph other than a space stands there too,
    // all but one where only spaces do, and all at the line's end.
    QString order;
    for (std::size_t k = 0; k < glyphs.size();) {
        std::size_t end = k;
        bool onlySpaces = true;
        while (end < glyphs.size() && glyphs[end].first < glyphs[k].first + 0.01) {
            onlySpaces = onlySpaces && glyphs[end].second == QLatin1String(" ");
            ++end;
        }
        if (onlySpaces) {
            if (glyphs[k].first < line.naturalTextWidth() - 0.01) {
                order += QLatin1Char(' ');
            }
        } else {
            for (std::size_t i = k; i < end; ++i) {
                if (glyphs[i].second != QLatin1String(" ")) {
                    order += glyphs[i].second;
                }
            }
        }
        k = end;
    }
    return order;
}

// What a reader meets of `text` shown where its format is `format`: markup laid out as markup where it
// is taken for markup (told so, or left to guess and it looks like markup), each line then read from
// left to right in `font`.
inline QString textAsRead(const QString& text, Qt::TextFormat format, const QFont& font)
{
    QString shown = text;
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        shown = document.toPlainText();
    }
    QStringList lines;
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        lines << visualTextOrder(line, font);
    }
    return lines.join(QLatin1Char('\n'));
}

// A label's text as its reader meets it.
inline QString labelAsRead(const QLabel& label)
{
    return textAsRead(label.text(), label.textFormat(), label.font());
}

// A tool tip as its reader meets it: a tool tip is left to guess its format.
inline QString toolTipAsRead(const QString& tip, const QFont& font)
{
    return textAsRead(tip, Qt::AutoText, font);
}

} // namespace quillfen::testing
