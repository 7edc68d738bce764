// History maintenance after a chat turn: the oldest part of a long conversation is folded into its
// compacted summary by the turn's own model connection.
#include "Quillfen/AIChat/AIChatSessionModel.h"

#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"
#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"

#include <algorithm>

namespace quillfen {

namespace {

constexpr const char* maintenanceInstruction = "This is automatic local history maintenance. Return only the "
                                               "requested JSON. Do not call tools or address the user.";
constexpr int compactedSummaryVersion = 2;
constexpr std::size_t gaugeMessageCount = 24;

} // namespace

// Plans on the present transcript, asks the model, then checks that the plan still fits before
// applying it. The parameters are taken by value because the frame outlives the caller's arguments
// across the waits. A failure before `applyCompaction` ends the run without a report and leaves
// the transcript as it was.
QCoro::Task<> AIChatSessionModel::runHistoryMaintenance(AIProvider provider, std::string model,
    AIReasoningLevel reasoningLevel, std::optional<std::string> apiKey, std::vector<DesktopTodoItem> todoItems,
    QUuid conversationID, CancellationToken cancellation)
{
    if (activeConversationID.peek() != conversationID) {
        co_return;
    }
    const std::optional<AIConversationCompaction::Plan> plan = AIConversationCompaction::plan(messages.peek());
    if (!plan) {
        co_return;
    }
    std::vector<AIChatMessage> requestMessages = plan->messages;
    AIChatMessage prompt;
    prompt.role = AIChatMessage::Role::user;
    // The old summary goes into the prompt because `applyCompaction` overwrites it: what the reply
    // leaves out of it is gone from the session.
    prompt.text = AIConversationCompaction::requestPrompt(compactedSummary.peek());
    requestMessages.push_back(prompt);

    // Taken before the first wait. After a wait `this` may no longer exist, so the code below goes
    // on through `weak`.
    const WeakSession weak = weakSelf();
    std::string replyText;
    if (apiKey) {
        // No tools are offered: a tool call would come back as envelope text and be taken for the summary.
        auto request = makeProviderRequest(provider, model, reasoningLevel, *apiKey, requestMessages, todoItems,
            maintenanceInstruction, std::nullopt, m_workspaceRootURL, false);
        if (!request) {
            co_return;
        }
        // The transport stays alive in this frame even when the session goes while the request runs.
        const std::shared_ptr<HttpTransport> transport = m_transport;
        const HostedServiceClient relay = m_managedSorrelClient;
        // The copy spares `send` from running on a member of a session that may go, but it holds
        // just a plain pointer to its transport and does not keep that alive.
        const AIChatClient client = m_client;
        auto sending = client.send(std::move(request).value(), provider);
        auto reply = co_await std::move(sending);
        if (!reply) {
            co_return;
        }
        replyText = std::move(reply).value().text;
    } else {
        const HostedServiceClient relay = m_managedSorrelClient;
        const std::string instructions = systemContextText(todoItems, maintenanceInstruction);
        auto sending = relay.sorrelChat(instructions, requestMessages, "chat", cancellation);
        auto reply = co_await std::move(sending);
        if (!reply) {
            co_return;
        }
        replyText = std::move(reply).value().text;
    }

    AIChatSessionModel* self = weak.get();
    if (!self) {
        co_return;
    }
    const std::optional<AICompactionResult> result = AICompactionResult::parse(replyText);
    if (!result) {
        co_return;
    }
    // Asked again after the wait: a reply that arrives after a cancel or a switch to another
    // conversation is dropped.
    if (cancellation.isCancelled() || self->activeConversationID.peek() != conversationID) {
        co_return;
    }
    // The folded messages must still be the first ones: a late reply never rewrites another transcript.
    const std::vector<AIChatMessage>& current = self->messages.peek();
    // With 30 messages planned, a transcript that grew from 40 to 44 still gives 30 and passes if
    // the first 30 ids match; one cut down to 10 gives 10 and stops. The size test must come
    // first, as it keeps `std::equal` within the plan's messages.
    const std::size_t folded = std::min(current.size(), static_cast<std::size_t>(plan->compactedMessageCount));
    if (folded != plan->messages.size()
        || !std::equal(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(folded), plan->messages.begin(),
            [](const AIChatMessage& a, const AIChatMessage& b) { return a.id == b.id; })) {
        co_return;
    }
    self->applyCompaction(result->summary, plan->compactedMessageCount, plan->compactedThroughMessageID);

    // The compaction above is applied whether or not local history is on; the switch decides only
    // about the memories drawn from the reply.
    if (self->localHistoryEnabled.peek()) {
        const std::shared_ptr<AIMemoryStore> store = self->m_memoryStore;
        const std::vector<AIMemoryCandidate> memories = result->memories;
        const std::optional<QUuid> throughID = plan->compactedThroughMessageID;
        auto ingesting = performOnMemoryStore(*store, [memories, conversationID, throughID](AIMemoryStore& s) {
            // Drawn from messages stored before: what the user forgot of them stays forgotten.
            return s.ingest(memories, conversationID, throughID, AIMemoryIngestSource::storedHistory);
        });
        const auto ingested = co_await std::move(ingesting);
        // The compaction stays in place when the ingest fails; only the memory refresh and the
        // usage figure below are skipped.
        if (!ingested || !weak.get()) {
            co_return;
        }
        auto refreshing = weak.get()->refreshMemories();
        co_await std::move(refreshing);
        self = weak.get();
        if (!self) {
            co_return;
        }
    }

    const std::vector<AIChatMessage>& live = self->messages.peek();
    // Takes the newest 24 messages, or all when there are fewer: of 40, those from index 16 on.
    // The test avoids an iterator before `begin()`.
    const std::vector<AIChatMessage> recent(
        live.size() > gaugeMessageCount ? live.end() - static_cast<std::ptrdiff_t>(gaugeMessageCount) : live.begin(),
        live.end());
    AIContextUsageSnapshot usage;
    usage.provider = provider;
    usage.model = model;
    usage.usedTokens = estimatedTokenCount(recent) + estimatedTokenCount(self->compactedSummary.peek());
    usage.contextWindowTokens = contextWindowTokens(provider, model);
    usage.isEstimated = true;
    self->contextUsage = usage;
}

// Changes the summary, the messages and the marker together and saves once at the end, so no save
// made here pairs the new summary with the messages it replaces.
void AIChatSessionModel::applyCompaction(
    const std::string& summary, std::int64_t compactedMessageCount, const std::optional<QUuid>& compactedThroughID)
{
    compactedSummary = summary;
    // Limits the count to the transcript: -1 gives 0, and 50 with 30 messages gives 30. The
    // negative case must be caught before the cast, which would turn it into a huge number and
    // clear everything.
    const std::size_t removed
        = std::min(messages.peek().size(), static_cast<std::size_t>(std::max<std::int64_t>(compactedMessageCount, 0)));
    if (removed > 0) {
        messages.mutate([&](std::vector<AIChatMessage>& transcript) {
            transcript.erase(transcript.begin(), transcript.begin() + static_cast<std::ptrdiff_t>(removed));
        });
    }
    compactedThroughMessageID = compactedThroughID;
    summaryVersion = compactedSummaryVersion;
    // A failed save is reported, but the shortened transcript and new summary stay in memory.
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
    }
}

} // namespace quillfen
