/*
 * Paints the card that lists the planets with their ecliptic longitudes and, below, the details of
 * the selected body, and lets a press on a row select it. Painting also does the layout: the
 * content is first drawn into a throwaway picture to learn its height, the rows shrink if it is
 * too tall, and then it is drawn for real. The resulting row height is kept in the widget, so
 * painting and hit testing use the same row rectangles. Moon figures are computed on the spot,
 * while the Mars geometry is read from the view and a spinner stands in until it is there.
 */
#include "Quillfen/Astronomy/Views/FullDesktopMoonViewRegions.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "core/astronomy/LunarCalculator.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString bodyName(SolarSystemBody body)
{
    const auto raw = rawValue(body);
    // The temporary string supplies the terminating null the lookup needs and lives until the call
    // has returned. The raw value thus doubles as the translation key.
    return astronomyText(std::string(raw).c_str());
}

} // namespace

FullDesktopMoonView::PlanetPanel::PlanetPanel(FullDesktopMoonView& view)
    : QWidget(&view)
    , m_view(view)
{
    // Eight steps of 100 ms make one turn in 0.8 seconds.
    m_spinner.setInterval(100);
    QObject::connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % 8;
        update();
    });
    setCursor(Qt::PointingHandCursor);
}

// Margin 18, heading 12 and gap 14 put the first row at 44; rows follow with gaps of 4. At a
// height of 29, row 2 starts at 44 + 2 * 33 = 110. The heading drawn in paintContent() relies on
// the same numbers.
QRectF FullDesktopMoonView::PlanetPanel::rowRect(std::size_t index) const
{
    return QRectF(18, 18 + 12 + 14 + index * (m_rowHeight + 4.0), width() - 36, m_rowHeight);
}

// The order is a contract with paintContent(): the first four rows apply to any body, and rows
// from index 4 on go under the Moon or Mars heading. The list is empty when the selected body has
// no position.
std::vector<std::pair<QString, QString>> FullDesktopMoonView::PlanetPanel::detailRows() const
{
    std::vector<std::pair<QString, QString>> rows;
    const auto positions = m_view.planetPositions();
    const SolarSystemBody selected = m_view.m_astronomy.selectedBody.peek();
    const auto found
        = std::find_if(positions.begin(), positions.end(), [&](const auto& p) { return p.body == selected; });
    if (found == positions.end()) {
        return rows;
    }
    const HeliocentricPosition& p = found->position;
    rows.emplace_back(QStringLiteral("SUN DISTANCE"), fixedFormat("%.4f AU", p.distanceAU()));
    rows.emplace_back(QStringLiteral("ECLIPTIC LONGITUDE"), fixedFormat("%.3f°", found->eclipticLongitudeDegrees));
    // The sign is always printed, so a body above the ecliptic plane reads "+0.0012 AU".
    rows.emplace_back(QStringLiteral("ECLIPTIC HEIGHT"), fixedFormat("%+.4f AU", p.z));
    // Light needs about 8.3167 minutes per astronomical unit: at 1.524 AU that is 12.67, shown as
    // "12.7 min".
    rows.emplace_back(QStringLiteral("LIGHT TIME FROM SUN"), fixedFormat("%.1f min", p.distanceAU() * 8.3167));
    if (selected == SolarSystemBody::earth) {
        const LunarPhaseState phase = LunarCalculator::phaseState(m_view.m_astronomy.displayedDate());
        rows.emplace_back(QStringLiteral("ILLUMINATION"), fixedFormat("%.1f%%", phase.illumination * 100));
        // The cycle runs from 0 to 1 with full moon in the middle; exactly 0.5 already counts as
        // waning.
        rows.emplace_back(
            QStringLiteral("CYCLE"), astronomyText(phase.phaseFraction < 0.5 ? "Waxing" : "Waning").toUpper());
        // The fraction times the mean synodic month in days, so 0.25 gives "7.38 days". It is a
        // mean age, not the time since the actual new moon.
        rows.emplace_back(QStringLiteral("LUNAR AGE"), fixedFormat("%.2f days", phase.phaseFraction * 29.530588853));
    } else if (selected == SolarSystemBody::mars && !m_view.m_astronomy.isPlaying.peek() && m_view.m_marsGeometry) {
        const MarsMissionGeometry& g = *m_view.m_marsGeometry;
        rows.emplace_back(QStringLiteral("CLOSEST TO EARTH"), m_view.dateText(g.closestApproach.date, "yyyyMMMd"));
        rows.emplace_back(
            QStringLiteral("DISTANCE"), fixedFormat("%.1f million km", g.closestApproach.distanceKilometers / 1e6));
        rows.emplace_back(QStringLiteral("HOHMANN FLIGHT"), fixedFormat("%.0f days", g.idealTransferDurationDays));
        rows.emplace_back(
            QStringLiteral("EARTH → MARS"), m_view.dateText(g.nextEarthToMarsWindow.departureDate, "yyyyMMMd"));
        rows.emplace_back(
            QStringLiteral("EST. ARRIVAL"), m_view.dateText(g.nextEarthToMarsWindow.arrivalDate, "yyyyMMMd"));
        rows.emplace_back(
            QStringLiteral("MARS → EARTH"), m_view.dateText(g.nextMarsToEarthWindow.departureDate, "yyyyMMMd"));
    }
    return rows;
}

void FullDesktopMoonView::PlanetPanel::refresh()
{
    // The spinner runs only while its drawing can be seen: Mars selected, time paused, no geometry
    // yet and the panel visible.
    const bool waiting = m_view.m_astronomy.selectedBody.peek() == SolarSystemBody::mars
        && !m_view.m_astronomy.isPlaying.peek() && !m_view.m_marsGeometry && isVisible();
    // Starting a running timer would begin its interval anew, so refreshes closer together than
    // 100 ms would freeze the spinner.
    if (waiting && !m_spinner.isActive()) {
        m_spinner.start();
    } else if (!waiting) {
        m_spinner.stop();
    }
    update();
}

void FullDesktopMoonView::PlanetPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spinner.stop();
}

void FullDesktopMoonView::PlanetPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Visibility is part of the waiting test, so a wait that began while the panel was hidden gets
    // its spinner here.
    refresh();
}

// Uses the row height left by the last paint, so the rectangles match what is on screen. A press
// in the gap between rows selects nothing, and pressing the selected row writes nothing to the
// model.
void FullDesktopMoonView::PlanetPanel::mousePressEvent(QMouseEvent* event)
{
    const auto positions = m_view.planetPositions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (rowRect(i).contains(event->position())) {
            if (m_view.m_astronomy.selectedBody.peek() != positions[i].body) {
                m_view.m_astronomy.selectedBody = positions[i].body;
            }
            return;
        }
    }
}

namespace {

const char* const panelFootnote
    = "POSITIONS USE APPROXIMATE JPL MEAN ORBITAL ELEMENTS · PLANET SIZES AND ORBIT SPACING ARE NOT TO SCALE";

QFont footnoteFont(double scale)
{
    QFont font = astronomyFont(6, QFont::Bold, scale);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.55);
    return font;
}

} // namespace

void FullDesktopMoonView::PlanetPanel::paintEvent(QPaintEvent*)
{
    const double scale = textScale(m_view.m_model.appFontSize.peek());
    const double inner = width() - 36;
    const QFont footFont = footnoteFont(scale);
    const QString footnote = astronomyText(panelFootnote);
    // Measures the wrapped note at the card's inner width; the height of 10,000 merely leaves the
    // wrapping unbounded.
    const double footHeight = std::ceil(
        QFontMetricsF(footFont).boundingRect(QRectF(0, 0, inner, 10'000), Qt::TextWordWrap, footnote).height());
    // Everything, the notes whole, at the rows' own height when it fits; else the rows give up height
    // (never below what their text needs), not the notes.
    m_rowHeight = 29;
    const auto positions = m_view.planetPositions();
    if (!positions.empty()) {
        // A picture records the drawing without showing it, and only the returned bottom edge is
        // used. No note list is passed, since these positions may still change.
        QPicture measure;
        QPainter measuring(&measure);
        const double needed = paintContent(measuring, nullptr) + 8 + footHeight + 8;
        measuring.end();
        if (needed > height()) {
            const double textHeight = QFontMetricsF(astronomyFont(9, QFont::Bold, scale)).height();
            // Spreads the overflow over the rows, rounded up so that the whole of it is covered:
            // 32 too many over 8 rows takes 4 from each, leaving 25. The lower bound, the text
            // height plus 4, wins in a very short panel, where the content may still be too tall.
            m_rowHeight = std::max(
                std::ceil(textHeight) + 4, 29 - std::ceil((needed - height()) / static_cast<double>(positions.size())));
        }
    }
    m_drawnNotes.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesktopDashboardPalette& palette = m_view.palette();
    paintMoonViewCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 0.075, palette);
    const double y = paintContent(painter, &m_drawnNotes);
    // The footnote sits at the foot of the card, below the details (left out when they fill it).
    const double footTop = std::max(y + 8, height() - 18.0 - footHeight);
    if (footTop + footHeight <= height() - 8) {
        painter.setFont(footFont);
        painter.setPen(atOpacity(palette.ink, smallSecondaryTextOpacity));
        const QRectF foot(18, footTop, inner, footHeight);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, footnote);
        m_drawnNotes.emplace_back(footnote, foot);
    }
}

// Draws from the top down and returns the y where the content ends, which paintEvent() uses for
// measuring and for placing the footnote. The layout depends on the current row height. `notes`
// may be null; otherwise it receives the wrapped notes with their rectangles.
double FullDesktopMoonView::PlanetPanel::paintContent(
    QPainter& painter, std::vector<std::pair<QString, QRectF>>* notes) const
{
    const DesktopDashboardPalette& palette = m_view.palette();
    const double scale = textScale(m_view.m_model.appFontSize.peek());
    const auto font = [&](double size, QFont::Weight weight, double tracking = 0, bool digits = false) {
        QFont f = astronomyFont(size, weight, scale, digits);
        if (tracking > 0) {
            f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        }
        return f;
    };
    const QColor ink = palette.ink;
    const double left = 18;
    const double inner = width() - 36;
    painter.setFont(font(8, QFont::Bold, 1.1));
    painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
    painter.drawText(QRectF(left, 18, inner, 12), Qt::AlignLeft | Qt::AlignVCenter, astronomyText("PLANET POSITIONS"));

    const auto positions = m_view.planetPositions();
    const SolarSystemBody selected = m_view.m_astronomy.selectedBody.peek();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const QRectF row = rowRect(i);
        const bool isSelected = positions[i].body == selected;
        QPainterPath background;
        background.addRoundedRect(row, 8, 8);
        painter.fillPath(background, atOpacity(ink, isSelected ? 0.08 : 0));
        const BodyColor c = displayColor(positions[i].body);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue)));
        painter.drawEllipse(QPointF(row.left() + 10 + 3.5, row.center().y()), 3.5, 3.5);
        painter.setFont(font(9, isSelected ? QFont::Bold : QFont::Medium));
        painter.setPen(atOpacity(ink, 0.82));
        // The name starts 26 into the row: inset 10, dot 7, gap 9.
        painter.drawText(
            row.adjusted(10 + 7 + 9, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, bodyName(positions[i].body));
        painter.setFont(font(9, isSelected ? QFont::Bold : QFont::Medium, 0, true));
        painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
        // Pads with zeros to five characters, so 7.3 reads "007.3°" and lines up with "123.4°".
        painter.drawText(row.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
            fixedFormat("%05.1f°", positions[i].eclipticLongitudeDegrees));
    }
    // Without positions there is no last row, and size() - 1 would wrap around to a huge index, so
    // the divider goes where the first row would start.
    double y = positions.empty() ? 18 + 12 + 14 : rowRect(positions.size() - 1).bottom() + 14;
    painter.fillRect(QRectF(left, y, inner, 1), atOpacity(ink, 0.08));
    y += 1 + 14;

    const auto found
        = std::find_if(positions.begin(), positions.end(), [&](const auto& p) { return p.body == selected; });
    if (found != positions.end()) {
        painter.setFont(font(12, QFont::Light, 1.2));
        painter.setPen(atOpacity(ink, 0.82));
        painter.drawText(QRectF(left, y, inner, 18), Qt::AlignLeft | Qt::AlignVCenter, bodyName(selected).toUpper());
        y += 18 + 8;
        const auto rows = detailRows();
        const QFont rowFont = font(7, QFont::Bold);
        const QFont valueFont = font(7, QFont::Bold, 0, true);
        const double rowHeight = std::ceil(QFontMetricsF(rowFont).height());
        // Label and value share one line, set left and right, and y moves on by the line plus 6
        // for the next call.
        const auto metricRow = [&](const QString& label, const QString& value) {
            painter.setFont(rowFont);
            painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
            painter.drawText(QRectF(left, y, inner, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
            painter.setFont(valueFont);
            painter.setPen(atOpacity(ink, 0.82));
            painter.drawText(QRectF(left, y, inner, rowHeight), Qt::AlignRight | Qt::AlignVCenter, value);
            y += rowHeight + 6;
        };
        // The general rows; the rest wait for their own heading below.
        for (std::size_t i = 0; i < 4 && i < rows.size(); ++i) {
            metricRow(rows[i].first, rows[i].second);
        }
        if (selected == SolarSystemBody::earth || selected == SolarSystemBody::mars) {
            y += 3;
            painter.fillRect(QRectF(left, y, inner, 1), atOpacity(ink, 0.08));
            y += 1 + 3 + 8;
            painter.setFont(font(8, QFont::Bold, 0.9));
            painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
            painter.drawText(QRectF(left, y, inner, 12), Qt::AlignLeft | Qt::AlignVCenter,
                astronomyText(selected == SolarSystemBody::earth ? "MOON" : "MARS MISSION GEOMETRY"));
            y += 12 + 8;
            // Tested before the missing geometry, so that during playback the hint to pause
            // appears and not a spinner.
            if (selected == SolarSystemBody::mars && m_view.m_astronomy.isPlaying.peek()) {
                painter.setFont(font(7, QFont::Bold));
                painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
                painter.drawText(QRectF(left, y, inner, 12), Qt::AlignLeft | Qt::AlignVCenter,
                    astronomyText("PAUSE TO CALCULATE WINDOWS"));
            } else if (selected == SolarSystemBody::mars && !m_view.m_marsGeometry) {
                const QPointF center(left + 8, y + 8);
                for (int spoke = 0; spoke < 8; ++spoke) {
                    const double angle = spoke * M_PI / 4;
                    // The spoke at the current step is faintest and the one just behind it
                    // brightest, which makes the turn visible. At step 3, spoke 3 has fade 0 and
                    // opacity 0.1, while spoke 2 has 7/8 and about 0.36. Adding 8 keeps the
                    // remainder from going negative.
                    const double fade = ((spoke - m_spinnerStep + 8) % 8) / 8.0;
                    painter.setPen(QPen(atOpacity(ink, 0.4 * (0.25 + 0.75 * fade)), 1.5, Qt::SolidLine, Qt::RoundCap));
                    painter.drawLine(center + QPointF(3 * std::cos(angle), 3 * std::sin(angle)),
                        center + QPointF(6.5 * std::cos(angle), 6.5 * std::sin(angle)));
                }
            } else {
                for (std::size_t i = 4; i < rows.size(); ++i) {
                    metricRow(rows[i].first, rows[i].second);
                }
                if (selected == SolarSystemBody::mars) {
                    painter.setFont(font(6, QFont::Bold, 0.45));
                    painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
                    // The measured rectangle serves for drawing, for the recorded note and for the
                    // new y, so all three agree on where the wrapped text ends.
                    const QRectF note
                        = painter.boundingRect(QRectF(left, y, inner, 200), Qt::AlignLeft | Qt::TextWordWrap,
                            astronomyText("IDEALIZED COPLANAR TWO-BODY ESTIMATES · NOT MISSION PLANNING"));
                    painter.drawText(note, Qt::AlignLeft | Qt::TextWordWrap,
                        astronomyText("IDEALIZED COPLANAR TWO-BODY ESTIMATES · NOT MISSION PLANNING"));
                    if (notes) {
                        notes->emplace_back(
                            astronomyText("IDEALIZED COPLANAR TWO-BODY ESTIMATES · NOT MISSION PLANNING"), note);
                    }
                    y = note.bottom();
                }
            }
        }
    }
    return y;
}

} // namespace quillfen
