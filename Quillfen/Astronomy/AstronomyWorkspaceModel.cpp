/*
 * Holds the state of the astronomy workspace: a reference date, an offset in days from it, the
 * playback and the orbital view. The displayed date is the sum of date and offset, clamped to
 * fixed bounds. Playback is a coroutine that sleeps, moves the offset through setOffsetDays and
 * pauses at the end of the range. It reaches the model only through a weak anchor, which the
 * destructor clears, so a sleeping loop does not keep the model alive. restartState and restore
 * carry the state over a restart.
 */
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"

#include "Quillfen/Foundation/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfen {

std::string_view rawValue(AstronomyPlaybackSpeed speed)
{
    switch (speed) {
    case AstronomyPlaybackSpeed::day:
        return "day";
    case AstronomyPlaybackSpeed::month:
        return "month";
    case AstronomyPlaybackSpeed::year:
        return "year";
    }
    return "month";
}

std::optional<AstronomyPlaybackSpeed> astronomyPlaybackSpeedFromRawValue(std::string_view text)
{
    for (const auto speed : allAstronomyPlaybackSpeeds) {
        // Searches with rawValue itself, so the two directions cannot disagree. The match is
        // exact: "Day" gives no value.
        if (rawValue(speed) == text) {
            return speed;
        }
    }
    return std::nullopt;
}

const char* titleKey(AstronomyPlaybackSpeed speed)
{
    switch (speed) {
    case AstronomyPlaybackSpeed::day:
        return "DAY";
    case AstronomyPlaybackSpeed::month:
        return "MONTH";
    case AstronomyPlaybackSpeed::year:
        return "YEAR";
    }
    return "MONTH";
}

// Simulated days for one second of playback; playbackLoop multiplies this by its step length.
double daysPerSecond(AstronomyPlaybackSpeed speed)
{
    switch (speed) {
    case AstronomyPlaybackSpeed::day:
        return 1;
    case AstronomyPlaybackSpeed::month:
        return 30;
    case AstronomyPlaybackSpeed::year:
        return 365.25;
    }
    return 30;
}

AstronomyWorkspaceModel::AstronomyWorkspaceModel(Date date, std::shared_ptr<Clock> clock)
    : referenceDate(clampedDate(date))
    , m_clock(std::move(clock))
    , m_anchor(std::make_shared<Anchor>(Anchor{this}))
{
}

// A running loop ends at its next step: it holds the model only through the anchor.
AstronomyWorkspaceModel::~AstronomyWorkspaceModel()
{
    m_anchor->model = nullptr;
}

Date AstronomyWorkspaceModel::lowerDateBound()
{
    return Date::fromUnix(-5364662400.0);
}

Date AstronomyWorkspaceModel::upperDateBound()
{
    return Date::fromUnix(2556143999.0);
}

Date AstronomyWorkspaceModel::clampedDate(Date date)
{
    if (date < lowerDateBound()) {
        return lowerDateBound();
    }
    if (date > upperDateBound()) {
        return upperDateBound();
    }
    return date;
}

Date AstronomyWorkspaceModel::displayedDate() const
{
    // The offset is in days and dates count seconds, hence the factor. The clamp holds the sum
    // within the bounds even when the stored offset would lead past them.
    return clampedDate(referenceDate.get() + offsetDays.get() * secondsPerDay);
}

std::pair<double, double> AstronomyWorkspaceModel::offsetDayRange() const
{
    const Date reference = referenceDate.get();
    // The range shrinks near the date bounds: a reference at the upper bound gives an upper limit
    // of 0, so only earlier days can be reached. With a reference inside the bounds, lower is at
    // most 0 and upper at least 0, the order std::clamp requires.
    const double lower = std::max((lowerDateBound() - reference) / secondsPerDay, -offsetLimitDays);
    const double upper = std::min((upperDateBound() - reference) / secondsPerDay, offsetLimitDays);
    return {lower, upper};
}

void AstronomyWorkspaceModel::setOffsetDays(double days, bool pausing)
{
    const auto [lower, upper] = offsetDayRange();
    // std::clamp would let NaN through, since comparisons with it are false, so NaN is mapped to
    // the lower limit.
    offsetDays = std::isnan(days) ? lower : std::clamp(days, lower, upper);
    followsCurrentDate = false;
    // playbackLoop passes false here; pausing on each step would cancel the loop that made the
    // step.
    if (pausing) {
        pause();
    }
}

void AstronomyWorkspaceModel::setDate(Date date)
{
    referenceDate = clampedDate(date);
    offsetDays = 0.0;
    followsCurrentDate = false;
    pause();
}

void AstronomyWorkspaceModel::jumpToNow(Date now)
{
    referenceDate = clampedDate(now);
    offsetDays = 0.0;
    // Lets refreshCurrentDate move the date along from now on, until setDate or setOffsetDays
    // clears the flag.
    followsCurrentDate = true;
    pause();
}

void AstronomyWorkspaceModel::refreshCurrentDate(Date now)
{
    if (!followsCurrentDate.peek()) {
        return;
    }
    referenceDate = clampedDate(now);
    offsetDays = 0.0;
}

void AstronomyWorkspaceModel::play()
{
    if (isPlaying.peek()) {
        return;
    }
    // Set before the loop starts, because the loop returns as soon as it finds this false after a
    // sleep.
    isPlaying = true;
    m_playbackTask.cancel();
    std::weak_ptr<Anchor> anchor = m_anchor;
    std::shared_ptr<Clock> clock = m_clock;
    // The lambda is no coroutine itself: it passes its captures by value to playbackLoop, whose
    // frame owns them. The loop therefore does not depend on the lambda's lifetime.
    m_playbackTask = TaskHandle::start(
        [anchor, clock](CancellationToken token) -> QCoro::Task<> { return playbackLoop(anchor, clock, token); });
}

QCoro::Task<> AstronomyWorkspaceModel::playbackLoop(
    std::weak_ptr<Anchor> anchor, std::shared_ptr<Clock> clock, CancellationToken token)
{
    using namespace std::chrono_literals;
    if (token.isCancelled()) {
        co_return;
    }
    while (true) {
        // A cancelled sleep is not an error here: the check below ends the loop.
        co_await clock->sleep(50ms, token);
        // Locked anew after each sleep and released at the end of the pass, so nothing is held
        // while the loop sleeps. The null check covers a model destroyed while something still
        // holds the anchor.
        const auto held = anchor.lock();
        if (token.isCancelled() || !held || held->model == nullptr) {
            co_return;
        }
        AstronomyWorkspaceModel& model = *held->model;
        if (model.isPlaying.peek()) {
            const double next = model.offsetDays.peek()
                + daysPerSecond(model.speed.peek()) * AstronomyWorkspaceModel::playbackStepSeconds;
            model.setOffsetDays(next, false);
            // Compares the unclamped value: with an upper limit of 100, a next of 100.4 is stored
            // as 100 and playback pauses.
            if (next >= model.offsetDayRange().second) {
                model.pause();
            }
        }
        // The pause above cancels this loop's own task, and code that reacts to the new offset may
        // pause as well, so both conditions are read again before the next sleep.
        if (!model.isPlaying.peek() || token.isCancelled()) {
            co_return;
        }
    }
}

void AstronomyWorkspaceModel::pause()
{
    isPlaying = false;
    m_playbackTask.cancel();
    m_playbackTask = TaskHandle();
}

void AstronomyWorkspaceModel::resetOrbitalView()
{
    orbitalZoom = standardZoom;
    orbitalYawDegrees = standardYawDegrees;
    orbitalTiltDegrees = standardTiltDegrees;
}

void AstronomyWorkspaceModel::setOrbitalView(
    std::optional<double> zoom, std::optional<double> yawDegrees, std::optional<double> tiltDegrees)
{
    if (zoom) {
        orbitalZoom = std::isnan(*zoom) ? minimumZoom : std::clamp(*zoom, minimumZoom, maximumZoom);
    }
    if (yawDegrees) {
        // The remainder keeps its sign: 725 becomes 5 and -450 becomes -90. Tilt is clamped
        // instead of wrapped, so 200 becomes 180.
        orbitalYawDegrees = std::fmod(*yawDegrees, 360.0);
    }
    if (tiltDegrees) {
        orbitalTiltDegrees = std::isnan(*tiltDegrees) ? -180.0 : std::clamp(*tiltDegrees, -180.0, 180.0);
    }
}

AstronomyRestartState AstronomyWorkspaceModel::restartState() const
{
    AstronomyRestartState state;
    state.referenceDate = referenceDate.peek();
    state.followsCurrentDate = followsCurrentDate.peek();
    state.offsetDays = offsetDays.peek();
    state.speed = std::string(rawValue(speed.peek()));
    state.selectedBody = std::string(rawValue(selectedBody.peek()));
    state.zoom = orbitalZoom.peek();
    state.yaw = orbitalYawDegrees.peek();
    state.tilt = orbitalTiltDegrees.peek();
    state.wasPlaying = isPlaying.peek();
    return state;
}

void AstronomyWorkspaceModel::restore(const AstronomyRestartState& state)
{
    referenceDate = clampedDate(state.referenceDate);
    // Assigned directly, because setOffsetDays would clear followsCurrentDate.
    offsetDays = state.offsetDays;
    followsCurrentDate = state.followsCurrentDate;
    // An unknown speed falls back to month and an unknown body to Earth, so an unfamiliar name
    // does not stop the restore.
    speed = state.speed == "day" ? AstronomyPlaybackSpeed::day
        : state.speed == "year"  ? AstronomyPlaybackSpeed::year
                                 : AstronomyPlaybackSpeed::month;
    selectedBody = solarSystemBodyFromRawValue(state.selectedBody).value_or(SolarSystemBody::earth);
    setOrbitalView(state.zoom, state.yaw, state.tilt);
    // Comes last so that the loop starts from the restored offset and speed. Its first step clears
    // followsCurrentDate through setOffsetDays.
    if (state.wasPlaying) {
        play();
    }
}

} // namespace quillfen
