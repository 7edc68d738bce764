#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Recorder/AudioRecorderService.h"

#include <QCoreApplication>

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
    case Kind::failed:
        break;
    }
    std::string quoted;
    for (const char c : state.message) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "failed(\"" + quoted + "\")";
}

std::string inputName(const AudioRecorderService& recorder, const std::string& uid, const std::string& missing)
{
    for (const auto& device : recorder.availableAudioInputs.peek()) {
        if (device.id == uid)
            return device.name;
    }
    return missing;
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
    for (std::size_t i = 0; i < inputs.size(); ++i)
        text += (i > 0 ? "\n- id " : "- id ") + inputs[i].id + ": " + aiAppDataCleanText(inputs[i].name, 300);
    return text;
}

void registerAudioRecorderAIControl(AIAppControlRegistry& registry, AudioRecorderService& recorder)
{
    registry.registerScopeText(AIAppDataScope::audioRecorder,
        [&recorder](const AIAppDataCaptureContext&) { return audioRecorderScopeText(recorder); });
}

} // namespace quillfen
