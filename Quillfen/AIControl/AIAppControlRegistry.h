#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QTimeZone>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillfen {

// Which session a tool call came from, with what it gave for progress lines.
struct AIAppControlContext {
    enum class Route { chat, voice };
    Route route = Route::chat;
    // Chat: shows a text as an activity line of the current turn.
    std::function<void(const std::string&)> reportActivity;
    // Voice: adds an activity line to the chat session while it still exists (the session is held
    // weakly by whoever made this), and reports a status line to the voice session.
    std::function<void(const std::string&)> addChatActivity;
    std::function<void(const std::string&)> reportStatus;
    // Cancelled when the user stops the chat turn that made the call: a command that waits (an export,
    // an import, a performance) ends then, with `AIAppControlError::stopped()`, and stops what it
    // started where its description says so. A default token never is.
    CancellationToken cancellation;
};

// Where a command's progress lines go: the chat turn's activity line, or in a voice session the status
// reporter (which writes the voice activity into the chat itself), else the chat activity with the
// voice prefix, so that no line shows twice.
std::function<void(const std::string&)> aiModuleProgressReporter(const AIAppControlContext& context);

// One control_app command as a module's handler receives it.
struct AIModuleCommand {
    // Trimmed, "-" and " " as "_", lower case.
    std::string commandKey;
    AIJSONValue::Object arguments;
    AIAppControlContext context;
};

using AIModuleCommandResult = Result<std::string, AIAppControlError>;
// Answers one line or paragraph of plain text, or refuses. Runs on the main thread; may await. The
// command stays alive until the handler's task ends.
using AIModuleCommandHandler = std::function<QCoro::Task<AIModuleCommandResult>(const AIModuleCommand&)>;
// The task of a handler that answers without waiting.
QCoro::Task<AIModuleCommandResult> readyAIModuleCommandResult(AIModuleCommandResult result);

// What a scope's text is computed from at capture.
struct AIAppDataCaptureContext {
    Date capturedAt;
    QTimeZone localTimeZone;
    // The weather place's zone, or the local one when the place names none.
    QTimeZone weatherTimeZone;
};
using AIAppDataScopeText = std::function<std::string(const AIAppDataCaptureContext&)>;

// The animated wallpaper's designer: applies a command to a configuration, and summarises one.
struct AIWallpaperDesigner {
    std::function<Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError>(const std::string& commandKey,
        const AIJSONValue::Object& arguments, const DesktopAnimatedWallpaperConfiguration& current)>
        applyCommand;
    std::function<std::string(const DesktopAnimatedWallpaperConfiguration&)> summary;
};

// Where each module adds its commands and the text of its app-data scope. The router and the
// snapshot look a module up here and know nothing else of it. One registration per module or scope:
// a later one replaces the earlier. Filled while the program is put together, read on the main thread.
class AIAppControlRegistry {
public:
    // `voice` serves calls of the realtime voice session; without one the chat handler serves both.
    void registerModuleCommands(DesktopModule module, AIModuleCommandHandler chat, AIModuleCommandHandler voice = {});
    void registerScopeText(AIAppDataScope scope, AIAppDataScopeText text);
    void registerWallpaperDesigner(AIWallpaperDesigner designer);

    // The handler for a module and a route; nothing when the module registered none.
    const AIModuleCommandHandler* moduleCommands(DesktopModule module, AIAppControlContext::Route route) const;
    const AIAppDataScopeText* scopeText(AIAppDataScope scope) const;
    const AIWallpaperDesigner* wallpaperDesigner() const;

private:
    struct Handlers {
        AIModuleCommandHandler chat;
        AIModuleCommandHandler voice;
    };
    std::map<DesktopModule, Handlers> m_modules;
    std::map<AIAppDataScope, AIAppDataScopeText> m_scopes;
    std::optional<AIWallpaperDesigner> m_wallpaper;
};

} // namespace quillfen
