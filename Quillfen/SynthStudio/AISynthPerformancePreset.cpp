/*
 * Provides four short built-in pieces, each four bars of four beats. A constant table holds
 * identifiers, titles, tempos and accepted names, and one generator per piece builds its notes
 * from a compact pitch table. Free-text names are reduced to lowercase letters before they are
 * compared, while raw identifiers must match exactly. The sequence arguments bring title, tempo
 * and notes together in one JSON object.
 */
#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"

#include <QString>

#include <array>

namespace quillfen {

namespace {

using Preset = AISynthPerformancePreset;
using Note = AISynthPerformancePresetNote;

struct PresetInfo {
    Preset preset;
    std::string_view identifier;
    std::string_view title;
    double tempo;
    // Compared after normalisedName, so case, spaces and underscores make no difference here.
    std::array<std::string_view, 3> names;
};

// The order counts: the first row is the fallback of info, and a name search returns the first row
// that accepts the name.
constexpr std::array<PresetInfo, 4> presets{{
    {Preset::rolledChordsOpening, "rolled_chords_opening", "Rolled Chords — simplified opening", 58,
        {"rolled_chords_opening", "rolled chords", "impressionist rolled chords"}},
    {Preset::singingMelodyOpening, "singing_melody_opening", "Singing Melody — simplified opening", 66,
        {"singing_melody_opening", "singing melody", "lyrical singing melody"}},
    {Preset::brokenChordsCMajor, "broken_chords_c_major", "Broken Chords in C Major — arpeggio excerpt", 72,
        {"broken_chords_c_major", "broken chords", "broken chords in c major"}},
    {Preset::tripletArpeggiosOpening, "triplet_arpeggios_opening", "Triplet Arpeggios — simplified opening", 54,
        {"triplet_arpeggios_opening", "triplet arpeggios", "slow triplet arpeggios"}},
}};

// The reference points into the constant table, so the string views that callers take from it stay
// valid for the whole run.
const PresetInfo& info(Preset preset)
{
    for (const auto& entry : presets) {
        if (entry.preset == preset) {
            return entry;
        }
    }
    // Reached only for a preset value without a row.
    return presets[0];
}

// Keeps letters only, so "Broken Chords, in C major" becomes "brokenchordsincmajor". Digits are
// dropped as well.
std::string normalisedName(std::string_view name)
{
    const QString lower = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
    QString letters;
    for (const QChar c : lower) {
        if (c.isLetter()) {
            letters.append(c);
        }
    }
    return letters.toStdString();
}

std::vector<Note> rolledChords()
{
    static constexpr std::array<std::array<std::string_view, 6>, 4> bars{{
        {"Db3", "Ab3", "Db4", "F4", "Ab4", "F5"},
        {"C3", "Ab3", "C4", "Eb4", "Ab4", "Eb5"},
        {"Bb2", "F3", "Bb3", "Db4", "F4", "Db5"},
        {"Ab2", "Eb3", "Ab3", "C4", "Eb4", "C5"},
    }};
    std::vector<Note> notes;
    for (int k = 0; k < 4; ++k) {
        const double start = 4.0 * k;
        for (int i = 0; i < 5; ++i) {
            // The roll starts its tones at 0, 0.22, 0.44, 0.66 and 0.88 beats, while lengths
            // shrink from 3.55 to 3.23 and velocities rise from 60 to 76. The last tone ends at
            // 4.11, slightly into the next bar.
            notes.push_back({start + 0.22 * i, 3.55 - 0.08 * i, std::string(bars[k][i]), 60 + 4 * i});
        }
        // The sixth pitch is the top voice: it enters after the roll, is louder than the chord and
        // ends at beat 3.75.
        notes.push_back({start + 1.25, 2.5, std::string(bars[k][5]), 92});
    }
    return notes;
}

// Adds each bar voice by voice (bass, chord, repeated chord, melody), so the notes are not in
// order of their beats.
std::vector<Note> singingMelody()
{
    struct Bar {
        std::string_view bass;
        std::array<std::string_view, 3> chord;
        std::array<std::string_view, 3> melody;
    };
    static constexpr std::array<Bar, 4> bars{{
        {"Eb2", {"Bb2", "Eb3", "G3"}, {"G4", "Bb4", "G5"}},
        {"D2", {"Bb2", "D3", "F3"}, {"F5", "Eb5", "D5"}},
        {"C2", {"G2", "C3", "Eb3"}, {"Eb5", "G5", "C5"}},
        {"Bb1", {"F2", "Bb2", "D3"}, {"D5", "F5", "Bb4"}},
    }};
    std::vector<Note> notes;
    for (int k = 0; k < 4; ++k) {
        const double start = 4.0 * k;
        const Bar& bar = bars[k];
        notes.push_back({start, 3.8, std::string(bar.bass), 62});
        for (int i = 0; i < 3; ++i) {
            // The chord is lightly spread: its tones start at 0.5, 0.56 and 0.62, and the last
            // ends at 1.97, just before the repeat at 2.0.
            notes.push_back({start + 0.5 + 0.06 * i, 1.35, std::string(bar.chord[i]), 58 + 3 * i});
        }
        for (int i = 0; i < 3; ++i) {
            notes.push_back({start + 2.0 + 0.06 * i, 1.35, std::string(bar.chord[i]), 58 + 3 * i});
        }
        for (int i = 0; i < 3; ++i) {
            // Melody notes start at 0, 1.25 and 2.5. The last is longer and ends at 3.95, just
            // inside the bar; velocities of 88, 91 and 94 lift the line above the chord's 58 to
            // 64.
            notes.push_back({start + 1.25 * i, i == 2 ? 1.45 : 1.1, std::string(bar.melody[i]), 88 + 3 * i});
        }
    }
    return notes;
}

std::vector<Note> brokenChords()
{
    static constexpr std::array<std::array<std::string_view, 8>, 4> bars{{
        {"C3", "E3", "G3", "C4", "E4", "G3", "C4", "E4"},
        {"C3", "D3", "A3", "D4", "F4", "A3", "D4", "F4"},
        {"B2", "D3", "G3", "D4", "F4", "G3", "D4", "F4"},
        {"C3", "E3", "G3", "C4", "E4", "G3", "C4", "E4"},
    }};
    std::vector<Note> notes;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 8; ++i) {
            // Eight half-beat steps fill the bar, each note ending 0.04 beats before the next. i %
            // 4 runs the velocities 70, 73, 76, 79 twice per bar.
            notes.push_back({4.0 * k + 0.5 * i, 0.46, std::string(bars[k][i]), 70 + 3 * (i % 4)});
        }
    }
    return notes;
}

std::vector<Note> tripletArpeggios()
{
    struct Bar {
        std::array<std::string_view, 2> bass;
        std::array<std::string_view, 3> triplet;
    };
    static constexpr std::array<Bar, 4> bars{{
        {{"C#2", "G#2"}, {"G#3", "C#4", "E4"}},
        {{"B1", "G#2"}, {"G#3", "B3", "E4"}},
        {{"A1", "E2"}, {"A3", "C#4", "E4"}},
        {{"F#1", "C#2"}, {"F#3", "A3", "C#4"}},
    }};
    std::vector<Note> notes;
    for (int k = 0; k < 4; ++k) {
        const double start = 4.0 * k;
        for (int i = 0; i < 2; ++i) {
            notes.push_back({start + 2.0 * i, 1.9, std::string(bars[k].bass[i]), 55 + 3 * i});
        }
        for (int m = 0; m < 4; ++m) {
            for (int j = 0; j < 3; ++j) {
                // Dividing by 3.0 keeps the fraction; j / 3 would be 0 for all three notes. They
                // start at 0, 1/3 and 2/3 of the beat, and a length of 0.31 ends each just before
                // the next.
                notes.push_back({start + m + j / 3.0, 0.31, std::string(bars[k].triplet[j]), 64 + 3 * j});
            }
        }
    }
    return notes;
}

} // namespace

const std::vector<Preset>& allSynthPerformancePresets()
{
    static const std::vector<Preset> all{Preset::rolledChordsOpening, Preset::singingMelodyOpening,
        Preset::brokenChordsCMajor, Preset::tripletArpeggiosOpening};
    return all;
}

std::string_view rawValue(Preset preset)
{
    return info(preset).identifier;
}

// Exact match with no normalising, the inverse of rawValue.
std::optional<Preset> synthPerformancePresetFromRawValue(std::string_view raw)
{
    for (const auto& entry : presets) {
        if (entry.identifier == raw) {
            return entry.preset;
        }
    }
    return std::nullopt;
}

// The caller must pass text that has been through normalisedName; a capital or a space in it would
// match nothing.
bool synthPerformancePresetAccepts(Preset preset, std::string_view normalised)
{
    for (const auto name : info(preset).names) {
        if (normalisedName(name) == normalised) {
            return true;
        }
    }
    return false;
}

// The input is normalised once for all rows. Text without letters matches no preset, since each
// accepted name contains letters.
std::optional<Preset> synthPerformancePresetNamed(std::string_view name)
{
    const std::string normalised = normalisedName(name);
    for (const auto& entry : presets) {
        if (synthPerformancePresetAccepts(entry.preset, normalised)) {
            return entry.preset;
        }
    }
    return std::nullopt;
}

std::string_view synthPerformancePresetTitle(Preset preset)
{
    return info(preset).title;
}

double synthPerformancePresetTempo(Preset preset)
{
    return info(preset).tempo;
}

std::vector<Note> synthPerformancePresetNotes(Preset preset)
{
    switch (preset) {
    case Preset::rolledChordsOpening:
        return rolledChords();
    case Preset::singingMelodyOpening:
        return singingMelody();
    case Preset::brokenChordsCMajor:
        return brokenChords();
    case Preset::tripletArpeggiosOpening:
        return tripletArpeggios();
    }
    // Reached only for a value outside the four presets, which then has no notes.
    return {};
}

// Pitches are passed on as note names such as "Db3", and all presets use the same instrument.
AIJSONValue::Object synthPerformancePresetSequenceArguments(Preset preset)
{
    AIJSONValue::Array notes;
    for (const auto& note : synthPerformancePresetNotes(preset)) {
        notes.push_back(AIJSONValue::object({
            {"beat", AIJSONValue::number(note.beat)},
            {"duration", AIJSONValue::number(note.duration)},
            {"note", AIJSONValue::string(note.pitch)},
            {"velocity", AIJSONValue::number(note.velocity)},
        }));
    }
    return {
        {"title", AIJSONValue::string(std::string(synthPerformancePresetTitle(preset)))},
        {"instrument", AIJSONValue::string("concertPiano")},
        {"bpm", AIJSONValue::number(synthPerformancePresetTempo(preset))},
        {"notes", AIJSONValue::array(std::move(notes))},
    };
}

} // namespace quillfen
