/*
 * Implements the score's checks and timing arithmetic, plus the text helpers that read pitch names
 * and print numbers. Validation rests on the other members: it asks for the bar length to test the
 * meter, checks the events, and only then converts the score's length to seconds through the tempo
 * map. The tempo map is rebuilt from the starting tempo and the listed changes on each call, so
 * nothing is cached or shared between calls. Nothing here alters an existing score; refusals come
 * back as results carrying a fixed sentence.
 */
#include "Quillfen/SynthStudio/AISynthScore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace quillfen {

namespace {

AISynthScoreError refusal(std::string_view message)
{
    return AISynthScoreError{std::string(message)};
}

bool finiteNonNegative(double value)
{
    return std::isfinite(value) && value >= 0; // -0.0 counts as zero
}

// A whole decimal integer as the text stands (an optional sign, then digits), without trimming.
std::optional<long long> wholeNumber(std::string_view text)
{
    // std::from_chars accepts a leading minus but no plus, so the plus is removed here. The minus
    // test after it keeps "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    // Eighteen characters always fit in a long long, whose largest value has 19 digits.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, so "4x" is no number although its first digit parses.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool validNote(const AISynthScore::Note& note)
{
    // The sum must exceed the beat because a small duration can vanish in rounding: at beat 1e17 a
    // duration of 1 leaves the sum equal to the beat, and the note would have no length.
    return finiteNonNegative(note.beat) && std::isfinite(note.duration) && note.duration > 0
        && std::isfinite(note.beat + note.duration) && note.beat + note.duration > note.beat && note.pitch >= 0
        && note.pitch <= 127 && note.velocity >= 1 && note.velocity <= 127 && note.channel <= 15;
}

// A scale as semitone steps above its tonic. Names are stored in lower case because
// scaleCheckSummary lowers the key's mode before comparing.
struct Mode {
    std::string_view name;
    std::vector<int> steps;
};

const std::array<Mode, 11>& modes()
{
    static const std::array<Mode, 11> table{{
        {"major", {0, 2, 4, 5, 7, 9, 11}},
        {"minor", {0, 2, 3, 5, 7, 8, 10}},
        {"harmonic minor", {0, 2, 3, 5, 7, 8, 11}},
        {"melodic minor", {0, 2, 3, 5, 7, 9, 11}},
        {"dorian", {0, 2, 3, 5, 7, 9, 10}},
        {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"lydian", {0, 2, 4, 6, 7, 9, 11}},
        {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {"whole tone", {0, 2, 4, 6, 8, 10}},
        {"major pentatonic", {0, 2, 4, 7, 9}},
        {"minor pentatonic", {0, 3, 5, 7, 10}},
    }};
    return table;
}

} // namespace

AISynthScore::AISynthScore()
    : id(Uuid::random())
{
}

// Splits the meter at each slash and drops empty pieces, so exactly two nonempty pieces must
// remain. The numerator must lie in 1...32 and the denominator must be one of the listed note
// values. "6/8" gives 6 * 4 / 8 = 3 quarter-note beats.
AISynthScoreResult<double> AISynthScore::beatsPerBar() const
{
    std::vector<std::string_view> pieces;
    std::string_view rest = meter;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty())
            pieces.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (pieces.size() != 2)
        return Failure(refusal(scoreMeterMessage));
    const auto numerator = wholeNumber(pieces[0]);
    const auto denominator = wholeNumber(pieces[1]);
    static constexpr std::array<long long, 6> noteValues{1, 2, 4, 8, 16, 32};
    if (!numerator || !denominator || *numerator < 1 || *numerator > 32
        || std::find(noteValues.begin(), noteValues.end(), *denominator) == noteValues.end())
        return Failure(refusal(scoreMeterMessage));
    return static_cast<double>(*numerator) * 4.0 / static_cast<double>(*denominator);
}

// Takes a maximum over all events instead of looking at the last one, since the lists need not be
// sorted and an early long note can end after a later short one.
double AISynthScore::lengthInBeats() const
{
    double length = lengthBeats;
    for (const auto& note : notes)
        length = std::max(length, note.beat + note.duration);
    for (const auto& pedal : pedals)
        length = std::max(length, pedal.beat);
    for (const auto& tempo : tempos)
        length = std::max(length, tempo.beat);
    return length;
}

std::vector<std::pair<double, double>> AISynthScore::tempoSegments() const
{
    // Keyed by beat: a later change at the same beat (0 included) replaces the earlier one.
    std::map<double, double> segments{{0.0, bpm}};
    for (const auto& tempo : tempos)
        segments[tempo.beat] = tempo.bpm;
    return {segments.begin(), segments.end()};
}

// Walks the segments, adding the time of each finished one at the rate that held before it, then
// the remainder at the current rate. With 120 BPM and a change to 60 at beat 4, beat 6 gives 4 *
// 60 / 120 = 2 seconds plus 2 * 60 / 60 = 2, so 4. The segment at beat 0 adds nothing but sets the
// rate, which matters when a listed change at beat 0 replaces bpm.
double AISynthScore::seconds(double atBeat) const
{
    double start = 0;
    double rate = bpm;
    double sum = 0;
    for (const auto& [beat, tempo] : tempoSegments()) {
        if (atBeat < beat)
            break;
        sum += (beat - start) * 60 / rate;
        start = beat;
        rate = tempo;
    }
    return sum + (atBeat - start) * 60 / rate;
}

// Both lists must be nonempty and parallel, with segments sorted by beat. For segments (0, 120)
// and (4, 60) with start times 0 and 2, beat 6 picks index 1 and gives 2 + 2 * 60 / 60 = 4
// seconds.
double AISynthScore::tempoMapSeconds(
    double atBeat, const std::vector<std::pair<double, double>>& segments, const std::vector<double>& segmentSeconds)
{
    // The last segment whose beat is at most the given beat (the first one when none is).
    auto after = std::upper_bound(segments.begin(), segments.end(), atBeat,
        [](double beat, const std::pair<double, double>& segment) { return beat < segment.first; });
    const std::size_t index = after == segments.begin() ? 0 : static_cast<std::size_t>(after - segments.begin()) - 1;
    return segmentSeconds[index] + (atBeat - segments[index].first) * 60 / segments[index].second;
}

// The order matters. Events are checked before seconds() runs, because a NaN beat would break the
// ordering of the tempo map's keys and a zero tempo would divide by zero. At a steady 120 BPM,
// 7,200 beats last exactly 3,600 seconds and still pass.
AISynthScoreResult<void> AISynthScore::validate() const
{
    if (!std::isfinite(bpm) || bpm < 10 || bpm > 600 || !finiteNonNegative(lengthBeats) || notes.size() > maximumNotes
        || tempos.size() > maximumTempos || pedals.size() > maximumPedals)
        return Failure(refusal(scoreLimitsMessage));
    if (const auto bar = beatsPerBar(); !bar)
        return Failure(bar.error());
    const bool eventsValid = std::all_of(notes.begin(), notes.end(), validNote)
        && std::all_of(tempos.begin(), tempos.end(),
            [](const Tempo& tempo) {
                return finiteNonNegative(tempo.beat) && std::isfinite(tempo.bpm) && tempo.bpm >= 10 && tempo.bpm <= 600;
            })
        && std::all_of(pedals.begin(), pedals.end(), [](const Pedal& pedal) {
               return finiteNonNegative(pedal.beat) && pedal.channel <= 15 && pedal.value <= 127;
           });
    if (!eventsValid)
        return Failure(refusal(scoreEventMessage));
    if (seconds(lengthInBeats()) > maximumSeconds)
        return Failure(refusal(scoreHourMessage));
    return {};
}

// Yields the empty text unless the key is a tonic, one space and a known mode; the default
// "unspecified" has no space and stops early. Mode names must match whole, so a trailing space
// also gives no summary.
std::string AISynthScore::scaleCheckSummary() const
{
    std::string_view text = key;
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space + 1 >= text.size())
        return {};
    const std::string_view tonicName = text.substr(0, space);
    std::string modeName(text.substr(space + 1));
    for (char& c : modeName)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // An octave is appended only so that midiNote can parse the tonic; the modulo below removes it
    // again. "Eb" becomes 63, pitch class 3.
    const auto tonic = midiNote(std::string(tonicName) + "4");
    if (!tonic)
        return {};
    const auto mode = std::find_if(
        modes().begin(), modes().end(), [&](const Mode& candidate) { return candidate.name == modeName; });
    if (mode == modes().end())
        return {};
    std::array<bool, 12> inScale{};
    for (const int step : mode->steps)
        inScale[static_cast<std::size_t>((*tonic + step) % 12)] = true;
    // The double modulo keeps the index within 0...11 for negative pitches too, as this method
    // does not require a validated score.
    const auto outside = std::count_if(notes.begin(), notes.end(),
        [&](const Note& note) { return !inScale[static_cast<std::size_t>((note.pitch % 12 + 12) % 12)]; });
    return std::to_string(outside) + "/" + std::to_string(notes.size())
        + " note events are outside the declared scale; review them as possible chromatic harmony/ornaments, not "
          "automatic errors.";
}

std::string scoreNumberText(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return "nan";
    std::string text(buffer.data(), end);
    // The exponent form is left alone: 100000 is written as "1e+05" and gets no ".0", while 120
    // becomes "120.0". Infinities and NaN are excluded by the finite test.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// Turns the letter into a semitone, shifts it by the accidental, then adds the octave. "Eb4" gives
// 12 * 5 + 4 - 1 = 63. The range test applies to the final note, so "Cb-1" (-1) is refused while
// "B#-2" (0) is accepted.
std::optional<int> midiNote(std::string_view fromName)
{
    const std::string name = trimmingWhitespaceAndNewlines(fromName);
    if (name.empty())
        return std::nullopt;
    static constexpr std::array<int, 7> semitones{9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = static_cast<char>(name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' + 'A' : name[0]);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int pitch = semitones[static_cast<std::size_t>(letter - 'A')];
    std::string_view rest = std::string_view(name).substr(1);
    // The letter is already consumed, so a "b" here can only be a flat: "bb3" is B flat, 58.
    if (rest.starts_with("#") || rest.starts_with("b")) {
        pitch += rest.front() == '#' ? 1 : -1;
        rest.remove_prefix(1);
    } else if (rest.starts_with("\u266F") || rest.starts_with("\u266D")) {
        pitch += rest.starts_with("\u266F") ? 1 : -1;
        // Both accidental signs take three bytes in UTF-8, so one length serves for either.
        rest.remove_prefix(std::string_view("\u266F").size());
    }
    const auto octave = wholeNumber(rest);
    if (!octave || *octave < -2 || *octave > 10)
        return std::nullopt;
    const long long note = 12 * (*octave + 1) + pitch;
    if (note < 0 || note > 127)
        return std::nullopt;
    return static_cast<int>(note);
}

} // namespace quillfen
