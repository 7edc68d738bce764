#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>

#include "Quillfen/Astronomy/StarMapState.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillfen {

// The star map's side panel: where the sky is seen from and how dark it is, the line and label
// switches, zoom, the selected star's or constellation's details, and the search.
class StarMapInspector final : public QWidget {
    Q_OBJECT

public:
    struct SkyState {
        QString text;
        QString symbol;
    };
    struct ResultRow {
        bool isConstellation = false;
        QString id; // constellation id, or the star's catalogue id in decimal
        QString title;
        bool aboveHorizon = false;
        bool selected = false;
    };

    StarMapInspector(StarMapState& state, const DesktopDashboardPalette& palette, QWidget* parent = nullptr);

    void setLocation(const QString& name, double latitude, double longitude);
    void setPalette(const DesktopDashboardPalette& palette);

    // "33.87° S · 151.21° E".
    static QString coordinateText(double latitude, double longitude);
    static SkyState skyState(double sunAltitude);
    // The constellations (visible ones for an empty query, else every name match) then at most 30
    // matching stars; the query is matched case-insensitively as typed.
    static std::vector<ResultRow> searchResults(const StarMapState& state);
    // The details text lines, or the hint.
    static std::vector<QString> selectionDetails(const StarMapState& state);
    // Runs a result row's action.
    static void choose(StarMapState& state, const ResultRow& row);

    QLineEdit* searchField() const { return m_search; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    StarMapState& m_state;
    DesktopDashboardPalette m_palette;
    QString m_locationName;
    double m_latitude = 0;
    double m_longitude = 0;
    std::vector<ObserverConnection> m_connections;
    QLabel* m_location = nullptr;
    QLabel* m_coordinates = nullptr;
    QWidget* m_skyRow = nullptr;
    QLabel* m_skySymbol = nullptr;
    QLabel* m_skyState = nullptr;
    QCheckBox* m_lines = nullptr;
    QCheckBox* m_labels = nullptr;
    QLabel* m_details = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultsLayout = nullptr;
    std::vector<QWidget*> m_resultButtons;
    QLabel* m_noResults = nullptr;
    std::vector<QWidget*> m_styled;
};

} // namespace quillfen
