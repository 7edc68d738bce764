/*
 * Runs the assistant's tool calls, from chat or voice, against the application model. Both entry
 * points only fill a context and join in one path, which checks the call, raises the activity
 * signal and then either reads app data or controls a module. Control tries the animated
 * wallpaper, the layout commands, the fixed replies and the registered handler in that order, and
 * the first that answers ends the call. Refusals are returned as values in the reply. A handler
 * may wait, so whatever it needs is kept in the coroutine's own frame.
 */
#include "Quillfen/AIControl/AIAppControlRouter.h"

#include "Quillfen/AIControl/AIAppControlLayout.h"
#include "Quillfen/AIControl/AIAppControlNames.h"
#include "Quillfen/AIControl/AIAppDataCapture.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

namespace {

using Reply = AIAppControlRouter::Reply;

Reply refuse(AIAppControlError error)
{
    return Failure(AIAppToolError(std::move(error)));
}

// Raises the activity signal for its lifetime: lowered exactly once on every way out of the call, while
// the router (and with it the model) is still there.
class ModuleActivity {
public:
    // Holds the router's lifetime token weakly, so that a waiting call does not itself keep the
    // token alive.
    ModuleActivity(AIAppControlModel& model, std::weak_ptr<bool> router)
        : m_model(model)
        , m_router(std::move(router))
    {
        m_model.reportModuleActivity(true);
    }
    ~ModuleActivity()
    {
        // The model is held by reference and may be gone once the router is, so an expired token
        // means it must not be touched.
        if (!m_router.expired()) {
            m_model.reportModuleActivity(false);
        }
    }
    // A copy would lower the signal a second time.
    ModuleActivity(const ModuleActivity&) = delete;
    ModuleActivity& operator=(const ModuleActivity&) = delete;

private:
    AIAppControlModel& m_model;
    std::weak_ptr<bool> m_router;
};

bool isBlank(const std::optional<std::string>& text)
{
    return !text || trimmingWhitespaceAndNewlines(*text).empty();
}

} // namespace

AIAppControlRouter::AIAppControlRouter(AIAppControlModel& model, const AIAppControlRegistry& registry)
    : m_model(model)
    , m_registry(registry)
{
}

// The parameters are taken by value because a coroutine may outlive the caller's arguments;
// references could dangle after the first wait.
QCoro::Task<Reply> AIAppControlRouter::performAppToolCall(
    AIWorkspaceToolCall call, std::function<void(const std::string&)> reportActivity, CancellationToken cancellation)
{
    AIAppControlContext context;
    context.route = AIAppControlContext::Route::chat;
    context.reportActivity = std::move(reportActivity);
    context.cancellation = std::move(cancellation);
    co_return co_await perform(std::move(call), std::move(context));
}

QCoro::Task<Reply> AIAppControlRouter::performVoiceAppToolCall(AIWorkspaceToolCall call,
    std::function<void(const std::string&)> addChatActivity, std::function<void(const std::string&)> reportStatus)
{
    AIAppControlContext context;
    context.route = AIAppControlContext::Route::voice;
    context.addChatActivity = std::move(addChatActivity);
    context.reportStatus = std::move(reportStatus);
    co_return co_await perform(std::move(call), std::move(context));
}

AIAppDataSnapshot AIAppControlRouter::makeSnapshot(
    Date capturedAt, const std::optional<std::set<AIAppDataScope>>& scopes) const
{
    return makeAIAppDataSnapshot(m_model, m_registry, capturedAt, scopes);
}

QCoro::Task<Reply> AIAppControlRouter::perform(AIWorkspaceToolCall call, AIAppControlContext context)
{
    // Checked before the signal is raised, so an unsupported action causes no module activity.
    if (call.action != AIWorkspaceToolCall::Action::readAppData
        && call.action != AIWorkspaceToolCall::Action::controlApp) {
        co_return refuse(AIAppControlError::invalid("unsupported tool route"));
    }
    // Lives in the coroutine frame, so the signal stays raised while a handler waits and is
    // lowered when this call ends, refusals included.
    const ModuleActivity activity(m_model, m_alive);
    if (call.action == AIWorkspaceToolCall::Action::readAppData) {
        co_return readAppData(call);
    }
    if (isBlank(call.module)) {
        co_return refuse(AIAppControlError::missing("module"));
    }
    if (isBlank(call.command)) {
        co_return refuse(AIAppControlError::missing("command"));
    }
    co_return co_await controlApp(
        *call.module, *call.command, call.arguments.value_or(AIJSONValue::Object{}), std::move(context));
}

Reply AIAppControlRouter::readAppData(const AIWorkspaceToolCall& call) const
{
    // A batch yields one rendered text for its names, a single scope yields an envelope or an
    // error.
    if (call.scopes) {
        if (call.scope) {
            return refuse(AIAppControlError::invalid("Supply scope OR scopes, not both"));
        }
        const std::vector<std::string>& names = *call.scopes;
        // The rendering refuses a batch of the wrong size; nothing is captured for it.
        if (names.empty() || names.size() > aiAppDataBatchLimit) {
            return AIAppDataSnapshot{}.renderedText(names);
        }
        // The set drops duplicates, so a scope named twice is captured once. Unknown names are
        // skipped here, but the rendering still gets the full list of names as written.
        std::set<AIAppDataScope> scopes;
        for (const std::string& name : names) {
            if (const auto scope = appDataScopeFromToolName(name)) {
                scopes.insert(*scope);
            }
        }
        return makeSnapshot(m_model.now(), scopes).renderedText(names);
    }
    const std::optional<AIAppDataScope> scope = appDataScopeFromToolName(call.scope);
    if (!scope) {
        return Failure(AIAppToolError(AIAppDataError{call.scope.value_or("")}));
    }
    // The snapshot is limited to the one scope asked for, so no others are requested for it.
    auto envelope = makeSnapshot(m_model.now(), std::set<AIAppDataScope>{*scope}).envelope(call.scope);
    if (!envelope) {
        return Failure(AIAppToolError(envelope.error()));
    }
    return std::move(envelope).value();
}

QCoro::Task<Reply> AIAppControlRouter::controlApp(
    std::string module, std::string command, AIJSONValue::Object arguments, AIAppControlContext context)
{
    const std::string commandKey = aiCommandKey(command);
    // Captures the parameter by reference, which holds because the module text lives in this
    // coroutine's frame and is not moved from.
    const auto unknownModule = [&module] { return AIAppControlError::invalid("unknown module '" + module + "'"); };

    // Comes before the module lookup, which has no entry for the wallpaper among its aliases.
    if (addressesAnimatedWallpaper(module)) {
        const AIWallpaperDesigner* designer = m_registry.wallpaperDesigner();
        if (designer == nullptr) {
            co_return refuse(unknownModule());
        }
        auto configuration = designer->applyCommand(commandKey, arguments, m_model.desktopAnimatedWallpaper());
        if (!configuration) {
            co_return refuse(configuration.error());
        }
        // Reached only once the designer has accepted the command, so a refused one leaves the
        // stored wallpaper as it was.
        m_model.setDesktopAnimatedWallpaper(configuration.value());
        co_return "Wallpaper saved locally. " + designer->summary(configuration.value());
    }

    const auto resolved = desktopModuleFromAIModuleName(module);
    if (!resolved) {
        co_return refuse(resolved.error());
    }
    const DesktopModule target = resolved.value();

    // Layout commands come before the module's own handler, so a handler never receives keys such
    // as "show" or "move", and each module answers them alike.
    const auto layout = performLayoutCommand(m_model, commandKey, target, arguments);
    if (!layout) {
        co_return refuse(layout.error());
    }
    // An empty optional means the key was no layout command and the search goes on.
    if (layout.value()) {
        co_return *layout.value();
    }

    if (auto reply = readOnlyModuleReply(target, commandKey)) {
        co_return std::move(*reply);
    }
    const AIModuleCommandHandler* handler = m_registry.moduleCommands(target, context.route);
    if (handler == nullptr) {
        // A module that resolved but has no handler for this route gets the same refusal as an
        // unknown name.
        co_return refuse(unknownModule());
    }
    // The handler is copied: a registration made while it awaits must not pull it from under the call.
    const AIModuleCommandHandler run = *handler;
    // The handler receives this by reference, so it must be a local that lasts until the awaited
    // task ends. The arguments and context are moved in and must not be used below.
    const AIModuleCommand moduleCommand{commandKey, std::move(arguments), std::move(context)};
    // The router may be destroyed during this wait; the lines after it use only locals and none of
    // its members.
    AIModuleCommandResult reply = co_await run(moduleCommand);
    if (!reply) {
        co_return refuse(reply.error());
    }
    co_return std::move(reply).value();
}

} // namespace quillfen
