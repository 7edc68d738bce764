#include "Quillfen/AIChatWindow/Views/AIChatPanelAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

AIModuleCommandResult runAIChatCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments)
{
    if (commandKey == "configure") {
        auto detached = optionalBoolArgument("detached", arguments);
        if (!detached) {
            return Failure(detached.error());
        }
        if (detached.value()) {
            // Persisted and laid out again by the model, also when the value is unchanged.
            model.aiChatIsDetached = *detached.value();
        }
    } else if (commandKey != "status") {
        return Failure(AIAppControlError::invalid("unsupported AI Chat command '" + commandKey + "'"));
    }
    return std::string("AI Chat: Zentrova AI, ") + (model.aiChatIsDetached.peek() ? "detached" : "in dashboard") + ".";
}

void registerAIChatWindowAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::aiChat, [&model](const AIModuleCommand& command) {
        return readyAIModuleCommandResult(runAIChatCommand(model, command.commandKey, command.arguments));
    });
}

} // namespace quillfen
