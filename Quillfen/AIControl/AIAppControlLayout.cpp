/*
 * Carries out the presentation commands of a dashboard module on the application model and words
 * the replies. The command key is matched first; a match changes the model, and the answer is then
 * read back from the model as a status line. A key that matches nothing gives a success with an
 * empty optional, so the caller can go on to other handlers, while a failure means that a
 * recognised command had bad arguments. No state is kept here.
 */
#include "Quillfen/AIControl/AIAppControlLayout.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppControlNames.h"

namespace quillfen {

namespace {

// Ends the full desktop only when this module holds it, so that expanding or compacting one module
// leaves another module's full desktop alone.
void leaveFullDesktop(AIAppControlModel& model, DesktopModule module)
{
    if (model.fullDesktopModule() == module) {
        model.exitFullDesktopModule();
    }
}

} // namespace

std::string aiModulePresentation(const AIAppControlModel& model, DesktopModule module)
{
    // Full desktop is tested first because it outranks the expanded flag: a module with both set
    // is not reported as "expanded".
    if (model.fullDesktopModule() == module) {
        return "dera dovodov";
    }
    return model.isModuleExpanded(module) ? "expanded" : "compact";
}

std::string layoutStatusLine(const AIAppControlModel& model, DesktopModule module)
{
    return displayName(module).toStdString() + ": " + (model.isModuleVisible(module) ? "visible" : "hidden") + ", "
        + (model.side(module) == DesktopSide::right ? "right" : "left") + ", " + aiModulePresentation(model, module)
        + ".";
}

Result<std::optional<std::string>, AIAppControlError> performLayoutCommand(
    AIAppControlModel& model, const std::string& commandKey, DesktopModule module, const AIJSONValue::Object& arguments)
{
    if (commandKey == "show") {
        model.setModule(module, true);
    } else if (commandKey == "hide") {
        model.setModule(module, false);
    } else if (commandKey == "open" || commandKey == "expand" || commandKey == "expanded") {
        // Visibility is set first, so opening a hidden module also shows it; "compact" makes no
        // such call.
        model.setModule(module, true);
        leaveFullDesktop(model, module);
        model.expandModule(module);
    } else if (commandKey == "compact") {
        model.collapseModule(module);
        leaveFullDesktop(model, module);
    } else if (commandKey == "full_desktop" || commandKey == "fullscreen") {
        model.setModule(module, true);
        model.showFullDesktopModule(module);
    } else if (commandKey == "move") {
        const auto sideText = requiredStringArgument("side", arguments);
        if (!sideText) {
            return Failure(sideText.error());
        }
        // The side is compared under the same key as commands, so " Right" is accepted as "right".
        const std::string sideKey = aiCommandKey(sideText.value());
        if (sideKey != "left" && sideKey != "right") {
            return Failure(AIAppControlError::invalid("side must be left or right"));
        }
        const auto beforeText = optionalStringArgument("before", arguments);
        if (!beforeText) {
            return Failure(beforeText.error());
        }
        // Stays empty when "before" is not given and is passed on that way. A name that resolves
        // to no module ends the call before the model is touched.
        std::optional<DesktopModule> before;
        if (beforeText.value()) {
            const auto resolved = desktopModuleFromAIModuleName(*beforeText.value());
            if (!resolved) {
                return Failure(resolved.error());
            }
            before = resolved.value();
        }
        model.moveModule(module, before, sideKey == "right" ? DesktopSide::right : DesktopSide::left);
    } else {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>(layoutStatusLine(model, module));
}

// Only system metrics and tides look at the command key, and only for "status"; the image editor
// and documents give the same text whatever the command.
std::optional<std::string> readOnlyModuleReply(DesktopModule module, const std::string& commandKey)
{
    switch (module) {
    case DesktopModule::systemMetrics:
    case DesktopModule::tides: {
        const std::string name = displayName(module).toStdString();
        if (commandKey == "status") {
            return name + " is available through read_app_data and has no additional interactive controls.";
        }
        return name + " is a live read-only module; use its presentation controls or read_app_data.";
    }
    case DesktopModule::imageEditor:
        return "Image Editor supports presentation controls. Import, crop, adjustments, markup and export are "
               "available "
               "locally in its workspace.";
    case DesktopModule::documents:
        return "Documents supports presentation controls. Import, analysis, and filling are available in its "
               "workspace, where the user reviews the recipient and contents before any transmission. Personal "
               "records and document contents are not available through Chat tools.";
    default:
        return std::nullopt;
    }
}

} // namespace quillfen
