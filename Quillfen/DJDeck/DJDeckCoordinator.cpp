/*
 * Runs everything that ties the two decks together: track roles, crossfader gains, tempo and snare
 * matching, and the timed AI mix. Nearly all calls reach a deck through its role, so promoting
 * Track 2 only flips the role assignment. Results are published in the shared mixer state. The mix
 * is a cancellable coroutine that sets up the decks, optionally scratches, waits for a snare, then
 * blends. A generation number and a liveness token keep a superseded or orphaned mix from writing
 * state.
 */
#include "Quillfen/DJDeck/DJDeckCoordinator.h"

#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Foundation/Clock.h"
#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quillfen {

namespace {

// Returns a reference, so the list must not be used after the deck's analysis may have changed,
// for instance across a suspension.
const std::vector<double>& snaresOf(const DJDeckPlayer& deck)
{
    return deck.trackAnalysis.peek().snareTimes;
}

// "%.0f" for a whole number, else "%.1f".
std::string summaryNumber(double value)
{
    char text[64];
    formatCNumbers(text, sizeof text, value == std::floor(value) ? "%.0f" : "%.1f", value);
    return text;
}

// The first time at or after `time`, else the first of all (nothing for an empty list).
std::optional<double> firstAtOrAfter(const std::vector<double>& times, double time)
{
    if (times.empty())
        return std::nullopt;
    // The binary search needs ascending times. With 1.0 and 2.5, a time of 2.0 gives 2.5 and a
    // time of 3.0 wraps to 1.0.
    const auto found = std::lower_bound(times.begin(), times.end(), time);
    return found != times.end() ? *found : times.front();
}

} // namespace

DJDeckCoordinator::DJDeckCoordinator(DJDeckPlayer& djDeck, DJDeckPlayer& djScratchDeck, DJDeckMixerState state,
    std::shared_ptr<Clock> clock, std::shared_ptr<MidiSystem> midi)
    : m_djDeck(djDeck)
    , m_djScratchDeck(djScratchDeck)
    , m_state(state)
    , m_clock(std::move(clock))
    , m_midi(std::move(midi))
{
}

// The controller refers back to this object, so it is dropped while the members are still whole.
// The liveness token goes with the members, and a mix that resumes later finds it expired and
// leaves.
DJDeckCoordinator::~DJDeckCoordinator()
{
    m_mixTask.cancel();
    m_controller.reset();
}

// Roles are looked up anew on each call; a reference kept from before a promotion would name the
// other track.
DJDeckPlayer& DJDeckCoordinator::track1Deck() const
{
    return m_state.roleAssignment.peek() == DJDeckRoleAssignment::swapped ? m_djScratchDeck : m_djDeck;
}

DJDeckPlayer& DJDeckCoordinator::track2Deck() const
{
    return m_state.roleAssignment.peek() == DJDeckRoleAssignment::swapped ? m_djDeck : m_djScratchDeck;
}

void DJDeckCoordinator::setDJCrossfader(double position)
{
    // NaN would pass through the clamp and into both gains, so it is taken as the Track 1 end.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    m_state.crossfaderPosition.set(p);
    // The position becomes a quarter-circle angle, and the squares of cosine and sine add up to 1,
    // which keeps the summed power level. At 0.5 both gains are about 0.707 before the channel
    // volumes; a missing channel volume counts as 1.
    const double theta = p * std::numbers::pi / 2;
    const std::vector<double>& volumes = m_state.channelVolumes.peek();
    const double first = volumes.size() > 0 ? volumes[0] : 1.0;
    const double second = volumes.size() > 1 ? volumes[1] : 1.0;
    track1Deck().setOutputGain(std::cos(theta) * first);
    track2Deck().setOutputGain(std::sin(theta) * second);
}

void DJDeckCoordinator::setDJChannelVolume(int index, double volume)
{
    const std::vector<double>& volumes = m_state.channelVolumes.peek();
    if (index < 0 || static_cast<std::size_t>(index) >= volumes.size() || !std::isfinite(volume))
        return;
    std::vector<double> changed = volumes;
    changed[static_cast<std::size_t>(index)] = std::clamp(volume, 0.0, 1.0);
    m_state.channelVolumes.set(std::move(changed));
    // The stored volume is not heard by itself; reapplying the unchanged fader position turns it
    // into output gain.
    setDJCrossfader(m_state.crossfaderPosition.peek());
}

void DJDeckCoordinator::clearLoadErrors()
{
    m_djDeck.errorMessage.set(std::nullopt);
    m_djScratchDeck.errorMessage.set(std::nullopt);
}

void DJDeckCoordinator::matchDJDeckTempo()
{
    const std::optional<double> target = track1Deck().effectiveBPM();
    const std::optional<double> source = track2Deck().detectedBPM.peek();
    // Track 1 counts at the tempo it is playing, Track 2 at its detected one, because the result
    // replaces Track 2's rate. Using Track 2's played tempo would count its present rate twice.
    // With either tempo unknown, Track 2 goes back to normal speed.
    track2Deck().setPlaybackRate(target && source ? DJDeckPlayer::tempoMatchRate(*target, *source) : 1.0);
}

bool DJDeckCoordinator::nudgeDJTempo(double bpmDelta)
{
    // Track 2 is nudged when it is loaded, otherwise Track 1.
    DJDeckPlayer& target = track2Deck().hasTrack() ? track2Deck() : track1Deck();
    const std::optional<double> bpm = target.detectedBPM.peek();
    if (!bpm)
        return false;
    const std::optional<double> rate = DJDeckPlayer::playbackRateFor(*bpm, target.playbackRate.peek(), bpmDelta);
    if (!rate)
        return false;
    target.setPlaybackRate(*rate);
    // Track 2's rate depends on Track 1's tempo and is recomputed only when Track 1 was nudged.
    // Doing so after nudging Track 2 would undo the nudge.
    if (&target == &track1Deck())
        matchDJDeckTempo();
    return true;
}

std::optional<DJDeckSnareAlignment> DJDeckCoordinator::alignDJSnares()
{
    DJDeckPlayer& one = track1Deck();
    DJDeckPlayer& two = track2Deck();
    const double t1 = one.liveTime();
    const double r1 = one.playbackRate.peek();
    const double t2 = two.liveTime();
    const double r2 = two.playbackRate.peek();
    const double d2 = two.duration.peek();
    // Written as a negation so that NaN is refused along with zero and negative rates; r1 is a
    // divisor below.
    if (!(r1 > 0) || !(r2 > 0))
        return std::nullopt;
    const std::vector<double>& first = snaresOf(one);
    const std::vector<double>& second = snaresOf(two);
    if (first.empty() || second.empty())
        return std::nullopt;
    // Looks for Track 1's last snare at or before its current time. Before the first snare, that
    // first one stands in and the offset below turns negative, placing Track 2 equally far ahead
    // of its own snare.
    double a = first.front();
    for (auto it = first.rbegin(); it != first.rend(); ++it) {
        if (*it <= t1) {
            a = *it;
            break;
        }
    }
    const double b = *firstAtOrAfter(second, t2);
    // The time since Track 1's snare is converted to real time by r1 and to Track 2's time by r2.
    // With t1 10.5, a 10, r1 1, r2 1.2 and b 20, the target is 20.6. The inner maximum keeps the
    // upper clamp bound from falling below the lower one.
    const double target = std::clamp(r2 * (t1 - a) / r1 + b, 0.0, std::max(d2, 0.0));
    two.seek(target);
    const DJDeckSnareAlignment alignment{a, b, target};
    m_state.lastSnareAlignment.set(alignment);
    return alignment;
}

void DJDeckCoordinator::stopDJAIMix()
{
    m_mixTask.cancel();
    m_mixTask = TaskHandle();
    // With no current generation, the cancelled task fails its own check when it finishes and
    // cannot overwrite the state of a later mix.
    m_mixGeneration = 0;
    m_state.aiMixState.set(DJAIMixState::idle());
}

bool DJDeckCoordinator::advanceDJDecks()
{
    // The mix finds its decks by role, so it must end before the roles change. It also ends when
    // Track 2 is empty and nothing is promoted.
    stopDJAIMix();
    if (!track2Deck().hasTrack())
        return false;
    // Unloading comes before the swap; afterwards track1Deck() would be the deck being promoted.
    track1Deck().unload();
    m_state.roleAssignment.set(m_state.roleAssignment.peek() == DJDeckRoleAssignment::swapped
            ? DJDeckRoleAssignment::standard
            : DJDeckRoleAssignment::swapped);
    // Applies the gains to the new roles: the promoted deck gets its full channel volume and the
    // emptied one is silent.
    setDJCrossfader(0);
    return true;
}

// All checks come before anything is changed, so a refused start leaves a running mix alone.
Result<std::string, AIAppControlError> DJDeckCoordinator::startDJAIMix(bool scratchCue, double transitionBeats)
{
    DJDeckPlayer& one = track1Deck();
    DJDeckPlayer& two = track2Deck();
    if (!one.hasTrack() || !two.hasTrack())
        return Failure(AIAppControlError::unavailable("Load both DJ tracks before starting an AI mix."));
    if (!one.detectedBPM.peek() || !two.detectedBPM.peek())
        return Failure(AIAppControlError::unavailable("A stable BPM could not be detected on both DJ tracks."));
    if (snaresOf(one).empty() || snaresOf(two).empty()) {
        return Failure(
            AIAppControlError::unavailable("A reliable snare transient could not be identified on both DJ tracks."));
    }
    if (!std::isfinite(transitionBeats) || transitionBeats < 1 || transitionBeats > 128)
        return Failure(AIAppControlError::invalid("transition_beats must be from 1 through 128"));

    m_mixTask.cancel();
    m_mixTask = TaskHandle();
    m_mixGeneration = 0;
    m_state.aiMixState.set(DJAIMixState::of(DJAIMixState::Phase::matchingTempo));
    const double bpm = one.effectiveBPM().value_or(120);
    // Beats are counted at Track 1's played tempo, which Track 2 is matched to: 16 beats at 128
    // BPM last 7.5 seconds.
    const double seconds = transitionBeats * 60 / bpm;

    const std::uint64_t generation = m_nextMixGeneration++;
    std::weak_ptr<bool> alive = m_alive;
    // Set before the task starts, because the task may finish inside start() and compares itself
    // with this number.
    m_mixGeneration = generation;
    m_mixTask
        = TaskHandle::start([this, alive, generation, scratchCue, seconds](CancellationToken token) -> QCoro::Task<> {
              if (alive.expired())
                  co_return;
              const Step step = co_await runDJAIMix(scratchCue, seconds, token);
              // Liveness is tested first, since reading the generation needs the object to exist.
              // A newer mix or a stop has changed the number, and then this task must leave state
              // and handle alone.
              if (alive.expired() || m_mixGeneration != generation)
                  co_return;
              // A finished mix needs no case here, as runDJAIMix has already published the
              // completed phase.
              if (step.outcome == Outcome::cancelled)
                  m_state.aiMixState.set(DJAIMixState::idle());
              else if (step.outcome == Outcome::failed)
                  m_state.aiMixState.set(DJAIMixState::failed(step.message));
              m_mixTask = TaskHandle();
              m_mixGeneration = 0;
          });
    // A mix that ended at once has already let go of its handle.
    if (m_mixGeneration != generation)
        m_mixTask = TaskHandle();
    return "AI mix started: snare-aligned, " + summaryNumber(transitionBeats) + " beats (" + summaryNumber(seconds)
        + " seconds)" + (scratchCue ? ", with scratch cue" : "") + ".";
}

QCoro::Task<bool> DJDeckCoordinator::pause(double seconds, CancellationToken token)
{
    // The token and the clock are copied into the coroutine, so nothing is read through the object
    // after the sleep. A caller that gets false must not touch members unless it checks liveness
    // itself.
    std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<Clock> clock = m_clock;
    const auto duration = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(seconds, 0.0) * 1e9));
    const bool slept = co_await clock->sleep(duration, token);
    co_return slept && !alive.expired() && !token.isCancelled();
}

QCoro::Task<DJDeckCoordinator::Step> DJDeckCoordinator::runDJAIMix(
    bool scratchCue, double transitionSeconds, CancellationToken token)
{
    // The fader goes to Track 1 and Track 2 is paused with its high-pass fully on, so that the
    // later entry starts unheard and thinned out.
    setDJCrossfader(0);
    track2Deck().pause();
    track2Deck().setHighPassFilterAmount(1);
    matchDJDeckTempo();
    if (!track1Deck().isPlaying.peek())
        track1Deck().togglePlayback();

    if (scratchCue) {
        m_state.aiMixState.set(DJAIMixState::of(DJAIMixState::Phase::scratching));
        const Step cue = co_await performDJScratchCue(token);
        if (cue.outcome != Outcome::finished)
            co_return cue;
    }
    m_state.aiMixState.set(DJAIMixState::of(DJAIMixState::Phase::aligningSnares));
    const Step entry = co_await alignDJSnareEntry(token);
    if (entry.outcome != Outcome::finished)
        co_return entry;

    // About 30 steps a second, held between 30 and 900: 8 seconds take 240 steps, half a second
    // takes 30 and a minute takes 900.
    const int steps = static_cast<int>(std::clamp(std::round(transitionSeconds * 30), 30.0, 900.0));
    for (int i = 0; i <= steps; ++i) {
        if (token.isCancelled())
            co_return Step{Outcome::cancelled, {}};
        const double e = static_cast<double>(i) / steps;
        // An S-curve with a gentle start and end: a quarter of the way through, the fader stands
        // at about 0.16.
        setDJCrossfader(e * e * (3 - 2 * e));
        // The high-pass amount falls in a straight line and reaches zero at 82% of the blend, so
        // Track 2 has its full low end before the fader arrives.
        track2Deck().setHighPassFilterAmount(std::max(1 - e / 0.82, 0.0));
        m_state.aiMixState.set(DJAIMixState::blending(e));
        // The last step is not followed by a wait, so the waits add up to the transition time.
        if (i < steps && !co_await pause(transitionSeconds / steps, token))
            co_return Step{Outcome::cancelled, {}};
    }
    track2Deck().setHighPassFilterAmount(0);
    setDJCrossfader(1);
    // Track 1 is stopped only once the fader has silenced it. It stays loaded in its role until
    // advanceDJDecks is called.
    track1Deck().pause();
    m_state.aiMixState.set(DJAIMixState::of(DJAIMixState::Phase::completed));
    co_return Step{};
}

QCoro::Task<DJDeckCoordinator::Step> DJDeckCoordinator::performDJScratchCue(CancellationToken token)
{
    std::weak_ptr<bool> alive = m_alive;
    DJDeckPlayer& two = track2Deck();
    // A track without snares skips the cue and counts as finished, so the mix goes on.
    if (snaresOf(two).empty())
        co_return Step{};
    two.seek(std::min(snaresOf(two).front() + 0.1, two.duration.peek()));
    // Lets Track 2 through at about 0.19 of its channel volume while Track 1 keeps about 0.98.
    setDJCrossfader(0.12);
    two.beginScratch(now());
    constexpr double moves[] = {-6, 3, -4, 1.5, 0};
    for (int k = 0; k < 5; ++k) {
        if (token.isCancelled()) {
            finishDJScratchCue();
            co_return Step{Outcome::cancelled, {}};
        }
        track2Deck().scratch(moves[k], m_state.scratchSensitivity.peek(), now() + k * 0.085);
        if (!co_await pause(0.085, token)) {
            // The failed wait may mean the coordinator is gone, and the clean-up uses its members;
            // only a cancelled mix whose coordinator still exists restores the decks.
            if (alive.expired())
                co_return Step{Outcome::cancelled, {}};
            finishDJScratchCue();
            co_return Step{Outcome::cancelled, {}};
        }
    }
    track2Deck().endScratch();
    finishDJScratchCue();
    co_return Step{};
}

void DJDeckCoordinator::finishDJScratchCue()
{
    // The normal path has already ended the scratch and the cancelled ones have not, so this is
    // tested before ending it.
    if (track2Deck().isScratching.peek())
        track2Deck().endScratch();
    setDJCrossfader(0);
}

QCoro::Task<DJDeckCoordinator::Step> DJDeckCoordinator::alignDJSnareEntry(CancellationToken token)
{
    static const std::string noSnare = "No upcoming snare is available before one of the tracks ends.";
    DJDeckPlayer& one = track1Deck();
    const double t1 = one.liveTime();
    const double r1 = one.playbackRate.peek();
    const std::vector<double>& first = snaresOf(one);
    // Leaves at least 60 ms of real time to cue Track 2: at 10 seconds and rate 1.1, the snare
    // must lie at 10.066 or later.
    const auto upcoming = std::lower_bound(first.begin(), first.end(), t1 + 0.06 * r1);
    if (upcoming == first.end())
        co_return Step{Outcome::failed, noSnare};
    // Copied out of the list, so the waiting below does not depend on the analysis staying
    // unchanged.
    const double f = *upcoming;
    DJDeckPlayer& two = track2Deck();
    const std::optional<double> m = firstAtOrAfter(snaresOf(two), two.liveTime());
    if (!m)
        co_return Step{Outcome::failed, noSnare};
    // Track 2 waits paused exactly on its snare, so starting it when Track 1 reaches f makes the
    // two coincide.
    two.seek(*m);
    const double rate = track1Deck().playbackRate.peek();
    // The expected time to reach the snare plus half a second: 1.1 track seconds at rate 1.1 allow
    // 1.5 seconds.
    const MonotonicTime deadline = m_clock->monotonicNow()
        + std::chrono::nanoseconds(static_cast<std::int64_t>(std::max((f - t1) / rate + 0.5, 0.25) * 1e9));
    while (track1Deck().liveTime() < f) {
        if (token.isCancelled())
            co_return Step{Outcome::cancelled, {}};
        // Polls Track 1's live time every 2 ms. A paused track, or one that has not arrived by the
        // deadline, fails the mix instead of leaving it waiting for good.
        if (track1Deck().isPlaying.peek() && m_clock->monotonicNow() < deadline) {
            if (!co_await pause(0.002, token))
                co_return Step{Outcome::cancelled, {}};
            continue;
        }
        co_return Step{Outcome::failed, "Track 1 stopped before the aligned snare entry."};
    }
    if (!track2Deck().isPlaying.peek())
        track2Deck().togglePlayback();
    // The cue time equals the snare time, because Track 2 enters right on it.
    m_state.lastSnareAlignment.set(DJDeckSnareAlignment{f, *m, *m});
    co_return Step{};
}

DJControllerMIDI& DJDeckCoordinator::controller()
{
    if (!m_controller)
        m_controller = std::make_unique<DJControllerMIDI>(*this, m_midi);
    return *m_controller;
}

bool DJDeckCoordinator::showsDJDeckModule() const
{
    return m_state.showsDJDeckModule.peek();
}

// Numbers are zero-based roles, not physical decks: 0 is Track 1 and 1 is Track 2. Other numbers
// give null, which callers must check.
DJDeckPlayer* DJDeckCoordinator::player(int deck)
{
    if (deck == 0)
        return &track1Deck();
    if (deck == 1)
        return &track2Deck();
    return nullptr;
}

// Stamps the scratch moves; the waits and the snare deadline run on the monotonic clock instead.
Date DJDeckCoordinator::now() const
{
    return m_clock ? m_clock->now() : Date::now();
}

} // namespace quillfen
