/*
 * Answers the assistant's visualizer commands by reading and changing the AppModel's settings. The
 * registered callback passes each command to runAudioVisualizerCommand, which picks a branch by
 * its key and ends in the status line or a Failure. The callbacks hold the model by reference, so
 * it must outlive their use by the registry.
 */
#include "Quillfen/Visualizer/Views/AudioVisualizerAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Visualizer/AudioVisualizerScopeText.h"

#include <QPointer>

namespace quillfen {

namespace {

std::string audioVisualizerStatusLine(const AppModel& model)
{
    return "Audio Visualizer: " + std::string(rawValue(model.audioVisualizerPreset.peek())) + ", "
        + std::string(rawValue(model.audioVisualizerColorMode.peek())) + ", "
        + (model.audioVisualizerIsDetached.peek() ? "detached" : "in dashboard") + ".";
}

// Nothing is rolled back on failure: a valid preset followed by the color_mode "sepia" returns a
// Failure, yet the new preset stays.
AIModuleCommandResult configureAudioVisualizer(AppModel& model, const AIJSONValue::Object& arguments)
{
    const auto preset = optionalStringArgument("preset", arguments);
    if (!preset) {
        return Failure(preset.error());
    }
    // The outer result tells whether the argument was well formed, the inner optional whether it
    // was given. A setting that was not given keeps its value.
    if (preset.value()) {
        const auto matched = audioVisualizerPresetFromRawValue(*preset.value());
        if (!matched) {
            return Failure(AIAppControlError::invalid("unknown visualizer preset"));
        }
        model.audioVisualizerPreset = *matched;
    }
    const auto colorMode = optionalStringArgument("color_mode", arguments);
    if (!colorMode) {
        return Failure(colorMode.error());
    }
    if (colorMode.value()) {
        const auto matched = audioVisualizerColorModeFromRawValue(*colorMode.value());
        if (!matched) {
            return Failure(AIAppControlError::invalid("color_mode must be grayscale, colors, or monochrome"));
        }
        model.audioVisualizerColorMode = *matched;
    }
    const auto detached = optionalBoolArgument("detached", arguments);
    if (!detached) {
        return Failure(detached.error());
    }
    // Tests whether the argument was given, not its value, so an explicit false is applied too and
    // returns the visualizer to the dashboard.
    if (detached.value()) {
        model.audioVisualizerIsDetached = *detached.value();
    }
    return audioVisualizerStatusLine(model);
}

} // namespace

// The key and arguments are taken by value because the coroutine's frame must own them while it is
// suspended.
QCoro::Task<AIModuleCommandResult> runAudioVisualizerCommand(
    AppModel& model, std::string commandKey, AIJSONValue::Object arguments)
{
    if (commandKey == "status") {
        co_return audioVisualizerStatusLine(model);
    }
    if (commandKey == "configure") {
        co_return configureAudioVisualizer(model, arguments);
    }
    if (commandKey == "request_audio_access") {
        // Turns null if the model is destroyed during the wait below. The reference would then
        // dangle, so this pointer is tested before the model is used again.
        const QPointer<AppModel> self(&model);
        co_await model.startSystemAudioVisualizer();
        if (!self) {
            co_return Failure(AIAppControlError::invalid("the application is closing"));
        }
        if (!model.needsSystemAudioCapture()) {
            co_await model.systemAudioVisualizer().stop();
        }
        co_return audioVisualizerStatusLine(model);
    }
    co_return Failure(AIAppControlError::invalid("unsupported audio visualizer command '" + commandKey + "'"));
}

void registerAudioVisualizerAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(
        DesktopModule::audioVisualizer, [&model](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
            // This lambda is no coroutine itself: it copies the key and arguments into the task
            // and returns it, so the task does not refer to command afterwards.
            return runAudioVisualizerCommand(model, command.commandKey, command.arguments);
        });
    registry.registerScopeText(AIAppDataScope::audioVisualizer, [&model](const AIAppDataCaptureContext&) {
        return audioVisualizerScopeText(model.audioVisualizerPreset.peek(), model.audioVisualizerColorMode.peek(),
            model.audioVisualizerIsDetached.peek(), model.systemAudioVisualizer().state.peek());
    });
}

} // namespace quillfen
