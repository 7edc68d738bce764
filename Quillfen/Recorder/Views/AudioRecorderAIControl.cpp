/*
 * Answers the assistant's recorder commands and describes the recorder as text for it. One
 * coroutine dispatches on the command key, and the successful paths end in a shared reply that
 * turns a failed or denied state into an error before it gives the status line. The synth command
 * drives a whole take: it sets the sources, starts recording, runs the synthesizer's registered
 * handler, stops and, when asked, imports the track. The recorder service holds the state that the
 * commands change and the replies read back. The synth command suspends for long stretches, so it
 * checks that the model still exists before it goes on.
 */
#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Recorder/LatestRecordingTrack.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace quillfen {

namespace {

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

std::string stateText(const AudioRecorderState& state)
{
    using Kind = AudioRecorderState::Kind;
    switch (state.kind) {
    case Kind::idle:
        return "idle";
    case Kind::preparing:
        return "preparing";
    case Kind::recording:
        return "recording";
    case Kind::stopping:
        return "stopping";
    case Kind::permissionDenied:
        return "permissionDenied";
    // Left to the code below the switch, because this kind carries a message to quote.
    case Kind::failed:
        break;
    }
    std::string quoted;
    // Quotes and backslashes are escaped so that the end of the message can be told from the
    // closing quote: the message no "mic" comes out as failed("no \"mic\"").
    for (const char c : state.message) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "failed(\"" + quoted + "\")";
}

// Looks the uid up in the list as it stands, without refreshing it. An input that has left the
// list gives `missing`, as does an empty uid that matches no device.
std::string inputName(const AudioRecorderService& recorder, const std::string& uid, const std::string& missing)
{
    for (const auto& device : recorder.availableAudioInputs.peek()) {
        if (device.id == uid)
            return device.name;
    }
    return missing;
}

using Progress = std::function<void(const std::string&)>;
using namespace std::chrono_literals;

// Leads the reply of the synth command. That reply arrives after the performance has ended, so the
// text keeps the assistant from announcing the music as still to come.
constexpr const char* playbackNote
    = "playback_status=completed. The music has already finished playing. Your next response is AFTER playback: "
      "acknowledge it in past tense or invite feedback. Do not say \"I'll play it now\" or \"enjoy\", and do not "
      "start another performance unless requested.\n";

std::string noAudioInput()
{
    return QCoreApplication::translate("AudioRecorder", "No audio input").toStdString();
}

// The refusal of every command that reaches its reply while the recorder failed or lacks permission.
std::optional<AIAppControlError> stateRefusal(const AudioRecorderService& recorder)
{
    const AudioRecorderState& state = recorder.state.peek();
    if (state.kind == AudioRecorderState::Kind::failed)
        return AIAppControlError::unavailable("Audio Recorder failed: " + state.message);
    if (state.kind == AudioRecorderState::Kind::permissionDenied)
        return AIAppControlError::unavailable("Audio Recorder needs Linux recording permission before it can start.");
    return std::nullopt;
}

// The reply: a refusal of the state, else `outcome` sent as progress (when given) and the status line
// after `note`.
AIModuleCommandResult statusReply(const AudioRecorderService& recorder, const Progress& progress,
    const std::string& outcome = {}, const std::string& note = {})
{
    // The state is tested before the outcome is sent, so a stop that ended in a failure does not
    // announce a saved recording.
    if (auto refusal = stateRefusal(recorder))
        return Failure(std::move(*refusal));
    if (!outcome.empty())
        progress(outcome);
    const std::string state = stateText(recorder.state.peek());
    return note + "Audio Recorder is " + state + "; system audio "
        + (recorder.capturesSystemAudio.peek() ? "on" : "off") + ", input "
        + (recorder.capturesAudioInput.peek() ? "on" : "off") + " ("
        + inputName(recorder, recorder.selectedAudioInputUID.peek(), noAudioInput()) + ").";
}

// Applies the arguments that were given and leaves the other settings as they are. Success is an
// empty string, which the caller replaces with the status reply.
AIModuleCommandResult configure(AudioRecorderService& recorder, const AIJSONValue::Object& arguments)
{
    // Sources stay fixed while a take or a level test runs, and this refusal comes before a
    // setting is touched.
    if (recorder.isActive() || recorder.isTestingLevels.peek())
        return Failure(AIAppControlError::invalid("Stop audio capture before changing sources"));
    const auto systemAudio = optionalBoolArgument("system_audio", arguments);
    if (!systemAudio)
        return Failure(systemAudio.error());
    // Two levels: the outer result tells whether the argument could be read, the inner optional
    // whether it was given. A given false therefore still switches the source off.
    if (systemAudio.value())
        recorder.capturesSystemAudio = *systemAudio.value();
    const auto audioInput = optionalBoolArgument("audio_input", arguments);
    if (!audioInput)
        return Failure(audioInput.error());
    if (audioInput.value())
        recorder.capturesAudioInput = *audioInput.value();
    const auto inputID = optionalStringArgument("input_id", arguments);
    if (!inputID)
        return Failure(inputID.error());
    if (inputID.value()) {
        // Refreshed before the check, so the id is compared with the inputs as now listed and not
        // with an older list.
        recorder.refreshAudioInputs();
        const auto& inputs = recorder.availableAudioInputs.peek();
        const bool listed = std::any_of(inputs.begin(), inputs.end(),
            [&](const AudioInputDevice& device) { return device.id == *inputID.value(); });
        if (!listed)
            return Failure(AIAppControlError::invalid("unknown audio input id"));
        recorder.selectedAudioInputUID = *inputID.value();
    }
    return std::string();
}

// The short pause around the performance on the model's clock; false when the turn's stop ended it.
QCoro::Task<bool> settle(Clock& clock, CancellationToken stop)
{
    const bool slept = co_await clock.sleep(100ms, stop);
    // The token is tested as well, for a stop that arrives just as the sleep runs out.
    co_return slept && !stop.isCancelled();
}

// Records one performance from start to finish: pause, play, pause, stop, then the import. The
// model, registry and command are references and the command must stay alive until the task ends;
// the progress reporter is copied into the coroutine. The source settings made here stay in force
// afterwards.
QCoro::Task<AIModuleCommandResult> recordSynthSequence(
    AppModel& model, const AIAppControlRegistry& registry, const AIModuleCommand& command, Progress progress)
{
    AudioRecorderService& recorder = model.audioRecorder();
    const auto mode = optionalStringArgument("mode", command.arguments);
    if (!mode)
        co_return Failure(mode.error());
    // A mode left out counts as play. Another value is refused before the recorder's settings are
    // changed.
    if (mode.value().value_or("play") != "play")
        co_return Failure(AIAppControlError::invalid("Recording requires mode play"));
    // The performance is captured from the system's sound with both inputs off; an empty second
    // uid means that no second input is chosen.
    recorder.capturesSystemAudio = true;
    recorder.capturesAudioInput = false;
    recorder.selectedSecondAudioInputUID = std::string();
    // The waits below outlive the model when the program quits during them: after each, a model that went
    // ends the command without touching it (or its recorder and registry).
    const QPointer<AppModel> alive(&model);
    const auto closing = [] { return AIAppControlError::unavailable("The application is closing."); };
    progress("Starting system-audio capture for the synth sequence\u2026");
    co_await model.setAudioRecording(true);
    if (!alive)
        co_return Failure(closing());
    // Whether the start worked is read from the recorder's state, since the awaited call is not
    // asked for a result.
    if (recorder.state.peek().kind != AudioRecorderState::Kind::recording)
        co_return Failure(AIAppControlError::unavailable("System-audio recording could not start."));

    // A wait that ends early, or a performance that fails, stops the recording it started. The turn's
    // stop ends the waits and the performance (which gets the same cancellation).
    const CancellationToken stop = command.context.cancellation;
    const AIAppControlError cancelled = AIAppControlError::stopped();
    std::optional<AIAppControlError> failure;
    // Null when no handler is registered for the synthesizer on this route; that case is reported
    // after the pause, once the recording has been stopped.
    const AIModuleCommandHandler* synthesizer
        = registry.moduleCommands(DesktopModule::synthesizer, command.context.route);
    const bool settled = co_await settle(model.clock(), stop);
    if (!alive)
        co_return Failure(closing());
    if (!settled) {
        failure = cancelled;
    } else if (synthesizer == nullptr) {
        failure = AIAppControlError::unavailable("The synthesizer is not available.");
    } else {
        // The synthesizer gets the same arguments and context under its own command key. The
        // command is a named local because the handler takes it by reference and it has to last
        // through the await.
        const AIModuleCommand play{"play_sequence", command.arguments, command.context};
        auto playing = (*synthesizer)(play);
        const AIModuleCommandResult played = co_await std::move(playing);
        if (!alive)
            co_return Failure(closing());
        // The stop is tested before the result, so a performance cut off by it is reported as
        // stopped and not with the error it may have returned.
        if (stop.isCancelled()) {
            failure = cancelled;
        } else if (!played) {
            failure = played.error();
        } else {
            // Keeps the recording running 100 ms past the end of the performance.
            const bool after = co_await settle(model.clock(), stop);
            if (!alive)
                co_return Failure(closing());
            if (!after)
                failure = cancelled;
        }
    }
    // The recording is still running in each of the cases above, so it is stopped before the
    // failure is returned.
    if (failure) {
        co_await model.setAudioRecording(false);
        co_return Failure(std::move(*failure));
    }
    progress("Finalizing WAV headers and saving the synth recording\u2026");
    co_await model.setAudioRecording(false);
    if (!alive)
        co_return Failure(closing());

    const auto importsIt = optionalBoolArgument("import_to_video_editor", command.arguments);
    if (!importsIt)
        co_return Failure(importsIt.error());
    // Left out, the argument counts as false. The import comes after the stop because it needs the
    // finished file.
    if (importsIt.value().value_or(false)) {
        auto file = latestRecordingTrackURL(recorder, AudioRecorderSource::systemAudio);
        if (!file)
            co_return Failure(AIAppControlError::unavailable(file.error()));
        // The editor's own routine: its own undo step, and the wait ends if the editor goes.
        auto importing = importMediaIntoVideoEditor(model.videoEditor(), file.value(), progress, nullptr, true, stop);
        const auto imported = co_await std::move(importing);
        if (!imported)
            co_return Failure(imported.error());
    }
    progress("Synth recording saved locally.");
    // The outcome is left empty because its progress line has just been sent.
    co_return statusReply(recorder, progress, {}, playbackNote);
}

QCoro::Task<AIModuleCommandResult> runAudioRecorderCommand(
    AppModel& model, const AIAppControlRegistry& registry, const AIModuleCommand& command)
{
    AudioRecorderService& recorder = model.audioRecorder();
    const Progress progress = aiModuleProgressReporter(command.context);
    const std::string& key = command.commandKey;
    if (key == "status")
        co_return statusReply(recorder, progress);
    if (key == "configure") {
        const auto configured = configure(recorder, command.arguments);
        if (!configured)
            co_return configured;
        co_return statusReply(recorder, progress);
    }
    if (key == "start") {
        progress("Starting the selected audio capture sources\u2026");
        co_await model.setAudioRecording(true);
        // Only a recording that really runs is announced as active; otherwise the outcome is empty
        // and the reply gives the state or its refusal.
        const bool recording = recorder.state.peek().kind == AudioRecorderState::Kind::recording;
        co_return statusReply(recorder, progress, recording ? "System audio recording is active." : "");
    }
    if (key == "stop") {
        progress("Finalizing WAV headers and saving the recording\u2026");
        co_await model.setAudioRecording(false);
        co_return statusReply(recorder, progress, "Recording saved locally.");
    }
    if (key == "record_synth_sequence") {
        auto recording = recordSynthSequence(model, registry, command, progress);
        co_return co_await std::move(recording);
    }
    co_return Failure(AIAppControlError::invalid("unsupported recorder command '" + key + "'"));
}

} // namespace

std::string audioRecorderScopeText(const AudioRecorderService& recorder)
{
    std::string text = "State: " + stateText(recorder.state.peek());
    text += "\nCapture system audio: " + yesNo(recorder.capturesSystemAudio.peek());
    text += "\nCapture audio input: " + yesNo(recorder.capturesAudioInput.peek());
    text += "\nSecond input: " + inputName(recorder, recorder.selectedSecondAudioInputUID.peek(), "Off or unavailable");
    text += "\nSeparate tracks: " + std::to_string(recorder.requestedSources().size());
    text += "\nSelected input: "
        + inputName(recorder, recorder.selectedAudioInputUID.peek(),
            QCoreApplication::translate("AudioRecorder", "No audio input").toStdString());
    text += "\nAvailable inputs:\n";
    const auto& inputs = recorder.availableAudioInputs.peek();
    if (inputs.empty())
        return text + "- none";
    // The names are cleaned, with 300 passed as their limit, but the ids go in unchanged: the
    // assistant hands one back as input_id and `configure` compares it exactly.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        text += (i > 0 ? "\n- id " : "- id ") + inputs[i].id + ": " + aiAppDataCleanText(inputs[i].name, 300);
    return text;
}

void registerAudioRecorderAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    // The handler keeps references to the model and the registry, so both must outlive the
    // registration. It passes the command on by reference too, and the caller has to keep it until
    // the returned task ends.
    const auto handler = [&model, &registry](const AIModuleCommand& command) {
        return runAudioRecorderCommand(model, registry, command);
    };
    registry.registerModuleCommands(DesktopModule::audioRecorder, handler, handler);
    registry.registerScopeText(AIAppDataScope::audioRecorder,
        [&model](const AIAppDataCaptureContext&) { return audioRecorderScopeText(model.audioRecorder()); });
}

} // namespace quillfen
