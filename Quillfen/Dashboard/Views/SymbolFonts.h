#pragma once

#include <QString>
#include <QStringList>

namespace quillfen {

// The typefaces the program's symbols are drawn from (arrows, marks, weather and transport stand-ins):
// DejaVu Sans, Sans Mono and Serif travel inside the program, so that a symbol a label or button shows
// never depends on the fonts of the machine. Registered with the application's fonts, they are the
// font matcher's fallback for any character the label's own typeface lacks.

// Registers the carried fonts with the application's font database, once (after the application object
// exists), and warns in the log about any symbol of `systemSymbolGlyphs()` that none of them has. The
// families registered; empty when none could be.
QStringList installSymbolFonts();

// The characters of `text` that none of the carried fonts has (outside plain ASCII); empty when every
// one can be drawn.
QString charactersMissingFromSymbolFonts(const QString& text);

} // namespace quillfen
