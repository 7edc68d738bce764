#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "core/Date.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace quillfen {

// The palette's colour at an opacity.
QColor weatherInk(const QColor& colour, double opacity);

// The system font at `size` x the app font scale.
QFont weatherFont(double size, double fontScale, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);

// The stand-in glyph of a system symbol of the weather maps ("wind", "wifi.slash", "cloud.rain", "map",
// "minus", "plus").
QString weatherSymbolGlyph(const QString& name);

// An instant in the system's time zone.
QDateTime weatherLocalDateTime(Date date);

// "HH:mm" and the short name of the system time zone at that instant ("14:05 JST").
QString weatherClockText(Date date);

// A small spinner: twelve spokes, the brightest at `phase` (0...1).
void paintWeatherSpinner(QPainter& painter, QPointF centre, double radius, const QColor& colour, double phase);

// The credit of the base map's data, at the foot of each map.
inline constexpr const char* weatherMapCreditText = "Map data \u00A9 GSHHG";

// The capsule with the map credit, its bottom-left corner at `origin`.
void paintWeatherMapCredit(QPainter& painter, QPointF origin, double fontScale);

// The smallest size of a map view whose best size is `hint`: its height, and the width of its row of
// layer buttons (none: any width).
QSize weatherMapMinimumSize(QSize hint, const QWidget* layerButtons);

// The placeholder of a map area: the ink at 5.5 %, a spinner or the "cloud.rain" symbol and a message.
void paintWeatherPlaceholder(QPainter& painter, const QRectF& area, const DesktopDashboardPalette& palette,
    bool isLoading, const QString& message, double spinnerPhase);

// The zoom control of a map: zoom out, a divider, zoom in, on a dark capsule; buttons at their limits
// are dimmed and disabled.
class WeatherZoomControl : public QWidget {
public:
    WeatherZoomControl(const QString& zoomOutHelp, const QString& zoomInHelp, double fontScale, QWidget* parent);

    void setStates(bool zoomOutEnabled, bool zoomInEnabled, bool outlined, bool zoomOutDimmed, bool zoomInDimmed);
    std::function<void()> onZoomOut;
    std::function<void()> onZoomIn;

    bool zoomOutEnabled() const { return m_zoomOutEnabled; }
    bool zoomInEnabled() const { return m_zoomInEnabled; }
    QSize sizeHint() const override { return {43, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintPicture(QImage& picture) const;

    double m_fontScale;
    bool m_zoomOutEnabled = true;
    bool m_zoomInEnabled = true;
    bool m_zoomOutDimmed = false;
    bool m_zoomInDimmed = false;
    bool m_outlined = false;
    // Drawn once for its states and kept: the control lies on the animated map, which repaints it with
    // every frame.
    QImage m_picture;
};

} // namespace quillfen
