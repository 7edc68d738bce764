/*
 * Lets text commands drive the audio clip editor: each command key is matched to calls on the
 * editor model, and the outcome goes back as a sentence or an error. The registration function
 * hands the dispatcher to the command registry, and the dispatcher checks arguments through shared
 * helpers before it passes them to the editor. Importing a user's file takes two commands in
 * order, first an authorization by the broker and then the import that redeems it. Most other
 * commands answer with the same status line, read after the change.
 */
#include "Quillfen/ClipEditor/AudioClipEditorAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIExportDestination.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

// Values that would round to zero are replaced by plain zero, since -0.004 would otherwise be
// written as "-0.00". A value of 12.5 gives "12.50", with a full stop whatever the locale.
std::string twoDecimals(double value)
{
    char text[64];
    const auto end
        = std::to_chars(text, text + sizeof text, std::fabs(value) < 0.005 ? 0.0 : value, std::chars_format::fixed, 2)
              .ptr;
    return std::string(text, end);
}

// Reads the editor at the time of the call, so commands call it after their change. Two clips of
// 12.5 seconds in total with no selection give "Audio Clip Editor: 2 clip(s), 12.50 seconds;
// selected none."
std::string statusText(const AudioClipEditorModel& editor)
{
    const auto& selected = editor.selectedClipID.peek();
    return "Audio Clip Editor: " + std::to_string(editor.clips.peek().size()) + " clip(s), "
        + twoDecimals(editor.timelineDuration()) + " seconds; selected " + (selected ? selected->toString() : "none")
        + ".";
}

AIAppControlError editorError(const AudioEditorError& error)
{
    return AIAppControlError::unavailable(error.message);
}

// The module name passed to the broker must be the same one that authorize_import uses, since it
// goes with both halves of the exchange.
AIModuleCommandResult importAuthorized(
    AudioClipEditorModel& editor, const AudioClipEditorAIServices& services, const Object& arguments)
{
    // The grant is spent even when the file then cannot be added.
    const auto granted = redeemAuthorizedMedia(services.broker, arguments, "audioClipEditor");
    if (!granted)
        return Failure(granted.error());
    // The clip reads the checked file, which it holds open for as long as it stays.
    const AIAuthorizedMediaOpenFile& checked = granted.value();
    // Both references point into the granted result, which lives until the function returns and so
    // still supplies the file name for the reply.
    const std::filesystem::path& file = checked.url;
    if (auto added = editor.addClip(file.string(), Uuid::random(), checked.readPath(), checked.file); !added)
        return Failure(editorError(added.error()));
    return "Imported " + file.filename().string() + " into the Audio Clip Editor.";
}

// The path comes from the recorder's track, not from the command's arguments, so no broker grant
// is involved. The label in the reply comes from the same lookup.
AIModuleCommandResult importLatestRecording(
    AudioClipEditorModel& editor, const AudioClipEditorAIServices& services, const Object& arguments)
{
    const auto track = latestRecordingTrackArgument(services.recorder, arguments);
    if (!track)
        return Failure(track.error());
    if (auto added = editor.addClip(track.value().path, Uuid::random()); !added)
        return Failure(editorError(added.error()));
    return "Imported the latest " + track.value().label + " recording into the Audio Clip Editor.";
}

AIModuleCommandResult exportTimeline(
    AudioClipEditorModel& editor, const AudioClipEditorAIServices& services, const Object& arguments)
{
    if (editor.clips.peek().empty())
        return Failure(AIAppControlError::unavailable("The audio timeline is empty."));
    // The result has two layers: a failure means the argument was rejected, while a success
    // holding no value means it was not given. The first test covers only the failure.
    const auto name = optionalStringArgument("filename", arguments);
    if (!name)
        return Failure(name.error());
    // Without a filename the export is called "Audio Export". The reply takes its name from the
    // path returned here, so it matches the file handed to the editor.
    const auto destination
        = exportDestinationPath(services.workspaceRoot, name.value().value_or("Audio Export"), "wav");
    if (!destination)
        return Failure(AIAppControlError::unavailable(destination.error()));
    // Starts nothing while an export runs; the editor reports the outcome itself.
    editor.exportTimeline(destination.value().string());
    return "Audio export started: AI Workspace/Exports/" + destination.value().filename().string() + ".";
}

} // namespace

// Compares the key with each command in turn and returns from the first that matches; a key that
// matches none ends in the error at the bottom. Errors come back as failures in the result, so the
// caller has a single value to examine.
AIModuleCommandResult runAudioClipEditorCommand(AudioClipEditorModel& editor, const AudioClipEditorAIServices& services,
    const std::string& commandKey, const Object& arguments)
{
    const std::string& key = commandKey;
    if (key == "status")
        return statusText(editor);
    if (key == "authorize_import") {
        if (services.broker == nullptr)
            return Failure(AIAppControlError::unavailable("Media-file access was not allowed."));
        auto reply = services.broker->authorizeMediaImport(arguments, "audioClipEditor");
        if (!reply)
            return Failure(AIAppControlError::unavailable(reply.error()));
        return std::move(reply).value();
    }
    if (key == "import_authorized")
        return importAuthorized(editor, services, arguments);
    if (key == "import_latest_recording")
        return importLatestRecording(editor, services, arguments);
    if (key == "select" || key == "trim" || key == "fades" || key == "remove") {
        const auto id = requiredUUIDArgument("id", arguments);
        if (!id)
            return Failure(id.error());
        // Removal takes the id directly and comes before selectClip, so removing a clip does not
        // select it first.
        if (key == "remove") {
            editor.removeClip(id.value());
            return statusText(editor);
        }
        // An id that names no clip leaves the selection as it was; the values go to the selected clip.
        editor.selectClip(id.value());
        if (key == "trim") {
            // Either edge may be left out, and a missing one keeps its present value, so a command
            // with only an end moves only the end.
            const auto start = optionalNumberArgument("start", arguments);
            if (!start)
                return Failure(start.error());
            if (start.value())
                editor.setSelectionStart(*start.value());
            const auto end = optionalNumberArgument("end", arguments);
            if (!end)
                return Failure(end.error());
            if (end.value())
                editor.setSelectionEnd(*end.value());
        } else if (key == "fades") {
            // An explicit false and a missing argument differ: false switches the fade off, while
            // a missing one leaves it as it is. That is why the optional is tested before its
            // value is read.
            const auto fadeIn = optionalBoolArgument("in", arguments);
            if (!fadeIn)
                return Failure(fadeIn.error());
            if (fadeIn.value())
                editor.setUsesFadeIn(*fadeIn.value());
            const auto fadeOut = optionalBoolArgument("out", arguments);
            if (!fadeOut)
                return Failure(fadeOut.error());
            if (fadeOut.value())
                editor.setUsesFadeOut(*fadeOut.value());
        }
        return statusText(editor);
    }
    // Both arguments are read before the editor is touched. Unlike trim and fades, the gain is set
    // with the clip's id, so this branch does not select the clip.
    if (key == "gain") {
        const auto value = requiredNumberArgument("value", arguments);
        if (!value)
            return Failure(value.error());
        const auto id = requiredUUIDArgument("id", arguments);
        if (!id)
            return Failure(id.error());
        editor.setGain(static_cast<float>(value.value()), id.value());
        return statusText(editor);
    }
    if (key == "play" || key == "pause" || key == "stop" || key == "clear") {
        if (key == "play")
            editor.play();
        else if (key == "pause")
            editor.pause();
        else if (key == "stop")
            editor.stop();
        else
            editor.removeAllClips();
        return statusText(editor);
    }
    if (key == "seek") {
        const auto seconds = requiredNumberArgument("seconds", arguments);
        if (!seconds)
            return Failure(seconds.error());
        editor.seek(seconds.value());
        return statusText(editor);
    }
    if (key == "export")
        return exportTimeline(editor, services, arguments);
    // An unknown key is reported as invalid, unlike the unavailable errors used when a known
    // command cannot be carried out at present.
    return Failure(AIAppControlError::invalid("unsupported audio editor command '" + key + "'"));
}

void registerAudioClipEditorAIControl(
    AIAppControlRegistry& registry, AudioClipEditorModel& editor, AudioClipEditorAIServices services)
{
    // The editor is captured by reference and must outlive the registered handlers, while the
    // services are copied. The command runs to its end inside the call, and its finished result is
    // then wrapped for the registry.
    const auto handler = [&editor, services](const AIModuleCommand& command) {
        return readyAIModuleCommandResult(
            runAudioClipEditorCommand(editor, services, command.commandKey, command.arguments));
    };
    registry.registerModuleCommands(DesktopModule::audioClipEditor, handler, handler);
    registry.registerScopeText(
        AIAppDataScope::audioClipEditor, [&editor](const AIAppDataCaptureContext&) { return editor.scopeText(); });
}

} // namespace quillfen
