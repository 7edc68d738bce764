/*
 * Paints the one-line header of a card, and watches for mouse presses that land outside a given
 * widget. The title derives one font from its scale and uses it both to measure and to paint, so
 * its setters ask for a new layout as well as a repaint. The observer filters the events of the
 * whole application while it monitors and also follows the application's active state; both paths
 * end in the same callback, and the filter lets every event pass on.
 */
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillfen {

namespace {
constexpr int symbolSpacing = 7;
}

DesktopModuleTitle::DesktopModuleTitle(const QString& title, std::optional<QString> systemImage,
    const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_systemImage(std::move(systemImage))
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    // Presses fall through to the widget beneath, so a title laid over a drag area does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont DesktopModuleTitle::titleFont() const
{
    QFont font = QApplication::font();
    // Rounded to whole pixels: a scale of 1.25 gives 13.75, so 14. setPixelSize needs a value
    // above zero, so the scale must not come close to zero.
    font.setPixelSize(static_cast<int>(std::lround(11 * m_fontScale)));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

QSize DesktopModuleTitle::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    int width = metrics.horizontalAdvance(m_title);
    if (m_systemImage) {
        // The same glyph and gap that paintEvent puts before the title, so this width leaves the
        // title its full advance.
        width += metrics.horizontalAdvance(systemSymbolGlyph(*m_systemImage)) + symbolSpacing;
    }
    return {width, metrics.height()};
}

void DesktopModuleTitle::setTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

void DesktopModuleTitle::setSystemImage(const std::optional<QString>& systemImage)
{
    if (m_systemImage == systemImage)
        return;
    m_systemImage = systemImage;
    updateGeometry();
    update();
}

void DesktopModuleTitle::setStyle(const DesktopDashboardPalette& palette, double fontScale)
{
    m_palette = palette;
    m_fontScale = fontScale;
    updateGeometry();
    update();
}

void DesktopModuleTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    QColor ink = m_palette.ink;
    ink.setAlphaF(0.56F);
    painter.setPen(ink);
    int x = 0;
    if (m_systemImage) {
        const QString glyph = systemSymbolGlyph(*m_systemImage);
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, glyph);
        x += painter.fontMetrics().horizontalAdvance(glyph) + symbolSpacing;
    }
    // Narrower than its title (beside a card's title-row controls), it ends the title with an ellipsis.
    const int room = std::max(width() - x, 0);
    const QFontMetrics metrics = painter.fontMetrics();
    // With a width of 100 and a glyph 10 wide, x is 17 and the room 83; a longer title is cut to
    // that.
    painter.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
        metrics.horizontalAdvance(m_title) <= room ? m_title : metrics.elidedText(m_title, Qt::ElideRight, room));
}

DesktopClickAwayObserver::DesktopClickAwayObserver(QWidget* area)
    : QObject(area)
    , m_area(area)
{
}

void DesktopClickAwayObserver::setMonitoring(bool active)
{
    // Without this guard a second start would overwrite the stored connection and leave the first
    // with nothing to disconnect it.
    if (active == m_monitoring) {
        return;
    }
    m_monitoring = active;
    if (active) {
        qApp->installEventFilter(this);
        // A press in another application takes the focus from this one.
        m_applicationState
            = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                  if (state != Qt::ApplicationActive && m_monitoring && m_area && m_area->window() && onClickAway) {
                      onClickAway();
                  }
              });
    } else {
        qApp->removeEventFilter(this);
        disconnect(m_applicationState);
    }
}

bool DesktopClickAwayObserver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_area || !m_area->window()) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) {
        return false; // each press is seen once, by its window
    }
    const auto* press = static_cast<QMouseEvent*>(event);
    // A press in another window counts as outside even where its position overlaps the area.
    const bool inside = widget == m_area->window()
        && m_area->rect().contains(m_area->mapFromGlobal(press->globalPosition().toPoint()));
    if (!inside && onClickAway) {
        onClickAway();
    }
    return false;
}

} // namespace quillfen
