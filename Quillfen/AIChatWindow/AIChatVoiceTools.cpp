/*
 * Carries one voice tool call from lookup to recorded result in a single coroutine. The router is
 * checked first, then the call is recorded, and the action decides whether the chat session or the
 * router does the work. Both paths end in the same string Result, so what follows need not know
 * which one ran. The session may go away during any co_await, so it is fetched again after each
 * one and a null merely drops that line or record.
 */
#include "Quillfen/AIChatWindow/AIChatVoiceTools.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"

#include <QString>

#include <utility>

namespace quillfen {

namespace {

const char* const voicePrefix = "Voice \u00B7 ";
const char* const voiceSource = "voice";

// Upper case at the start of every word, lower case elsewhere.
std::string capitalizedWords(const std::string& text)
{
    // Works on QString so that case changes apply to characters, not to the bytes of the UTF-8
    // text.
    QString words = QString::fromStdString(text);
    bool wordStart = true;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QChar c = words.at(i);
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        words.replace(i, 1, wordStart ? QString(c).toUpper() : QString(c).toLower());
        wordStart = false;
    }
    return words.toStdString();
}

// Picks the path in performVoiceTool: an action listed here needs the chat session, while one that
// is not goes to the router.
bool isUserMemoryAction(AIWorkspaceToolCall::Action action)
{
    using Action = AIWorkspaceToolCall::Action;
    return action == Action::appendUserMemory || action == Action::listUserMemories
        || action == Action::searchUserMemories;
}

void appendVoiceLine(AIChatSessionModel* session, const std::string& text)
{
    // Without a session the line is dropped. The turn ID is read at the moment of appending, so a
    // late line joins the turn active then, not the one in which the call began.
    if (session != nullptr) {
        session->appendActivity(voicePrefix + text, voiceSource, session->activeVoiceTurnID());
    }
}

} // namespace

std::string voiceToolActionLabel(const AIWorkspaceToolCall& call)
{
    std::string command = "action";
    if (call.command) {
        command = *call.command;
        // Underscores turn into spaces before the trimming, so those at the ends vanish too:
        // "_set_volume_" becomes " set volume ", then "set volume", and is shown as "Set Volume".
        for (char& c : command) {
            if (c == '_') {
                c = ' ';
            }
        }
        command = trimmingWhitespaceAndNewlines(command);
    }
    const std::string module = call.module ? trimmingWhitespaceAndNewlines(*call.module) : std::string("Zentrova");
    return capitalizedWords(command) + " in " + module;
}

void reportVoiceProgress(
    const std::string& text, AIChatSessionModel* session, const std::function<void(const std::string&)>& progress)
{
    appendVoiceLine(session, text);
    if (progress) {
        progress(text);
    }
}

QCoro::Task<Result<std::string, std::string>> performVoiceTool(AIWorkspaceToolCall call,
    std::function<void(const std::string&)> progress, std::function<AIAppControlRouter*()> liveRouter,
    std::function<AIChatSessionModel*()> liveSession)
{
    // Capturing by reference holds across suspensions because liveSession is a by-value parameter,
    // which lives in the coroutine's frame until the coroutine ends.
    const auto session = [&liveSession]() -> AIChatSessionModel* { return liveSession ? liveSession() : nullptr; };
    AIAppControlRouter* router = liveRouter ? liveRouter() : nullptr;
    if (router == nullptr) {
        // Leaves before recordVoiceToolCall, so a call made without a router adds no record and no
        // activity line. User memory actions end here as well, though they do not use the router.
        co_return Failure(AIAppControlError::unavailable("Zentrova is no longer available.").errorDescription());
    }
    if (AIChatSessionModel* s = session()) {
        s->recordVoiceToolCall(call);
    }
    const bool isControl = call.action == AIWorkspaceToolCall::Action::controlApp;
    const std::string label = voiceToolActionLabel(call);
    if (isControl) {
        appendVoiceLine(session(), label + "\u2026");
    }

    // Holds an empty success only until one of the branches below assigns the real outcome.
    Result<std::string, std::string> outcome = std::string();
    if (isUserMemoryAction(call.action)) {
        if (AIChatSessionModel* s = session()) {
            auto remembering = s->performUserMemoryTool(call);
            // The session pointer must not be used past this co_await; the code below asks
            // session() again.
            auto remembered = co_await std::move(remembering);
            outcome = remembered ? Result<std::string, std::string>(std::move(remembered).value())
                                 : Result<std::string, std::string>(Failure(remembered.error().description()));
        } else {
            outcome = Failure(
                AIAppControlError::unavailable("The Zentrova AI session is no longer available.").errorDescription());
        }
    } else {
        // Both callbacks hold their own copies of what they capture and look the session up at
        // each call. This one appends the text as it comes, while reportStatus adds the voice
        // prefix and also passes the text on to progress.
        const std::function<void(const std::string&)> addChatActivity = [liveSession](const std::string& text) {
            AIChatSessionModel* s = liveSession ? liveSession() : nullptr;
            if (s != nullptr) {
                s->appendActivity(text, voiceSource, s->activeVoiceTurnID());
            }
        };
        const std::function<void(const std::string&)> reportStatus = [liveSession, progress](const std::string& text) {
            reportVoiceProgress(text, liveSession ? liveSession() : nullptr, progress);
        };
        auto routing = router->performVoiceAppToolCall(call, addChatActivity, reportStatus);
        auto routed = co_await std::move(routing);
        outcome = routed ? Result<std::string, std::string>(std::move(routed).value())
                         : Result<std::string, std::string>(Failure(errorDescription(routed.error())));
    }

    // A failure is recorded and returned here, so the code below handles successes only.
    if (!outcome) {
        if (AIChatSessionModel* s = session()) {
            s->recordVoiceToolResult(call, outcome.error(), false);
        }
        if (isControl) {
            appendVoiceLine(session(), "Could not complete " + label + ": " + outcome.error());
        }
        co_return outcome;
    }
    std::string result = std::move(outcome).value();
    // The marker may stand anywhere in the text. With a session, the inspection's answer replaces
    // the result; without one, the text goes back to the caller with the marker still in it.
    if (result.find(visualAttachmentMarker) != std::string::npos) {
        if (AIChatSessionModel* s = session()) {
            appendVoiceLine(s, "Asking AI to inspect the derived timeline sheet\u2026");
            // The voice connection has no key of its own for the vision model.
            auto inspecting = s->verifyVideoEditVisually(result, std::nullopt);
            result = co_await std::move(inspecting);
        }
    }
    // Comes after the inspection, so the line appears only once the whole call is done.
    if (isControl) {
        appendVoiceLine(session(), "Completed: " + label + ".");
    }
    // Records the same text the caller receives, including an inspection's answer.
    if (AIChatSessionModel* s = session()) {
        s->recordVoiceToolResult(call, result, true);
    }
    co_return result;
}

} // namespace quillfen
