#pragma once

#include "Quillfen/AIChat/AIAppActionHandler.h"
#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIContextUsageSnapshot.h"
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/ChatSessionModelInterface.h"
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIConversationRecord.h"
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AILocalHistoryStore.h"
#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"
#include "Quillfen/AIWorkspace/AIMemoryStore.h"
#include "Quillfen/AIWorkspace/AIUserMemoryStore.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

class SerialExecutor;
struct AIAppDataSnapshot;

// What the chat session receives from the program; every member may be left empty for its default.
struct AIChatSessionServices {
    // Wall time of records and memories; the system clock when empty.
    std::shared_ptr<Clock> clock;
    // The transport of direct provider and image requests; the process's shared transport when empty.
    std::shared_ptr<HttpTransport> transport;
    // The hosted relay; the build's configuration over the system keyring when empty. Nothing is sent
    // and the keyring is not read until a relayed request is made.
    std::optional<HostedServiceClient> hostedClient;
    // Records the usage event "error.chat" at the given time (the opt-in usage report).
    std::function<void(Date)> recordChatErrorEvent;
    // Shows the given files or folders selected in the desktop's file manager; calls `notShown` (when
    // given) on the main thread once it is known that nothing could show them.
    std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)> revealInFileManager;
};

// The one assistant chat session of the program: the active conversation's transcript and
// compaction state, the composer draft, the stored conversations, the memory copies the memory
// manager and Settings show, the last error, and the clients and stores every chat turn works
// through. Main thread only. Its observable properties notify only when a value changes.
//
// Construction creates the stores over the workspace root and starts two tasks, which begin once the
// event loop runs: the initial conversation load and the start-up memory upkeep. Nothing reads or
// writes files before then. Blocking file work (conversation files, "User Memory.md", the workspace
// folders) runs on the session's own worker thread and the memory database on the memory store's;
// the main thread only awaits them. Tasks the session starts hold it weakly and end quietly once it
// is gone.
//
// `errorMessage` is the single failure channel: a new text records the usage event "error.chat".
class AIChatSessionModel final : public AIChatSessionModeling, public AIMemoryManagerSession {
public:
    static constexpr const char* newConversationTitle = "New Conversation";
    static constexpr std::size_t conversationCacheLimit = 4;
    static constexpr int memoryListLimit = 5000;
    static constexpr int userMemoryEntryLimit = 12;

    AIChatSessionModel(
        std::filesystem::path workspaceRootURL, bool localHistoryEnabled, AIChatSessionServices services = {});
    ~AIChatSessionModel() override;
    AIChatSessionModel(const AIChatSessionModel&) = delete;
    AIChatSessionModel& operator=(const AIChatSessionModel&) = delete;

    // Observed state, in this order with the members inherited from the memory manager's interface
    // (errorMessage after draft, localHistoryEnabled after summaryVersion, memoryItems and
    // memoryDiagnostics after localHistoryMarkdown).
    Observable<std::vector<AIChatMessage>> messages; // oldest first
    Observable<std::string> draft;
    Observable<bool> isSending{false};
    Observable<bool> isLoadingHistory{true};
    Observable<std::vector<AIConversationSummary>> conversationHistory; // most recently saved first
    Observable<QUuid> activeConversationID{QUuid::createUuid()};
    Observable<std::string> compactedSummary;
    Observable<std::optional<QUuid>> compactedThroughMessageID;
    Observable<std::optional<int>> summaryVersion;
    Observable<std::string> localHistoryMarkdown;
    Observable<std::vector<AIUserMemoryEntry>> userMemoryEntries; // newest first
    Observable<std::optional<AIContextUsageSnapshot>> contextUsage;

    // State that is not observed.
    const std::filesystem::path& workspaceRootURL() const { return m_workspaceRootURL; }
    const AIChatClient& client() const { return m_client; }
    const HostedServiceClient& managedSorrelClient() const { return m_managedSorrelClient; }
    const AIImageGenerationClient& imageClient() const { return m_imageClient; }
    const AIConversationStore& conversationStore() const { return m_conversationStore; }
    // Recently used full records, most recent first, at most 4.
    const std::vector<AIConversationRecord>& conversationCache() const { return m_conversationCache; }
    const AILocalHistoryStore& localHistoryStore() const { return m_localHistoryStore; }
    const AIAgentDiagnosticStore& diagnosticStore() const { return m_diagnosticStore; }
    const std::shared_ptr<AIMemoryStore>& memoryStore() const { return m_memoryStore; }
    const std::shared_ptr<AIUserMemoryStore>& userMemoryStore() const { return m_userMemoryStore; }
    const std::shared_ptr<AIWorkspaceService>& workspace() const { return m_workspace; }
    const TaskHandle& historyLoadTask() const { return m_historyLoadTask; }
    const TaskHandle& requestTask() const { return m_requestTask; }
    const TaskHandle& memoryMaintenanceTask() const { return m_memoryMaintenanceTask; }
    const AIMemoryRetrieval& lastMemoryRetrieval() const { return m_lastMemoryRetrieval; }
    const std::optional<QUuid>& activeVoiceTurnID() const { return m_activeVoiceTurnID; }
    const std::string& activeVoiceProvider() const { return m_activeVoiceProvider; }
    const std::string& activeVoiceModel() const { return m_activeVoiceModel; }
    void setActiveVoiceSession(std::string provider, std::string model);

    // Cancels the running turn, if any; `isSending` becomes false.
    void cancelActiveRequest();

    // Sends the trimmed draft as a chat turn: nothing while the history loads, while a turn runs or
    // for a blank draft. An `apiKey` sends directly to the provider, none through the hosted relay; it
    // goes only to `keyAddress`, the provider's address it was read for (the address now when none).
    void sendDraft(AIProvider provider, std::string model, AIReasoningLevel reasoningLevel,
        std::optional<std::string> apiKey, std::vector<DesktopTodoItem> todoItems, const AIAppDataSnapshot& appData,
        AIAppActionHandler appAction, std::optional<std::string> keyAddress = std::nullopt);

    // The realtime voice session's final transcripts and tool calls: a transcript becomes a message of
    // the active conversation (grouped into voice turns) and is saved; calls and results are logged.
    void appendVoiceTranscript(AIChatMessage::Role role, const std::string& text);
    void recordVoiceToolCall(const AIWorkspaceToolCall& call);
    void recordVoiceToolResult(const AIWorkspaceToolCall& call, const std::string& text, bool success);
    // A voice tool result that names a workspace image after "HALVANE_VISUAL_ATTACHMENT:": the image is
    // shown in the conversation as "Voice video timeline inspection" and saved; with `xaiKey`, an xAI
    // vision model is asked for observations, shown as "Visual verification: …" and appended to the
    // result. The result comes back without its attachment lines and with a sentence saying what
    // happened (a note when the image cannot be loaded or the model not asked); unchanged when no image
    // is named. Never fails.
    QCoro::Task<std::string> verifyVideoEditVisually(std::string resultText, std::optional<std::string> xaiKey);

    // Conversations.

    // Saves the active conversation (transcript, compaction state) and moves its summary to the front
    // of `conversationHistory`. Refused while the initial load runs. The error is the text callers put
    // into `errorMessage`.
    Result<void, std::string> persistActiveConversation() override;
    // Opens a stored conversation after saving the one being left; ignored while loading or sending,
    // for the active conversation and for an id that is not listed.
    void selectConversation(const QUuid& id);
    // Deletes every stored conversation, "History.md", the diagnostics and the structured memories,
    // and starts a new conversation. "User Memory.md" stays.
    void deleteAllChatHistory() override;
    // The initial load's work on a copy of the store: the listed summaries and the conversation to
    // open (the first listed one that loads, else a new one, which is saved at once).
    struct InitialConversation {
        std::vector<AIConversationSummary> summaries;
        AIConversationRecord record;
        // The conversations the listing could not read, set aside where they now are, and why each of
        // those that could not be set aside stayed where it was.
        std::vector<std::string> setAside;
        std::vector<std::string> leftInPlace;
    };
    static Result<InitialConversation, AIConversationStoreError> loadInitialConversation(
        const AIConversationStore& store, Date now);
    // What the start says of the conversations set aside (their new paths; at least one).
    static std::string unreadableConversationsMessage(const std::vector<std::string>& setAside);
    // What it says of those that stayed in `folder` (why each stayed; at least one).
    static std::string unreadConversationsLeftMessage(
        const std::vector<std::string>& leftInPlace, const std::string& folder);

    // Activity lines, conversation commands and the record cache.

    // Appends "Activity · <text>" to the transcript, logs it as tool progress and saves.
    void appendActivity(const std::string& text, const std::string& source, const std::optional<QUuid>& turnID);
    // A progress callback for application calls that appends activity lines while the session lives.
    AIAppActionProgress activityProgressCallback(const std::string& source, const std::optional<QUuid>& turnID);
    // Stops a recording the assistant started and left running, and says so in the transcript.
    QCoro::Task<> stopAIStartedRecording(AIAppActionHandler appToolHandler);
    void startNewConversation();
    void deleteActiveConversation();
    void saveAndStartNewConversation();
    void cacheConversationRecord(const AIConversationRecord& record);
    QCoro::Task<> revealWorkspaceInFinder();
    // Shows the files or folders selected in the desktop's file manager, through the program's hook;
    // nothing without one.
    // Shows `paths` in the file manager; `notShown` is the error the session shows when nothing could.
    void revealInFileManager(const std::vector<std::filesystem::path>& paths, std::string notShown);
    void exportCurrentDebugReport();
    void revealDiagnosticLogs();

    // History maintenance after a turn: folds the oldest messages into the compacted summary through
    // the turn's connection (the provider with `apiKey`, else the hosted relay). Never fails towards
    // the caller; any failure leaves the conversation as it was.
    // `cancellation` is the turn's: a cancelled turn drops the reply.
    QCoro::Task<> runHistoryMaintenance(AIProvider provider, std::string model, AIReasoningLevel reasoningLevel,
        std::optional<std::string> apiKey, std::vector<DesktopTodoItem> todoItems, QUuid conversationID,
        CancellationToken cancellation = {});
    void applyCompaction(const std::string& summary, std::int64_t compactedMessageCount,
        const std::optional<QUuid>& compactedThroughMessageID);

    // Memory.

    // Whether a user's message asks, in any letter case, to "remember this" or "write this down" (whole
    // words): such a message is for the user memory file and is never mined for structured memories.
    static bool isExplicitMemoryRequest(const std::string& text);

    // The memory context of a text turn for the user's message; the error is the failure's text.
    QCoro::Task<Result<std::string, std::string>> memoryContext(std::string messageText);
    // The conversation context of a realtime voice session, from the session's current state.
    std::string buildMemoryContext() const;
    // append_user_memory, list_user_memories and search_user_memories.
    QCoro::Task<Result<std::string, AIUserMemoryError>> performUserMemoryTool(AIWorkspaceToolCall call);

    // Rebuilds the structured memory from every stored conversation, then refreshes; stops without
    // refreshing once `cancellation` (its task's) is cancelled.
    QCoro::Task<> rebuildMemoriesFromHistory(CancellationToken cancellation = {});
    // Reloads `memoryItems`, `localHistoryMarkdown` and `memoryDiagnostics`; nothing while local history
    // is off; the first failing step sets `errorMessage`.
    QCoro::Task<> refreshMemoryState();
    QCoro::Task<> refreshMemories() override;
    // The maintenance pass started when local history is switched on.
    QCoro::Task<> runMemoryMaintenance(CancellationToken cancellation = {});
    void updateMemory(const QUuid& id, const std::string& value) override;
    void setMemoryPinned(bool pinned, const QUuid& id) override;
    void forgetMemory(const QUuid& id) override;
    void setLocalHistoryEnabled(bool enabled) override;

    // The application model's view of the session.
    const std::string& draftText() const override { return draft.peek(); }
    void setDraftText(std::string text) override { draft = std::move(text); }
    Uuid activeConversation() const override;
    bool isSendingTurn() const override { return isSending.peek(); }
    void cancelRequest() override { cancelActiveRequest(); }
    void selectConversation(const Uuid& id) override;
    bool isLocalHistoryEnabled() const override { return localHistoryEnabled.peek(); }
    QCoro::Task<> waitForHistoryLoad() override;
    AIMemoryManagerSession* memoryManagerSession() override { return this; }

private:
    friend class AIChatSessionTurnHost;

    // A weak reference to the session for its tasks: `get()` is null once the session is gone.
    class WeakSession {
    public:
        explicit WeakSession(const AIChatSessionModel& session)
            : m_alive(session.m_alive)
            , m_session(const_cast<AIChatSessionModel*>(&session))
        {
        }
        AIChatSessionModel* get() const { return m_alive.expired() ? nullptr : m_session; }
        // Whether the session is still there to take `result`; a failed result is shown as the
        // session's error first.
        template <class Outcome> bool accepts(const Outcome& result) const
        {
            AIChatSessionModel* session = get();
            if (!session) {
                return false;
            }
            if (!result) {
                session->reportError(result.error().description());
                return false;
            }
            return true;
        }

    private:
        std::weak_ptr<void> m_alive;
        AIChatSessionModel* m_session;
    };
    WeakSession weakSelf() const { return WeakSession(*this); }

    void startInitialLoad();
    void startStartupUpkeep();
    // Runs `change` on the memory store's thread, then refreshes (always, or only after a success
    // when failures are reported).
    void startMemoryStoreTask(
        std::function<AIMemoryStore::Outcome<void>(AIMemoryStore&)> change, bool reportFailure, bool refreshOnFailure);
    void clearContextUsage();
    void recordDiagnosticEvent(const AIAgentDiagnosticEvent& event) const;
    void reportError(std::string description) { errorMessage = std::optional<std::string>(std::move(description)); }
    Date now() const { return m_clock->now(); }

    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
    std::shared_ptr<Clock> m_clock;
    std::function<void(Date)> m_recordChatErrorEvent;
    std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)>
        m_revealInFileManager;
    // Blocking file work of the session, one job at a time.
    std::shared_ptr<SerialExecutor> m_fileExecutor;

    std::filesystem::path m_workspaceRootURL;
    std::shared_ptr<HttpTransport> m_transport;
    HostedServiceClient m_managedSorrelClient;
    AIChatClient m_client;
    AIImageGenerationClient m_imageClient;
    AIConversationStore m_conversationStore;
    std::vector<AIConversationRecord> m_conversationCache;
    AILocalHistoryStore m_localHistoryStore;
    AIAgentDiagnosticStore m_diagnosticStore;
    std::shared_ptr<AIMemoryStore> m_memoryStore;
    std::shared_ptr<AIUserMemoryStore> m_userMemoryStore;
    std::shared_ptr<AIWorkspaceService> m_workspace;
    TaskHandle m_historyLoadTask;
    TaskHandle m_requestTask;
    TaskHandle m_memoryMaintenanceTask;
    // Whether the chat has said that it goes on without User Memory.md (it says so once a session).
    bool m_saidUserMemoryUnavailable = false;
    // That notice until the next turn starts: a conversation chosen or begun meanwhile keeps it shown,
    // for the user has not yet had the chance to read it.
    std::optional<std::string> m_unreadUserMemoryNotice;
    void reportUserMemoryUnavailable(const AIUserMemoryError& error);
    AIMemoryRetrieval m_lastMemoryRetrieval = AIMemoryRetrieval::empty();
    std::optional<QUuid> m_activeVoiceTurnID;
    std::string m_activeVoiceProvider = "xAI";
    std::string m_activeVoiceModel = "grok-voice-latest";
};

} // namespace quillfen
