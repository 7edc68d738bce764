#include "Quillfen/Synth/AISynthesizerControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Synth/SynthesizerService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

Result<std::optional<SynthInstrument>, AIAppControlError> instrumentArgument(
    const Object& arguments, const std::string& where)
{
    auto text = optionalStringArgument("instrument", arguments);
    if (!text.ok())
        return Failure(text.error());
    if (!text.value())
        return std::optional<SynthInstrument>();
    const auto instrument = synthInstrumentFromRawValue(*text.value());
    if (!instrument)
        return Failure(AIAppControlError::invalid(where + "'instrument' must be an engine instrument ID"));
    return std::optional<SynthInstrument>(instrument);
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

std::optional<int> midiNoteNamed(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int pitch = steps[letter - 'A'];
    std::size_t i = 1;
    while (i < name.size() && (name[i] == '#' || name[i] == 'b')) {
        pitch += name[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= name.size())
        return std::nullopt;
    const std::string octaveText = name.substr(i);
    if (octaveText.size() > 3)
        return std::nullopt;
    for (std::size_t k = 0; k < octaveText.size(); ++k) {
        if (!(std::isdigit(static_cast<unsigned char>(octaveText[k])) || (k == 0 && octaveText[k] == '-')))
            return std::nullopt;
    }
    if (octaveText == "-")
        return std::nullopt;
    const int note = (std::stoi(octaveText) + 1) * 12 + pitch;
    if (note < 0 || note > 127)
        return std::nullopt;
    return note;
}

Result<AISynthSequence, AIAppControlError> synthSequenceFromArguments(const Object& arguments)
{
    AISynthSequence sequence;
    const auto bpmArgument = optionalNumberArgument("bpm", arguments);
    if (!bpmArgument.ok())
        return Failure(bpmArgument.error());
    const double bpm = bpmArgument.value().value_or(120);
    if (bpm < 10 || bpm > 600)
        return Failure(AIAppControlError::invalid("'bpm' must be between 10 and 600"));
    const auto instrument = instrumentArgument(arguments, "");
    if (!instrument.ok())
        return Failure(instrument.error());
    sequence.instrument = instrument.value().value_or(SynthInstrument::concertPiano);
    if (auto title = optionalStringArgument("title", arguments); title.ok())
        sequence.title = title.value();
    const auto notes = optionalArrayArgument("notes", arguments);
    if (!notes.ok())
        return Failure(notes.error());
    if (!notes.value() || notes.value()->empty())
        return Failure(AIAppControlError::missing("notes"));
    if (notes.value()->size() > 1024)
        return Failure(AIAppControlError::invalid("'notes' holds at most 1024 notes"));
    const double secondsPerBeat = 60.0 / bpm;
    auto performance = std::make_shared<SynthPerformance>();
    std::uint64_t voiceID = 0;
    for (const AIJSONValue& value : *notes.value()) {
        const std::string where = "notes[" + std::to_string(voiceID) + "]: ";
        const Object* note = value.asObject();
        if (!note)
            return Failure(AIAppControlError::invalid(where + "each note must be an object"));
        const auto beat = requiredNumberArgument("beat", *note);
        const auto length = requiredNumberArgument("duration", *note);
        if (!beat.ok())
            return Failure(beat.error());
        if (!length.ok())
            return Failure(length.error());
        if (beat.value() < 0 || length.value() <= 0 || beat.value() > 100000 || length.value() > 10000)
            return Failure(AIAppControlError::invalid(where + "'beat' must be at least 0 and 'duration' above 0"));
        std::optional<int> pitch;
        if (const auto it = note->find("note"); it != note->end()) {
            if (const double* number = it->second.asNumber()) {
                if (*number >= 0 && *number <= 127 && std::floor(*number) == *number)
                    pitch = static_cast<int>(*number);
            } else if (const std::string* name = it->second.asString()) {
                pitch = midiNoteNamed(*name);
            }
        } else {
            return Failure(AIAppControlError::missing("note"));
        }
        if (!pitch)
            return Failure(AIAppControlError::invalid(where + "'note' must be 0...127 or a pitch name such as C4"));
        const auto velocity = optionalIntegerArgument("velocity", *note);
        const auto channel = optionalIntegerArgument("channel", *note);
        if (!velocity.ok())
            return Failure(velocity.error());
        if (!channel.ok())
            return Failure(channel.error());
        const std::int64_t v = velocity.value().value_or(90);
        const std::int64_t c = channel.value().value_or(0);
        if (v < 1 || v > 127 || c < 0 || c > 15)
            return Failure(AIAppControlError::invalid(where + "'velocity' must be 1...127 and 'channel' 0...15"));
        const auto noteInstrument = instrumentArgument(*note, where);
        if (!noteInstrument.ok())
            return Failure(noteInstrument.error());
        voiceID += 1;
        const double start = beat.value() * secondsPerBeat;
        const double end = (beat.value() + length.value()) * secondsPerBeat;
        SynthPerformance::Event on;
        on.seconds = start;
        on.kind = SynthPerformance::Event::Kind::on;
        on.voiceID = voiceID;
        on.pitch = *pitch;
        on.velocity = static_cast<std::uint8_t>(v);
        on.channel = static_cast<std::uint8_t>(c);
        SynthPerformance::Event off;
        off.seconds = end;
        off.kind = SynthPerformance::Event::Kind::off;
        off.voiceID = voiceID;
        performance->events.push_back(on);
        performance->events.push_back(off);
        performance->instruments.emplace(voiceID, noteInstrument.value());
        performance->duration = std::max(performance->duration, end);
    }
    performance->noteCount = static_cast<int>(voiceID);
    const auto pedals = optionalArrayArgument("pedal", arguments);
    if (!pedals.ok())
        return Failure(pedals.error());
    for (const AIJSONValue& value : pedals.value().value_or(AIJSONValue::Array{})) {
        const Object* pedal = value.asObject();
        if (!pedal)
            return Failure(AIAppControlError::invalid("each pedal event must be an object"));
        const auto beat = requiredNumberArgument("beat", *pedal);
        const auto level = requiredIntegerArgument("value", *pedal);
        const auto channel = optionalIntegerArgument("channel", *pedal);
        if (!beat.ok())
            return Failure(beat.error());
        if (!level.ok())
            return Failure(level.error());
        if (!channel.ok())
            return Failure(channel.error());
        if (beat.value() < 0 || beat.value() > 100000 || level.value() < 0 || level.value() > 127
            || channel.value().value_or(0) < 0 || channel.value().value_or(0) > 15)
            return Failure(
                AIAppControlError::invalid("pedal events need 'beat' at least 0, 'value' 0...127, 'channel' 0...15"));
        SynthPerformance::Event event;
        event.seconds = beat.value() * secondsPerBeat;
        event.kind = SynthPerformance::Event::Kind::pedal;
        event.channel = static_cast<std::uint8_t>(channel.value().value_or(0));
        event.value = static_cast<std::uint8_t>(level.value());
        performance->events.push_back(event);
    }
    // At one moment: releases first, then the pedal, then new notes, so a repeated note restrikes.
    const auto order = [](SynthPerformance::Event::Kind kind) {
        return kind == SynthPerformance::Event::Kind::off ? 0 : kind == SynthPerformance::Event::Kind::pedal ? 1 : 2;
    };
    std::stable_sort(performance->events.begin(), performance->events.end(), [&](const auto& a, const auto& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : order(a.kind) < order(b.kind);
    });
    int sounding = 0;
    for (const auto& event : performance->events) {
        if (event.kind == SynthPerformance::Event::Kind::on)
            performance->peakVoices = std::max(performance->peakVoices, ++sounding);
        else if (event.kind == SynthPerformance::Event::Kind::off)
            --sounding;
    }
    sequence.performance = std::move(performance);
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
            const std::string name = sequence.value().title ? "\"" + *sequence.value().title + "\"" : "the sequence";
            co_return "Played " + name + ": " + std::to_string(performance->noteCount) + " notes in "
                + secondsText(performance->duration) + " s on " + std::string(displayName(sequence.value().instrument))
                + ". Playback has finished.";
        });
    registry.registerScopeText(AIAppDataScope::synthesizer, [&synthesizer](const AIAppDataCaptureContext&) {
        const SynthParameters sound = synthesizer.currentSound();
        std::string text = "Synthesizer: " + std::string(synthesizer.isActive.peek() ? "on" : "off") + ", instrument "
            + std::string(rawValue(sound.instrument)) + " (" + std::string(displayName(sound.instrument)) + "), tuning "
            + secondsText(sound.tuningCents) + " cents, brightness " + secondsText(sound.brightness) + ", texture "
            + secondsText(sound.texture) + ", motion " + secondsText(sound.motion) + ", space "
            + secondsText(sound.space) + ", master gain " + secondsText(sound.masterGain) + ", keyboard octave "
            + std::to_string(synthesizer.keyboardOctave.peek()) + ".";
        const auto& sources = synthesizer.midiSourceNames.peek();
        text += sources.empty() ? " No MIDI source is connected." : " MIDI sources: ";
        for (std::size_t i = 0; i < sources.size(); ++i)
            text += (i ? ", " : "") + sources[i];
        if (!sources.empty())
            text += ".";
        if (synthesizer.isPerformingAIScore())
            text += " A performance is playing.";
        if (synthesizer.audioError.peek())
            text += " Audio output: " + *synthesizer.audioError.peek();
        return text;
    });
}

} // namespace quillfen
