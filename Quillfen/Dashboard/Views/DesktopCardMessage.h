#pragma once

class QColor;
class QPainter;
class QRectF;
class QString;
class QWidget;

namespace quillfen {

// A card's message, centred in `area`: the title (12 px semibold, ink at 0.65), the detail under it
// (11 px, ink at 0.48, wrapped and centred; left out when empty) and, when `button` is visible, the
// button moved under them, 6 px apart each.
void paintDesktopCardMessage(QPainter& painter, const QRectF& area, const QString& title, const QString& detail,
    const QColor& ink, QWidget* button);

} // namespace quillfen
