#pragma once

#include "Quillfen/SystemCards/DesktopClockStyle.h"

#include <QFont>

namespace quillfen {

// The clock's digital read-out and numeral font: the system's sans, monospaced or serif design, or a
// named family. Linux has no rounded system design: `rounded` is Quicksand, a rounded face. A named
// family that is not installed falls back to a look-alike of the URW base fonts (Futura and Avenir Next
// to URW Gothic, Helvetica Neue and Gill Sans to Nimbus Sans, Baskerville to Nimbus Roman, Didot to
// C059) and then to the system font. A new font each call.
QFont clockFont(DesktopClockFontDesign design, double size, QFont::Weight weight);

// The system weight of the same name (ultra light is the thinnest).
QFont::Weight clockFontWeight(DesktopClockFontWeight weight);

} // namespace quillfen
