/*
 * Paints the earthquake card and turns clicks on its rows into a selection and an opened map. The
 * card model supplies the load state, the feed and the events to show; its changed signal leads to
 * a new size hint, updated buttons and a repaint. Painting, clicks and tooltips each fetch the
 * shown events anew and place them through rowRect, so what is drawn and what reacts stay aligned.
 * Showing and hiding the widget switches both the model and the minute timer on and off.
 */
#include "Quillfen/EarthData/Views/DesktopEarthquakeModule.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/RoundedFont.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/EarthData/Views/EarthquakeCardModel.h"
#include "Quillfen/Foundation/Formatting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double titleRowHeight = 20; // drawn by the dashboard above this content
constexpr double horizontalInset = 10;
constexpr double rowHeight = 27;
// Unlike the row height, the spacing and the horizontal inset are not multiplied by the font
// scale.
constexpr double rowSpacing = 5;

QString text(const char* english)
{
    return QCoreApplication::translate("DesktopEarthquakeModule", english);
}

// "5 min ago", "3 hr ago", "2 days ago": the time since an instant, as a short relative text.
QString relativeTime(Date then, Date now)
{
    // An event stamped later than `now` counts as zero seconds old and reads "now". The casts
    // below round down, so 3599 seconds is "59 min ago" and 47 hours is "1 day ago".
    const double seconds = std::max(0.0, now - then);
    if (seconds < 60) {
        return text("now");
    }
    if (seconds < 3600) {
        return text("%1 min ago").arg(static_cast<int>(seconds / 60));
    }
    if (seconds < 86400) {
        return text("%1 hr ago").arg(static_cast<int>(seconds / 3600));
    }
    const int days = static_cast<int>(seconds / 86400);
    return days == 1 ? text("1 day ago") : text("%1 days ago").arg(days);
}

} // namespace

QString DesktopEarthquakeModule::magnitudeText(double magnitude)
{
    return QStringLiteral("M") + QString::number(magnitude, 'f', 1);
}

DesktopEarthquakeModule::MagnitudeTone DesktopEarthquakeModule::magnitudeTone(double magnitude)
{
    return magnitude >= 6.0 ? MagnitudeTone::strong : magnitude >= 5.0 ? MagnitudeTone::moderate : MagnitudeTone::ink;
}

QStringList DesktopEarthquakeModule::detailTexts(const EarthquakeEvent& event, Date now)
{
    // The time always comes first; an absent depth or intensity is left out without a placeholder.
    // A depth of 10.4 adds "10 km deep".
    QStringList texts{relativeTime(event.occurredAt, now)};
    if (event.depthKilometers) {
        texts << text("%1 km deep").arg(QString::number(*event.depthKilometers, 'f', 0));
    }
    if (event.maximumIntensity) {
        texts << text("Intensity %1").arg(QString::fromStdString(earthquakeIntensityLabel(*event.maximumIntensity)));
    }
    return texts;
}

// `model` is kept by reference and must outlive the widget, while the palette is copied. The
// buttons and the timer are children of the widget, which deletes them.
DesktopEarthquakeModule::DesktopEarthquakeModule(AppModel& model, RegionalEarthquakeClient client,
    const DesktopDashboardPalette& palette, double fontScale, std::function<void()> openMap, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_openMap(std::move(openMap))
{
    // The card fills what the dashboard gives it below its title row (the footer keeps to the bottom),
    // rather than holding a height of its own that the row's spacing would push past the card's end.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(text("Recent earthquakes"));
    setMouseTracking(true);
    m_card = new EarthquakeCardModel(model, std::move(client), this);

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshEarthquakes"));
    m_refresh->setText(QStringLiteral("\u21BB"));
    m_refresh->setToolTip(text("Refresh earthquake data"));
    m_refresh->setAccessibleName(text("Refresh earthquake data"));
    m_refresh->setAutoRaise(true);
    m_refresh->setFixedSize(16, 16);
    m_refresh->setFont(font(10, QFont::DemiBold));
    // HexArgb keeps the alpha of the ink in the style sheet; the plain name() would drop it and
    // give an opaque colour.
    m_refresh->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                 .arg(ink(0.58).name(QColor::HexArgb)));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_card->refresh(); });

    m_retry = new QPushButton(QStringLiteral("\u21BB ") + text("Could not load earthquake data. Try again."), this);
    m_retry->setObjectName(QStringLiteral("retryEarthquakes"));
    m_retry->setFlat(true);
    QFont caption = QApplication::font();
    // Fixed at 12 pixels whatever the font scale, as is the message text in paintEvent.
    caption.setPixelSize(12);
    m_retry->setFont(caption);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                               .arg(ink(secondaryTextOpacity).name(QColor::HexArgb)));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_card->refresh(); });

    // The relative times move on by themselves while the card is on screen.
    m_relativeTimer = new QTimer(this);
    // One minute is the finest step relativeTime shows, so a shorter interval would mostly repaint
    // the same text. The timer is started in showEvent, not here.
    m_relativeTimer->setInterval(60'000);
    connect(m_relativeTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The size hint depends on the display count, so the layout is told to ask again before the
    // buttons are updated and the rows repainted.
    connect(m_card, &EarthquakeCardModel::changed, this, [this] {
        updateGeometry();
        refreshControls();
        update();
    });
    // Sets the buttons for the initial state, as the handler above runs only on a later change. It
    // needs the card model and both buttons to exist.
    refreshControls();
}

DesktopEarthquakeModule::~DesktopEarthquakeModule() = default;

QSize DesktopEarthquakeModule::sizeHint() const
{
    // The 32 units per event equal one unscaled row plus its spacing, and the count is held to 2
    // to 8. A count of 5 gives 62 + 160 = 222; at scale 1 the hint is 202 high once the title row,
    // which the dashboard draws, is taken off after scaling.
    const double card = 62 + 32.0 * std::clamp(m_model.earthquakeDisplayCount.peek(), 2, 8);
    return QSize(330, static_cast<int>(std::lround(card * m_fontScale - titleRowHeight)));
}

QFont DesktopEarthquakeModule::font(double size, QFont::Weight weight) const
{
    QFont result = QApplication::font();
    // Rounds to whole pixels, so 8.5 at scale 1 becomes 9. The floor of 1 matters because Qt
    // rejects a pixel size of zero or less.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_fontScale))));
    result.setWeight(weight);
    return result;
}

QColor DesktopEarthquakeModule::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

double DesktopEarthquakeModule::headerHeight() const
{
    // Matches the fixed 16-pixel refresh button that sits in this strip, so neither follows the
    // font scale; change them together.
    return 16;
}

// The index is not checked against the events. At scale 1 row 0 starts at y = 20 and row 1 at y =
// 52; the 5 pixels between them belong to no row, so a click there selects nothing.
QRectF DesktopEarthquakeModule::rowRect(int index) const
{
    const double h = rowHeight * m_fontScale;
    return QRectF(horizontalInset, headerHeight() + 4 + index * (h + rowSpacing), width() - 2 * horizontalInset, h);
}

void DesktopEarthquakeModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_card->setShown(true);
    m_relativeTimer->start();
}

void DesktopEarthquakeModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_card->setShown(false);
    m_relativeTimer->stop();
}

// Must run whenever the model state or the widget size changes, since the buttons are placed by
// hand and not by a layout.
void DesktopEarthquakeModule::refreshControls()
{
    m_refresh->move(static_cast<int>(width() - horizontalInset - 16), 0);
    m_refresh->setEnabled(!m_card->isRefreshing());
    m_refresh->setText(m_card->isRefreshing() ? QStringLiteral("\u2026") : QStringLiteral("\u21BB"));
    const bool failed = m_card->state() == EarthquakeCardModel::LoadState::failed;
    m_retry->setVisible(failed);
    if (failed) {
        // The button's size must be settled first, because its width and height are used to centre
        // it in the space below the header. In a card 202 high, a button 20 high lands at y = 99.
        m_retry->adjustSize();
        m_retry->move(static_cast<int>((width() - m_retry->width()) / 2.0),
            static_cast<int>(headerHeight() + (height() - headerHeight() - m_retry->height()) / 2.0));
    }
}

void DesktopEarthquakeModule::mousePressEvent(QMouseEvent* event)
{
    const auto events = m_card->shownEvents();
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        if (rowRect(i).contains(event->position())) {
            // The map opens only if the model accepts the selection and a callback was given;
            // calling an empty std::function would throw. Either way the press counts as handled.
            if (m_card->select(events[static_cast<std::size_t>(i)]) && m_openMap) {
                m_openMap();
            }
            return;
        }
    }
    // The base class ignores the press, so it can travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

bool DesktopEarthquakeModule::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto events = m_card->shownEvents();
        for (int i = 0; i < static_cast<int>(events.size()); ++i) {
            if (rowRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), text("Show earthquake on map"), this);
                return true;
            }
        }
        // Outside the rows an earlier row tip is taken down, and the event still goes to the base
        // class for its usual handling.
        QToolTip::hideText();
    }
    // The widget already has its new size when this event arrives, so the buttons can be placed
    // from width() and height().
    if (event->type() == QEvent::Resize) {
        refreshControls();
    }
    return QWidget::event(event);
}

// Draws in order the state message, the rows and the footer. In the failed state no message is
// painted, because the retry button carries it.
void DesktopEarthquakeModule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto state = m_card->state();
    const auto events = m_card->shownEvents();
    // What the card shows, for assistive technologies: the region and its events, or the state.
    QString shown = state == EarthquakeCardModel::LoadState::failed ? text("Could not load earthquake data. Try again.")
        : state == EarthquakeCardModel::LoadState::loaded && m_card->feed()
        ? displayText(m_card->feed()->regionName, DisplayTextKind::title).toUpper()
        : text("Loading recent earthquakes…");
    if (state == EarthquakeCardModel::LoadState::loaded && events.empty()) {
        shown += QStringLiteral(" · ") + text("No recent earthquakes found for this region.");
    }
    for (const EarthquakeEvent& event : events) {
        shown += QStringLiteral(" · ") + magnitudeText(event.magnitude) + QLatin1Char(' ')
            + displayText(event.place, DisplayTextKind::title);
    }
    // Painting recurs at least every minute while the card is shown, so the description is set
    // only when its text differs.
    if (accessibleDescription() != shown) {
        setAccessibleDescription(shown);
    }
    // The footer's line height is taken off the message area, so that centred text stays clear of
    // the source line.
    const double sourceHeight = QFontMetricsF(font(8, QFont::Medium)).height();
    const QRectF body(horizontalInset, headerHeight() + 4, width() - 2 * horizontalInset,
        height() - headerHeight() - 4 - sourceHeight - 10);
    QFont caption = QApplication::font();
    caption.setPixelSize(12);

    // A loaded feed without events uses the same message area as loading, with different words.
    if (state == EarthquakeCardModel::LoadState::idle || state == EarthquakeCardModel::LoadState::loading
        || (state == EarthquakeCardModel::LoadState::loaded && events.empty())) {
        painter.setFont(caption);
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(body, Qt::AlignCenter | Qt::TextWordWrap,
            state == EarthquakeCardModel::LoadState::loaded ? text("No recent earthquakes found for this region.")
                                                            : text("Loading recent earthquakes…"));
    }
    // Read once, so that all rows in one pass measure their age from the same instant.
    const Date now = m_model.clock().now();
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        const EarthquakeEvent& event = events[static_cast<std::size_t>(i)];
        const QRectF row = rowRect(i);
        QFont magnitudeFont = font(11, QFont::Bold);
        applyRoundedDesign(magnitudeFont);
        painter.setFont(magnitudeFont);
        switch (magnitudeTone(event.magnitude)) {
        case MagnitudeTone::strong:
            painter.setPen(legibleCardShade(QColor(255, 149, 0), m_palette));
            break;
        case MagnitudeTone::moderate:
            painter.setPen(legibleCardShade(QColor(255, 204, 0), m_palette));
            break;
        case MagnitudeTone::ink:
            painter.setPen(ink(0.72));
            break;
        }
        painter.drawText(QRectF(row.left(), row.top(), 36, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
            magnitudeText(event.magnitude));
        // The magnitude has a fixed column of 36 pixels and a gap of 9, so places line up whatever
        // the number's width. The 20 taken off on the right leaves room for the 16-pixel symbol
        // and a gap of 4. In a card 330 wide, text starts at 55 and may be 245 wide.
        const double x = row.left() + 36 + 9;
        const double textWidth = row.right() - x - 20;
        const QFont placeFont = font(11, QFont::DemiBold);
        const QFont detailFont = font(8.5, QFont::Medium);
        const QFontMetricsF placeMetrics(placeFont);
        const QFontMetricsF detailMetrics(detailFont);
        // Centres the two lines and the pixel between them as one block: line heights of 13 and 10
        // make 24, so the top lies 12 above the row's centre. Drawing at a point sets the
        // baseline, hence the ascent added to each line below.
        const double top = row.center().y() - (placeMetrics.height() + 1 + detailMetrics.height()) / 2;
        painter.setFont(placeFont);
        painter.setPen(ink(0.78));
        painter.drawText(QPointF(x, top + placeMetrics.ascent()),
            placeMetrics.elidedText(displayText(event.place, DisplayTextKind::title), Qt::ElideRight, textWidth));
        painter.setFont(detailFont);
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(QPointF(x, top + placeMetrics.height() + 1 + detailMetrics.ascent()),
            detailMetrics.elidedText(detailTexts(event, now).join(QStringLiteral("   ")), Qt::ElideRight, textWidth));
        painter.setFont(font(8.5, QFont::DemiBold));
        painter.setPen(ink(0.35));
        painter.drawText(
            QRectF(row.right() - 16, row.top(), 16, row.height()), Qt::AlignCenter, QStringLiteral("\u2295"));
    }
    // The feed is checked as well as the state, because it is dereferenced just below.
    if (state == EarthquakeCardModel::LoadState::loaded && m_card->feed()) {
        const EarthquakeFeed& feed = *m_card->feed();
        const QFont sourceFont = font(8, QFont::Medium);
        const QFontMetricsF metrics(sourceFont);
        painter.setFont(sourceFont);
        painter.setPen(ink(secondaryTextOpacity));
        // translate() needs a null-terminated string; the temporary std::string provides one and
        // lives until the end of this statement.
        const QString source
            = text("Source: %1")
                  .arg(QCoreApplication::translate("EarthquakeFeed", std::string(rawValue(feed.provider)).c_str()));
        const double baseline = height() - 4 - metrics.descent();
        const double sourceWidth = metrics.horizontalAdvance(source);
        // The source is drawn in full and the region name is shortened to what is left: with a
        // width of 330 and a source of 120, the name gets 330 - 20 - 120 - 8 = 182. The floor of
        // zero covers a card too narrow for both.
        painter.drawText(QPointF(horizontalInset, baseline),
            metrics.elidedText(displayText(feed.regionName, DisplayTextKind::title).toUpper(), Qt::ElideRight,
                std::max(0.0, width() - 2 * horizontalInset - sourceWidth - 8)));
        painter.drawText(QPointF(width() - horizontalInset - sourceWidth, baseline), source);
    }
}

} // namespace quillfen
