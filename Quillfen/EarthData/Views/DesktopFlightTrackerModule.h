#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <optional>
#include <string>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/EarthData/FlightRecords.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QTimer;
class QToolButton;

namespace quillfen {

class AppModel;
class FlightTrackerCardModel;

// The texts of the flight card that do not depend on drawing; each is shown as the Parts of the card
// say. Times use the airport's zone where it names one, else the system's.
struct FlightCardText {
    static QString displayTime(const FlightAirportStatus& status);
    // "Terminal 1", "Gate 42", "15 min late" (empty strings left out).
    static QStringList endpointDetails(const FlightAirportStatus& status);
    // "10668 m" and "852 km/h": whole numbers in the user's digits, without grouping.
    static QString altitudeTitle(std::optional<double> altitudeMeters);
    static QString speedTitle(double kilometersPerHour);
    static QString statusTitle(const std::string& status);
    // Whether the status takes the theme colour (active, landed), orange (cancelled, diverted,
    // incident) or ink.
    enum class StatusTone { theme, warning, ink };
    static StatusTone statusTone(const std::string& status);
    // The airline line under the route: the airline's name, else the ICAO flight number, else the IATA one.
    static QString airlineLine(const TrackedFlight& flight);
};

// The flight tracker card: the flight chosen in Settings or by the assistant, its route with the
// airplane at the flight's progress (moved once a minute), departure and arrival times, the live
// position, and its messages; the header's untrack and refresh buttons. Its state and refresh schedule
// live in FlightTrackerCardModel.
class DesktopFlightTrackerModule final : public QWidget {
    Q_OBJECT

public:
    DesktopFlightTrackerModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopFlightTrackerModule() override;

    FlightTrackerCardModel& cardModel() { return *m_card; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshControls();
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;
    QColor statusColor(const std::string& status) const;
    void paintHeader(QPainter& painter, const QRectF& row);
    void paintFlight(QPainter& painter, const QRectF& area, const TrackedFlight& flight);
    void paintMessage(QPainter& painter, const QRectF& area, const QString& title, const QString& detail);
    void paintFooter(QPainter& painter, const QRectF& row);
    QRectF middleRect() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    FlightTrackerCardModel* m_card;
    QToolButton* m_untrack;
    QToolButton* m_refresh;
    QPushButton* m_retry;
    QTimer* m_minuteTimer;
};

} // namespace quillfen
