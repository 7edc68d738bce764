/*
 * Registers the synthesizer's assistant commands and its scope text, and carries out the short
 * commands itself. One handler compares the command's name and either answers directly or, for
 * play_sequence, awaits the score command. MIDI import takes two calls: the first obtains a token
 * from the file broker, the second redeems it and makes the file's score the draft. Notes with a
 * duration are released by separate tasks that share one cancellation source, which lives as long
 * as the registered handler.
 */
#include "Quillfen/Synth/AISynthesizerControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/AISynthScoreCommand.h"
#include "Quillfen/Synth/SynthesizerScopeText.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/AISynthMIDIFile.h"
#include "Quillfen/SynthStudio/AISynthScoreOperations.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

using CommandResult = Result<std::string, AIAppControlError>;

// In seconds; a longer request is cut, so a note of 45 seconds is released after 30.
constexpr double longestTimedNote = 30;
// In bytes: a file of exactly 8,000,000 passes the size check, one byte more is refused.
constexpr std::size_t midiScoreLimit = 8'000'000;

std::string statusText(const SynthesizerService& synthesizer)
{
    const double gain = synthesizer.masterGain.peek();
    char text[48];
    // A gain that would round to zero is printed as 0.00, never as "-0.00".
    formatCNumbers(text, sizeof text, "%.2f", std::abs(gain) < 0.005 ? 0.0 : gain);
    return "Synthesizer: " + std::string(rawValue(synthesizer.instrument.peek())) + ", octave "
        + std::to_string(synthesizer.keyboardOctave.peek()) + ", gain " + text + ".";
}

// The timed notes' releases: cancelled (so each note ends at once) when the commands go.
struct NoteReleases {
    CancellationSource source;
    ~NoteReleases() { source.cancel(); }
};

CommandResult configure(SynthesizerService& synthesizer, const Object& arguments)
{
    const auto named = optionalStringArgument("instrument", arguments);
    if (!named)
        return Failure(named.error());
    if (named.value()) {
        const auto instrument = synthInstrument(*named.value());
        if (!instrument)
            return Failure(AIAppControlError::invalid("unknown synth instrument '" + *named.value()
                + "'; use a Zentrova instrument id such as concertPiano"));
        synthesizer.instrument.set(*instrument);
    }
    // Pairs each numeric argument with the setting it changes. Keys that are absent leave their
    // setting alone, and a further numeric setting needs just one more row.
    const std::pair<const char*, Observable<double>*> numbers[] = {{"tuning_cents", &synthesizer.tuningCents},
        {"brightness", &synthesizer.brightness}, {"texture", &synthesizer.texture}, {"motion", &synthesizer.motion},
        {"space", &synthesizer.space}, {"gain", &synthesizer.masterGain}};
    for (const auto& [key, setting] : numbers) {
        const auto value = optionalNumberArgument(key, arguments);
        if (!value)
            return Failure(value.error());
        if (value.value())
            setting->set(*value.value());
    }
    const auto octave = optionalIntegerArgument("octave", arguments);
    if (!octave)
        return Failure(octave.error());
    // The clamp makes the narrowing to int well defined: 3,000,000,000 becomes 2,147,483,647. It
    // sets no musical range.
    if (octave.value())
        synthesizer.keyboardOctave.set(static_cast<int>(std::clamp<std::int64_t>(*octave.value(), INT_MIN, INT_MAX)));
    return statusText(synthesizer);
}

CommandResult playNote(SynthesizerService& synthesizer, const Object& arguments, const CancellationToken& releases)
{
    const auto note = midiNoteArgument("note", arguments);
    if (!note)
        return Failure(note.error());
    const auto velocity = optionalIntegerArgument("velocity", arguments);
    if (!velocity)
        return Failure(velocity.error());
    // An omitted velocity counts as 104. The clamp fits the value into a byte before the cast, so
    // 300 becomes 255 and -5 becomes 0 instead of wrapping round.
    synthesizer.pressNote(
        note.value(), static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity.value().value_or(104), 0, 255)));
    const auto duration = optionalNumberArgument("duration", arguments);
    if (!duration)
        return Failure(duration.error());
    // The reply does not wait for the note to end; a separate task releases it. Without a
    // duration, or with one of zero or less, no release is scheduled and the note is left to
    // note_off or all_notes_off. The task ignores its own token and follows `releases`, so it ends
    // with the registered handler.
    if (duration.value() && *duration.value() > 0) {
        TaskHandle::start(
            [target = QPointer<SynthesizerService>(&synthesizer), pitch = note.value(), seconds = *duration.value(),
                releases](CancellationToken) { return releaseNoteAfterDelay(target, pitch, seconds, releases); });
    }
    return statusText(synthesizer);
}

CommandResult authorizeScoreImport(AIFileAccessBroker* broker)
{
    // Without a broker nobody can be asked, so the answer is the same as for a denied request.
    if (broker == nullptr)
        return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied)));
    const auto granted = broker->authorizeMediaFile(
        "Choose a complete MIDI score for accurate synth performance.", "scores", true, "synthesizer");
    if (!granted)
        return Failure(AIAppControlError::unavailable(description(granted.error())));
    // The model gets a token and the bare file name, not the path.
    return "MIDI score permission token: " + granted.value().token.toString() + ". File: "
        + granted.value().url.filename().string() + ". Call synthesizer import_authorized {token}; no path is needed.";
}

// The bytes of an opened MIDI file, refused when its size says it is larger than a score may be.
CommandResult readMIDIScore(int file)
{
    struct stat status { };
    if (::fstat(file, &status) == 0 && static_cast<std::uint64_t>(status.st_size) > midiScoreLimit)
        return Failure(AIAppControlError::invalid("MIDI score exceeds 8 MB"));
    std::string bytes;
    // Leaves room for one byte past the limit, which bounds the read whatever size fstat reported.
    bytes.resize(midiScoreLimit + 1);
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so the loop continues behind what is already
    // filled, and a read interrupted by a signal is repeated.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

CommandResult importAuthorizedScore(
    SynthesizerService& synthesizer, AIFileAccessBroker* broker, const Object& arguments)
{
    const auto token = requiredUUIDArgument("token", arguments);
    if (!token)
        return Failure(token.error());
    // No broker means that no token can have been issued, so the reply is worded as for an unknown
    // or spent one.
    if (broker == nullptr)
        return Failure(AIAppControlError::invalid("the media permission token is missing, expired, or already used"));
    // The name must match the one given in `authorizeScoreImport`, which asked for the permission
    // on behalf of "synthesizer".
    const auto grant = broker->redeem(token.value(), "synthesizer");
    if (!grant)
        return Failure(grant.error());
    auto opened = AIFileAccessBroker::openAuthorizedFile(grant.value());
    if (!opened)
        return Failure(opened.error());
    broker->noteCheckedFile(grant.value().url);
    const auto bytes = readMIDIScore(opened.value().get());
    // Closed before the result is examined, so the descriptor is released whether or not the
    // reading succeeded.
    closeIgnoringErrors(opened.value());
    if (!bytes)
        return Failure(bytes.error());
    const auto score = AISynthMIDIFile::score(bytes.value(), grant.value().url.stem().string());
    if (!score)
        return Failure(appControlError(score.error()));
    // Parsing and summary come before the assignment: a file that fails either step leaves the
    // current draft in place.
    const auto summary = inspectionSummary(score.value());
    if (!summary)
        return Failure(appControlError(summary.error()));
    synthesizer.aiScore = score.value();
    return "Imported MIDI score without starting playback. " + summary.value();
}

// What the progress lines of a play become: activity lines of the chat turn, or in the voice session
// its status lines (written into the conversation as "Voice · " lines).
std::function<void(const std::string&)> progressReporter(const AIAppControlContext& context)
{
    // In a voice session the status callback is preferred, and the chat activity is used only when
    // there is none: "Score performance finished." then arrives as "Voice · Score performance
    // finished." The callbacks are captured by value, so the reporter does not depend on `context`
    // staying alive.
    if (context.route == AIAppControlContext::Route::voice) {
        return [add = context.addChatActivity, status = context.reportStatus](const std::string& line) {
            if (status)
                status(line);
            else if (add)
                add("Voice \u00B7 " + line);
        };
    }
    return [report = context.reportActivity](const std::string& line) {
        if (report)
            report(line);
    };
}

} // namespace

// Every kind other than `invalid` is reported as unavailable; the message passes through
// unchanged.
AIAppControlError appControlError(const AISynthScoreError& error)
{
    if (error.kind == AISynthScoreError::Kind::invalid)
        return AIAppControlError::invalid(error.message);
    return AIAppControlError::unavailable(error.message);
}

// Applies the arguments to an empty score, so the result depends on them alone and no draft is
// involved. The instrument defaults to the concert piano, and a failure at any step returns no
// partial sequence.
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

QCoro::Task<> releaseNoteAfterDelay(
    QPointer<SynthesizerService> synthesizer, int note, double seconds, CancellationToken cancellation)
{
    if (!synthesizer)
        co_return;
    // Held by its own shared pointer, so the clock stays alive during the sleep even if the
    // synthesizer is destroyed.
    const std::shared_ptr<Clock> clock = synthesizer->clock();
    auto sleeping = clock->sleep(secondsDuration(std::min(seconds, longestTimedNote)), cancellation);
    // The outcome of the sleep is not examined, so a cancelled sleep leads to the release just as
    // an elapsed one does. That is how cancelling ends the note at once, provided the synthesizer
    // still exists.
    co_await std::move(sleeping);
    if (synthesizer)
        synthesizer->releaseNote(note);
}

// The assistant's synthesizer guide lists the factory starting points; it is built once, on first
// use, from the table handed over here.
static void provideFactoryPresetsToTheGuide()
{
    std::vector<AISynthFactoryPresetLine> lines;
    for (const SynthFactoryPreset& preset : synthFactoryPresets()) {
        const SynthParameters& sound = preset.sound;
        lines.push_back({preset.id, preset.name, std::string(rawValue(sound.instrument)), sound.brightness,
            sound.texture, sound.motion, sound.space, sound.masterGain});
    }
    provideAISynthFactoryPresets(std::move(lines));
}

void registerSynthesizerAIControl(AIAppControlRegistry& registry, SynthesizerService& synthesizer,
    std::function<bool()> cardShown, AIFileAccessBroker* broker)
{
    // Comes before the registrations, since the guide is built once on first use and would not
    // pick up a table supplied later.
    provideFactoryPresetsToTheGuide();
    // The handler keeps the remaining reference once this function returns; when the handler is
    // destroyed, the pending notes are cancelled and released.
    auto releases = std::make_shared<NoteReleases>();
    // The handler holds the synthesizer by reference and the broker as a bare pointer, so both
    // must outlive the registration.
    registry.registerModuleCommands(DesktopModule::synthesizer,
        [&synthesizer, cardShown, broker, releases](
            const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
            const std::string& name = command.commandKey;
            if (name == "status")
                co_return statusText(synthesizer);
            if (name == "configure")
                co_return configure(synthesizer, command.arguments);
            if (name == "play_note")
                co_return playNote(synthesizer, command.arguments, releases->source.token());
            if (name == "note_off") {
                const auto note = midiNoteArgument("note", command.arguments);
                if (!note)
                    co_return Failure(note.error());
                synthesizer.releaseNote(note.value());
                co_return statusText(synthesizer);
            }
            if (name == "all_notes_off") {
                synthesizer.stopAllNotes();
                co_return statusText(synthesizer);
            }
            if (name == "play_sequence") {
                // Uses the cancellation of this one command, so ending the chat turn stops its
                // music, while timed notes follow the handler's own source.
                auto performing = performSynthScoreCommand(synthesizer, command.arguments, cardShown,
                    progressReporter(command.context), command.context.cancellation);
                co_return co_await std::move(performing);
            }
            if (name == "authorize_import")
                co_return authorizeScoreImport(broker);
            if (name == "import_authorized")
                co_return importAuthorizedScore(synthesizer, broker, command.arguments);
            co_return Failure(AIAppControlError::invalid("unsupported synthesizer command '" + name + "'"));
        });
    // The text is made anew at each capture and so describes the synthesizer as it is at that
    // moment.
    registry.registerScopeText(AIAppDataScope::synthesizer,
        [&synthesizer](const AIAppDataCaptureContext&) { return synthesizerScopeText(synthesizer); });
}

} // namespace quillfen
