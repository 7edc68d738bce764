#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>

#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"
#include "Quillfen/Astronomy/StarMapState.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "core/astronomy/MarsMissionCalculator.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSlider;

namespace quillfen {

class AppModel;
class AstronomyWorkspaceModel;
class StarMapInspector;
class StarMapWorkspaceView;

// "Mars-<whole days since 1970 of the displayed date>-<true|false for playing>": the Mars geometry is
// computed again only when this changes.
std::string marsGeometryTaskKey(SolarSystemBody body, Date displayedDate, bool isPlaying);

// The offset text under the timelapse: "NOW" within half a day, else the signed abbreviated duration
// (years and months beyond 730 days, months and days below), with U+2212 as the minus sign.
QString timelapseOffsetText(double offsetDays);

// The moon module's Dera Dovodov view: in Solar System mode the orbital atlas (the orbit stage with
// its gestures, the planet positions and Mars mission card and the timelapse card), in Star Map mode
// the sky above the weather place with its inspector and the observing time row. Everything comes
// from the astronomy workspace model and the core calculators; the Mars windows are computed off the
// main thread, and a result for a key that has since changed is dropped.
class FullDesktopMoonView final : public QWidget {
    Q_OBJECT

public:
    FullDesktopMoonView(AppModel& model, AstronomyWorkspaceModel& astronomy, QWidget* parent = nullptr);
    ~FullDesktopMoonView() override;

    // The exit button and Escape; by default the model's exitFullDesktopModule().
    std::function<void()> onExit;

    bool showsStarMap() const { return m_showsStarMap; }
    void setShowsStarMap(bool shows);
    // The system's Reduce Motion setting: turning it on pauses the timelapse and disables play.
    void setReduceMotion(bool reduceMotion);
    const std::optional<MarsMissionGeometry>& marsGeometry() const { return m_marsGeometry; }
    StarMapState& starMap() { return *m_starMap; }
    QWidget* orbitStage() const;
    QWidget* planetPanel() const;
    // The orbit stage's gestures and the planet panel, for tests: a drag from one point to another
    // (stage coordinates), whether the hint shows its reset button, the panel's detail rows and a
    // click on a planet row.
    void dragOrbit(QPointF from, QPointF to);
    bool orbitShowsResetView() const;
    std::vector<std::pair<QString, QString>> planetDetailRows() const;
    // The planet card's notes as last drawn, each with the rectangle its lines take.
    std::vector<std::pair<QString, QRectF>> planetPanelNotes() const;
    void clickPlanetRow(std::size_t index);
    // The controls, for tests.
    QPushButton* button(const QString& objectName) const;
    QSlider* dateSlider() const { return m_slider; }

    const DesktopDashboardPalette& palette() const;
    QColor themeColor() const;
    std::vector<PlanetaryPosition> planetPositions() const;
    double lunarPhaseFraction() const;
    QString dateText(Date date, const char* dateTemplate) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class OrbitStage;
    class PlanetPanel;
    class ScaleRow;
    friend class OrbitStage;
    friend class PlanetPanel;

    void build();
    void scheduleRefresh();
    void refresh();
    void refreshMarsGeometry();
    void applyStyles();
    void layoutChildren();
    void exitView();

    AppModel& m_model;
    AstronomyWorkspaceModel& m_astronomy;
    std::unique_ptr<StarMapState> m_starMap = std::make_unique<StarMapState>();
    bool m_showsStarMap = false;
    bool m_reduceMotion = false;
    bool m_refreshQueued = false;
    std::pair<bool, double> m_styleKey{false, -1};
    std::optional<MarsMissionGeometry> m_marsGeometry;
    std::string m_marsKey;
    std::shared_ptr<int> m_marsGeneration = std::make_shared<int>(0);
    std::vector<ObserverConnection> m_connections;

    OrbitStage* m_stage = nullptr;
    StarMapWorkspaceView* m_starMapView = nullptr;
    QWidget* m_side = nullptr;
    QPushButton* m_solarMode = nullptr;
    QPushButton* m_starMode = nullptr;
    PlanetPanel* m_planetPanel = nullptr;
    StarMapInspector* m_inspector = nullptr;
    QWidget* m_timelapse = nullptr;
    QWidget* m_observing = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_play = nullptr;
    QSlider* m_slider = nullptr;
    std::vector<QPushButton*> m_speeds;
    ScaleRow* m_scale = nullptr;
    QDateTimeEdit* m_observingTime = nullptr;
    QLabel* m_zoneAbbreviation = nullptr;
};

} // namespace quillfen
