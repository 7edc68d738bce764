#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace quillfen {

// The sheet's small line symbols, drawn in `color` at `size` logical pixels: "brain", "pin",
// "pin.fill", "pin.slash", "internaldrive", "pencil", "trash", "person.crop.circle",
// "slider.horizontal.3", "folder", "checkmark.seal" and "checklist". An unknown name draws nothing.
QPixmap memoryManagerSymbol(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 2.0);

} // namespace quillfen
