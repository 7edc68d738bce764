#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QPainter;
class QHBoxLayout;

namespace quillfen {

// The app-scaled system font at `size` points (the dashboard measures in pixels).
QFont weatherFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits = false);
QString weatherText(const char* english);

// The weather symbols the views show ("sun.max", "cloud.rain.fill", "umbrella", "wifi.slash", ...),
// drawn as simple shapes filling `box`; an unknown name draws a cloud.
void paintWeatherSymbol(
    QPainter& painter, const QString& name, const QRectF& box, const QColor& color, const QColor& accent = QColor());

// A symbol at a fixed size.
class WeatherSymbolView : public QWidget {
    Q_OBJECT

public:
    WeatherSymbolView(const QString& name, double size, const QColor& color, QWidget* parent = nullptr,
        const QColor& accent = QColor());
    QSize sizeHint() const override;
    // Draws a slash across the symbol (the umbrella that is not needed).
    void setStruck(const QColor& slash);
    void setName(const QString& name);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    double m_size;
    QColor m_color;
    QColor m_accent;
    std::optional<QColor> m_slash;
};

// A text label in the weather font and a colour.
QLabel* weatherLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// The status row of the dashboard: symbol, message and space, caption-2 size, ink at 0.5, 67 points high.
QWidget* weatherStatusRow(const QString& message, const QString& systemImage, const DesktopDashboardPalette& palette,
    double fontScale, QWidget* parent);

} // namespace quillfen
