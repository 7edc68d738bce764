#include "Quillfen/Synth/AISynthesizerControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Synth/SynthesizerScopeText.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/AISynthScoreOperations.h"

#include <cstdio>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

AIAppControlError appControlError(const AISynthScoreError& error)
{
    if (error.kind == AISynthScoreError::Kind::invalid)
        return AIAppControlError::invalid(error.message);
    return AIAppControlError::unavailable(error.message);
}

Result<AISynthSequence, AIAppControlError> synthSequenceFromArguments(const Object& arguments)
{
    AISynthSequence sequence;
    if (auto applied = applySection(sequence.score, arguments); !applied)
        return Failure(appControlError(applied.error()));
    const auto instrument = scoreInstrument(arguments);
    if (!instrument)
        return Failure(appControlError(instrument.error()));
    sequence.instrument = instrument.value().value_or(SynthInstrument::concertPiano);
    auto performance = SynthPerformance::make(sequence.score);
    if (!performance)
        return Failure(appControlError(performance.error()));
    sequence.performance = std::make_shared<const SynthPerformance>(std::move(performance).value());
    return sequence;
}

void registerSynthesizerAIControl(
    AIAppControlRegistry& registry, SynthesizerService& synthesizer, std::function<bool()> cardShown)
{
    registry.registerModuleCommands(DesktopModule::synthesizer,
        [&synthesizer, cardShown](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
            if (command.commandKey == "stop") {
                synthesizer.stopAllNotes();
                co_return std::string("Stopped every synthesizer note.");
            }
            if (command.commandKey != "play_sequence")
                co_return Failure(
                    AIAppControlError::invalid("unknown synthesizer command '" + command.commandKey + "'"));
            const auto mode = optionalStringArgument("mode", command.arguments);
            if (!mode.ok())
                co_return Failure(mode.error());
            const std::string chosen = mode.value().value_or("play");
            if (chosen == "stop") {
                synthesizer.stopAllNotes();
                co_return std::string("Stopped the synthesizer performance.");
            }
            if (chosen != "play") {
                co_return Failure(AIAppControlError::unavailable("Score drafts and the music library are not "
                                                                 "available yet; play complete notes with mode play."));
            }
            auto sequence = synthSequenceFromArguments(command.arguments);
            if (!sequence.ok())
                co_return Failure(sequence.error());
            if (synthesizer.isPerformingAIScore())
                co_return Failure(AIAppControlError::unavailable(
                    "A synth performance is already playing; stop it before starting another"));
            const bool wasShown = cardShown ? cardShown() : false;
            SynthParameters sound = synthesizer.currentSound();
            sound.instrument = sequence.value().instrument;
            synthesizer.applySound(sound);
            AISynthScore score = sequence.value().score;
            score.sound = sound;
            synthesizer.aiScore = score;
            synthesizer.setActive(true);
            const auto performance = sequence.value().performance;
            auto playing = synthesizer.perform(performance);
            const auto played = co_await std::move(playing);
            if (!wasShown)
                synthesizer.setActive(false);
            if (!played.ok()) {
                if (played.error().cancelled())
                    co_return Failure(AIAppControlError::unavailable("The synth performance was cancelled."));
                co_return Failure(*played.error().error);
            }
            synthesizer.lastPerformedScore = score;
            co_return "Played \"" + score.title + "\": " + std::to_string(performance->noteCount) + " notes in "
                + secondsText(performance->duration) + " s on " + std::string(displayName(sequence.value().instrument))
                + ". Playback has finished.";
        });
    registry.registerScopeText(AIAppDataScope::synthesizer,
        [&synthesizer](const AIAppDataCaptureContext&) { return synthesizerScopeText(synthesizer); });
}

} // namespace quillfen
