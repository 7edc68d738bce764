#pragma once

class QPainter;
class QRectF;

namespace quillfen {

// Line symbols that several cards paint themselves, stroked with the painter's pen.

// A trash can (lid, handle, tapering can, two slats) filling the square `box`, drawn on a grid of 24
// units across it.
void paintTrashSymbol(QPainter& painter, const QRectF& box);

} // namespace quillfen
