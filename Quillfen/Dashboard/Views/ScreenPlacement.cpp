#include "Quillfen/Dashboard/Views/ScreenPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillfen {

namespace {

// A window's frame around its client area before the window manager has told (a window not yet shown):
// the frame of a shown window of the program, else a title bar and thin borders.
QMargins expectedFrameMargins(const QWidget& window)
{
    const auto marginsOf = [](const QWidget& shown) {
        const QRect outer = shown.frameGeometry();
        const QRect inner = shown.geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom());
    };
    if (window.isVisible())
        return marginsOf(window);
    if (!window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other != &window && other->isVisible() && !other->windowFlags().testFlag(Qt::FramelessWindowHint)
                && other->frameGeometry() != other->geometry())
                return marginsOf(*other);
        }
        return {4, 28, 4, 4};
    }
    return {};
}

QScreen* screenFor(const QRect& frame)
{
    if (QScreen* holding = QGuiApplication::screenAt(frame.center()))
        return holding;
    QScreen* best = nullptr;
    long long largest = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry().intersected(frame);
        const long long area = shared.isEmpty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
        if (area > largest) {
            largest = area;
            best = screen;
        }
    }
    return best != nullptr ? best : QGuiApplication::primaryScreen();
}

} // namespace

QRect availableGeometryFor(const QRect& frame)
{
    const QScreen* screen = screenFor(frame);
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect movedInside(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    QRect moved = frame;
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    moved.moveTopLeft(QPoint(left, top));
    return moved;
}

QPoint popoverOriginOnScreen(QPoint origin, QSize size)
{
    const QScreen* screen = QGuiApplication::screenAt(origin);
    if (screen == nullptr)
        screen = screenFor(QRect(origin, size));
    if (screen == nullptr)
        return origin;
    return movedInside(QRect(origin, size), screen->availableGeometry()).topLeft();
}

void keepShownWindowOnScreen(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QPoint shift = movedInside(frame, availableGeometryFor(frame)).topLeft() - frame.topLeft();
    if (!shift.isNull())
        window.move(window.pos() + shift);
}

void placeWindowOnScreen(QWidget& window)
{
    const QMargins frame = expectedFrameMargins(window);
    // Moved by the program, or shown before (where the window manager or the user put it).
    const bool placed = window.testAttribute(Qt::WA_Moved) || window.windowHandle() != nullptr;
    // A top-level widget's position is that of its frame.
    QRect outer(window.pos(), window.size().grownBy(frame));
    if (!placed) {
        // Not placed yet: the window manager would choose, and may choose a place running off the screen.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        outer.moveCenter(screen->availableGeometry().center());
    }
    const QRect area = availableGeometryFor(outer);
    if (area.isEmpty())
        return;
    const QSize room = area.marginsRemoved(frame).size();
    const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (size != window.size()) {
        window.resize(size);
        outer.setSize(size.grownBy(frame));
    }
    if (!placed)
        outer.moveCenter(area.center());
    const QRect inside = movedInside(outer, area);
    if (inside.topLeft() != window.pos() || !placed)
        window.move(inside.topLeft());
}

} // namespace quillfen
