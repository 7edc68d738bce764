#pragma once

#include "Quillfen/SynthStudio/SynthInstrument.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen {

// A failure of the composition layer. Refusals (score checks, score operations, performance,
// library, MIDI import) are `invalid`, one English sentence addressed to the assistant, which the
// app-control router returns as an invalid request. The saved-music library also passes on the
// errors of the file system and of decoding a stored file, with their description.
struct AISynthScoreError {
    enum class Kind { invalid, fileSystem, decoding };
    std::string message;
    Kind kind = Kind::invalid;
    bool operator==(const AISynthScoreError&) const = default;
};

template <typename T> using AISynthScoreResult = Result<T, AISynthScoreError>;

// The score the assistant writes music in. Every position, duration and tempo counts quarter-note
// beats whatever the meter; the meter is notation only (bar length in summaries).
struct AISynthScore {
    struct Note {
        double beat = 0;
        double duration = 0;
        std::int64_t pitch = 0;
        std::uint8_t velocity = 0;
        std::uint8_t channel = 0;
        std::optional<SynthInstrument> instrument; // none: the performance's default instrument
        bool operator==(const Note&) const = default;
    };
    struct Tempo {
        double beat = 0;
        double bpm = 0;
        bool operator==(const Tempo&) const = default;
    };
    // The sustain controller (CC64) of one channel from `beat` on: 64 and above hold the pedal down.
    struct Pedal {
        double beat = 0;
        std::uint8_t channel = 0;
        std::uint8_t value = 0;
        bool operator==(const Pedal&) const = default;
    };

    // A new score: a fresh random id and the defaults below.
    AISynthScore();

    Uuid id;
    std::string title = "Untitled score";
    std::string key = "unspecified";
    std::string meter = "4/4";
    double bpm = 120;
    double lengthBeats = 0;
    std::vector<Note> notes; // a note's position here is its note index
    std::vector<Tempo> tempos; // in the order given, not necessarily sorted
    std::vector<Pedal> pedals;
    std::vector<std::string> warnings;
    std::optional<Uuid> parentLibraryID;
    std::optional<SynthParameters> sound;

    bool operator==(const AISynthScore&) const = default;

    // The limits of a playable score.
    static constexpr std::size_t maximumNotes = 50'000;
    static constexpr std::size_t maximumTempos = 10'000;
    static constexpr std::size_t maximumPedals = 50'000;
    static constexpr double maximumSeconds = 3'600;

    // Checks the limits; the first failure gives its sentence. The score is not changed.
    AISynthScoreResult<void> validate() const;
    // The length of one bar in quarter-note beats (N × 4 / D of the meter N/D).
    AISynthScoreResult<double> beatsPerBar() const;
    // The greatest of `lengthBeats`, the last note end, the last pedal beat and the last tempo beat.
    double lengthInBeats() const;
    // The tempo map: (beat, bpm) pairs sorted by beat, the first at beat 0; of several changes at one
    // beat the last listed wins.
    std::vector<std::pair<double, double>> tempoSegments() const;
    // Seconds from the start of the score at a beat, through the tempo map.
    double seconds(double atBeat) const;
    // The time of a beat from the tempo segments and their start times, by binary search; agrees with
    // `seconds`.
    static double tempoMapSeconds(double atBeat, const std::vector<std::pair<double, double>>& segments,
        const std::vector<double>& segmentSeconds);

    // The scale-check sentence: how many notes lie outside the scale named by `key` ("Eb major",
    // "D dorian"), or the empty text when the key names no tonic and known mode.
    std::string scaleCheckSummary() const;
};

// The four validation sentences.
inline constexpr std::string_view scoreLimitsMessage
    = "Score limits: BPM 10...600, 50,000 notes, 10,000 tempo changes, 50,000 pedal events";
inline constexpr std::string_view scoreMeterMessage
    = "time_signature must be a meter such as 4/4, 3/4, 6/8, 9/8 or 12/8";
inline constexpr std::string_view scoreEventMessage
    = "Invalid score event: check finite nonnegative beats, positive durations, pitches, channels and tempo";
inline constexpr std::string_view scoreHourMessage = "Score exceeds the one-hour performance limit";

// A double as the assistant reads it: the shortest decimal that reads back as the same value, with
// ".0" for whole numbers ("120.0", "-2.0", "0.25").
std::string scoreNumberText(double value);

// The MIDI note of a pitch name: a letter A-G in either case, an optional accidental ("#", "♯", "b",
// "♭") and an octave from -2 to 10 (middle C is "C4", 60); surrounding white space is ignored.
// Nothing when the text is no pitch name or the note lies outside 0...127.
std::optional<int> midiNote(std::string_view fromName);

} // namespace quillfen
