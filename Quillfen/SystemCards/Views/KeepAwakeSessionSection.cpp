/*
 * Shows the running keep-awake session as a small two-line block with a header, an end time and
 * two option symbols. Changes in the model trigger `refresh()`, which copies the texts into
 * members, sets the symbols' colours and schedules a repaint; `paintEvent()` then draws from those
 * copies. The symbols are child widgets, placed by `placeSymbols()` on resize. That method,
 * `sizeHint()` and `paintEvent()` each add up the same row heights and spacings, so a change to
 * the layout has to be made in all three.
 */
#include "Quillfen/SystemCards/Views/KeepAwakeSessionSection.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfen {

namespace {

// These distances are in pixels and are not multiplied by the font scale; only the text heights
// grow with it.
constexpr double sectionSpacing = 4;
constexpr double rowSpacing = 7;
constexpr double dotSide = 6;
constexpr double minimumHeaderGap = 8;
constexpr double headerTracking = 0.55;

} // namespace

// MARK: Symbol

KeepAwakeSessionSymbol::KeepAwakeSessionSymbol(QString symbolName, QWidget* parent)
    : QWidget(parent)
    , m_symbolName(std::move(symbolName))
{
}

// The caller picks the colour; `enabled` is only stored for `isEnabledOption()` and does not
// influence the painting. One label serves as both tooltip and accessible name, so the two cannot
// drift apart.
void KeepAwakeSessionSymbol::setState(bool enabled, const QColor& color, const QString& label)
{
    m_enabled = enabled;
    m_color = color;
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void KeepAwakeSessionSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSystemSymbol(painter, m_symbolName, QRectF(rect()), m_color);
}

// MARK: Section

KeepAwakeSessionSection::KeepAwakeSessionSection(AppModel& model, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_closedLid = new KeepAwakeSessionSymbol(QStringLiteral("laptopcomputer"), this);
    m_displaySleep = new KeepAwakeSessionSymbol(QStringLiteral("display"), this);
    // The callback covers the session, the clock and the appearance. The appearance needs the full
    // refresh because the symbols store finished colours that depend on the ink.
    const auto onChange = [this] { refresh(); };
    m_model.session.observe(this, onChange);
    m_model.now.observe(this, onChange);
    // The theme colour is used only for the header dot and is read during painting, so a repaint
    // is enough.
    m_model.halvaneThemeColor.observe(this, [this] { update(); });
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    // Computed once, which is sufficient because the height depends only on the font scale, and
    // that does not change after construction.
    setFixedHeight(sizeHint().height());
    refresh();
}

const DesktopDashboardPalette& KeepAwakeSessionSection::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
}

QFont KeepAwakeSessionSection::headerFont() const
{
    QFont font = systemCardFont(8, QFont::DemiBold, m_fontScale);
    font.setLetterSpacing(QFont::AbsoluteSpacing, headerTracking);
    return font;
}

QFont KeepAwakeSessionSection::statusFont() const
{
    return systemCardFont(11, QFont::DemiBold, m_fontScale);
}

QFont KeepAwakeSessionSection::detailFont() const
{
    return systemCardFont(8, QFont::Normal, m_fontScale);
}

// The tallest of the dot, title and status sets the row height, rounded up to whole pixels so that
// the details row starts on a whole pixel.
double KeepAwakeSessionSection::headerHeight() const
{
    return std::ceil(std::max({dotSide, textLineHeight(headerFont()), textLineHeight(statusFont())}));
}

double KeepAwakeSessionSection::detailHeight() const
{
    // The symbols are a little taller than the detail text.
    return std::ceil(textLineHeight(detailFont()) + 2);
}

QSize KeepAwakeSessionSection::sizeHint() const
{
    // The leading 1 is the hairline. With a header of 14 and details of 12 the sum is 1 + 4 + 14 +
    // 4 + 12 = 35.
    const double height = 1 + sectionSpacing + headerHeight() + sectionSpacing + detailHeight();
    return QSize(300, static_cast<int>(std::ceil(height)));
}

void KeepAwakeSessionSection::refresh()
{
    const auto& session = m_model.session.peek();
    setVisible(session.has_value());
    // Without a session the widget is hidden and its texts are emptied. The symbols keep their
    // last state until the next session sets them again.
    if (!session) {
        m_status.clear();
        m_endsAt.clear();
        return;
    }
    m_status = QString::fromStdString(m_model.sessionStatusText());
    // A session without an end yields no value here. The text then stays empty, and `paintEvent()`
    // leaves out the end time while the symbols remain.
    const auto end = m_model.sessionEndTimeText();
    m_endsAt
        = end ? systemCardText("Ends at %@").replace(QStringLiteral("%@"), QString::fromStdString(*end)) : QString();

    const QColor ink = palette().ink;
    const QColor on = atOpacity(systemGreen(), 0.72);
    const QColor off = atOpacity(ink, 0.25);
    m_closedLid->setState(session->closedLidEnabled, session->closedLidEnabled ? on : off,
        systemCardText(session->closedLidEnabled ? "Closed-lid mode enabled" : "Closed-lid mode disabled"));
    m_displaySleep->setState(session->allowsDisplaySleep, session->allowsDisplaySleep ? on : off,
        systemCardText(session->allowsDisplaySleep ? "Display sleep allowed" : "Display sleep not allowed"));
    update();
}

void KeepAwakeSessionSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSymbols();
}

// Works from the trailing edge inwards. At width 300 and a detail height of 12, the display symbol
// starts at 288 and the closed-lid symbol at 300 - 12 - 7 - 12 = 269.
void KeepAwakeSessionSection::placeSymbols()
{
    const double rowTop = 1 + sectionSpacing + headerHeight() + sectionSpacing;
    const int side = static_cast<int>(detailHeight());
    const int top = static_cast<int>(std::lround(rowTop));
    m_displaySleep->setGeometry(width() - side, top, side, side);
    m_closedLid->setGeometry(width() - side - static_cast<int>(rowSpacing) - side, top, side, side);
}

void KeepAwakeSessionSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = palette().ink;

    painter.fillRect(QRectF(0, 0, width(), 1), atOpacity(ink, 0.13));

    // Header: dot, title, and the status against the trailing edge.
    const QRectF header(0, 1 + sectionSpacing, width(), headerHeight());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_model.halvaneThemeColor.peek().color());
    painter.drawEllipse(QRectF(0, header.center().y() - dotSide / 2, dotSide, dotSide));
    painter.setBrush(Qt::NoBrush);

    const QFont status = statusFont();
    const double statusWidth = QFontMetricsF(status).horizontalAdvance(m_status);
    const double titleLeft = dotSide + rowSpacing;
    // The status keeps its full width and the title gives way. At width 300 with a 60 pixel
    // status, the title gets 300 - 13 - 60 - 8 = 219 pixels and is elided beyond that; the clamp
    // stops a narrow widget from producing a negative width.
    const QRectF titleBox(
        titleLeft, header.top(), std::max(0.0, width() - titleLeft - statusWidth - minimumHeaderGap), header.height());
    painter.setFont(headerFont());
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(headerFont()).elidedText(systemCardText("KEEP-AWAKE SESSION"), Qt::ElideRight, titleBox.width()));
    painter.setFont(status);
    painter.setPen(atOpacity(ink, 0.82));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, m_status);

    // Details: the end time; the symbols are child widgets at the trailing edge.
    if (!m_endsAt.isEmpty()) {
        const double rowTop = header.bottom() + sectionSpacing;
        // Matches the space taken in `placeSymbols()`. With symbols of 12 this is 31, so at width
        // 300 the text ends at 265, 4 pixels before the closed-lid symbol.
        const double symbolsWidth = 2 * detailHeight() + rowSpacing;
        const QRectF textBox(0, rowTop, std::max(0.0, width() - symbolsWidth - 4), detailHeight());
        painter.setFont(detailFont());
        painter.setPen(atOpacity(ink, secondaryTextOpacity));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(detailFont()).elidedText(m_endsAt, Qt::ElideRight, textBox.width()));
    }
}

} // namespace quillfen
