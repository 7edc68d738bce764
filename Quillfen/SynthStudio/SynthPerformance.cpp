/*
 * Turns a score into one time-sorted list of events in seconds. Beats are converted through the
 * tempo map, each note becomes a start and a release sharing an identifier, and closing pedal
 * events are added at the end of the score. The sorted list is then played through by a voice
 * counter, which decides whether the score fits the voice limit. Failures return before a
 * performance is handed out, so a caller gets a complete one or an error.
 */
#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <algorithm>
#include <array>

namespace quillfen {

namespace {

// At one time: pedal events, then releases, then starts.
int actionOrder(const SynthPerformance::Action& action)
{
    // Releases come before starts so that a note ending at 2.0 s and another beginning at 2.0 s
    // count as one voice, not two. A pedal change comes before both, so it already applies to
    // releases at the same moment.
    return std::holds_alternative<SynthPerformance::Pedal>(action) ? 0
        : std::holds_alternative<SynthPerformance::Off>(action)    ? 1
                                                                   : 2;
}

// The largest number of voices held by keys or by a channel's sustain pedal at any moment.
int countPeakVoices(const std::vector<SynthPerformance::Event>& events)
{
    // Maps a sounding note to its channel, because a release event carries only the note
    // identifier.
    std::unordered_map<std::uint64_t, std::uint8_t> held;
    std::array<std::vector<std::uint64_t>, 16> pedalHeld;
    std::array<bool, 16> pedalDown{};
    std::size_t pedalHeldCount = 0;
    std::size_t peak = 0;
    for (const auto& event : events) {
        if (const auto* on = std::get_if<SynthPerformance::On>(&event.action)) {
            held[on->note] = on->channel;
        } else if (const auto* off = std::get_if<SynthPerformance::Off>(&event.action)) {
            const auto it = held.find(off->note);
            if (it != held.end()) {
                // The mask keeps the index inside the sixteen-entry arrays.
                const std::uint8_t channel = it->second & 15;
                held.erase(it);
                if (pedalDown[channel]) {
                    // The note moves from `held` to the pedal's list, so the total stays the same
                    // until the pedal goes up.
                    pedalHeld[channel].push_back(off->note);
                    ++pedalHeldCount;
                }
            }
        } else {
            const auto& pedal = std::get<SynthPerformance::Pedal>(event.action);
            const std::uint8_t channel = pedal.channel & 15;
            if (pedal.value >= 64) {
                pedalDown[channel] = true;
            } else {
                pedalDown[channel] = false;
                // Only notes whose keys are already up end here; those still in `held` go on
                // sounding.
                pedalHeldCount -= pedalHeld[channel].size();
                pedalHeld[channel].clear();
            }
        }
        peak = std::max(peak, held.size() + pedalHeldCount);
    }
    return static_cast<int>(peak);
}

} // namespace

AISynthScoreResult<SynthPerformance> SynthPerformance::make(const AISynthScore& score)
{
    if (auto valid = score.validate(); !valid)
        return Failure(valid.error());
    if (score.notes.empty())
        return Failure(AISynthScoreError{"Score has no notes; append notes or import a MIDI score first"});

    const auto segments = score.tempoSegments();
    // Start time of each tempo segment, added up from the one before. With 120 beats a minute from
    // beat 0 and 60 from beat 8, the second segment starts at 8 × 60 / 120 = 4 s.
    std::vector<double> segmentSeconds(segments.size(), 0.0);
    for (std::size_t i = 1; i < segments.size(); ++i)
        segmentSeconds[i]
            = segmentSeconds[i - 1] + (segments[i].first - segments[i - 1].first) * 60 / segments[i - 1].second;
    const auto time = [&](double beat) { return AISynthScore::tempoMapSeconds(beat, segments, segmentSeconds); };

    SynthPerformance performance;
    performance.events.reserve(2 * score.notes.size() + score.pedals.size() + 16);
    for (std::size_t i = 0; i < score.notes.size(); ++i) {
        const auto& note = score.notes[i];
        const double start = time(note.beat);
        const double end = time(note.beat + note.duration);
        // A tiny duration late in a score can round to the same second value as its start. The
        // release would then sort before its own start and the voice would never be released. The
        // negated form also refuses NaN.
        if (!(start < end))
            return Failure(AISynthScoreError{"Note duration is below representable score timing precision"});
        // Must match the key used for `instruments` below.
        const std::uint64_t id = i + 1;
        performance.events.push_back({start, On{id, note.pitch, note.velocity, note.channel}});
        performance.events.push_back({end, Off{id}});
    }
    for (const auto& pedal : score.pedals)
        performance.events.push_back({time(pedal.beat), Pedal{pedal.channel, pedal.value}});
    const double end = time(score.lengthInBeats());
    // Lifts the pedal on every channel at the end, so no pedal holds a voice beyond the duration.
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        performance.events.push_back({end, Pedal{channel, 0}});
    // Stability matters at the end time: a pedal event of the score placed there was added
    // earlier, so it stays ahead of the closing zero and the pedal still ends up released.
    std::stable_sort(performance.events.begin(), performance.events.end(), [](const Event& a, const Event& b) {
        if (a.seconds != b.seconds)
            return a.seconds < b.seconds;
        return actionOrder(a.action) < actionOrder(b.action);
    });

    // Needs the sorted list, since the count follows the events in playing order.
    const int peak = countPeakVoices(performance.events);
    if (peak > maximumVoices)
        return Failure(AISynthScoreError{"Score needs " + std::to_string(peak)
            + " held/pedaled voices; limit is 128. Shorten pedal spans or reduce overlap; notes were not silently "
              "dropped."});
    for (std::size_t i = 0; i < score.notes.size(); ++i) {
        if (score.notes[i].instrument)
            performance.instruments.emplace(i + 1, *score.notes[i].instrument);
    }
    performance.duration = end;
    performance.noteCount = static_cast<int>(score.notes.size());
    performance.peakVoices = peak;
    return performance;
}

} // namespace quillfen
