/*
 * Registers the typefaces embedded in the program and finds characters that none of them can draw.
 * Both tasks get the font bytes from carriedFont, but the check builds its own raw fonts, so it
 * does not depend on registration having succeeded.
 */
#include "Quillfen/Dashboard/Views/SymbolFonts.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/Logging.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QResource>

#include <algorithm>
#include <vector>

QUILLFEN_LOGGING_CATEGORY(lcSymbolFonts, "SymbolFonts")

namespace quillfen {

namespace {

const char* const carriedFonts[] = {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSansMono.ttf", ":/fonts/DejaVuSerif.ttf"};

// A carried font's bytes where the program's image holds them (they are stored uncompressed), not
// copied onto the heap.
QByteArray carriedFont(const char* path)
{
    const QResource resource(QString::fromLatin1(path));
    // fromRawData keeps a pointer rather than a copy, so the resource has to stay in place as long
    // as the font uses it. A compressed resource goes through QFile below, which unpacks it.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString charactersMissingFromSymbolFonts(const QString& text)
{
    std::vector<QRawFont> fonts;
    for (const char* path : carriedFonts) {
        QRawFont font(carriedFont(path), 12);
        if (font.isValid())
            fonts.push_back(std::move(font));
    }
    QString missing;
    // Whole code points are needed here, since a character outside the basic plane takes two
    // QChars that mean nothing singly.
    for (const char32_t character : text.toUcs4()) {
        if (character < 0x80)
            continue;
        const bool drawn = std::any_of(
            fonts.begin(), fonts.end(), [&](const QRawFont& font) { return font.supportsCharacter(character); });
        const QString shown = QString::fromUcs4(&character, 1);
        if (!drawn && !missing.contains(shown))
            missing += shown;
    }
    return missing;
}

QStringList installSymbolFonts()
{
    // The initialiser runs on the first call only; a font that fails then is skipped and not tried
    // again later.
    static const QStringList families = [] {
        QStringList registered;
        for (const char* path : carriedFonts) {
            const int id = QFontDatabase::addApplicationFontFromData(carriedFont(path));
            if (id < 0) {
                qCWarning(lcSymbolFonts) << "The symbol font" << path << "could not be registered";
                continue;
            }
            registered += QFontDatabase::applicationFontFamilies(id);
        }
        const QString uncovered = charactersMissingFromSymbolFonts(systemSymbolGlyphs().join(QString()));
        if (!uncovered.isEmpty())
            qCWarning(lcSymbolFonts) << "No carried font draws the symbols" << uncovered;
        return registered;
    }();
    return families;
}

} // namespace quillfen
