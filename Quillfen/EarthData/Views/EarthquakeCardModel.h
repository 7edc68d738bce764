#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/EarthData/EarthquakeFeed.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QObject>

namespace quillfen {

class AppModel;
class TaskHandle;

// The earthquake card's state and refresh: a feed for the weather place fetched when the card is shown,
// when the place changes and every 300 s after each refresh ends. A new request gives up the one that
// runs (the newest wins), and a new place drops the old place's feed at once; a failure
// before any feed shows the retry state, a failure after one keeps it. Every feed is also kept in the
// application model. Main thread only; the clock is the model's.
class EarthquakeCardModel final : public QObject {
    Q_OBJECT

public:
    enum class LoadState { idle, loading, loaded, failed };

    EarthquakeCardModel(AppModel& model, RegionalEarthquakeClient client, QObject* parent = nullptr);
    ~EarthquakeCardModel() override;

    void setShown(bool shown);
    // The refresh button and the retry button: one refresh in a task of its own.
    void refresh();
    // Selects the event for the map window (not while the dashboard is being reordered); true when it did.
    bool select(const EarthquakeEvent& event);

    LoadState state() const { return m_state; }
    const std::optional<EarthquakeFeed>& feed() const { return m_feed; }
    bool isRefreshing() const { return m_isRefreshing; }
    // The events shown: the first `earthquakeDisplayCount` of the feed.
    std::vector<EarthquakeEvent> shownEvents() const;
    // "<name>|<country>|<latitude>|<longitude>", the coordinates in their shortest exact form.
    std::string refreshKey() const;

signals:
    void changed();

private:
    void restartLoop();
    QCoro::Task<> refreshOnce(CancellationToken token);

    AppModel& m_model;
    RegionalEarthquakeClient m_client;
    bool m_shown = false;
    std::string m_loopKey;
    std::unique_ptr<TaskHandle> m_loop;
    LoadState m_state = LoadState::idle;
    std::optional<EarthquakeFeed> m_feed;
    std::string m_feedKey; // the refresh key of the place `m_feed` is for
    bool m_isRefreshing = false;
    // What cancels the request that runs (the newest one); none between requests.
    std::shared_ptr<CancellationSource> m_request;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The intensity as shown: in Japanese "-" reads 弱 and "+" reads 強; elsewhere unchanged.
std::string earthquakeIntensityLabel(const std::string& intensity);

} // namespace quillfen
