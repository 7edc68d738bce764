#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Weather/Views/LocalWeatherDashboardView.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace quillfen {

class AppModel;

// The services of the weather views for the application's model: the shared forecast, hourly and
// warnings clients, the model's clock, the interval and map layer settings of its defaults and the
// standard services of the weather maps.
WeatherViewServices weatherViewServices(AppModel& model);

// The weather card on the dashboard: one local weather dashboard for the model's place, made again when
// the place or the day count changes; its forecasts and radar frames go into the model's cache, where
// the next card starts from. Its wind map moves only while the dashboard columns are shown and no
// module fills the desktop.
class WeatherCard : public QWidget {
    Q_OBJECT

public:
    WeatherCard(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);

    LocalWeatherDashboardView* dashboard() const { return m_dashboard; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateMapActivity();
    // Tells the model, on the next turn once the layout has settled, the height the content needs at
    // the card's width, so that the column gives the card that much (warnings, rows still loading).
    void scheduleHeightReport();
    void reportHeight();

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QPointer<LocalWeatherDashboardView> m_dashboard;
    std::vector<ObserverConnection> m_observations;
    bool m_heightReportPending = false;
};

// The large presentation of the weather module: in the expanded panel, or in Dera Dovodov with the way
// back above it. The palette follows the desktop appearance. Its content scrolls, with a scroll bar
// whenever it is taller than the page; in Dera Dovodov the map takes the height the other sections leave
// on the page (at most the page's height less 360, at least 280), so that on most screens everything
// shows at once.
class WeatherWorkspaceView : public QWidget {
    Q_OBJECT

public:
    WeatherWorkspaceView(AppModel& model, bool isFullDesktop, double fontScale, QSizeF size, QWidget* parent = nullptr);

    LocalWeatherDashboardView* dashboard() const { return m_dashboard; }
    // The size of the map the weather view was given: in the Dera Dovodov form, fitted to the page as it
    // is laid out and to what the other sections take (the size it was made with stands until then; the
    // weather view's map has none before, so that it asks for no data of a box nobody sees).
    QSizeF mapSize() const { return m_mapSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateMapActivity();
    // Fits the map, on the next turn, to the room the page's content has.
    void scheduleMapFit();
    void fitMap();

    AppModel& m_model;
    bool m_isFullDesktop;
    double m_fontScale;
    QSizeF m_mapSize;
    bool m_mapFitted = false;
    bool m_fitPending = false;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    QPointer<LocalWeatherDashboardView> m_dashboard;
    std::vector<ObserverConnection> m_observations;
};

// Registers the weather card (and the workspace in the expanded panel) with the dashboard.
void registerWeatherCards();

} // namespace quillfen
