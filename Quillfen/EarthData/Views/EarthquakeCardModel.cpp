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
    const auto placeMayHaveChanged = [this] {
        if (m_shown && refreshKey() != m_loopKey) {
            restartLoop();
        }
    };
    m_model.weatherLocationName.observe(this, placeMayHaveChanged);
    m_model.weatherCountryCode.observe(this, placeMayHaveChanged);
    m_model.weatherLatitude.observe(this, placeMayHaveChanged);
    m_model.weatherLongitude.observe(this, placeMayHaveChanged);
    m_model.earthquakeDisplayCount.observe(this, [this] { emit changed(); });
    m_model.isReorderingDesktopModules.observe(this, [this] { emit changed(); });
}

EarthquakeCardModel::~EarthquakeCardModel()
{
    *m_alive = false;
    if (m_loop) {
        m_loop->cancel();
    }
}

std::string EarthquakeCardModel::refreshKey() const
{
    return m_model.weatherLocationName.peek() + "|" + m_model.weatherCountryCode.peek() + "|"
        + shortest(m_model.weatherLatitude.peek()) + "|" + shortest(m_model.weatherLongitude.peek());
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
    if (m_isRefreshing) {
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_isRefreshing = true;
    if (m_state != LoadState::loaded) {
        m_state = LoadState::loading;
    }
    emit changed();
    const RegionalEarthquakeClient client = m_client;
    const double latitude = m_model.weatherLatitude.peek();
    const double longitude = m_model.weatherLongitude.peek();
    const std::string name = m_model.weatherLocationName.peek();
    const std::string country = m_model.weatherCountryCode.peek();
    const Date fetchedAt = m_model.clock().now();
    const std::string key = refreshKey();
    const EarthquakeFeedResult result = co_await client.feed(latitude, longitude, name, country, fetchedAt);
    if (!alive.lock()) {
        co_return;
    }
    m_isRefreshing = false;
    const bool cancelled = token.isCancelled()
        || (!result && result.error().kind == TideLookupError::Kind::transport
            && result.error().transport.kind == HttpError::Kind::cancelled);
    if (!cancelled) {
        if (result) {
            m_state = LoadState::loaded;
            m_feed = result.value();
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
