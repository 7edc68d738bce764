#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/EarthData/FlightRecords.h"
#include "Quillfen/EarthData/FlightTrackerClient.h"
#include "Quillfen/Foundation/ScheduledCardModel.h"

namespace quillfen {

class AppModel;

// The flight tracker card's state and refresh: what the card shows (a message, the loading line or a
// flight), its refresh schedule (keyed by the normalised flight number, the refresh interval and the
// key flag; a change of any of them starts the schedule again), one load at a time with the key read
// from the keychain first, and untracking. Main thread only; the clock is the model's.
class FlightTrackerCardModel final : public ScheduledCardModel {
    Q_OBJECT

public:
    enum class LoadState { idle, loading, loaded, failed };

    // What the middle of the card shows.
    struct Content {
        enum class Kind { message, loading, flight };
        Kind kind = Kind::loading;
        std::string title; // message only
        std::string detail; // message only
        bool showsRetry = false;
    };

    FlightTrackerCardModel(AppModel& model, FlightTrackerClient client, QObject* parent = nullptr);

    LoadState state() const { return m_state; }
    const std::optional<TrackedFlight>& flight() const { return m_flight; }

    std::string normalizedIdentifier() const;
    bool hasValidIdentifier() const;
    Content content() const;
    // "<flight>|<minutes>|<true/false>".
    std::string refreshTaskID() const;
    bool canRefresh() const;
    bool canUntrack() const { return !normalizedIdentifier().empty(); }

    // The refresh button and "Try Again": one load, not tied to the schedule.
    void refresh();
    void untrackFlight();

private:
    QCoro::Task<> runSchedule(CancellationToken token) override;
    QCoro::Task<> loadFlight(CancellationToken token);
    void setState(LoadState state);

    AppModel& m_model;
    FlightTrackerClient m_client;
    LoadState m_state = LoadState::idle;
    std::optional<TrackedFlight> m_flight;
};

} // namespace quillfen
