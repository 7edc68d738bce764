#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quillfen::ai_synthesizer_control_test {

using namespace std::chrono_literals;
using Object = AIJSONValue::Object;

AIJSONValue note(AIJSONValue pitch, double beat, double duration)
{
    return AIJSONValue::object(
        {{"note", std::move(pitch)}, {"beat", AIJSONValue::number(beat)}, {"duration", AIJSONValue::number(duration)}});
}

TEST(AISynthesizerControlTest, AnInlinePlayIsANewScoreWithItsPerformanceAndRefusalsAreInvalidSentences)
{
    const Object arguments{{"bpm", AIJSONValue::number(120)}, {"instrument", AIJSONValue::string("marimba")},
        {"notes",
            AIJSONValue::array({note(AIJSONValue::string("C4"), 0, 1), note(AIJSONValue::number(60), 1, 1),
                AIJSONValue::object({{"note", AIJSONValue::number(64)}, {"beat", AIJSONValue::number(0)},
                    {"duration", AIJSONValue::number(2)}, {"instrument", AIJSONValue::string("vibraphone")}})})},
        {"pedal",
            AIJSONValue::array(
                {AIJSONValue::object({{"beat", AIJSONValue::number(0.5)}, {"value", AIJSONValue::number(127)}})})}};
    const auto sequence = synthSequenceFromArguments(arguments);
    ASSERT_TRUE(sequence.ok()) << sequence.error().errorDescription();
    const auto& p = *sequence.value().performance;
    EXPECT_EQ(sequence.value().instrument, SynthInstrument::marimba);
    EXPECT_EQ(sequence.value().score.notes.size(), 3u);
    EXPECT_DOUBLE_EQ(p.duration, 1.0);
    EXPECT_EQ(p.noteCount, 3);
    EXPECT_EQ(p.instruments.at(3), SynthInstrument::vibraphone);
    EXPECT_FALSE(p.instruments.count(1));

    const std::pair<Object, std::string> refusals[] = {
        {{}, "Invalid app action: Score has no notes; append notes or import a MIDI score first"},
        {{{"notes", AIJSONValue::array({note(AIJSONValue::string("X9"), 0, 1)})}},
            "Invalid app action: notes[0]: note must be finite numeric data"},
        {{{"bpm", AIJSONValue::number(5)}, {"notes", AIJSONValue::array({note(AIJSONValue::number(60), 0, 1)})}},
            "Invalid app action: Score limits: BPM 10...600, 50,000 notes, 10,000 tempo changes, 50,000 pedal events"},
        {{{"instrument", AIJSONValue::string("drumKit")},
             {"notes", AIJSONValue::array({note(AIJSONValue::number(60), 0, 1)})}},
            "Invalid app action: Unknown instrument 'drumKit'; use an instrument ID from the tool schema"},
    };
    for (const auto& [bad, message] : refusals) {
        const auto refused = synthSequenceFromArguments(bad);
        ASSERT_FALSE(refused.ok()) << message;
        EXPECT_EQ(refused.error().errorDescription(), message);
    }
}

TEST(AISynthesizerControlTest, PlaySequencePerformsAndSwitchesTheSynthesizerOffAgain)
{
    static int argc = 1;
    static char name[] = "synth_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    auto defaults = SettingsStore::inMemory();
    auto audio = std::make_shared<FakeAudioSystem>();
    auto clock = std::make_shared<ManualClock>();
    SynthesizerService synthesizer(defaults.get(), SynthesizerService::Services{audio, nullptr, clock});
    AIAppControlRegistry registry;
    registerSynthesizerAIControl(registry, synthesizer, [] { return false; });
    const auto* handler = registry.moduleCommands(DesktopModule::synthesizer, AIAppControlContext::Route::chat);
    ASSERT_TRUE(handler);

    AIModuleCommand command;
    command.commandKey = "play_sequence";
    command.arguments = {{"title", AIJSONValue::string("Two notes")},
        {"notes", AIJSONValue::array({note(AIJSONValue::string("A4"), 0, 1), note(AIJSONValue::string("E5"), 1, 1)})}};
    std::optional<AIModuleCommandResult> result;
    TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        auto task = (*handler)(command);
        result = co_await std::move(task);
    });
    EXPECT_TRUE(synthesizer.isActive.peek());
    EXPECT_EQ(synthesizer.instrument.peek(), SynthInstrument::concertPiano);
    bool heard = false;
    for (int i = 0; i < 200 && !result; ++i) {
        audio->pull(4800, 480);
        for (const float sample : audio->lastLeft())
            heard = heard || std::abs(sample) > 0.01F;
        clock->advance(100ms);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok()) << result->error().errorDescription();
    EXPECT_EQ(result->value(), "Played \"Two notes\": 2 notes in 1.0 s on Concert Grand. Playback has finished.");
    EXPECT_TRUE(heard);
    ASSERT_TRUE(synthesizer.aiScore && synthesizer.lastPerformedScore);
    EXPECT_EQ(synthesizer.lastPerformedScore->title, "Two notes");
    EXPECT_EQ(synthesizer.aiScore, synthesizer.lastPerformedScore);
    ASSERT_TRUE(synthesizer.lastPerformedScore->sound);
    EXPECT_EQ(synthesizer.lastPerformedScore->sound->instrument, SynthInstrument::concertPiano);
    EXPECT_FALSE(synthesizer.isActive.peek()) << "the card was not shown";

    command.arguments = {{"mode", AIJSONValue::string("revise")}};
    std::optional<AIModuleCommandResult> refused;
    TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
        auto task = (*handler)(command);
        refused = co_await std::move(task);
    });
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(refused->error().kind, AIAppControlError::Case::unavailable);
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::ai_synthesizer_control_test
