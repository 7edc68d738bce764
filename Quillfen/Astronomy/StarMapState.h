#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Astronomy/SkyProjection.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Observable.h"

#include <QCoroTask>

namespace quillfen {

// Sets an optional text property to none.
void clearText(Observable<std::optional<std::string>>& property);

// Which sky the star map draws: the observing instant and the observer in degrees.
struct StarMapRequest {
    Date date;
    double latitude = 0;
    double longitude = 0;

    bool operator==(const StarMapRequest&) const = default;
};

// The star map's shared state: the last computed sky, the failure text, the layer switches, the
// selection, the search text and the chart's zoom (1 to 4) and centre. Main thread only.
class StarMapState {
public:
    using CatalogSource = std::function<const Result<StarCatalog, StarCatalogError>&()>;
    static constexpr const char* catalogFailureMessage = "The bundled star catalog could not be loaded.";
    static constexpr double minimumZoom = 1.0;
    static constexpr double maximumZoom = 4.0;

    // `catalog` gives the catalogue outcome (the process's cached one unless a test gives another);
    // it is called off the main thread.
    explicit StarMapState(CatalogSource catalog = &StarCatalog::cached);
    ~StarMapState();
    StarMapState(const StarMapState&) = delete;
    StarMapState& operator=(const StarMapState&) = delete;

    // Every assignment of the snapshot notifies; the other properties only on change.
    Observable<std::shared_ptr<const StarMapSnapshot>, ObservableAnnouncement::always> snapshot;
    Observable<std::optional<std::string>> errorMessage;
    Observable<bool> showsLines{true};
    Observable<bool> showsLabels{true};
    Observable<std::optional<int>> selectedStar;
    Observable<std::optional<std::string>> selectedConstellation;
    Observable<std::string> query;
    Observable<double> zoom{1.0};
    Observable<ChartPoint> center;

    // Clears the snapshot and the failure, projects the sky off the main thread and sets the result
    // (or the failure text), unless `token` was cancelled in the meantime: then the result is dropped.
    QCoro::Task<> load(StarMapRequest request, CancellationToken token = {});

    void resetView();
    void select(const SkyStar& star);
    void zoomIn();
    void zoomOut();

private:
    void clearForLoad();
    void finishLoad(std::shared_ptr<const StarMapSnapshot> computed);

    CatalogSource m_catalog;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
