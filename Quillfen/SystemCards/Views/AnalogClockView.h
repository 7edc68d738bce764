#pragma once

#include "Quillfen/SystemCards/DesktopClockStyle.h"
#include "core/Date.h"

#include <QColor>
#include <QFont>
#include <QTimeZone>
#include <QWidget>

class QPainter;

namespace quillfen {

// What an analog clock is drawn with besides its moment and zone.
struct AnalogClockAppearance {
    DesktopAnalogClockFace face = DesktopAnalogClockFace::classic;
    DesktopClockFontDesign fontDesign = DesktopClockFontDesign::rounded;
    QFont::Weight fontWeight = QFont::Thin;
    double appFontScale = 1; // numerals only, never the geometry
    QColor ink;
    QColor accent; // the palette's precipitation accent
};

// Draws the dial and then the hands of the wall-clock time of `date` in `zone` into `frame` (the
// shorter side, centred). Nothing is kept between draws.
void drawAnalogClock(
    QPainter& painter, const QRectF& frame, Date date, const QTimeZone& zone, const AnalogClockAppearance& appearance);

// One analog clock: it owns no timer and draws exactly the moment it was given.
class AnalogClockView : public QWidget {
public:
    AnalogClockView(Date date, QTimeZone timeZone, AnalogClockAppearance appearance, QWidget* parent = nullptr);

    void setDate(Date date);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Date m_date;
    QTimeZone m_timeZone;
    AnalogClockAppearance m_appearance;
};

} // namespace quillfen
