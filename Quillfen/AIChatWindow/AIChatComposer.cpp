/*
 * Decides when the composer's draft may go out, what its footer shows and where a turn's app calls
 * are routed. The send gate and the counter measure the draft with the same grapheme count against
 * the same limit, so the counter reports over-limit exactly where the gate closes on length.
 * sendComposerDraft applies the gate itself before it hands the turn to the session. The action
 * handler passed along with the turn looks up the router or broker anew at each call, so it can
 * outlive both and then fails with a message.
 */
#include "Quillfen/AIChatWindow/AIChatComposer.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppControlNames.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <set>
#include <utility>

namespace quillfen {

std::size_t userPerceivedCharacterCount(const std::string& text)
{
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    // The finder starts at position 0 and reports the end of each grapheme, then -1. "ab" gives 1,
    // 2, -1 and counts 2; an empty text gives -1 at once and counts 0.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool canSendComposerDraft(const AIChatComposerInputs& inputs)
{
    // The flags come first, so the draft's text is scanned only when nothing else blocks sending.
    if (!(inputs.hostedServiceAvailable || inputs.providerKeyAvailable) || inputs.isLoadingHistory || inputs.isSending
        || inputs.voiceActive || inputs.dictationActive) {
        return false;
    }
    if (trimmingWhitespaceAndNewlines(inputs.draft).empty()) {
        return false;
    }
    // The limit applies to the untrimmed draft: 7,999 letters followed by two spaces count 8,001
    // and are refused, although the trimmed text would fit.
    return userPerceivedCharacterCount(inputs.draft) <= composerDraftLimit;
}

std::optional<AIChatComposerCounter> composerCounter(const std::string& draft)
{
    const std::size_t count = userPerceivedCharacterCount(draft);
    if (count < composerCounterThreshold) {
        return std::nullopt;
    }
    // The limit in the text is a literal, so it has to change together with composerDraftLimit. A
    // count of 8,000 is not yet over the limit; 8,001 is.
    return AIChatComposerCounter{std::to_string(count) + " / 8,000 characters", count > composerDraftLimit};
}

AIChatComposerCapability composerCapability(bool hostedServiceAvailable, AIProvider provider)
{
    // The hosted service wins over the provider, whose value then has no effect on the result.
    if (hostedServiceAvailable) {
        return {"text.bubble",
            "Zentrova AI can chat, control Zentrova modules, and use supported local workspace text tools. Voice "
            "mode is available separately. Image generation, shell access, web browsing, and arbitrary "
            "filesystem access are unavailable."};
    }
    if (provider == AIProvider::anthropic) {
        return {"doc.text",
            "Can control Zentrova modules and manage supported local workspace files. Image generation, shell "
            "access, web browsing, and arbitrary filesystem access are unavailable."};
    }
    // Every provider other than xAI and Anthropic gets the second name. The name only goes into
    // the help text here.
    const std::string imageModel = provider == AIProvider::xAI ? "grok-imagine-image-2.0" : "gpt-image-2";
    return {"photo.badge.plus",
        "Can control Zentrova modules, generate images with " + imageModel
            + ", and manage supported local workspace files. No shell, web browsing, arbitrary filesystem "
              "access, or existing-image editing."};
}

AIReasoningLevel composerFooterReasoningLevel(bool hostedServiceAvailable, AIReasoningLevel currentLevel)
{
    return hostedServiceAvailable ? AIReasoningLevel::low : currentLevel;
}

namespace {

bool isMediaImportAuthorization(const AIWorkspaceToolCall& call)
{
    // The synthesizer's own authorize_import asks for a complete MIDI score and answers with its own
    // token text; it is reached through the router like its other commands.
    static const std::set<std::string> mediaModules{"videoEditor", "audioClipEditor", "djDeck"};
    // The command is compared through aiCommandKey on both sides, while the module name must match
    // exactly. Both optionals are tested before they are dereferenced, and the handler below
    // relies on this when it reads the module without a test of its own.
    return call.action == AIWorkspaceToolCall::Action::controlApp && call.command
        && aiCommandKey(*call.command) == aiCommandKey("authorize_import") && call.module
        && mediaModules.count(*call.module) > 0;
}

} // namespace

AIAppActionHandler makeComposerAppActionHandler(
    std::function<AIAppControlRouter*()> liveRouter, std::function<AIFileAccessBroker*()> liveBroker)
{
    // The coroutine keeps `call` and `progress` as references, so the caller has to keep both
    // alive until the task has finished. The two lookups are stored instead of the pointers they
    // give, because a stored pointer would dangle once its object is gone.
    return [liveRouter = std::move(liveRouter), liveBroker = std::move(liveBroker)](const AIWorkspaceToolCall& call,
               const AIAppActionProgress& progress,
               CancellationToken cancellation) -> QCoro::Task<Result<std::string, std::string>> {
        // Without a broker lookup, a media import authorization falls through to the router like
        // any other call.
        if (liveBroker && isMediaImportAuthorization(call)) {
            AIFileAccessBroker* broker = liveBroker();
            if (broker == nullptr) {
                co_return Failure(
                    AIAppControlError::unavailable("Zentrova is no longer available.").errorDescription());
            }
            if (progress) {
                progress("A media permission prompt is open.");
            }
            // A call without arguments reaches the broker as an empty object.
            co_return broker->authorizeMediaImport(
                call.arguments.value_or(AIJSONValue::Object{}), *call.module, progress);
        }
        AIAppControlRouter* router = liveRouter ? liveRouter() : nullptr;
        if (router == nullptr) {
            co_return Failure(AIAppControlError::unavailable("Zentrova is no longer available.").errorDescription());
        }
        auto reply = co_await router->performAppToolCall(call, progress, std::move(cancellation));
        if (!reply) {
            co_return Failure(errorDescription(reply.error()));
        }
        co_return std::move(reply).value();
    };
}

bool sendComposerDraft(AIChatSessionModel& session, const AIChatComposerInputs& inputs,
    const AIChatConnection& connection, std::vector<DesktopTodoItem> todoItems, const AIAppDataSnapshot& appData,
    AIAppActionHandler appAction)
{
    if (!canSendComposerDraft(inputs)) {
        return false;
    }
    // The session gets no text here: inputs.draft only feeds the gate, so it must mirror the draft
    // that the session itself holds. Otherwise the gate would judge a different text from the one
    // sent.
    session.sendDraft(connection.provider, connection.model, connection.reasoningLevel, connection.apiKey,
        std::move(todoItems), appData, std::move(appAction), connection.keyAddress);
    return true;
}

} // namespace quillfen
