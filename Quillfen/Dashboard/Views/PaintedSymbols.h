#pragma once

#include <QString>

class QColor;
class QIcon;
class QPainter;
class QRectF;

namespace quillfen {

// Symbols that the program paints itself rather than taking from a font, so that they show whatever
// fonts the machine has.

// A trash can (lid, handle, tapering can, two slats) filling the square `box`, drawn on a grid of 24
// units across it, stroked with the painter's pen.
void paintTrashSymbol(QPainter& painter, const QRectF& box);

// Whether `systemName` is one of the painted symbols: the transport's (play.fill, pause.fill, stop.fill,
// record.circle, backward.end, forward.end and their .fill forms), the sparkles, the download arrow and the
// trash can.
bool isPaintedSymbol(const QString& systemName);

// Paints the symbol `systemName` in `colour`, centred in `box` and as large as its shorter side; false
// (and nothing painted) for a name that is not painted.
bool paintNamedSymbol(QPainter& painter, const QString& systemName, const QRectF& box, const QColor& colour);

// The painted symbol as an icon of `size` logical pixels (sharp on screens of any pixel ratio); a null
// icon for a name that is not painted.
QIcon paintedSymbolIcon(const QString& systemName, const QColor& colour, int size);

} // namespace quillfen
