/*
 * Runs the star map's loading and view changes. load clears the old result, computes the new sky
 * on the thread pool and publishes it after resuming, provided the state still exists and the
 * token is not cancelled. Selection and zoom steps change the observable properties directly.
 */
#include "Quillfen/Astronomy/StarMapState.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace quillfen {

namespace {

struct Outcome {
    std::shared_ptr<const StarMapSnapshot> snapshot;
};

} // namespace

StarMapState::StarMapState(CatalogSource catalog)
    : m_catalog(std::move(catalog))
{
}

StarMapState::~StarMapState()
{
    *m_alive = false;
}

QCoro::Task<> StarMapState::load(StarMapRequest request, CancellationToken token)
{
    clearForLoad();
    // Taken before suspending, because the state may be destroyed during the wait. Members may be
    // touched afterwards only once this has been checked.
    const std::weak_ptr<bool> alive = m_alive;
    // The copy gives the worker its own source, so it never reaches through this object.
    CatalogSource catalog = m_catalog;
    // The projection runs on the pool; it reads only the catalogue (built once) and its arguments.
    QFuture<Outcome> future = QtConcurrent::run([catalog, request] {
        const auto& outcome = catalog();
        if (!outcome) {
            return Outcome{};
        }
        return Outcome{std::make_shared<const StarMapSnapshot>(
            StarMapSnapshot::compute(outcome.value(), request.date, request.latitude, request.longitude))};
    });
    const Outcome outcome = co_await future;
    const auto held = alive.lock();
    // This test must come before finishLoad, which writes to members.
    if (!held || !*held || token.isCancelled()) {
        co_return;
    }
    finishLoad(outcome.snapshot);
}

// GCC 12 warns wrongly that the optional text's old value may be uninitialised when it is replaced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void clearText(Observable<std::optional<std::string>>& property)
{
    property = std::nullopt;
}
#pragma GCC diagnostic pop

void StarMapState::clearForLoad()
{
    snapshot = nullptr;
    clearText(errorMessage);
}

void StarMapState::finishLoad(std::shared_ptr<const StarMapSnapshot> computed)
{
    if (computed) {
        snapshot = std::move(computed);
    } else {
        errorMessage = std::string(catalogFailureMessage);
    }
}

void StarMapState::resetView()
{
    zoom = 1.0;
    center = ChartPoint{};
}

// A star below the horizon is still selected, but the view returns to the whole chart.
void StarMapState::select(const SkyStar& star)
{
    selectedStar = star.catalog.id;
    clearText(selectedConstellation);
    if (star.position.altitude >= 0) {
        center = star.position.point;
        // Zoom 1 rises to 1.6, while 3 is kept.
        if (zoom.peek() < 1.6) {
            zoom = 1.6;
        }
    } else {
        resetView();
    }
}

void StarMapState::zoomIn()
{
    // From 1, the sixth step would reach about 4.83 and is held at 4.
    zoom = std::min(zoom.peek() * 1.3, maximumZoom);
}

void StarMapState::zoomOut()
{
    zoom = std::max(zoom.peek() / 1.3, minimumZoom);
}

} // namespace quillfen
