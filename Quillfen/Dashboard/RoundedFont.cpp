/*
 * Sets a font's families in order of preference, asking Qt for the system's general font at each
 * call.
 */
#include "Quillfen/Dashboard/RoundedFont.h"

#include <QFontDatabase>

namespace quillfen {

QStringList roundedFontFamilies()
{
    return {QStringLiteral("Quicksand"), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
}

void applyRoundedDesign(QFont& font)
{
    font.setFamilies(roundedFontFamilies());
}

} // namespace quillfen
