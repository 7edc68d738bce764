/*
 * Turns a clock font design, size and weight into a QFont. The design settles the family first,
 * through a system font, the rounded helper or an ordered family list. Size and weight come last,
 * because the cases that assign a whole system font would overwrite them. A separate mapping
 * translates the clock's own weights into Qt's.
 */
#include "Quillfen/SystemCards/Views/ClockFont.h"

#include "Quillfen/Dashboard/RoundedFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quillfen {

QFont clockFont(DesktopClockFontDesign design, double size, QFont::Weight weight)
{
    using D = DesktopClockFontDesign;
    QFont font;
    const auto named = [&font](QStringList families) {
        // Qt tries the families in list order, so the system family must stay last; placed first,
        // it would win over the named faces.
        families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        font.setFamilies(families);
    };
    switch (design) {
    case D::sansSerif:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    case D::rounded:
        applyRoundedDesign(font);
        break;
    case D::monospaced:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case D::serif:
        font.setStyleHint(QFont::Serif);
        named({QStringLiteral("DejaVu Serif"), QStringLiteral("Nimbus Roman")});
        break;
    case D::avenirNext:
        named({QStringLiteral("Avenir Next"), QStringLiteral("URW Gothic")});
        break;
    case D::futura:
        named({QStringLiteral("Futura"), QStringLiteral("URW Gothic")});
        break;
    case D::helveticaNeue:
        named({QStringLiteral("Helvetica Neue"), QStringLiteral("Nimbus Sans")});
        break;
    case D::gillSans:
        named({QStringLiteral("Gill Sans"), QStringLiteral("Nimbus Sans")});
        break;
    case D::baskerville:
        named({QStringLiteral("Baskerville"), QStringLiteral("Nimbus Roman")});
        break;
    case D::didot:
        named({QStringLiteral("Didot"), QStringLiteral("C059")});
        break;
    }
    // Qt needs a pixel size above zero: 29.5 rounds to 30, while 0.3 rounds to 0 and is raised to
    // 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QFont::Weight clockFontWeight(DesktopClockFontWeight weight)
{
    switch (weight) {
    case DesktopClockFontWeight::ultraLight:
        return QFont::Thin;
    case DesktopClockFontWeight::light:
        return QFont::Light;
    case DesktopClockFontWeight::regular:
        return QFont::Normal;
    case DesktopClockFontWeight::medium:
        return QFont::Medium;
    case DesktopClockFontWeight::semibold:
        return QFont::DemiBold;
    }
    // Reached only by a value outside the enumerators above.
    return QFont::Normal;
}

} // namespace quillfen
