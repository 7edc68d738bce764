/*
 * Draws the sky chart for one snapshot and reports what was drawn. Chart points pass through a
 * single mapping that applies zoom and pan, so the grid, lines, stars and labels move together.
 * The grid needs no snapshot; everything after it does. Stars come before constellation names
 * because both share one list of occupied label boxes, and whoever is placed first keeps the
 * space. Selected items skip that test and are labelled even when labels are switched off.
 */
#include "Quillfen/Astronomy/Views/StarMapCanvas.h"

#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QColor accent(bool dark, double opacity)
{
    return dark ? QColor::fromRgbF(0.5f, 0.76f, 0.91f, static_cast<float>(opacity))
                : QColor::fromRgbF(0.16f, 0.36f, 0.51f, static_cast<float>(opacity));
}

} // namespace

// On a light wallpaper each star takes the ink colour. On a dark one the index picks the tint: 0
// gives blue-white, 0.65 cream and 1.5 orange, with the limits 0.1 and 1.1 themselves falling to
// cream.
QColor StarMapCanvas::starTint(double colorIndex) const
{
    if (!palette.isForDarkWallpaper) {
        return palette.ink;
    }
    if (colorIndex < 0.1) {
        return QColor::fromRgbF(0.76f, 0.85f, 1.0f);
    }
    if (colorIndex > 1.1) {
        return QColor::fromRgbF(1.0f, 0.79f, 0.6f);
    }
    return QColor::fromRgbF(0.97f, 0.95f, 0.88f);
}

// Brighter stars have lower magnitudes and get larger diameters: 0 gives 4.1 and 2 gives 3.0. From
// about 5.8 on the size stays at 0.9, so faint stars remain visible.
double StarMapCanvas::starSize(double magnitude)
{
    return std::max(4.1 - 0.55 * magnitude, 0.9);
}

// Magnitude 3 gives 0.685. The upper limit holds for stars brighter than about 0.48, the lower one
// from about 6.9 on.
double StarMapCanvas::starOpacity(double magnitude)
{
    return std::min(std::max(1 - 0.105 * magnitude, 0.28), 0.95);
}

StarMapCanvas::Drawn StarMapCanvas::paint(QPainter& painter, const QSizeF& size) const
{
    Drawn drawn;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = size.width();
    const double height = size.height();
    const double R = 0.43 * std::min(width, height);
    // The chart's centre point lands in the middle of the canvas whatever the zoom, and one chart
    // unit spans zoom * R. The origin, used below for the rings, therefore shifts when the chart
    // is panned.
    const auto view = [&](ChartPoint p) {
        return QPointF(width / 2 + zoom * R * (p.x - center.x), height / 2 + zoom * R * (p.y - center.y));
    };
    const QPointF Z = view({0, 0});
    const double H = zoom * R;
    // The margin keeps stars just outside the canvas, whose glow or label may still reach into it.
    const QRectF cull = QRectF(0, 0, width, height).adjusted(-cullMargin, -cullMargin, cullMargin, cullMargin);
    const bool dark = palette.isForDarkWallpaper;
    const QColor ink = palette.ink;

    // Sky disc.
    if (H > 0) {
        QRadialGradient disc(Z, H);
        disc.setColorAt(0, accent(dark, 0.045));
        disc.setColorAt(0.5, accent(dark, 0.012));
        disc.setColorAt(1, accent(dark, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(Z, H, H);
    }
    // Altitude rings.
    painter.setBrush(Qt::NoBrush);
    for (const double altitude : {0.0, 30.0, 60.0}) {
        // Stereographic projection about the zenith: altitude 0 gives tan 45° = 1, the full
        // horizon radius, 30 gives 0.577 and 60 gives 0.268.
        const double radius = H * std::tan((90 - altitude) / 2 * M_PI / 180);
        QPen pen(atOpacity(ink, altitude == 0 ? 0.22 : 0.055), altitude == 0 ? 0.8 : 0.5);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (altitude != 0) {
            pen.setDashPattern({2 / pen.widthF(), 5 / pen.widthF()});
        }
        painter.setPen(pen);
        painter.drawEllipse(Z, radius, radius);
    }
    // Cardinal letters.
    const QFont letterFont = astronomyFont(11, QFont::Medium, 1);
    painter.setFont(letterFont);
    painter.setPen(accent(dark, 1));
    // East is on the left because the chart shows the sky as seen looking up, not a map of the
    // ground. The factor 1.055 sets the letters just outside the horizon ring.
    const std::array<std::pair<const char*, QPointF>, 4> letters{
        {{"N", {0, -1.055}}, {"E", {-1.055, 0}}, {"S", {0, 1.055}}, {"W", {1.055, 0}}}};
    for (const auto& [letter, offset] : letters) {
        const QPointF at = Z + H * offset;
        painter.drawText(QRectF(at.x() - 20, at.y() - 10, 40, 20), Qt::AlignCenter, QString::fromLatin1(letter));
    }
    // Without a snapshot the grid and the zenith dot still appear. This early return needs its own
    // restore to balance the save above.
    if (snapshot == nullptr) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(atOpacity(ink, 0.22));
        painter.drawEllipse(Z, 1, 1);
        painter.restore();
        return drawn;
    }

    // Constellation lines.
    if (showsLines || selectedConstellation) {
        for (const auto& constellation : snapshot->constellations) {
            const bool selected = selectedConstellation && *selectedConstellation == constellation.catalog.id;
            if (!showsLines && !selected) {
                continue;
            }
            QPainterPath path;
            for (const auto& piece : constellation.paths) {
                path.moveTo(view(piece[0]));
                path.lineTo(view(piece[1]));
            }
            painter.setPen(QPen(accent(dark, selected ? 0.8 : 0.21), selected ? 1.15 : 0.6));
            painter.drawPath(path);
            // Counts constellations, not line segments, as the pieces of one share a path.
            ++drawn.constellationLinePaths;
        }
    }

    // Stars, then their labels.
    std::vector<QRectF> placed;
    const QFont labelFont = astronomyFont(10, QFont::Medium, 1);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (const auto& star : snapshot->stars) {
        if (star.position.altitude < 0) {
            continue;
        }
        const QPointF P = view(star.position.point);
        if (!cull.contains(P)) {
            continue;
        }
        const double m = star.catalog.magnitude;
        const double s = starSize(m);
        const QColor c = starTint(star.catalog.colorIndex);
        painter.setPen(Qt::NoPen);
        if (m < 1.5) {
            QRadialGradient glow(P, 2.7 * s);
            glow.setColorAt(0, atOpacity(c, 0.18));
            glow.setColorAt(1, atOpacity(c, 0));
            painter.setBrush(glow);
            painter.drawEllipse(P, 2.7 * s, 2.7 * s);
            ++drawn.glows;
        }
        painter.setBrush(atOpacity(c, starOpacity(m)));
        painter.drawEllipse(P, s / 2, s / 2);
        ++drawn.stars;
        const bool selected = selectedStar && *selectedStar == star.catalog.id;
        bool labelled = false;
        bool collisionTest = true;
        // The chosen star's label is drawn even over earlier ones, but its box is still recorded
        // below, so later labels give way to it.
        if (selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(accent(dark, 1), 0.8));
            painter.drawEllipse(P, 8, 8);
            labelled = true;
            collisionTest = false;
        } else if (showsLabels && m < 1.5 && !star.catalog.name.empty()) {
            labelled = true;
        }
        if (!labelled) {
            continue;
        }
        const QString text = QString::fromStdString(star.catalog.displayName());
        // The width is an estimate of 6.3 per character, not a measurement: a six-letter name
        // reserves 37.8 by 15, starting 8 to the right of the star.
        const QRectF rect(P.x() + 8, P.y() - 7, 6.3 * static_cast<double>(text.size()), 15);
        if (collisionTest
            && std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(rect); })) {
            continue;
        }
        painter.setPen(atOpacity(ink, selected ? 0.95 : 0.6));
        // Centres the text on the star: with ascent 9 and descent 3 the baseline lies 3 below it.
        painter.drawText(QPointF(P.x() + 8, P.y() + (labelMetrics.ascent() - labelMetrics.descent()) / 2), text);
        drawn.starLabels.push_back(text);
        placed.push_back(rect);
    }

    // Constellation labels.
    if (showsLabels || selectedConstellation) {
        for (const auto& constellation : snapshot->constellations) {
            if (constellation.position.altitude < 0) {
                continue;
            }
            const bool highlighted = selectedConstellation && *selectedConstellation == constellation.catalog.id;
            if (!showsLabels && !highlighted) {
                continue;
            }
            const QPointF A = view(constellation.position.point);
            if (!cull.contains(A)) {
                continue;
            }
            // The reserved box is 90 by 14 for every name, while the text may spread over 240.
            // Star labels are already in the list, so a constellation name that meets one is
            // dropped unless highlighted.
            const QRectF rect(A.x() - 45, A.y() - 7, 90, 14);
            if (!highlighted
                && std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(rect); })) {
                continue;
            }
            QFont font = astronomyFont(highlighted ? 10 : 8, QFont::Medium, 1);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
            painter.setFont(font);
            // The accent at its legible shade: the stronger one for the small names beside the highlighted.
            painter.setPen(highlighted ? legibleCardShade(accent(dark, 1), palette)
                                       : smallLegibleCardShade(accent(dark, 1), palette));
            const QString name = QString::fromStdString(constellation.catalog.name).toUpper();
            painter.drawText(QRectF(A.x() - 120, A.y() - 10, 240, 20), Qt::AlignCenter, name);
            drawn.constellationLabels.push_back(name);
            placed.push_back(rect);
        }
    }

    // Drawn last so that the zenith dot lies on top of stars and labels.
    painter.setPen(Qt::NoPen);
    painter.setBrush(atOpacity(ink, 0.22));
    painter.drawEllipse(Z, 1, 1);
    painter.restore();
    return drawn;
}

} // namespace quillfen
