/*
 * Pins the text that synthesizerScopeText builds from a SynthesizerService, once as one whole
 * string and then by searching for fragments of it. The fixture gives each test a new service over
 * an in-memory settings store, fake audio and a manual clock, with no MIDI system. A test sets
 * fields on the service or state in its renderer's studio and then asks for the text, so what it
 * checks is the state at the moment of the call.
 */
#include "Quillfen/Synth/SynthesizerScopeText.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"

#include <QCoreApplication>
#include <clocale>

#include <gtest/gtest.h>

using namespace quillfen;

namespace synthesizer_scope_text_test {

class SynthesizerScopeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt keeps using argc and argv after the constructor returns, so they are static and
        // outlive the application.
        static int argc = 1;
        static char name[] = "synth_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
            // Creating the application makes Qt adopt the environment's locale on Unix, so this
            // has to come after it. With a decimal comma the text could read 0,82 instead of 0.82.
            std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
        }
        service = std::make_unique<SynthesizerService>(defaults.get(),
            SynthesizerService::Services{std::make_shared<FakeAudioSystem>(), {}, std::make_shared<ManualClock>()});
    }

    // Declared before the service, which is given a raw pointer to it, so it is destroyed after
    // the service.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::unique_ptr<SynthesizerService> service;
};

TEST_F(SynthesizerScopeTextTest, ReadsTheWholeTextOfAFreshSynthesizer)
{
    // A fresh service is at octave 4, so the 5 in the text proves that the current value is read.
    service->keyboardOctave = 5;
    const std::string expected = "Active: no\nInstrument: aetherGlass\nFactory sound match: Aether Glass (sound "
                                 "recipe, not a classical excerpt)\nAvailable instruments: aetherGlass, velvetCurrent, "
                                 "lunarChoir, rainAlloy, deepOrbit, auroraPluck, porcelainKeys, solarStrings, "
                                 "nebulaReed, tidalOrgan, cometDust, concertPiano, electricPiano, nylonGuitar, "
                                 "vibraphone, warmCello, brassEnsemble, concertHarp, breathFlute, chamberClarinet, "
                                 "uprightBass, marimba\nScore draft: none\nScore playback: idle\nLast completed "
                                 "performance: none this session\nManual loop workspace: stopped, 120 BPM, 4 bars. "
                                 "Track 1: empty, effects=; Track 2: empty, effects=; Track 3: empty, effects=; Track "
                                 "4: empty, effects=. Imprint: off. These tracks and effects can affect audible "
                                 "output; current AI tools cannot edit or stop them. Use Tracks in the synth UI.\n"
                                 "Persistent music library: sequence mode list (optional query) discovers saved works "
                                 "across sessions; load saved_id creates an editable copy. Save after clear positive "
                                 "musical feedback; never infer praise from silence.\nTuning: 0.00 cents; octave 5; "
                                 "gain 0.82; brightness 0.48; texture 0.28; motion 0.20; space 0.28";
    EXPECT_EQ(synthesizerScopeText(*service), expected);
}

TEST_F(SynthesizerScopeTextTest, NamesTheFirstMatchingPresetWhateverTheTuning)
{
    // The front preset has no earlier one that could match the same sound and take its place in
    // the text.
    const SynthFactoryPreset& first = synthFactoryPresets().front();
    service->applyFactoryPreset(first.id);
    // Tuning is left out of the comparison: the preset is still named at -37.5, which is printed
    // with two decimals.
    service->tuningCents = -37.5;
    std::string text = synthesizerScopeText(*service);
    EXPECT_NE(text.find("Factory sound match: " + first.name + " (sound recipe"), std::string::npos) << text;
    EXPECT_NE(text.find("Tuning: -37.50 cents"), std::string::npos);
    // Any change of the level is a custom sound.
    service->masterGain = first.sound.masterGain - 0.01;
    text = synthesizerScopeText(*service);
    EXPECT_NE(text.find("Factory sound match: custom settings (sound recipe"), std::string::npos);
}

TEST_F(SynthesizerScopeTextTest, SummarisesTracksScoresAndPerformance)
{
    // Both effects go to track 1, which is selected in a new service, and are listed in the order
    // added.
    service->addEffect(SynthPedalKind::analogDelay);
    service->addEffect(SynthPedalKind::tremolo);
    {
        std::lock_guard guard(service->renderer().lock());
        ASSERT_TRUE(service->renderer().studio().armMIDIRecording(0));
    }
    AISynthScore draft;
    // The comma shows that the title goes into the text as it is, without quotes.
    draft.title = "Evening, draft";
    draft.notes.resize(3);
    service->aiScore = draft;
    AISynthScore played;
    played.title = "Morning";
    played.notes.resize(1);
    service->lastPerformedScore = played;

    const std::string text = synthesizerScopeText(*service);
    EXPECT_NE(
        text.find("Track 1: recording, effects=analogDelay,tremolo; Track 2: empty, effects=; "), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nScore draft: " + draft.id.toString()
                  + ", Evening, draft, 3 notes; use sequence mode "
                    "inspect with this score_id\n"),
        std::string::npos);
    EXPECT_NE(text.find("\nLast completed performance: Morning, 1 note; mode save without score_id saves this exact "
                        "snapshot\n"),
        std::string::npos);
}

} // namespace synthesizer_scope_text_test
