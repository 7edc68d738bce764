/*
 * Shows one earthquake as a header of labels above a map that can be dragged and zoomed. The
 * model's selected event drives it: a change calls EarthquakeDetailView::refresh, which fills the
 * labels and hands an event with coordinates to EarthquakeMapView::setEvent. The map keeps its
 * camera as a centre and two spans in degrees; whatever moves the camera then calls render, which
 * stores a picture of that area. paintEvent draws the stored picture and places the marker from
 * the current camera, so a camera change without a render would put the marker in the wrong place
 * on the picture.
 */
#include "Quillfen/EarthData/Views/EarthquakeDetailView.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/EarthData/Views/EarthquakeCardModel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/WeatherMaps/MapSnapshotter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The context string is the key for finding translations, so the map and the free helpers share
// the window's context rather than having their own.
QString text(const char* english)
{
    return QCoreApplication::translate("EarthquakeDetailView", english);
}

// QString::number ignores the user's locale, so the badge and the header read "M5.3" with a point
// everywhere; markerTitle is the localized form.
QString magnitudeText(double magnitude)
{
    return QStringLiteral("M") + QString::number(magnitude, 'f', 1);
}

// A centred title, symbol and description, for the states without content.
QWidget* unavailableView(const QString& symbol, const QString& title, const QString& description, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    // The stretches above and below keep the three labels in the vertical middle. The tuples must
    // all have the same type, because the braces form one initializer list.
    for (const auto& [content, size, weight] : {std::tuple{symbol, 36, QFont::Normal},
             std::tuple{title, 17, QFont::DemiBold}, std::tuple{description, 12, QFont::Normal}}) {
        auto* label = new QLabel(content, view);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(size);
        font.setWeight(weight);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The symbol also has normal weight, so the size is what singles out the description for
        // the dimmer colour.
        if (weight == QFont::Normal && size == 12) {
            label->setForegroundRole(QPalette::PlaceholderText);
        }
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return view;
}

} // namespace

// MARK: Map

EarthquakeMapView::EarthquakeMapView(MapSnapshotter& snapshotter, QWidget* parent)
    : QWidget(parent)
    , m_snapshotter(snapshotter)
{
    setMinimumSize(200, 160);
    setCursor(Qt::OpenHandCursor);
    grabGesture(Qt::PinchGesture);
}

void EarthquakeMapView::setEvent(const EarthquakeEvent& event)
{
    // Compared before m_event is overwritten. Even for the same id the new data is stored and
    // repainted, so a revised magnitude reaches the marker while the camera stays where the user
    // left it.
    const bool sameEvent = m_event && m_event->id == event.id;
    m_event = event;
    // Without both coordinates the camera and the picture stay as they are, and paintEvent stops
    // before the marker.
    if (!sameEvent && event.latitude && event.longitude) {
        m_latitude = *event.latitude;
        m_longitude = *event.longitude;
        m_latitudeSpan = 3;
        m_longitudeSpan = 3;
        render();
    }
    update();
}

// Fetches the picture for the current camera and widget size within the call, so it runs once for
// each drag step, zoom step and resize. A failure drops the old picture, because a null m_picture
// is what makes paintEvent show the message instead.
void EarthquakeMapView::render()
{
    // Too small to draw: the earlier picture stays, and the next resize tries again.
    if (width() < 2 || height() < 2) {
        return;
    }
    const MapRect rect = fittedMapRect(m_latitude, m_longitude, m_latitudeSpan, m_longitudeSpan, width(), height());
    const auto snapshot
        = m_snapshotter.snapshot(rect, PictureSize{static_cast<double>(width()), static_cast<double>(height())});
    if (snapshot) {
        m_picture = snapshot.value().image;
        m_pictureError.clear();
    } else {
        m_picture = QImage();
        m_pictureError = QCoreApplication::translate("EarthquakeDetailView", "The map is not available.").toStdString();
    }
    update();
}

void EarthquakeMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}

void EarthquakeMapView::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
}

void EarthquakeMapView::mouseMoveEvent(QMouseEvent* event)
{
    // Ends a drag whose left button is no longer held, for example when the release never reached
    // this widget.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    const QPointF delta = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    // Turns pixels into map points at the present zoom. In a 400 pixel wide view, a drag of 100
    // pixels to the right moves the centre left by a quarter of rect.width, so the ground follows
    // the pointer.
    const MapRect rect = fittedMapRect(m_latitude, m_longitude, m_latitudeSpan, m_longitudeSpan, width(), height());
    MapPoint centre = mapPoint(m_latitude, m_longitude);
    centre.x -= delta.x() * rect.width / width();
    centre.y -= delta.y() * rect.height / height();
    // The world ends at its top and bottom edges, so the centre stops there; sideways it may go on
    // around.
    centre.y = std::clamp(centre.y, 0.0, mapPointsPerWorld);
    const GeoCoordinate moved = coordinate(centre);
    m_latitude = moved.latitude;
    // Brings the longitude back into -180 to 180 after a drag across the date line: 190 becomes
    // -170.
    m_longitude = std::remainder(moved.longitude, 360.0);
    render();
}

// A factor below 1 zooms in. Each span is clamped on its own, so when zooming far out the latitude
// span can stop at 120 while the longitude span still grows towards 300.
void EarthquakeMapView::zoomBy(double factor)
{
    m_latitudeSpan = std::clamp(m_latitudeSpan * factor, 0.05, 120.0);
    m_longitudeSpan = std::clamp(m_longitudeSpan * factor, 0.05, 300.0);
    render();
}

void EarthquakeMapView::wheelEvent(QWheelEvent* event)
{
    // One notch of an ordinary wheel is 120 units. A notch up gives a factor of 0.8 and takes a
    // span of 3 degrees to 2.4; a notch down divides by 0.8 and gives 3.75. Smaller deltas from a
    // touchpad give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        zoomBy(std::pow(0.8, steps));
    }
    event->accept();
}

// Gestures have no handler of their own in QWidget, so they are picked out here. A button release
// is only noted and still goes on to QWidget::event.
bool EarthquakeMapView::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // The factor is the change since the last pinch event, so the steps multiply up.
            // Fingers moving apart give more than 1, and the inverse shrinks the spans: 2 halves
            // them. The test also keeps zero out of the division.
            if (pinch->scaleFactor() > 0) {
                zoomBy(1.0 / pinch->scaleFactor());
            }
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
    return QWidget::event(event);
}

void EarthquakeMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), QColor(0xd8, 0xdd, 0xe2));
        painter.setPen(QColor(0x55, 0x5d, 0x66));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, displayText(m_pictureError));
    } else {
        painter.drawImage(rect(), m_picture);
    }
    if (!m_event || !m_event->latitude || !m_event->longitude) {
        return;
    }
    // Must use the same camera and size as render, or the marker would not match the picture below
    // it.
    const MapRect mapRect = fittedMapRect(m_latitude, m_longitude, m_latitudeSpan, m_longitudeSpan, width(), height());
    // The epicentre on the picture, its longitude taken in the world copy nearest the middle.
    MapPoint epicentre = mapPoint(*m_event->latitude, *m_event->longitude);
    const double middle = mapRect.x + mapRect.width / 2;
    // Shifts by whole worlds. With the middle at 0.01 of the world's width and the epicentre at
    // 0.99, the rounded difference is -1, so the epicentre moves to -0.01, just left of the
    // middle, instead of almost a whole world to the right.
    epicentre.x += std::round((middle - epicentre.x) / mapPointsPerWorld) * mapPointsPerWorld;
    const QPointF at((epicentre.x - mapRect.x) / std::max(1.0, mapRect.width) * width(),
        (epicentre.y - mapRect.y) / std::max(1.0, mapRect.height) * height());
    const QColor colour = EarthquakeDetailView::magnitudeColor(m_event->magnitude);

    // The marker: a badge over a pointer whose tip is the epicentre, with a soft shadow.
    QFont badgeFont = font();
    // setPixelSize needs a value above zero, hence the floor of 1. At a scale of 1.25 the badge
    // text is 16 pixels (16.25 rounded).
    badgeFont.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * m_fontScale))));
    badgeFont.setBold(true);
    const QString label = magnitudeText(m_event->magnitude);
    const QFontMetricsF metrics(badgeFont);
    const double badgeWidth = metrics.horizontalAdvance(label) + 18;
    const double badgeHeight = metrics.height() + 10;
    const double pointer = 8;
    // Laid out upwards from the epicentre: the badge's lower edge is 10 pixels above it and its
    // width follows the text. The corner radius of half the height rounds the ends fully.
    const QRectF badge(at.x() - badgeWidth / 2, at.y() - pointer - 2 - badgeHeight, badgeWidth, badgeHeight);
    QPainterPath marker;
    marker.addRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
    QPainterPath tip;
    tip.moveTo(at);
    tip.lineTo(at.x() - pointer * 0.6, at.y() - pointer);
    tip.lineTo(at.x() + pointer * 0.6, at.y() - pointer);
    tip.closeSubpath();
    painter.save();
    painter.translate(0, 2);
    // The shadow is one united shape, since two translucent fills would darken wherever they
    // overlapped. It is drawn first, 2 pixels lower, so the coloured marker covers most of it.
    painter.fillPath(marker.united(tip), QColor(0, 0, 0, 84));
    painter.restore();
    painter.fillPath(marker, colour);
    painter.fillPath(tip, colour);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, label);

    // The marker's title under the epicentre, on a light halo that keeps it legible on land and sea.
    QFont titleFont = font();
    titleFont.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * m_fontScale))));
    titleFont.setWeight(QFont::DemiBold);
    const QString title = markerTitle(m_event->magnitude);
    const QFontMetricsF titleMetrics(titleFont);
    const QRectF titleBox(at.x() - titleMetrics.horizontalAdvance(title) / 2 - 4, at.y() + 3,
        titleMetrics.horizontalAdvance(title) + 8, titleMetrics.height() + 2);
    QPainterPath halo;
    halo.addRoundedRect(titleBox, 4, 4);
    painter.fillPath(halo, QColor(255, 255, 255, 200));
    painter.setFont(titleFont);
    painter.setPen(QColor(0x1d, 0x1d, 0x1f));
    painter.drawText(titleBox, Qt::AlignCenter, title);
}

QString EarthquakeMapView::markerTitle(double magnitude)
{
    return text("Magnitude %1").arg(formatDecimal(magnitude, 1));
}

void EarthquakeMapView::setFontScale(double fontScale)
{
    if (m_fontScale == fontScale)
        return;
    m_fontScale = fontScale;
    update();
}

// MARK: Window content

QColor EarthquakeDetailView::magnitudeColor(double magnitude)
{
    // Highest threshold first, as the first match wins. The unrounded magnitude is compared: 6.0
    // is red, 5.9 orange and 4.9 blue.
    if (magnitude >= 6) {
        return QColor(255, 59, 48);
    }
    if (magnitude >= 5) {
        return QColor(255, 149, 0);
    }
    return QColor(0, 122, 255);
}

EarthquakeDetailView::EarthquakeDetailView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumSize(480, 380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // m_empty and m_content share the root layout, and refresh shows exactly one of them. Inside
    // m_content, m_noEpicentre and m_map take turns in the same way.
    m_empty = unavailableView(QStringLiteral("\u223F"), text("No earthquake selected"),
        text("Select an earthquake from the desktop module."), this);
    root->addWidget(m_empty);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(14);
    m_magnitude = new QLabel(m_content);
    // Plain text here and in the labels below keeps Qt from reading markup in text that came with
    // the feed.
    m_magnitude->setTextFormat(Qt::PlainText);
    m_magnitude->setObjectName(QStringLiteral("earthquakeMagnitude"));

    header->addWidget(m_magnitude, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_place = new QLabel(m_content);
    m_place->setObjectName(QStringLiteral("earthquakePlace"));
    m_place->setTextFormat(Qt::PlainText);

    m_place->setWordWrap(true);
    m_details = new QLabel(m_content);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setObjectName(QStringLiteral("earthquakeDetails"));
    m_details->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_place);
    texts->addWidget(m_details);
    header->addLayout(texts, 1);
    m_link = new QPushButton(QStringLiteral("\u2197 ") + text("Official details"), m_content);
    m_link->setObjectName(QStringLiteral("earthquakeOfficialDetails"));
    connect(m_link, &QPushButton::clicked, this, [this] {
        // The event is read at the time of the click, so the button follows the selection without
        // being connected again. Only web addresses go to the desktop; another scheme could start
        // some other program.
        const auto& event = m_model.selectedEarthquakeEvent.peek();
        if (event && event->detailURL) {
            const QUrl url(QString::fromStdString(*event->detailURL));
            if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
                QDesktopServices::openUrl(url);
            }
        }
    });
    header->addWidget(m_link, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    m_noEpicentre = unavailableView(QStringLiteral("\u25A6"), text("Epicenter unavailable"),
        text("The source did not provide coordinates for this event."), m_content);
    column->addWidget(m_noEpicentre, 1);
    m_map = new EarthquakeMapView(CoastlineMapSnapshotter::shared(), m_content);
    m_map->setObjectName(QStringLiteral("earthquakeMap"));
    column->addWidget(m_map, 1);
    root->addWidget(m_content);

    // Registered last, because both callbacks use the labels and the map made above. The two
    // direct calls then set the first state without waiting for a change.
    m_model.selectedEarthquakeEvent.observe(this, [this] { refresh(); });
    m_model.appFontSize.observe(this, [this] { applyTextSize(); });
    applyTextSize();
    refresh();
}

// The header's fonts at the app's text size: the magnitude at 22, the place at 15, the details at 11
// points of the standard size; the marker follows too.
void EarthquakeDetailView::applyTextSize()
{
    const double fontScale = scale(m_model.appFontSize.peek());
    // Takes the label's present font by value and changes only size and weight, so the family
    // stays.
    const auto sized = [fontScale](QFont font, double size, QFont::Weight weight) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
        font.setWeight(weight);
        return font;
    };
    m_magnitude->setFont(sized(m_magnitude->font(), 22, QFont::Bold));
    m_place->setFont(sized(m_place->font(), 15, QFont::DemiBold));
    m_details->setFont(sized(m_details->font(), 11, QFont::Normal));
    m_map->setFontScale(fontScale);
}

void EarthquakeDetailView::refresh()
{
    const auto& event = m_model.selectedEarthquakeEvent.peek();
    m_empty->setVisible(!event);
    m_content->setVisible(event.has_value());
    if (!event) {
        return;
    }
    const QColor colour = magnitudeColor(event->magnitude);
    m_magnitude->setText(magnitudeText(event->magnitude));
    // Only the colour is set by style sheet, such as "color: #ff3b30;" for red; the font stays
    // with applyTextSize.
    m_magnitude->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    m_place->setText(displayText(event->place, DisplayTextKind::title));
    // The abbreviated date ("Jan 7, 2026", "7. Jan. 2026") and the short time, in the user's locale.
    QStringList details{
        formatDateFromSkeleton(event->occurredAt, "yMMMd") + QStringLiteral(" ") + formatShortTime(event->occurredAt)};
    // Depth and intensity are optional, and a missing one leaves no gap, since the separator is
    // added by the join. A depth of 10.4 reads "10 km deep".
    if (event->depthKilometers) {
        details << text("%1 km deep").arg(QString::number(*event->depthKilometers, 'f', 0));
    }
    if (event->maximumIntensity) {
        details << text("Intensity %1").arg(QString::fromStdString(earthquakeIntensityLabel(*event->maximumIntensity)));
    }
    m_details->setText(details.join(QStringLiteral("    ")));
    m_link->setVisible(event->detailURL.has_value());
    const bool hasEpicentre = event->latitude && event->longitude;
    m_noEpicentre->setVisible(!hasEpicentre);
    m_map->setVisible(hasEpicentre);
    // setEvent gets only events with both coordinates. It runs on every refresh and moves the
    // camera only when the id is new.
    if (hasEpicentre) {
        m_map->setEvent(*event);
        m_map->setAccessibleName(EarthquakeMapView::markerTitle(event->magnitude));
    }
}

} // namespace quillfen
