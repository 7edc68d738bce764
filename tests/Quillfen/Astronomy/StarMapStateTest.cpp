// The star map's state: loading off the main thread, the catalogue failure, dropped results of
// cancelled loads, and the selection and zoom operations.
#include "Quillfen/Astronomy/StarMapState.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include "AstronomyTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace quillfen;

namespace star_map_state_test {

// The catalogue is read on the first call and then shared. The outcome must be static because a
// reference to it is returned, and the states under test may ask for it from another thread.
// Initialising a function's static is thread-safe in C++.
const Result<StarCatalog, StarCatalogError>& fixtureOutcome()
{
    static const auto outcome
        = StarCatalog::load(std::filesystem::path(astronomytesting::fixtureCatalogPath()).parent_path());
    return outcome;
}

// Pumps the Qt event loop until the condition holds, since a blocking wait would keep posted
// completions from running on this thread. It gives up silently after 20 s, so a load that hangs
// shows up in the assertions after the call.
void runUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class StarMapStateTest : public ::testing::Test {
protected:
    StarMapStateTest() { astronomytesting::ensureApplication(); }
    // Gives tasks that are still running up to five seconds, so that they do not reach into the
    // next test.
    ~StarMapStateTest() override { TaskHandle::drain(std::chrono::seconds(5)); }

    // A fixed date and place keep the computed star positions the same on each run.
    const StarMapRequest request{astronomytesting::utcDate(2026, 12, 13), 51.5, -0.1};
};

TEST_F(StarMapStateTest, LoadsTheSnapshotAndKeepsTheViewState)
{
    StarMapState state(&fixtureOutcome);
    state.zoom = 2.0;
    state.selectedStar = 32349;
    int announcements = 0;
    auto connection = state.snapshot.observe([&] { ++announcements; });
    auto task = TaskHandle::start([&](CancellationToken token) { return state.load(request, token); });
    runUntil([&] { return task.isFinished(); });
    ASSERT_NE(state.snapshot.peek(), nullptr);
    EXPECT_EQ(state.snapshot.peek()->stars.size(), 8u);
    EXPECT_EQ(announcements, 2); // cleared, then filled
    EXPECT_FALSE(state.errorMessage.peek());
    EXPECT_EQ(state.zoom.peek(), 2.0);
    EXPECT_EQ(state.selectedStar.peek(), 32349);
}

TEST_F(StarMapStateTest, AMissingCatalogueFailsEveryLoadWithoutReadingAgain)
{
    // Atomic because the load calls the provider away from the main thread. It counts calls of the
    // provider: the static inside loads the missing path once, while two attempts make two calls.
    std::atomic<int> reads = 0;
    StarMapState state([&reads]() -> const Result<StarCatalog, StarCatalogError>& {
        static const auto missing = StarCatalog::load("/nonexistent/quillfen-star-catalog");
        ++reads;
        return missing;
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto task = TaskHandle::start([&](CancellationToken token) { return state.load(request, token); });
        runUntil([&] { return task.isFinished(); });
        EXPECT_EQ(
            state.errorMessage.peek(), std::optional<std::string>("The bundled star catalog could not be loaded."));
        EXPECT_EQ(state.snapshot.peek(), nullptr);
    }
    EXPECT_EQ(reads.load(), 2);
}

TEST_F(StarMapStateTest, ACancelledLoadDropsItsResult)
{
    StarMapState state(&fixtureOutcome);
    auto older = TaskHandle::start([&](CancellationToken token) { return state.load(request, token); });
    // Cancelled before the newer load starts. Both write to the same state, so a result from the
    // older one could otherwise replace the newer.
    older.cancel();
    StarMapRequest later = request;
    later.latitude = -33.9;
    auto newer = TaskHandle::start([&](CancellationToken token) { return state.load(later, token); });
    runUntil([&] { return older.isFinished() && newer.isFinished(); });
    ASSERT_NE(state.snapshot.peek(), nullptr);
    // Canopus is up from Sydney on a December night, never from London.
    EXPECT_GT(state.snapshot.peek()->stars[6].position.altitude, 0);
}

TEST_F(StarMapStateTest, SelectionAndZoomOperations)
{
    StarMapState state(&fixtureOutcome);
    SkyStar visible;
    visible.catalog.id = 7;
    visible.position.altitude = 10;
    visible.position.point = {0.3, -0.2};
    state.selectedConstellation = std::string("Ori");
    state.zoom = 1.2;
    state.select(visible);
    EXPECT_EQ(state.selectedStar.peek(), 7);
    EXPECT_FALSE(state.selectedConstellation.peek());
    // Selecting a visible star raises the zoom to at least 1.6 and centres on it. A closer zoom,
    // such as the 2.5 below, is kept.
    EXPECT_EQ(state.zoom.peek(), 1.6);
    EXPECT_EQ(state.center.peek(), (ChartPoint{0.3, -0.2}));
    state.zoom = 2.5;
    state.select(visible);
    EXPECT_EQ(state.zoom.peek(), 2.5);
    SkyStar below = visible;
    below.position.altitude = -1;
    state.select(below);
    // A star below the horizon has no place on the chart, so the view goes back to zoom 1.0 and
    // the default centre.
    EXPECT_EQ(state.zoom.peek(), 1.0);
    EXPECT_EQ(state.center.peek(), ChartPoint{});
    state.zoom = 3.5;
    state.zoomIn();
    // Zooming stops at 4.0 and, below, at 1.0, even where a full step would go past the limit.
    EXPECT_EQ(state.zoom.peek(), 4.0);
    state.zoom = 1.2;
    state.zoomOut();
    EXPECT_EQ(state.zoom.peek(), 1.0);
}

} // namespace star_map_state_test
