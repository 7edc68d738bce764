#include "Quillfen/EarthData/Views/EarthquakeCardModel.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/CardRefresh.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QLocale>

#include <charconv>
#include <chrono>

namespace quillfen {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds refreshInterval{300};

std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string earthquakeIntensityLabel(const std::string& intensity)
{
    if (!RegionalEarthquakeClient::prefersJapaneseText()) {
        return intensity;
    }
    std::string label;
    for (const char c : intensity) {
        label += c == '-' ? std::string("弱") : c == '+' ? std::string("強") : std::string(1, c);
    }
    return label;
}

EarthquakeCardModel::EarthquakeCardModel(AppModel& model, RegionalEarthquakeClient client, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_client(std::move(client))
{
    // A new place is one change: what was shown is the old place's, and its request (if one runs) is
    // given up for the new place's.
    m_model.weatherPlace.observe(this, [this] {
        if (m_shown && refreshKey() != m_loopKey) {
            restartLoop();
        }
    });
    m_model.earthquakeDisplayCount.observe(this, [this] { emit changed(); });
    m_model.isReorderingDesktopModules.observe(this, [this] { emit changed(); });
}

EarthquakeCardModel::~EarthquakeCardModel()
{
    *m_alive = false;
    if (m_loop) {
        m_loop->cancel();
    }
    if (const auto request = std::move(m_request)) {
        request->cancel();
    }
}

std::string EarthquakeCardModel::refreshKey() const
{
    const WeatherPlace& place = m_model.weatherPlace.peek();
    return place.name + "|" + place.countryCode + "|" + shortest(place.latitude) + "|" + shortest(place.longitude);
}

std::vector<EarthquakeEvent> EarthquakeCardModel::shownEvents() const
{
    if (!m_feed) {
        return {};
    }
    const auto count = static_cast<std::size_t>(std::max(0, m_model.earthquakeDisplayCount.peek()));
    std::vector<EarthquakeEvent> events = m_feed->events;
    if (events.size() > count) {
        events.resize(count);
    }
    return events;
}

void EarthquakeCardModel::setShown(bool shown)
{
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (shown) {
        restartLoop();
    } else if (m_loop) {
        m_loop->cancel();
        m_loop.reset();
        m_loopKey.clear();
    }
}

void EarthquakeCardModel::restartLoop()
{
    if (m_loop) {
        m_loop->cancel();
    }
    m_loopKey = refreshKey();
    if (m_feed && m_feedKey != m_loopKey) {
        m_feed.reset();
        m_state = LoadState::loading;
        emit changed();
    }
    m_loop = std::make_unique<TaskHandle>(
        TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive)](CancellationToken token) -> QCoro::Task<> {
            if (!alive.lock()) {
                co_return;
            }
            // A feed fetched for this place within the interval (by this card before it was hidden, or by
            // the card this one replaces) is shown as it is; the next fetch comes when the interval ends.
            std::optional<std::chrono::nanoseconds> wait = m_model.cachedEarthquakeRequest == m_loopKey
                ? remainingRefreshInterval(m_model.cachedEarthquakeFetchedAt, m_model.clock().now(), refreshInterval)
                : std::nullopt;
            if (wait && m_model.cachedEarthquakeFeed) {
                m_state = LoadState::loaded;
                m_feed = m_model.cachedEarthquakeFeed;
                m_feedKey = m_loopKey;
                emit changed();
            } else {
                co_await refreshOnce(token);
                wait = refreshInterval;
            }
            while (alive.lock() && !token.isCancelled()) {
                Clock& clock = m_model.clock();
                const bool slept = co_await clock.sleep(*wait, token);
                wait = refreshInterval;
                if (!slept || !alive.lock() || token.isCancelled()) {
                    co_return;
                }
                co_await refreshOnce(token);
            }
        }));
}

void EarthquakeCardModel::refresh()
{
    TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive)](CancellationToken) -> QCoro::Task<> {
        if (alive.lock()) {
            co_await refreshOnce({});
        }
    });
}

QCoro::Task<> EarthquakeCardModel::refreshOnce(CancellationToken token)
{
    // The newest request wins: one that runs is given up (its transfer aborted, its answer dropped).
    if (m_request) {
        m_request->cancel();
    }
    const auto request = std::make_shared<CancellationSource>();
    m_request = request;
    const std::weak_ptr<bool> alive = m_alive;
    m_isRefreshing = true;
    if (m_state != LoadState::loaded) {
        m_state = LoadState::loading;
    }
    emit changed();
    const RegionalEarthquakeClient client = m_client;
    const WeatherPlace place = m_model.weatherPlace.peek();
    const Date fetchedAt = m_model.clock().now();
    const std::string key = refreshKey();
    // Cancelled by the loop's token (the card hidden, the place changed) or by a newer request.
    const CancellationRegistration forwarded = token.onCancel([request] { request->cancel(); });
    const EarthquakeFeedResult result = co_await client.feed(
        place.latitude, place.longitude, place.name, place.countryCode, fetchedAt, request->token());
    // Nothing of the card is touched once it is being destroyed, nor for a request a newer one replaced.
    if (const auto owner = alive.lock(); !owner || !*owner || m_request != request) {
        co_return;
    }
    m_request.reset();
    m_isRefreshing = false;
    if (request->isCancelled() || key != refreshKey()) {
        // Given up (the card hidden), or the place changed while the card was hidden: nothing to show.
        emit changed();
        co_return;
    }
    const bool cancelled = !result && result.error().kind == TideLookupError::Kind::transport
        && result.error().transport.kind == HttpError::Kind::cancelled;
    if (!cancelled) {
        if (result) {
            m_state = LoadState::loaded;
            m_feed = result.value();
            m_feedKey = key;
            m_model.cachedEarthquakeFeed = result.value();
            m_model.cachedEarthquakeFetchedAt = fetchedAt;
            m_model.cachedEarthquakeRequest = key;
        } else if (m_state != LoadState::loaded) {
            m_state = LoadState::failed;
        }
    }
    emit changed();
}

bool EarthquakeCardModel::select(const EarthquakeEvent& event)
{
    if (m_model.isReorderingDesktopModules.peek()) {
        return false;
    }
    m_model.selectedEarthquakeEvent.set(event);
    return true;
}

} // namespace quillfen
