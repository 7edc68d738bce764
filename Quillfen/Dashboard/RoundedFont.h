#pragma once

#include <QFont>
#include <QStringList>

namespace quillfen {

// The rounded design of the system font. Linux has no rounded system design: it is Quicksand, the
// rounded face tools/install-deps installs (fonts-quicksand), then the system font where it is missing.
QStringList roundedFontFamilies();
// `font` in the rounded design, its size and weight kept.
void applyRoundedDesign(QFont& font);

} // namespace quillfen
