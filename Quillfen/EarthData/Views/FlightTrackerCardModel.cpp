/*
 * Turns the stored flight number, refresh interval and key flag into what the card shows, and
 * loads the flight when it is due. A schedule run shows a matching cached flight or calls
 * loadFlight, then repeats the load at the chosen interval; refresh() calls the same loadFlight
 * outside the schedule. Both share m_refresh, through which runCardRefresh turns away a second
 * load while one runs. Coroutines here can outlive the card, so they test m_alive after a wait
 * before touching members.
 */
#include "Quillfen/EarthData/Views/FlightTrackerCardModel.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/EarthData/FlightTimeZones.h"

#include <chrono>

namespace quillfen {

FlightTrackerCardModel::FlightTrackerCardModel(AppModel& model, FlightTrackerClient client, QObject* parent)
    : ScheduledCardModel([this] { return refreshTaskID(); }, parent)
    , m_model(model)
    , m_client(std::move(client))
{
    // The base class receives its lambda before m_model is bound, and that lambda reads m_model.
    // The schedule is therefore tied to these three values only here, once the members exist.
    followScheduleKey(
        {&m_model.flightTrackerIdentifier, &m_model.flightTrackerRefreshInterval, &m_model.hasAviationstackAPIKey});
}

std::string FlightTrackerCardModel::normalizedIdentifier() const
{
    return FlightTrackerClient::normalizedFlightIdentifier(m_model.flightTrackerIdentifier.peek());
}

bool FlightTrackerCardModel::hasValidIdentifier() const
{
    return FlightTrackerClient::isValidFlightIdentifier(normalizedIdentifier());
}

std::string FlightTrackerCardModel::refreshTaskID() const
{
    // With NH105, minutes() giving 15 and a key present, this is "NH105|15|true". Spellings that
    // normalise alike give the same text.
    return normalizedIdentifier() + "|" + std::to_string(minutes(m_model.flightTrackerRefreshInterval.peek())) + "|"
        + (m_model.hasAviationstackAPIKey.peek() ? "true" : "false");
}

bool FlightTrackerCardModel::canRefresh() const
{
    return !m_refresh.isRefreshing && m_model.hasAviationstackAPIKey.peek() && hasValidIdentifier();
}

FlightTrackerCardModel::Content FlightTrackerCardModel::content() const
{
    using Kind = Content::Kind;
    // The checks run from missing key to missing number to malformed number, so the first thing to
    // put right is the one named. They come before m_state, so a flight already loaded is not
    // shown while one of them applies.
    if (!m_model.hasAviationstackAPIKey.peek()) {
        return {Kind::message, "Flight API key required", "Add an aviationstack key in Desktop Settings → Services.",
            false};
    }
    const std::string identifier = normalizedIdentifier();
    if (identifier.empty()) {
        return {Kind::message, "Choose a flight", "Enter an IATA flight number in Desktop Settings → Services.", false};
    }
    if (!FlightTrackerClient::isValidFlightIdentifier(identifier)) {
        return {Kind::message, "Check the flight number", "Use an IATA flight number such as NH105.", false};
    }
    switch (m_state) {
    case LoadState::idle:
    case LoadState::loading:
        return {Kind::loading, {}, {}, false};
    case LoadState::failed:
        return {Kind::message, "Could not load the flight", m_refresh.failure, true};
    case LoadState::loaded:
        break;
    }
    return {Kind::flight, {}, {}, false};
}

void FlightTrackerCardModel::setState(LoadState state)
{
    m_state = state;
    // Leaving the loaded state drops the flight, so flight() is empty while idle, loading or
    // failed. Code that enters loaded assigns m_flight itself.
    if (state != LoadState::loaded) {
        m_flight.reset();
    }
}

QCoro::Task<> FlightTrackerCardModel::runSchedule(CancellationToken token)
{
    // Copied before the first wait, because m_alive itself cannot be read once the card is gone.
    const std::weak_ptr<bool> alive = m_alive;
    Clock& clock = m_model.clock();
    const bool settled = co_await settleSchedule(clock, token,
        m_model.hasAviationstackAPIKey.peek() && hasValidIdentifier(), [this] { setState(LoadState::idle); });
    if (!settled) {
        co_return;
    }
    const auto& cached = m_model.cachedTrackedFlight;
    // The cache may hold another flight or a past occurrence, so both are checked. A hit asks the
    // service nothing, and the next lookup comes one full period from now, since
    // repeatAfterEachRun sleeps before its first step.
    if (cached && cached->requestedIdentifier == normalizedIdentifier() && cached->isCurrentOccurrence(clock.now())) {
        m_state = LoadState::loaded;
        m_flight = *cached;
        emit changed();
    } else {
        co_await loadFlight(token);
        if (!alive.lock()) {
            co_return;
        }
    }
    // Without a duration the card loads once and does not repeat.
    const auto duration = refreshDuration(m_model.flightTrackerRefreshInterval.peek());
    if (!duration || token.isCancelled()) {
        co_return;
    }
    const std::chrono::nanoseconds period = *duration;
    const std::function<QCoro::Task<>()> step = [this, token] { return loadFlight(token); };
    co_await repeatAfterEachRun(clock, period, token, alive, step);
}

void FlightTrackerCardModel::refresh()
{
    runOnceWhileAlive(m_alive, [this] { return loadFlight({}); });
}

QCoro::Task<> FlightTrackerCardModel::loadFlight(CancellationToken token)
{
    const std::string requested = normalizedIdentifier();
    CardRefresh<TrackedFlight, FlightLookupError> refresh;
    refresh.state = &m_refresh;
    refresh.alive = m_alive;
    // An absent key and a failed read both come back as nothing, so either ends in the
    // missingSecret message without a lookup.
    refresh.readSecret = [this]() -> std::optional<std::string> {
        const auto key = m_model.aviationstackAPIKeyStore().readKey();
        return key ? key.value() : std::nullopt;
    };
    refresh.missingSecret = FlightTrackerServiceError::missingAPIKey().description();
    refresh.showsLoaded = [this] { return m_state == LoadState::loaded; };
    refresh.showLoading = [this] { setState(LoadState::loading); };
    refresh.showFailed = [this] { setState(LoadState::failed); };
    // The start time is taken here, before the key is read, and goes to the client with the number
    // it belongs to.
    refresh.fetch = [client = m_client, requested, startedAt = m_model.clock().now(), token](std::string apiKey) {
        return client.lookUpFlight(requested, std::move(apiKey), startedAt, token);
    };
    // If the number was changed during the lookup, the late answer belongs to the old one and is
    // neither shown nor cached.
    refresh.stillWanted
        = [this, requested, token] { return !token.isCancelled() && normalizedIdentifier() == requested; };
    refresh.apply = [this](const TrackedFlight& flight) {
        m_state = LoadState::loaded;
        m_flight = flight;
        m_model.cacheTrackedFlight(flight);
    };
    refresh.changed = [this] { emit changed(); };
    // Making the task in its own statement keeps the by-value argument out of the co_await
    // expression, as Clock.h asks for GCC 12.
    auto refreshing = runCardRefresh(std::move(refresh));
    co_await std::move(refreshing);
}

void FlightTrackerCardModel::untrackFlight()
{
    m_model.flightTrackerIdentifier.set("");
    m_model.clearCachedTrackedFlight();
    setState(LoadState::idle);
    m_refresh.refreshError.reset();
    emit changed();
}

} // namespace quillfen
