#include "Quillfen/SynthStudio/SynthPerformance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillfen::synth_performance_test {

namespace {

using P = SynthPerformance;

AISynthScore::Note note(double beat, double duration, std::int64_t pitch = 60, int channel = 0)
{
    return {beat, duration, pitch, 90, static_cast<std::uint8_t>(channel), {}};
}

std::string failure(const AISynthScore& score)
{
    const auto performance = P::make(score);
    return performance ? "" : performance.error().message;
}

} // namespace

TEST(SynthPerformanceTest, NotesBecomeTimedEventsWithPedalReleasesAtTheEnd)
{
    AISynthScore score;
    score.notes = {note(2, 1, 62), note(0, 1, 60)};
    score.notes[0].instrument = SynthInstrument::marimba;
    score.lengthBeats = 4;
    const auto performance = P::make(score);
    ASSERT_TRUE(performance) << performance.error().message;
    const auto& p = performance.value();
    ASSERT_EQ(p.events.size(), 4u + 16u);
    EXPECT_EQ(p.events[0], (P::Event{0, P::On{2, 60, 90, 0}}));
    EXPECT_EQ(p.events[1], (P::Event{0.5, P::Off{2}}));
    EXPECT_EQ(p.events[2], (P::Event{1.0, P::On{1, 62, 90, 0}}));
    EXPECT_EQ(p.events[3], (P::Event{1.5, P::Off{1}}));
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ(p.events[4 + channel], (P::Event{2.0, P::Pedal{channel, 0}}));
    EXPECT_EQ(p.duration, 2.0);
    EXPECT_EQ(p.noteCount, 2);
    EXPECT_EQ(p.peakVoices, 1);
    EXPECT_EQ(p.instruments, (std::unordered_map<std::uint64_t, SynthInstrument>{{1, SynthInstrument::marimba}}));
}

TEST(SynthPerformanceTest, EventTimesFollowTheTempoMap)
{
    AISynthScore score;
    score.tempos = {{4, 60}};
    score.notes = {note(6, 1)};
    score.pedals = {{40, 0, 0}};
    const auto p = P::make(score).value();
    EXPECT_EQ(p.events[0], (P::Event{4.0, P::On{1, 60, 90, 0}}));
    EXPECT_EQ(p.events[1], (P::Event{5.0, P::Off{1}}));
    EXPECT_EQ(p.duration, 2 + 36.0);

    AISynthScore late;
    late.notes = {note(0, 1)};
    late.pedals = {{40, 3, 0}};
    EXPECT_EQ(P::make(late).value().duration, 20.0);
}

TEST(SynthPerformanceTest, AtOneTimePedalsComeFirstThenReleasesThenStarts)
{
    AISynthScore score;
    // Two overlapping notes of one pitch end independently; a note ending where the next starts is one voice.
    score.notes = {note(0, 2), note(1, 2), note(3, 1)};
    score.pedals = {{1, 0, 127}, {3, 0, 63}};
    const auto p = P::make(score).value();
    std::vector<P::Action> at3;
    for (const auto& event : p.events) {
        if (event.seconds == 1.5)
            at3.push_back(event.action);
    }
    EXPECT_EQ(at3, (std::vector<P::Action>{P::Pedal{0, 63}, P::Off{2}, P::On{3, 60, 90, 0}}));
    // The first note ended at beat 2 under the pedal and stays held until it is released at beat 3.
    EXPECT_EQ(p.peakVoices, 2);
}

TEST(SynthPerformanceTest, MoreThan128HeldOrPedaledVoicesAreRefused)
{
    AISynthScore chord;
    for (int i = 0; i < 128; ++i)
        chord.notes.push_back(note(0, 1, i));
    EXPECT_EQ(P::make(chord).value().peakVoices, 128);
    chord.notes.push_back(note(0.5, 1, 60));
    EXPECT_EQ(failure(chord),
        "Score needs 129 held/pedaled voices; limit is 128. Shorten pedal spans or reduce overlap; notes were not "
        "silently dropped.");

    // A pedal held on channel 0 keeps 129 consecutive short notes sounding; on channel 1 it does not.
    for (const auto& [channel, pedalValue, result] :
        {std::tuple{0, 127,
             std::string("Score needs 129 held/pedaled voices; limit is 128. Shorten pedal spans or "
                         "reduce overlap; notes were not silently dropped.")},
            std::tuple{0, 64,
                std::string("Score needs 129 held/pedaled voices; limit is 128. Shorten pedal spans or "
                            "reduce overlap; notes were not silently dropped.")},
            std::tuple{1, 127, std::string()}, std::tuple{0, 63, std::string()}}) {
        AISynthScore score;
        score.pedals = {{0, 0, static_cast<std::uint8_t>(pedalValue)}};
        for (int i = 0; i < 129; ++i)
            score.notes.push_back(note(i * 0.5, 0.25, 60, channel));
        EXPECT_EQ(failure(score), result) << channel << " " << pedalValue;
        if (result.empty()) {
            EXPECT_EQ(P::make(score).value().peakVoices, 1);
        }
    }

    // The peak reported is the whole score's, not the first count past the limit.
    AISynthScore wide;
    for (int i = 0; i < 200; ++i)
        wide.notes.push_back(note(0, 1, i % 128, i / 128));
    EXPECT_EQ(failure(wide).rfind("Score needs 200 held/pedaled voices; limit is 128.", 0), 0u);
}

TEST(SynthPerformanceTest, EmptyScoresAndNotesLostInSecondsAreRefused)
{
    EXPECT_EQ(failure(AISynthScore()), "Score has no notes; append notes or import a MIDI score first");
    AISynthScore invalid;
    invalid.bpm = 5;
    EXPECT_EQ(failure(invalid), scoreLimitsMessage);

    // At beat 1000 the tempo rises to 600 BPM; a note one representable step long is longer than zero in
    // beats, but its start and end round to the same second.
    AISynthScore tiny;
    tiny.tempos = {{1000, 600}};
    tiny.notes = {note(1000, std::nextafter(1000.0, 2000.0) - 1000.0)};
    EXPECT_TRUE(tiny.validate());
    EXPECT_EQ(failure(tiny), "Note duration is below representable score timing precision");
}

} // namespace quillfen::synth_performance_test
