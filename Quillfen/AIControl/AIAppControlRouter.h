#pragma once

#include "Quillfen/AIControl/AIAppControlModel.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quillfen {

// The one place where a language model's read_app_data and control_app calls reach the application:
// reads become snapshots of the requested scopes, commands go to the animated wallpaper's designer,
// the dashboard's layout commands or the module's registered handler. Every accepted call raises the
// module-activity signal and lowers it once when the call ends, however it ends (also when a handler
// throws). Main thread only. A call that still waits when the router goes (the program ended while the
// command ran on) ends without lowering the signal of a model that went with the router; the module's
// command must not touch what went either.
class AIAppControlRouter {
public:
    using Reply = Result<std::string, AIAppToolError>;

    AIAppControlRouter(AIAppControlModel& model, const AIAppControlRegistry& registry);

    // A call of the text chat; `reportActivity` shows a line in the current turn, `cancellation` is the
    // turn's: the module's command ends when the user stops the turn.
    QCoro::Task<Reply> performAppToolCall(AIWorkspaceToolCall call,
        std::function<void(const std::string&)> reportActivity = {}, CancellationToken cancellation = {});
    // A call of the realtime voice session; the recorder, synthesizer, video editor and podcast
    // handlers get their voice variants, with the chat-session activity and the status reporter.
    QCoro::Task<Reply> performVoiceAppToolCall(AIWorkspaceToolCall call,
        std::function<void(const std::string&)> addChatActivity = {},
        std::function<void(const std::string&)> reportStatus = {});

    // A snapshot of all scopes (none given) or of some, at `capturedAt`.
    AIAppDataSnapshot makeSnapshot(Date capturedAt, const std::optional<std::set<AIAppDataScope>>& scopes = {}) const;

    // Holds while the router does, that is while the application model that owns it lives: a tool
    // handler that outlives the view that started its turn asks this, not the view.
    std::weak_ptr<bool> liveness() const { return m_alive; }

private:
    QCoro::Task<Reply> perform(AIWorkspaceToolCall call, AIAppControlContext context);
    Reply readAppData(const AIWorkspaceToolCall& call) const;
    QCoro::Task<Reply> controlApp(
        std::string module, std::string command, AIJSONValue::Object arguments, AIAppControlContext context);

    AIAppControlModel& m_model;
    const AIAppControlRegistry& m_registry;
    // Expires with the router, for the calls still waiting then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
