#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/SystemCards/BatteryTemperatureCardState.h"

#include <QPainterPath>
#include <QWidget>

class QTimer;

namespace quillfen {

class AppModel;

// The battery temperature card's content below its title: the latest reading in °C with the trend
// arrow and word, a graph of the last hour of readings (while there are fewer than two, a placeholder:
// a spinner with "Collecting temperature history…", or a still line saying that the computer has no
// battery temperature sensor) and the hour's start and end times. It only reads the model; the ink
// comes from the palette of the model's desktop appearance.
class BatteryTemperatureCard final : public QWidget {
    Q_OBJECT

public:
    BatteryTemperatureCard(AppModel& model, double fontScale, QWidget* parent);

    const BatteryTemperatureCardState& state() const { return m_state; }
    // The footer's three texts: the hour's start, "1 HOUR" and its end.
    QStringList footerTexts() const;
    QRectF graphRect() const;
    // The placeholder spinner's square, at the start of the graph row.
    QRectF spinnerRect() const;
    QSize sizeHint() const override;

    // The smooth curve through the points (a Catmull-Rom spline drawn as cubic Béziers).
    static QPainterPath smoothCurve(const std::vector<QPointF>& points);
    // A time as the footer writes it: hour and minute in the locale's convention.
    static QString graphTimeText(Date date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void followSpinner();
    const DesktopDashboardPalette& palette() const;
    QFont readingFont() const;
    QFont unitFont() const;
    QFont trendSymbolFont() const;
    QFont captionFont() const;
    QFont footerFont() const;
    double readingRowHeight() const;
    QRectF footerRect() const;
    void paintReadingRow(QPainter& painter) const;
    void paintGraph(QPainter& painter) const;
    void paintPlaceholder(QPainter& painter) const;
    // What a turn of the spinner draws again.
    QRect spinnerRepaintRect() const;
    void paintSpinner(QPainter& painter) const;
    void paintFooter(QPainter& painter) const;

    AppModel& m_model;
    double m_fontScale;
    BatteryTemperatureCardState m_state;
    QWidget* m_footerAccessibility = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    int m_spinnerStep = 0;
};

} // namespace quillfen
