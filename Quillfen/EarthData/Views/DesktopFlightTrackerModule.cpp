/*
 * Draws the flight card from one FlightTrackerCardModel, which the widget creates and asks for
 * content, flight and error whenever it paints or places its buttons. A changed signal from the
 * model re-places the buttons and schedules a repaint, while button clicks go back to the model as
 * untrack or refresh calls. Painting runs from header to middle to footer, with middleRect fixing
 * the borders between them, and much of the wording comes from the stateless FlightCardText
 * functions. Showing and hiding the widget switches both the model and a one-minute repaint timer
 * on and off.
 */
#include "Quillfen/EarthData/Views/DesktopFlightTrackerModule.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/RoundedFont.h"
#include "Quillfen/Dashboard/Views/DesktopCardMessage.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/EarthData/FlightTimeZones.h"
#include "Quillfen/EarthData/Views/FlightTrackerCardModel.h"
#include "Quillfen/Foundation/Formatting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double cardHeight = 160; // the whole card, title row included
constexpr double titleRowHeight = 20; // drawn by the dashboard above this content
constexpr double horizontalInset = 10;
constexpr double headerHeight = 16;
constexpr double sectionSpacing = 6;
constexpr double footerBottomInset = 4;

// The context string is the key translations are filed under, so it has to stay the same even if
// the class is renamed. Text without a translation comes back as the English passed in.
QString text(const char* english)
{
    return QCoreApplication::translate("DesktopFlightTrackerModule", english);
}

QColor systemOrange()
{
    return QColor(255, 149, 0);
}

// Lets the status comparisons ignore case, so "Landed" and "landed" give the same title and tone.
QString lowercased(const std::string& status)
{
    return QString::fromStdString(status).toLower();
}

} // namespace

// MARK: Texts

QString FlightCardText::displayTime(const FlightAirportStatus& status)
{
    // Without a known time the card shows a dash, so the time row keeps its place.
    const auto time = status.bestKnownTime();
    if (!time) {
        return QStringLiteral("—");
    }
    const QTimeZone zone = flightTimeZone(status.timeZoneIdentifier).value_or(QTimeZone::systemTimeZone());
    // Rounds down to whole milliseconds, also before 1970, where a plain cast would round towards
    // zero: 1.2345 s becomes 1234 ms and -1.2345 s becomes -1235 ms.
    const auto milliseconds = static_cast<qint64>(std::floor(time->unixTime() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone).toString(QStringLiteral("HH:mm"));
}

QStringList FlightCardText::endpointDetails(const FlightAirportStatus& status)
{
    QStringList details;
    if (status.terminal) {
        details << text("Terminal %1").arg(QString::fromStdString(*status.terminal));
    }
    if (status.gate) {
        details << text("Gate %1").arg(QString::fromStdString(*status.gate));
    }
    // A delay of zero or a negative one adds no entry. The delay has to stay the last entry,
    // because paintFlight picks the one to colour by its position at the end of the list.
    if (status.delayMinutes && *status.delayMinutes >= 1) {
        details << text("%1 min late").arg(formatInteger(*status.delayMinutes));
    }
    return details;
}

QString FlightCardText::altitudeTitle(std::optional<double> altitudeMeters)
{
    // A missing altitude still yields a text, so the live row can call this without checking
    // first.
    if (!altitudeMeters) {
        return text("In flight");
    }
    return text("%1 m").arg(formatDecimal(*altitudeMeters, 0));
}

QString FlightCardText::speedTitle(double kilometersPerHour)
{
    return text("%1 km/h").arg(formatDecimal(kilometersPerHour, 0));
}

QString FlightCardText::statusTitle(const std::string& status)
{
    const QString s = lowercased(status);
    if (s == QLatin1String("scheduled")) {
        return text("Scheduled");
    }
    if (s == QLatin1String("active")) {
        return text("In flight");
    }
    if (s == QLatin1String("landed")) {
        return text("Landed");
    }
    if (s == QLatin1String("cancelled")) {
        return text("Cancelled");
    }
    if (s == QLatin1String("diverted")) {
        return text("Diverted");
    }
    if (s == QLatin1String("incident")) {
        return text("Incident");
    }
    // An unknown status is shown as it came, with its own capitals, instead of being hidden;
    // statusTone gives such a status the plain ink tone.
    return QString::fromStdString(status);
}

FlightCardText::StatusTone FlightCardText::statusTone(const std::string& status)
{
    const QString s = lowercased(status);
    if (s == QLatin1String("active") || s == QLatin1String("landed")) {
        return StatusTone::theme;
    }
    if (s == QLatin1String("cancelled") || s == QLatin1String("diverted") || s == QLatin1String("incident")) {
        return StatusTone::warning;
    }
    return StatusTone::ink;
}

QString FlightCardText::airlineLine(const TrackedFlight& flight)
{
    return displayText(
        flight.airlineName.value_or(flight.flightICAO.value_or(flight.flightIATA)), DisplayTextKind::title);
}

// MARK: Card

DesktopFlightTrackerModule::DesktopFlightTrackerModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Calling sizeHint here works because m_fontScale is already set by the initialiser list. The
    // scale is not changed later in this class, so the height stays fixed for the widget's life.
    setFixedHeight(sizeHint().height());
    setAccessibleName(text("Flight tracker"));
    auto transport = std::make_shared<NetworkHttpTransport>();
    // The base URL is read from the model's defaults once, here, and goes into the client. The
    // card model gets this widget as its parent.
    m_card = new FlightTrackerCardModel(model,
        FlightTrackerClient(std::move(transport), FlightTrackerClient::configuredBaseURL(&model.defaults())), this);

    const auto makeButton = [this](const QString& glyph, const QString& help, auto action) {
        auto* button = new QToolButton(this);
        button->setText(glyph);
        button->setToolTip(help);
        button->setAccessibleName(help);
        button->setAutoRaise(true);
        // The 16-pixel side does not follow the font scale. refreshControls and paintHeader repeat
        // the same 16, and the 7-pixel gap between buttons, as plain numbers, so a new size has to
        // be changed in all three places.
        button->setFixedSize(16, 16);
        button->setFont(font(10, QFont::DemiBold));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                             "QToolButton:disabled { color: %2; }")
                                  .arg(ink(0.58).name(QColor::HexArgb), ink(0.22).name(QColor::HexArgb)));
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    m_untrack = makeButton(QStringLiteral("\u2715"), text("Untrack flight"), [this] { m_card->untrackFlight(); });
    m_untrack->setObjectName(QStringLiteral("untrackFlight"));
    m_refresh = makeButton(QStringLiteral("\u21BB"), text("Refresh flight"), [this] { m_card->refresh(); });
    m_refresh->setObjectName(QStringLiteral("refreshFlight"));
    m_retry = new QPushButton(text("Try Again"), this);
    m_retry->setObjectName(QStringLiteral("tryAgain"));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFont(font(10, QFont::DemiBold));
    m_retry->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                               .arg(ink(0.65).name(QColor::HexArgb)));
    // Try Again and the header's refresh button make the same call; they differ in where and when
    // they appear.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_card->refresh(); });

    // The airplane moves along the route once a minute while the card is on screen.
    m_minuteTimer = new QTimer(this);
    m_minuteTimer->setInterval(60'000);
    connect(m_minuteTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Controls are child widgets and the rest is painted, so a model change needs both steps: the
    // first updates buttons, the second schedules paintEvent.
    connect(m_card, &FlightTrackerCardModel::changed, this, [this] {
        refreshControls();
        update();
    });
    // The theme colour is read while painting, in statusColor, so a repaint is enough to pick up a
    // new one.
    m_model.halvaneThemeColor.observe(this, [this] { update(); });
    // Needs the card model and all three buttons to exist, hence its place at the end.
    refreshControls();
}

DesktopFlightTrackerModule::~DesktopFlightTrackerModule() = default;

QSize DesktopFlightTrackerModule::sizeHint() const
{
    // The title row is subtracted unscaled: a scale of 1 gives 160 - 20 = 140 and a scale of 1.5
    // gives 240 - 20 = 220. The width is a preference, since the horizontal policy lets the card
    // expand.
    return QSize(330, static_cast<int>(std::lround(cardHeight * m_fontScale - titleRowHeight)));
}

QFont DesktopFlightTrackerModule::font(double size, QFont::Weight weight) const
{
    QFont result = QApplication::font();
    // Rounding to whole pixels can merge nearby sizes: at scale 1 both 7.5 and 8 become 8, and 8.5
    // becomes 9. The lower bound of 1 is there because Qt requires a pixel size above zero.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_fontScale))));
    result.setWeight(weight);
    return result;
}

QColor DesktopFlightTrackerModule::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

QColor DesktopFlightTrackerModule::statusColor(const std::string& status) const
{
    // Theme and warning colours pass through legibleCardShade with the card's palette, while the
    // ink tone leaves the switch and takes the same opacity as the card's other secondary text.
    switch (FlightCardText::statusTone(status)) {
    case FlightCardText::StatusTone::theme:
        return legibleCardShade(m_model.halvaneThemeColor.peek().color(), m_palette);
    case FlightCardText::StatusTone::warning:
        return legibleCardShade(systemOrange(), m_palette);
    case FlightCardText::StatusTone::ink:
        break;
    }
    return ink(secondaryTextOpacity);
}

void DesktopFlightTrackerModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model is told about visibility so that it can follow it. The timer starts a full
    // interval from now, which loses nothing, as becoming visible brings a paint of its own.
    m_card->setShown(true);
    m_minuteTimer->start();
}

void DesktopFlightTrackerModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_card->setShown(false);
    // Stops the minute repaints while there is nothing on screen to move; showEvent starts them
    // again.
    m_minuteTimer->stop();
}

void DesktopFlightTrackerModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshControls();
}

// Takes what the header and footer leave over. At scale 1 the height is 140 and the top 16 + 6 =
// 22; if the footer font is 10 high, 140 - 22 - 10 - 4 - 6 = 98 remains. The footer height is
// measured with the same font paintFooter uses, so the two must change together. Too little room
// gives a height of zero, not a negative one.
QRectF DesktopFlightTrackerModule::middleRect() const
{
    const double top = headerHeight * m_fontScale + sectionSpacing;
    const double footer = std::ceil(QFontMetricsF(font(8, QFont::Medium)).height());
    return QRectF(horizontalInset, top, width() - 2 * horizontalInset,
        std::max(0.0, height() - top - footer - footerBottomInset - sectionSpacing));
}

// Brings the buttons in line with the model and the current width, so it runs after model changes
// and after resizes. Buttons are placed from the right edge: at width 330, refresh sits at x = 330
// - 10 - 16 = 304 and untrack at 304 - 7 - 16 = 281. A header taller than a button centres it: at
// scale 1.5 the row is 24 high and y is 4.
void DesktopFlightTrackerModule::refreshControls()
{
    const double header = headerHeight * m_fontScale;
    const int y = static_cast<int>(std::lround((header - 16) / 2));
    m_refresh->move(static_cast<int>(width() - horizontalInset - 16), y);
    m_untrack->move(static_cast<int>(width() - horizontalInset - 16 - 7 - 16), y);
    m_untrack->setEnabled(m_card->canUntrack());
    m_refresh->setEnabled(m_card->canRefresh());
    m_refresh->setText(m_card->isRefreshing() ? QStringLiteral("\u2026") : QStringLiteral("\u21BB"));
    const auto content = m_card->content();
    m_retry->setVisible(content.kind == FlightTrackerCardModel::Content::Kind::message && content.showsRetry);
    if (m_retry->isVisible()) {
        // The size has to be settled first, because centring uses the button's width.
        m_retry->adjustSize();
        const QRectF middle = middleRect();
        m_retry->move(static_cast<int>(middle.center().x() - m_retry->width() / 2.0),
            static_cast<int>(middle.center().y() + 14 * m_fontScale));
    }
}

void DesktopFlightTrackerModule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintHeader(painter, QRectF(horizontalInset, 0, width() - 2 * horizontalInset, headerHeight * m_fontScale));
    const auto content = m_card->content();
    const QRectF middle = middleRect();
    switch (content.kind) {
    case FlightTrackerCardModel::Content::Kind::message:
        // With a retry button the detail is printed as the model gives it; without one it is
        // looked up as a translatable text. The title is looked up in both cases.
        paintMessage(painter, middle, text(content.title.c_str()),
            content.showsRetry ? QString::fromStdString(content.detail) : text(content.detail.c_str()));
        break;
    case FlightTrackerCardModel::Content::Kind::loading:
        paintMessage(painter, middle, text("Loading flight status…"), QString());
        break;
    case FlightTrackerCardModel::Content::Kind::flight:
        if (const auto& flight = m_card->flight()) {
            paintFlight(painter, middle, *flight);
        }
        break;
    }
    // Starts from middleRect's bottom, so the footer gets exactly the height reserved there: with
    // the numbers above, 22 + 98 + 6 = 126, leaving 140 - 126 - 4 = 10.
    const double footerTop = middle.bottom() + sectionSpacing;
    paintFooter(painter,
        QRectF(horizontalInset, footerTop, width() - 2 * horizontalInset, height() - footerTop - footerBottomInset));
}

void DesktopFlightTrackerModule::paintHeader(QPainter& painter, const QRectF& row)
{
    painter.save();
    // The airplane, turned 12 degrees up.
    const QFont headerFont = font(10, QFont::DemiBold);
    painter.setFont(headerFont);
    painter.setPen(ink(secondaryTextOpacity));
    const QRectF plane(row.left(), row.top(), row.height(), row.height());
    // Moving the origin to the glyph's centre makes it turn in place; the text box is then given
    // relative to that centre. The transform has to be reset before the identifier is drawn, or
    // that would be tilted too.
    painter.translate(plane.center());
    painter.rotate(-12);
    painter.drawText(QRectF(-plane.width() / 2, -plane.height() / 2, plane.width(), plane.height()), Qt::AlignCenter,
        QStringLiteral("\u2708"));
    painter.resetTransform();
    double x = plane.right() + 7;
    const QString identifier = QString::fromStdString(m_card->normalizedIdentifier());
    if (!identifier.isEmpty()) {
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(
            QRectF(x, row.top(), row.width() / 2, row.height()), Qt::AlignVCenter | Qt::AlignLeft, identifier);
    }
    // The status badge, left of the two buttons.
    if (m_card->state() == FlightTrackerCardModel::LoadState::loaded && m_card->flight()) {
        QFont badgeFont = font(7.5, QFont::Bold);
        // Letter spacing has to be set before the metrics are made, since they measure the font as
        // it is at that moment and the badge's width comes from them.
        badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.45);
        const QString word = FlightCardText::statusTitle(m_card->flight()->status).toUpper();
        const QFontMetricsF metrics(badgeFont);
        const double w = metrics.horizontalAdvance(word) + 12;
        const double h = metrics.height() + 4;
        // Leaves room for both buttons and a gap beside each. At width 330 the row ends at 320, so
        // the badge ends at 274, 7 pixels before the untrack button; a word 40 wide makes it 52
        // wide, from 222 to 274.
        const double right = row.right() - 16 - 7 - 16 - 7;
        const QRectF badge(right - w, row.center().y() - h / 2, w, h);
        const QColor color = statusColor(m_card->flight()->status);
        QColor fill = color;
        fill.setAlphaF(0.1f);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, h / 2, h / 2);
        painter.fillPath(capsule, fill);
        painter.setFont(badgeFont);
        painter.setPen(color);
        painter.drawText(badge, Qt::AlignCenter, word);
    }
    painter.restore();
}

void DesktopFlightTrackerModule::paintMessage(
    QPainter& painter, const QRectF& area, const QString& title, const QString& detail)
{
    paintDesktopCardMessage(painter, area, title, detail, m_palette.ink, m_retry);
}

void DesktopFlightTrackerModule::paintFlight(QPainter& painter, const QRectF& area, const TrackedFlight& flight)
{
    painter.save();
    const QColor body = ink(0.78);
    double y = area.top();

    // Route row: departure code and name, the track with the airplane, arrival code and name.
    QFont codeFont = font(23, QFont::Bold);
    applyRoundedDesign(codeFont);
    const QFont nameFont = font(8, QFont::Medium);
    const QFontMetricsF codeMetrics(codeFont);
    const QFontMetricsF nameMetrics(nameFont);
    const double columnWidth = 92 * m_fontScale;
    // Reads y by reference, so both calls have to come before y moves down to the times row.
    const auto airport = [&](const FlightAirportStatus& status, double x, Qt::Alignment align) {
        painter.setFont(codeFont);
        painter.setPen(body);
        painter.drawText(QRectF(x, y, columnWidth, codeMetrics.height()), align | Qt::AlignVCenter,
            status.iataCode ? QString::fromStdString(*status.iataCode) : QStringLiteral("—"));
        painter.setFont(nameFont);
        painter.setPen(ink(secondaryTextOpacity));
        const QString name
            = status.airportName ? displayText(*status.airportName, DisplayTextKind::title) : text("Unknown airport");
        painter.drawText(QRectF(x, y + codeMetrics.height(), columnWidth, nameMetrics.height()),
            align | Qt::AlignVCenter, nameMetrics.elidedText(name, Qt::ElideRight, columnWidth));
    };
    // Measures what the column really uses, up to its limit, so short names leave more room for
    // the track. At scale 1 a name 70 wide under a narrower code gives 70, and one 130 wide gives
    // 92, where it is also cut.
    const double departureWidth = std::min(columnWidth,
        std::max(
            codeMetrics.horizontalAdvance(
                flight.departure.iataCode ? QString::fromStdString(*flight.departure.iataCode) : QStringLiteral("—")),
            nameMetrics.horizontalAdvance(flight.departure.airportName
                    ? displayText(*flight.departure.airportName, DisplayTextKind::title)
                    : text("Unknown airport"))));
    const double arrivalWidth = std::min(columnWidth,
        std::max(codeMetrics.horizontalAdvance(
                     flight.arrival.iataCode ? QString::fromStdString(*flight.arrival.iataCode) : QStringLiteral("—")),
            nameMetrics.horizontalAdvance(flight.arrival.airportName
                    ? displayText(*flight.arrival.airportName, DisplayTextKind::title)
                    : text("Unknown airport"))));
    airport(flight.departure, area.left(), Qt::AlignLeft);
    airport(flight.arrival, area.right() - columnWidth, Qt::AlignRight);

    // The track between the two columns.
    const double trackLeft = area.left() + departureWidth + 8;
    const double trackRight = area.right() - arrivalWidth - 8;
    const double w = std::max(0.0, trackRight - trackLeft);
    // Centres the 12-pixel track on the airport codes, not on the whole column with its names.
    const double trackTop = y + codeMetrics.height() / 2 - 6;
    const double h = 12;
    painter.fillRect(QRectF(trackLeft + 2, trackTop + h / 2 - 0.5, std::max(0.0, w - 4), 1), ink(0.18));
    painter.setBrush(ink(0.28));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(trackLeft, trackTop + h / 2 - 2, 4, 4));
    painter.drawEllipse(QRectF(trackLeft + w - 4, trackTop + h / 2 - 2, 4, 4));
    const double p = flight.progress(m_model.clock().now());
    // The airplane's centre stays 6 pixels inside each end for progress from 0 to 1. In the
    // example above, progress 0.5 gives 88 + 6 + 0.5 * 120 = 154, the middle of the track. A track
    // shorter than 12 pixels keeps it at the start, as the travel would be negative.
    const double planeX = trackLeft + 6 + (w < 12 ? 0 : p * (w - 12));
    painter.setFont(font(9, QFont::DemiBold));
    painter.setPen(body);
    painter.drawText(QRectF(planeX - 8, trackTop, 16, h), Qt::AlignCenter, QStringLiteral("\u2708"));
    painter.setFont(font(7.5, QFont::Medium));
    painter.setPen(ink(secondaryTextOpacity));
    const QFontMetricsF airlineMetrics(painter.font());
    painter.drawText(QRectF(trackLeft, trackTop + h + 2, w, airlineMetrics.height()), Qt::AlignCenter,
        airlineMetrics.elidedText(FlightCardText::airlineLine(flight), Qt::ElideRight, w));
    // From here y is the top of the times row, which the endpoint lambda reads.
    y += codeMetrics.height() + nameMetrics.height() + sectionSpacing;

    // Times row.
    QFont titleFont = font(7.5, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    QFont timeFont = font(14, QFont::DemiBold);
    timeFont.setFamilies(codeFont.families());
    const QFont detailFont = font(8, QFont::Medium);
    // Draws title, time and details for one side and returns the bottom edge. The details line is
    // counted even when it is empty, so both sides end level and the live row stays put when a
    // gate or delay appears.
    const auto endpoint = [&](const QString& title, const FlightAirportStatus& status, Qt::Alignment align) {
        double rowY = y;
        painter.setFont(titleFont);
        painter.setPen(ink(secondaryTextOpacity));
        const double titleHeight = QFontMetricsF(titleFont).height();
        painter.drawText(QRectF(area.left(), rowY, area.width(), titleHeight), align, title);
        rowY += titleHeight + 1;
        painter.setFont(timeFont);
        painter.setPen(body);
        const double timeHeight = QFontMetricsF(timeFont).height();
        painter.drawText(
            QRectF(area.left(), rowY, area.width(), timeHeight), align, FlightCardText::displayTime(status));
        rowY += timeHeight;
        painter.setFont(detailFont);
        const QFontMetricsF detailMetrics(detailFont);
        const QStringList details = FlightCardText::endpointDetails(status);
        double x = 0;
        double total = 0;
        for (const QString& detail : details) {
            // Adds the 6-pixel gap before every entry except the first: widths 50 and 30 give 50 +
            // 36 = 86. The right-hand side needs this total in advance to start at area.right() -
            // 86, as the entries are drawn from left to right.
            total += detailMetrics.horizontalAdvance(detail) + (total > 0 ? 6 : 0);
        }
        x = align & Qt::AlignRight ? area.right() - total : area.left();
        for (int i = 0; i < details.size(); ++i) {
            // Relies on endpointDetails putting the delay last and uses the same limit of one
            // minute; otherwise a gate or terminal could turn orange.
            const bool late = i == details.size() - 1 && status.delayMinutes && *status.delayMinutes >= 1;
            painter.setPen(late ? legibleCardShade(systemOrange(), m_palette) : ink(secondaryTextOpacity));
            // Drawing at a point sets the text's baseline, not its top, so the ascent is added;
            // the live row and the footer do the same.
            painter.drawText(QPointF(x, rowY + detailMetrics.ascent()), details[i]);
            x += detailMetrics.horizontalAdvance(details[i]) + 6;
        }
        return rowY + detailMetrics.height();
    };
    const double leftBottom = endpoint(text("DEPARTURE"), flight.departure, Qt::AlignLeft);
    const double rightBottom = endpoint(text("ARRIVAL"), flight.arrival, Qt::AlignRight);
    y = std::max(leftBottom, rightBottom) + sectionSpacing;

    // Live position row.
    const QFont liveFont = font(8.5, QFont::Medium);
    painter.setFont(liveFont);
    const QFontMetricsF liveMetrics(liveFont);
    const double baseline = y + liveMetrics.ascent();
    if (const auto& live = flight.livePosition) {
        painter.setPen(ink(secondaryTextOpacity));
        QStringList items;
        // On the ground the altitude is left out altogether. In the air a missing altitude reads
        // "In flight", and a missing speed drops its item.
        items << (live->isOnGround ? QStringLiteral("\u2193 ") + text("On ground")
                                   : QStringLiteral("\u2197 ") + FlightCardText::altitudeTitle(live->altitudeMeters));
        if (live->horizontalSpeedKilometersPerHour) {
            items << QStringLiteral("\u25D4 ") + FlightCardText::speedTitle(*live->horizontalSpeedKilometersPerHour);
        }
        double x = area.left();
        for (const QString& item : items) {
            painter.drawText(QPointF(x, baseline), item);
            x += liveMetrics.horizontalAdvance(item) + 9;
        }
        const QString position = text("Position %1").arg(formatShortTime(live->updatedAt));
        painter.drawText(QPointF(area.right() - liveMetrics.horizontalAdvance(position), baseline), position);
    } else {
        painter.setPen(ink(secondaryTextOpacity));
        const QString note
            = QStringLiteral("\u2298  ") + text("Live aircraft position is not available for this flight.");
        painter.drawText(QPointF(area.left(), baseline), liveMetrics.elidedText(note, Qt::ElideRight, area.width()));
    }
    painter.restore();
}

void DesktopFlightTrackerModule::paintFooter(QPainter& painter, const QRectF& row)
{
    painter.save();
    const QFont footerFont = font(8, QFont::Medium);
    painter.setFont(footerFont);
    painter.setPen(ink(secondaryTextOpacity));
    const QFontMetricsF metrics(footerFont);
    const QString source = text("Source: aviationstack");
    const double sourceWidth = metrics.horizontalAdvance(source);
    QString leading;
    // A refresh error takes precedence over the update time, even when a loaded flight is still on
    // the card. With neither, the left side stays empty and the source is drawn alone.
    if (const auto& error = m_card->refreshError()) {
        leading = QStringLiteral("\u26A0 ") + QString::fromStdString(*error);
    } else if (m_card->state() == FlightTrackerCardModel::LoadState::loaded && m_card->flight()) {
        leading = text("Updated %1").arg(formatShortTime(m_card->flight()->fetchedAt));
    }
    const double baseline = row.top() + metrics.ascent();
    painter.drawText(QPointF(row.left(), baseline),
        metrics.elidedText(leading, Qt::ElideRight, std::max(0.0, row.width() - sourceWidth - 8)));
    painter.drawText(QPointF(row.right() - sourceWidth, baseline), source);
    painter.restore();
}

} // namespace quillfen
