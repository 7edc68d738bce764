/*
 * Gives the astronomy views their shared groundwork: translated words, scaled fonts, dates and
 * numbers as text, line symbols and named accessibility actions. The text, font and painting
 * helpers keep no state and work from their arguments and application-wide settings. The
 * accessibility part does keep state: a factory installed once per process, and a property on
 * every widget that joins. When Qt asks for a widget's accessibility interface, the factory checks
 * that property and answers with an adapter that reads the widget's actions at the time of the
 * call.
 */
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/Formatting.h"
#include "core/CLocaleNumbers.h"
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace quillfen {

QString astronomyText(const char* english)
{
    // Qt hands back the English text itself when no translation matches, so a missing entry still
    // shows words.
    return QCoreApplication::translate("Astronomy", english);
}

QFont astronomyFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont font = QApplication::font();
    // Rounds to whole pixels, halves away from zero: 6 at a scale of 1.25 is 7.5 and becomes 8.
    // The floor of 1 matters because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
    font.setWeight(weight);
    // The system font's figures are of one width already; Qt 6.4 cannot ask for the feature.
    (void)monospacedDigits;
    return font;
}

QTimeZone astronomyTimeZone(const std::string& identifier)
{
    if (!identifier.empty()) {
        const QTimeZone zone(QByteArray::fromStdString(identifier));
        // An unknown identifier gives an invalid zone, which falls through to the system zone just
        // as empty text does.
        if (zone.isValid()) {
            return zone;
        }
    }
    return QTimeZone::systemTimeZone();
}

QString formatAstronomyDate(Date date, const char* dateTemplate, const QTimeZone& zone)
{
    // The templates are skeletons: the locale arranges their fields ("7. Jan." in German, "Mo., 17:17"
    // for a weekday, hour and minute).
    return formatDateFromSkeleton(date, dateTemplate, QLocale(), zone);
}

QString fixedFormat(const char* format, double value)
{
    // The format must take exactly one double, and its filled text has to suit 64 bytes. Formats
    // may hold UTF-8 such as the degree sign, hence the conversion below.
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

void paintAstronomySymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const double h = box.height();
    // Maps fractions of the box to painter coordinates, with y growing downward. In a 10 by 10 box
    // at (10, 20), at(0.2, 0.8) is (12, 28).
    const auto at = [&](double fx, double fy) { return QPointF(box.left() + fx * w, box.top() + fy * h); };
    // The stroke is a tenth of the box width but never thinner than one unit, so small symbols
    // stay visible.
    QPen pen(color, std::max(1.0, w / 10));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Draws the shaft, then two head strokes running back from the tip: 0.3 of the box width along
    // the shaft and 0.21 to either side. The two points must differ, since the direction is
    // divided by their distance.
    const auto arrow = [&](QPointF from, QPointF to) {
        painter.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF n(-d.y(), d.x());
        const double head = w * 0.3;
        painter.drawLine(to, to - d * head + n * head * 0.7);
        painter.drawLine(to, to - d * head - n * head * 0.7);
    };
    if (name == QLatin1String("arrow.up.right")) {
        arrow(at(0.2, 0.8), at(0.8, 0.2));
    } else if (name == QLatin1String("arrow.down.right")) {
        arrow(at(0.2, 0.2), at(0.8, 0.8));
    } else if (name == QLatin1String("arrow.up.left.and.arrow.down.right")) {
        arrow(at(0.45, 0.55), at(0.12, 0.12));
        arrow(at(0.55, 0.45), at(0.88, 0.88));
    } else if (name == QLatin1String("arrow.down.right.and.arrow.up.left")) {
        arrow(at(0.08, 0.08), at(0.42, 0.42));
        arrow(at(0.92, 0.92), at(0.58, 0.58));
    } else if (name == QLatin1String("play.fill")) {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({at(0.22, 0.12), at(0.88, 0.5), at(0.22, 0.88)}));
    } else if (name == QLatin1String("pause.fill")) {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(at(0.2, 0.12), at(0.4, 0.88)));
        painter.drawRect(QRectF(at(0.6, 0.12), at(0.8, 0.88)));
    } else if (name == QLatin1String("backward.end.fill") || name == QLatin1String("forward.end.fill")) {
        // Both directions share one drawing: the triangle's tip points at the bar, which lies on
        // the left for backward and on the right for forward.
        const bool back = name.startsWith(QLatin1String("backward"));
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        const double tip = back ? 0.25 : 0.75;
        const double base = back ? 0.85 : 0.15;
        painter.drawPolygon(QPolygonF({at(base, 0.15), at(tip, 0.5), at(base, 0.85)}));
        painter.drawRect(back ? QRectF(at(0.12, 0.15), at(0.24, 0.85)) : QRectF(at(0.76, 0.15), at(0.88, 0.85)));
    } else if (name == QLatin1String("clock")) {
        painter.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        painter.drawLine(at(0.5, 0.5), at(0.5, 0.25));
        painter.drawLine(at(0.5, 0.5), at(0.7, 0.6));
    } else if (name == QLatin1String("scope")) {
        painter.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        painter.drawEllipse(QRectF(at(0.38, 0.38), at(0.62, 0.62)));
        painter.drawLine(at(0.5, 0.0), at(0.5, 0.2));
        painter.drawLine(at(0.5, 0.8), at(0.5, 1.0));
        painter.drawLine(at(0.0, 0.5), at(0.2, 0.5));
        painter.drawLine(at(0.8, 0.5), at(1.0, 0.5));
    } else if (name == QLatin1String("hand.draw")) {
        QPainterPath path(at(0.1, 0.8));
        path.cubicTo(at(0.3, 0.2), at(0.6, 0.9), at(0.9, 0.2));
        painter.drawPath(path);
    } else if (name == QLatin1String("sun.max")) {
        painter.drawEllipse(QRectF(at(0.32, 0.32), at(0.68, 0.68)));
        // Eight rays 45 degrees apart, from 0.3 to 0.45 of the box out from its centre, clear of
        // the disc's radius of 0.18.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            painter.drawLine(at(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)),
                at(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)));
        }
    } else if (name == QLatin1String("moon.stars")) {
        // The crescent is a disc minus an equal disc shifted right and up, which leaves the lower
        // left edge.
        QPainterPath moon;
        moon.addEllipse(QRectF(at(0.05, 0.25), at(0.7, 0.9)));
        QPainterPath bite;
        bite.addEllipse(QRectF(at(0.25, 0.12), at(0.9, 0.77)));
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawPath(moon.subtracted(bite));
        painter.drawEllipse(at(0.8, 0.15), w * 0.06, h * 0.06);
        painter.drawEllipse(at(0.62, 0.05), w * 0.04, h * 0.04);
    } else if (name == QLatin1String("sparkles")) {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        // A four-pointed star: the long points lie `size` from the centre, and the notches between
        // them sit a quarter of `size` out along both axes.
        const auto sparkle = [&](double fx, double fy, double size) {
            painter.drawPolygon(QPolygonF({at(fx, fy - size), at(fx + size * 0.25, fy - size * 0.25), at(fx + size, fy),
                at(fx + size * 0.25, fy + size * 0.25), at(fx, fy + size), at(fx - size * 0.25, fy + size * 0.25),
                at(fx - size, fy), at(fx - size * 0.25, fy - size * 0.25)}));
        };
        sparkle(0.4, 0.55, 0.38);
        sparkle(0.8, 0.2, 0.18);
    }
    // Pairs with the save at the top, so the caller's pen, brush and render hints come back
    // unchanged, also after an unknown name.
    painter.restore();
}

namespace {

constexpr const char* actionsProperty = "quillfenAccessibleActions";

// Presents a widget as a graphic whose accessible actions are its QActions. Nothing is copied, so
// actions added or renamed later are picked up at the next query.
class NamedActionsAccessible final : public QAccessibleWidget {
public:
    explicit NamedActionsAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const QAction* action : widget()->actions()) {
            names << action->text();
        }
        return names;
    }

    // Matches on the same displayed text that actionNames() gives out. The first action with that
    // text wins, and an unknown name does nothing.
    void doAction(const QString& name) override
    {
        for (QAction* action : widget()->actions()) {
            if (action->text() == name) {
                action->trigger();
                return;
            }
        }
    }
};

// Returning null for an unmarked object lets Qt go on to its other factories, so ordinary widgets
// keep their usual interface.
QAccessibleInterface* namedActionsFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->property(actionsProperty).toBool()) {
        return new NamedActionsAccessible(widget);
    }
    return nullptr;
}

} // namespace

void exposeActionsToAccessibility(QWidget* widget)
{
    // The static initialiser runs on the first call only, so further widgets merely set the
    // property.
    static const bool installed = [] {
        QAccessible::installFactory(namedActionsFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(actionsProperty, true);
}

} // namespace quillfen
