#pragma once

#include "Quillfen/AIChat/AIAppActionHandler.h"
#include "Quillfen/AIChat/AIChatConnection.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Planner/DesktopTodoItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AIAppControlRouter;
class AIFileAccessBroker;
class AIChatSessionModel;
struct AIAppDataSnapshot;

// What decides whether the composer's draft may be sent, read from the chat window's models.
struct AIChatComposerInputs {
    // The hosted relay is configured; the chosen provider has the user's key in the keyring.
    bool hostedServiceAvailable = false;
    bool providerKeyAvailable = false;
    bool isLoadingHistory = false;
    bool isSending = false;
    // The realtime voice conversation runs (its phase is neither idle nor failed).
    bool voiceActive = false;
    // Dictation is requesting permission, listening or finishing.
    bool dictationActive = false;
    std::string draft;
};

// The longest draft that can be sent, in user-perceived characters, and the length from which the
// footer shows the counter.
inline constexpr std::size_t composerDraftLimit = 8000;
inline constexpr std::size_t composerCounterThreshold = 7000;

// The number of user-perceived characters (grapheme clusters) of a UTF-8 text: a flag is one.
std::size_t userPerceivedCharacterCount(const std::string& text);

// Whether the draft may be sent: the hosted service is on or the provider has a key, no conversation loads, no turn
// runs, no voice conversation or dictation is active, the trimmed draft is not empty and the untrimmed draft has at
// most 8,000 characters.
bool canSendComposerDraft(const AIChatComposerInputs& inputs);

// The footer's character counter: "7421 / 8,000 characters" from 7,000 characters on, red above the
// limit and orange up to it.
struct AIChatComposerCounter {
    std::string text;
    bool isOverLimit = false;
};
std::optional<AIChatComposerCounter> composerCounter(const std::string& draft);

// The footer's capability icon (a symbol name) and its help text.
struct AIChatComposerCapability {
    std::string icon;
    std::string description;
};
AIChatComposerCapability composerCapability(bool hostedServiceAvailable, AIProvider provider);

// The footer's reasoning level: low with the hosted service, else the chosen provider's level.
AIReasoningLevel composerFooterReasoningLevel(bool hostedServiceAvailable, AIReasoningLevel currentLevel);

// The handler of read_app_data and control_app calls of composer turns. `liveRouter` gives the
// application's router while the application model exists and null once it is gone; the call then
// fails with "Zentrova is no longer available." The authorize_import command of the media modules
// (video editor, audio clip editor, DJ deck) is answered by the file-access broker that `liveBroker`
// gives, which asks the user; every other call, the synthesizer's score import included, goes to the
// router.
AIAppActionHandler makeComposerAppActionHandler(
    std::function<AIAppControlRouter*()> liveRouter, std::function<AIFileAccessBroker*()> liveBroker = {});

// Sends the draft: nothing when the gate is closed (false). Otherwise the session gets the draft with
// the connection (the provider, model, level and key of a direct turn, or the relay's), the to-do
// items, the snapshot and the handler, and the caller raises the message field's focus request
// (true), whether or not the session took the message.
bool sendComposerDraft(AIChatSessionModel& session, const AIChatComposerInputs& inputs,
    const AIChatConnection& connection, std::vector<DesktopTodoItem> todoItems, const AIAppDataSnapshot& appData,
    AIAppActionHandler appAction);

} // namespace quillfen
