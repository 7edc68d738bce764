#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "Quillfen/Astronomy/AstronomyRestartState.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Date.h"
#include "core/astronomy/PlanetaryEphemeris.h"

namespace quillfen {

class Clock;

// The time-lapse rates of the astronomy workspace: days of displayed time per second of wall time.
enum class AstronomyPlaybackSpeed { day, month, year };

inline constexpr AstronomyPlaybackSpeed allAstronomyPlaybackSpeeds[]
    = {AstronomyPlaybackSpeed::day, AstronomyPlaybackSpeed::month, AstronomyPlaybackSpeed::year};

// "day", "month", "year".
std::string_view rawValue(AstronomyPlaybackSpeed speed);
std::optional<AstronomyPlaybackSpeed> astronomyPlaybackSpeedFromRawValue(std::string_view text);
// The English key of the speed's title: "DAY", "MONTH", "YEAR".
const char* titleKey(AstronomyPlaybackSpeed speed);
// 1, 30 and 365.25.
double daysPerSecond(AstronomyPlaybackSpeed speed);

// The one piece of state behind the astronomy workspace: the moment the solar-system views show
// (a reference date moved by an offset in days), whether that moment follows the current time, the
// time-lapse that runs it forward, the selected planet and the camera of the orbit drawing. It does
// no astronomy itself. Main thread only.
//
// Every property can be written directly (a direct write clamps nothing and changes nothing else);
// the operations below clamp as they document.
class AstronomyWorkspaceModel {
public:
    static constexpr double secondsPerDay = 86400.0;
    static constexpr double offsetLimitDays = 3652.5;
    static constexpr double playbackStepSeconds = 0.05;
    static constexpr double standardZoom = 1.0;
    static constexpr double standardYawDegrees = -18.0;
    static constexpr double standardTiltDegrees = 42.0;
    static constexpr double minimumZoom = 0.55;
    static constexpr double maximumZoom = 3.0;

    // `clock` times the playback steps (a manual clock in tests).
    AstronomyWorkspaceModel(Date date, std::shared_ptr<Clock> clock);
    ~AstronomyWorkspaceModel();
    AstronomyWorkspaceModel(const AstronomyWorkspaceModel&) = delete;
    AstronomyWorkspaceModel& operator=(const AstronomyWorkspaceModel&) = delete;

    // 1800-01-01 00:00:00 to 2050-12-31 23:59:59 UTC, both included.
    static Date lowerDateBound();
    static Date upperDateBound();
    static Date clampedDate(Date date);

    Observable<Date> referenceDate;
    Observable<bool> followsCurrentDate{true};
    Observable<double> offsetDays{0.0};
    Observable<bool> isPlaying{false};
    Observable<AstronomyPlaybackSpeed> speed{AstronomyPlaybackSpeed::month};
    Observable<SolarSystemBody> selectedBody{SolarSystemBody::earth};
    Observable<double> orbitalZoom{standardZoom};
    Observable<double> orbitalYawDegrees{standardYawDegrees};
    Observable<double> orbitalTiltDegrees{standardTiltDegrees};

    // The reference date moved by the offset, inside the supported dates.
    Date displayedDate() const;
    // The offsets that keep the displayed date inside the supported dates and within ten years of
    // the reference date: {lower, upper}.
    std::pair<double, double> offsetDayRange() const;

    void setOffsetDays(double days, bool pausing);
    void setDate(Date date);
    void jumpToNow(Date now);
    void refreshCurrentDate(Date now);
    void play();
    void pause();
    void resetOrbitalView();
    void setOrbitalView(
        std::optional<double> zoom, std::optional<double> yawDegrees, std::optional<double> tiltDegrees);

    AstronomyRestartState restartState() const;
    void restore(const AstronomyRestartState& state);

    // The running playback loop, if any (not observed).
    const TaskHandle& playbackTask() const { return m_playbackTask; }

private:
    struct Anchor {
        AstronomyWorkspaceModel* model = nullptr;
    };
    static QCoro::Task<> playbackLoop(
        std::weak_ptr<Anchor> anchor, std::shared_ptr<Clock> clock, CancellationToken token);

    std::shared_ptr<Clock> m_clock;
    TaskHandle m_playbackTask;
    std::shared_ptr<Anchor> m_anchor;
};

} // namespace quillfen
