#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillfen {

// Where windows and popovers open: always inside the screen they belong to, clear of its panels.

// The available geometry (the screen less its panels and docks) of the screen that `frame` belongs to:
// the one holding its centre, else the one it overlaps most, else the primary screen. Empty when there
// is no screen.
QRect availableGeometryFor(const QRect& frame);

// `frame` moved the least that puts it inside `area`. A frame wider or taller than `area` keeps its left
// or top edge on the area's, so that its title and its first controls stay in reach. An empty `area`
// leaves the frame where it is.
QRect movedInside(const QRect& frame, const QRect& area);

// The top-left corner, moved onto the screen, of a popover of `size` that would open at `origin` (in
// global coordinates): inside the available geometry of the screen holding `origin`.
QPoint popoverOriginOnScreen(QPoint origin, QSize size);

// Moves the shown top-level `window` (a popover, say) the least that puts its frame, as the window system
// now reports it, inside its screen's available geometry.
void keepShownWindowOnScreen(QWidget& window);

// Places the top-level `window` before it is shown (again) so that all of it, its frame included,
// lies inside its screen's available geometry. A window never placed before opens centred on the
// screen under the pointer; one placed before keeps its place, moved in only as far as it must. A
// window larger than the screen is made smaller, down to its minimum size.
void placeWindowOnScreen(QWidget& window);

} // namespace quillfen
