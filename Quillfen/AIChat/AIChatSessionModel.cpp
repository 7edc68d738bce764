/*
 * Keeps one open chat conversation in observable fields and mirrors it to files under the
 * workspace folder. The constructor queues a load on a worker thread; while isLoadingHistory is
 * set, saving is refused and selecting or deleting returns at once. After that a change goes into
 * the fields first, and persistActiveConversation then writes the whole record and moves its
 * summary to the front of conversationHistory. Switching conversations reads the wanted one, saves
 * the open one, and only then replaces the fields. Coroutines and callbacks hold a weak reference
 * and look the session up again after a wait, as it may have gone meanwhile.
 */
#include "Quillfen/AIChat/AIChatSessionModel.h"

#include "Quillfen/AIChat/AIChatSessionSupport.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "core/PrivateFolder.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <future>
#include <system_error>

namespace quillfen {

namespace {

// The description of the file error a save gets while the conversations are still being loaded.
constexpr const char* fileReadUnknownDescription = "The file couldn’t be opened.";
// Put before the text in the transcript only; the diagnostic event of the same activity carries
// the bare text.
constexpr const char* activityPrefix = "Activity · ";
constexpr const char* recordingStoppedText = "Stopped and saved the AI-started recording after the task ended early.";
constexpr std::size_t titleCharacterLimit = 48;

// Converts by way of the text form. A text that does not parse gives the null id, which
// selectConversation ignores unless the history lists it.
QUuid toQUuid(const Uuid& uuid)
{
    return uuidFromText(uuid.toString()).value_or(QUuid());
}

// The title a first user message gives: its lines joined by single spaces, trimmed, at most 48
// characters; empty when nothing is left.
std::string titleFromMessage(const std::string& text)
{
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compared as unsigned, because where char is signed a byte such as 0xC2 would be negative
        // and never match.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // one break, made a space by its line feed
        }
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            joined += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            // C2 85 is the UTF-8 form of the next-line character U+0085. One space stands for both
            // bytes, so the second is stepped over.
            joined += ' ';
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // E2 80 A8 and E2 80 A9 are the line and paragraph separators U+2028 and U+2029. Two
            // steps here and one in the loop header pass all three bytes.
            joined += ' ';
            i += 2;
        } else {
            // Other bytes are copied unchanged, so characters of several bytes stay whole.
            joined += static_cast<char>(c);
        }
    }
    // Trimmed before the cut, so that leading breaks use up none of the 48 characters and a
    // message of nothing but breaks gives an empty title.
    return characterPrefix(trimmingWhitespaceAndNewlines(joined), titleCharacterLimit);
}

// Only builds the record; writing it is left to the caller. The title newConversationTitle also
// serves as the mark by which persistActiveConversation knows that no title has been derived yet.
AIConversationRecord newConversationRecord(Date createdAt, Date updatedAt)
{
    AIConversationRecord record;
    record.id = QUuid::createUuid();
    record.title = AIChatSessionModel::newConversationTitle;
    record.createdAt = createdAt;
    record.updatedAt = updatedAt;
    return record;
}

} // namespace

// A zero timeout fires only when control is back in the event loop, so what follows the wait runs
// after the caller's current work. The timer lives in the coroutine's frame until then.
QCoro::Task<> nextTurnOfEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    // Started before the wait, since QCoro does not suspend on a timer that is not running.
    timer.start(0);
    co_await timer;
}

// Members are initialised in the order the header declares them, not in the order of this list.
// m_transport and m_managedSorrelClient must therefore be declared before the two clients that use
// them, and m_workspaceRootURL before the stores. A given transport serves both clients in place
// of the hosted client's session.
AIChatSessionModel::AIChatSessionModel(
    std::filesystem::path workspaceRootURL, bool localHistoryEnabledAtStart, AIChatSessionServices services)
    : m_clock(services.clock ? std::move(services.clock) : std::make_shared<SystemClock>())
    , m_recordChatErrorEvent(std::move(services.recordChatErrorEvent))
    , m_revealInFileManager(std::move(services.revealInFileManager))
    , m_fileExecutor(std::make_shared<SerialExecutor>("AIChatSession"))
    , m_workspaceRootURL(std::move(workspaceRootURL))
    , m_transport(std::move(services.transport))
    , m_managedSorrelClient(services.hostedClient ? std::move(*services.hostedClient) : HostedServiceClient())
    , m_client(m_transport ? *m_transport : m_managedSorrelClient.session())
    , m_imageClient(m_transport ? *m_transport : m_managedSorrelClient.session())
    , m_conversationStore(m_workspaceRootURL)
    , m_localHistoryStore(m_workspaceRootURL)
    , m_diagnosticStore{m_workspaceRootURL}
    , m_memoryStore(std::make_shared<AIMemoryStore>(m_workspaceRootURL))
    , m_userMemoryStore(std::make_shared<AIUserMemoryStore>(m_workspaceRootURL))
    , m_workspace(std::make_shared<AIWorkspaceService>(m_workspaceRootURL.string()))
{
    localHistoryEnabled.initialize(localHistoryEnabledAtStart);
    // Records an event only when a message is set that differs from the one before: none to “A”
    // counts, “A” to “A” or “A” to none does not.
    errorMessage.setChangeHandler([this](const std::optional<std::string>& previous) {
        const std::optional<std::string>& current = errorMessage.peek();
        if (current && current != previous && m_recordChatErrorEvent) {
            m_recordChatErrorEvent(now());
        }
    });
    startInitialLoad();
    startStartupUpkeep();
}

AIChatSessionModel::~AIChatSessionModel()
{
    // Comes before the cancelling and the waiting, so that tasks finishing meanwhile already find
    // the session gone.
    m_alive.reset();
    m_historyLoadTask.cancel();
    m_requestTask.cancel();
    m_memoryMaintenanceTask.cancel();
    // File work already handed to the worker thread finishes before the session is gone (its tasks,
    // which see that, hand over no more), so that nothing writes into the workspace afterwards: the
    // workspace folder may go as soon as the session has.
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    // A marker queued behind the work already posted: once it runs, the earlier jobs are done. The
    // wait blocks the calling thread for as long as they take.
    m_fileExecutor->post([&finished] { finished.set_value(); });
    done.wait();
    // The same for the memory store's work: a task still waiting for a result may keep the store past
    // the session, and its queued work would then open the database in a workspace already gone.
    m_memoryStore->finishPosted();
}

void AIChatSessionModel::clearContextUsage()
{
    // Only a gauge that shows something changes (and GCC 12 sees an empty optional's members as unset).
    if (contextUsage.peek().has_value()) {
        contextUsage.set(std::optional<AIContextUsageSnapshot>());
    }
}

void AIChatSessionModel::setActiveVoiceSession(std::string provider, std::string model)
{
    m_activeVoiceProvider = std::move(provider);
    m_activeVoiceModel = std::move(model);
}

// Clears isSending itself instead of leaving it to the cancelled task, so a caller such as
// deleteAllChatHistory can go on at once. With the handle emptied, a second call has nothing to
// cancel.
void AIChatSessionModel::cancelActiveRequest()
{
    if (m_requestTask.isValid()) {
        m_requestTask.cancel();
    }
    m_requestTask = TaskHandle();
    isSending = false;
}

Uuid AIChatSessionModel::activeConversation() const
{
    return Uuid::fromString(uuidText(activeConversationID.peek())).value_or(Uuid());
}

void AIChatSessionModel::selectConversation(const Uuid& id)
{
    selectConversation(toQUuid(id));
}

// Returns when the load is over, when there is no load to wait for, or when the session is gone.
// The loop checks the state afresh after each wait instead of taking the end of the task as proof.
QCoro::Task<> AIChatSessionModel::waitForHistoryLoad()
{
    const WeakSession weak = weakSelf();
    while (AIChatSessionModel* self = weak.get()) {
        if (!self->isLoadingHistory.peek() || !self->m_historyLoadTask.isValid()) {
            co_return;
        }
        // A copy of the handle, because the load empties m_historyLoadTask as its last step while
        // this coroutine is still waiting on it.
        const TaskHandle load = self->m_historyLoadTask;
        auto finished = load.finished();
        co_await std::move(finished);
    }
}

// MARK: - Initial load

std::string AIChatSessionModel::unreadableConversationsMessage(const std::vector<std::string>& setAside)
{
    // The list must not be empty, as front() needs an element. The folder of the first path is
    // named for all of them.
    const std::string folder = std::filesystem::path(setAside.front()).parent_path().string();
    if (setAside.size() == 1) {
        return "A saved conversation could not be read. It was set aside, as it was, in “" + folder + "”.";
    }
    return std::to_string(setAside.size())
        + " saved conversations could not be read. They were set aside, as they were, in “" + folder + "”.";
}

// Needs at least one entry in leftInPlace. Only the first is quoted, whatever the count, and no
// full stop is added after it. Two entries give “2 saved conversations could not be read, and they
// could not be set aside: ”, the first entry, then “They were left as they were in” and the
// folder.
std::string AIChatSessionModel::unreadConversationsLeftMessage(
    const std::vector<std::string>& leftInPlace, const std::string& folder)
{
    const std::string what = leftInPlace.size() == 1
        ? std::string("A saved conversation could not be read, and it could not be set aside: ")
        : std::to_string(leftInPlace.size())
            + " saved conversations could not be read, and they could not be set aside: ";
    return what + leftInPlace.front() + " " + (leftInPlace.size() == 1 ? "It was" : "They were") + " left as "
        + (leftInPlace.size() == 1 ? "it was" : "they were") + " in “" + folder + "”.";
}

// Works only on its arguments, since it runs on the worker thread while the session may change or
// go. A failed listing, or a failed write of a new record, fails the whole load.
Result<AIChatSessionModel::InitialConversation, AIConversationStoreError> AIChatSessionModel::loadInitialConversation(
    const AIConversationStore& store, Date now)
{
    InitialConversation result;
    auto listed = store.listConversations(&result.setAside, &result.leftInPlace);
    if (!listed) {
        return Failure(listed.error());
    }
    result.summaries = std::move(listed).value();
    std::optional<AIConversationRecord> opened;
    for (const AIConversationSummary& summary : result.summaries) {
        // A conversation that does not load is passed over: with A and B listed and A failing, B
        // is opened. When none loads, a new record is made.
        if (auto loaded = store.load(summary.id)) {
            opened = std::move(loaded).value();
            break;
        }
    }
    result.record = opened ? std::move(*opened) : newConversationRecord(now, now);
    const QUuid id = result.record.id;
    const bool listedAlready = std::any_of(result.summaries.begin(), result.summaries.end(),
        [&](const AIConversationSummary& summary) { return summary.id == id; });
    // A newly made record is in no summary, so it is written here. The summaries are returned
    // without it; startInitialLoad adds it to the list.
    if (!listedAlready) {
        if (auto saved = store.save(result.record); !saved) {
            return Failure(saved.error());
        }
    }
    return result;
}

// The task captures copies of the store, executor and clock but only a weak reference to the
// session, so the worker's job uses nothing the session owns.
void AIChatSessionModel::startInitialLoad()
{
    m_historyLoadTask = TaskHandle::start([weak = weakSelf(), store = m_conversationStore, executor = m_fileExecutor,
                                              clock = m_clock](CancellationToken) -> QCoro::Task<> {
        // Construction returns before any file is touched, and a session that went before the event
        // loop ran touches none.
        auto turn = nextTurnOfEventLoop();
        co_await std::move(turn);
        if (!weak.get()) {
            co_return;
        }
        const Date startedAt = clock->now();
        auto loading
            = performOnExecutor(executor, [store, startedAt] { return loadInitialConversation(store, startedAt); });
        auto loaded = co_await std::move(loading);
        AIChatSessionModel* self = weak.get();
        if (!self) {
            co_return;
        }
        // After a failure the conversation fields keep the values they had, and loading still ends
        // below.
        if (!loaded) {
            self->reportError(loaded.error().description());
        } else {
            InitialConversation initial = std::move(loaded).value();
            // Refers into initial. Only initial.summaries is moved from further down, so the
            // reference holds until the record is cached.
            const AIConversationRecord& record = initial.record;
            self->activeConversationID = record.id;
            self->messages = record.messages;
            self->compactedSummary = record.compactedSummary;
            self->compactedThroughMessageID = record.compactedThroughMessageID;
            self->summaryVersion = record.summaryVersion;
            const bool listed = std::any_of(initial.summaries.begin(), initial.summaries.end(),
                [&](const AIConversationSummary& summary) { return summary.id == record.id; });
            if (!listed) {
                initial.summaries.insert(initial.summaries.begin(), AIConversationSummary::of(record));
            }
            self->conversationHistory = std::move(initial.summaries);
            self->m_conversationCache = {record};
            // Conversations set aside and those left in place are reported in one message, joined
            // by a space, because a second report would replace the first in errorMessage.
            std::string unread
                = initial.setAside.empty() ? std::string() : unreadableConversationsMessage(initial.setAside);
            if (!initial.leftInPlace.empty()) {
                unread += (unread.empty() ? "" : " ")
                    + unreadConversationsLeftMessage(initial.leftInPlace, store.conversationsFolder().string());
            }
            if (!unread.empty()) {
                self->reportError(std::move(unread));
            }
        }
        // Reached after failure as well as success; otherwise saves and selections would go on
        // being refused.
        self->isLoadingHistory = false;
        self->m_historyLoadTask = TaskHandle();
    });
}

// MARK: - Saving and selecting

Result<void, std::string> AIChatSessionModel::persistActiveConversation()
{
    // Until the load ends the fields do not hold the stored conversation, and saving them would
    // write a record of something the user never opened.
    if (isLoadingHistory.peek()) {
        return Failure(std::string(fileReadUnknownDescription));
    }
    const Date savedAt = now();
    const QUuid id = activeConversationID.peek();
    const std::vector<AIConversationSummary>& history = conversationHistory.peek();
    const auto existing = std::find_if(
        history.begin(), history.end(), [&](const AIConversationSummary& summary) { return summary.id == id; });

    AIConversationRecord record;
    record.id = id;
    // The fields hold neither title nor creation time, so both come from the summary. A
    // conversation not in the list gets the default title and the time of this save.
    record.title = existing != history.end() ? existing->title : std::string(newConversationTitle);
    record.createdAt = existing != history.end() ? existing->createdAt : savedAt;
    record.updatedAt = savedAt;
    record.messages = messages.peek();
    record.compactedSummary = compactedSummary.peek();
    record.compactedThroughMessageID = compactedThroughMessageID.peek();
    record.summaryVersion = summaryVersion.peek();
    // A title is derived only while the default one stands, so later saves do not rename the
    // conversation. “  Plan”, a line break and “the trip ” give “Plan the trip”. If the first user
    // message is blank the default stays, and later messages are not tried.
    if (record.title == newConversationTitle) {
        const auto firstUser = std::find_if(record.messages.begin(), record.messages.end(),
            [](const AIChatMessage& message) { return message.role == AIChatMessage::Role::user; });
        if (firstUser != record.messages.end()) {
            if (std::string title = titleFromMessage(firstUser->text); !title.empty()) {
                record.title = std::move(title);
            }
        }
    }
    // Written before the list and the cache change, so a failed save leaves both as they were.
    if (auto saved = m_conversationStore.save(record); !saved) {
        return Failure(saved.error().description());
    }
    // Taking the summary out and putting it back in front keeps the last saved first: [A, B, C]
    // with B open becomes [B, A, C]. The iterator existing points into this list and must not be
    // used from here on.
    conversationHistory.mutate([&](std::vector<AIConversationSummary>& summaries) {
        std::erase_if(summaries, [&](const AIConversationSummary& summary) { return summary.id == id; });
    });
    conversationHistory.mutate([&](std::vector<AIConversationSummary>& summaries) {
        summaries.insert(summaries.begin(), AIConversationSummary::of(record));
    });
    cacheConversationRecord(record);
    return {};
}

// Does nothing, and reports nothing, while loading or sending, for the conversation already open,
// or for an id the history does not list.
void AIChatSessionModel::selectConversation(const QUuid& id)
{
    if (isLoadingHistory.peek() || isSending.peek() || id == activeConversationID.peek()) {
        return;
    }
    const std::vector<AIConversationSummary>& history = conversationHistory.peek();
    if (std::none_of(
            history.begin(), history.end(), [&](const AIConversationSummary& summary) { return summary.id == id; })) {
        return;
    }
    AIConversationRecord record;
    const auto cached = std::find_if(m_conversationCache.begin(), m_conversationCache.end(),
        [&](const AIConversationRecord& candidate) { return candidate.id == id; });
    if (cached != m_conversationCache.end()) {
        // Copied, not pointed to: the save below reorders the cache and may drop this entry.
        record = *cached;
    } else {
        auto loaded = m_conversationStore.load(id);
        if (!loaded) {
            reportError(loaded.error().description());
            return;
        }
        record = std::move(loaded).value();
    }
    // The wanted record is already in hand, and no field has changed yet, so a failure in reading
    // or saving leaves the open conversation in place. The save also moves the conversation being
    // left to the front of the list.
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
        return;
    }
    cacheConversationRecord(record);
    activeConversationID = record.id;
    messages = record.messages;
    compactedSummary = record.compactedSummary;
    compactedThroughMessageID = record.compactedThroughMessageID;
    summaryVersion = record.summaryVersion;
    clearContextUsage();
    // Drops the error shown so far, but brings back the standing notice if there is one.
    errorMessage = m_unreadUserMemoryNotice;
}

// Deletes in steps and stops at the first failure. What was deleted before it stays deleted, while
// the list and the cache in memory are still untouched.
void AIChatSessionModel::deleteAllChatHistory()
{
    if (isLoadingHistory.peek()) {
        return;
    }
    // Cancelled before anything is deleted, so that the request is not left running against
    // conversations that are going.
    cancelActiveRequest();
    if (m_memoryMaintenanceTask.isValid()) {
        m_memoryMaintenanceTask.cancel();
    }
    if (auto conversations = m_conversationStore.deleteAll(); !conversations) {
        reportError(conversations.error().description());
        return;
    }
    if (auto history = m_localHistoryStore.deleteHistoryFile(); !history) {
        reportError(history.error().description());
        return;
    }
    if (auto diagnostics = m_diagnosticStore.removeAllDiagnostics(); !diagnostics) {
        reportError(diagnostics.error().description());
        return;
    }
    // Emptied only once the files are gone. startNewConversation then adds its own entry, so the
    // list ends with exactly one.
    conversationHistory = std::vector<AIConversationSummary>();
    m_conversationCache.clear();
    localHistoryMarkdown = std::string();
    startNewConversation();
    startMemoryStoreTask(
        [](AIMemoryStore& store) {
            // The deletion needs an open database; if opening fails, that failure is the result
            // and no memory is deleted.
            auto opened = store.openDatabase();
            return opened ? store.deleteAllMemories() : opened;
        },
        false, true);
}

// MARK: - Activity lines and conversation commands

void AIChatSessionModel::recordDiagnosticEvent(const AIAgentDiagnosticEvent& event) const
{
    // The timeline never holds up the chat: a failed write is dropped.
    (void)m_diagnosticStore.recordEvent(event);
}

// Each line that is not blank rewrites the whole conversation on disk. If that save fails, the
// line stays in the transcript and the error is reported.
void AIChatSessionModel::appendActivity(
    const std::string& text, const std::string& source, const std::optional<QUuid>& turnID)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return;
    }
    AIChatMessage line;
    line.role = AIChatMessage::Role::assistant;
    // “ Reading files ” becomes “Activity · Reading files” here and “Reading files” in the event
    // below.
    line.text = activityPrefix + trimmed;
    messages.mutate([&](std::vector<AIChatMessage>& transcript) { transcript.push_back(line); });

    AIAgentDiagnosticEvent event;
    event.timestamp = now();
    event.conversationID = activeConversationID.peek();
    event.turnID = turnID;
    event.source = source;
    event.kind = AIAgentDiagnosticEventKind::toolProgress;
    event.detail = trimmed;
    recordDiagnosticEvent(event);

    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
    }
}

// The callback may outlive the session and then does nothing. It is not tied to a conversation: a
// line goes to whichever one is open when the callback runs.
AIAppActionProgress AIChatSessionModel::activityProgressCallback(
    const std::string& source, const std::optional<QUuid>& turnID)
{
    return [weak = weakSelf(), source, turnID](const std::string& text) {
        if (AIChatSessionModel* self = weak.get()) {
            self->appendActivity(text, source, turnID);
        }
    };
}

// The handler, the call and the callback live in the coroutine's frame, so they last through the
// wait even if the session does not. Nothing of the session is used afterwards without asking weak
// again.
QCoro::Task<> AIChatSessionModel::stopAIStartedRecording(AIAppActionHandler appToolHandler)
{
    const WeakSession weak = weakSelf();
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::controlApp;
    call.module = "audioRecorder";
    call.command = "stop";
    const AIAppActionProgress progress = activityProgressCallback("text", std::nullopt);
    if (appToolHandler) {
        auto stopping = appToolHandler(call, progress, {});
        // The result, or the failure, is not the user's concern: the line below says what happened.
        (void)co_await std::move(stopping);
    }
    if (AIChatSessionModel* self = weak.get()) {
        self->appendActivity(recordingStoppedText, "text", std::nullopt);
    }
}

// Does not save the conversation it replaces. saveAndStartNewConversation does so first, while
// deleteActiveConversation relies on its not happening, since a save would write the deleted
// conversation back.
void AIChatSessionModel::startNewConversation()
{
    const Date createdAt = now();
    const AIConversationRecord record = newConversationRecord(createdAt, now());
    activeConversationID = record.id;
    messages = std::vector<AIChatMessage>();
    compactedSummary = std::string();
    compactedThroughMessageID = std::nullopt;
    summaryVersion = std::nullopt;
    clearContextUsage();
    errorMessage = m_unreadUserMemoryNotice;
    conversationHistory.mutate([&](std::vector<AIConversationSummary>& summaries) {
        summaries.insert(summaries.begin(), AIConversationSummary::of(record));
    });
    // selectConversation looks in the cache before the store, so the new conversation can be
    // reopened from here even if the write below fails, as long as it stays cached.
    cacheConversationRecord(record);
    // An empty conversation that could not be written is written with its first message.
    (void)m_conversationStore.save(record);
}

void AIChatSessionModel::deleteActiveConversation()
{
    if (isLoadingHistory.peek() || isSending.peek()) {
        return;
    }
    const QUuid id = activeConversationID.peek();
    (void)m_conversationStore.deleteConversation(id);
    std::erase_if(m_conversationCache, [&](const AIConversationRecord& record) { return record.id == id; });
    conversationHistory.mutate([&](std::vector<AIConversationSummary>& summaries) {
        std::erase_if(summaries, [&](const AIConversationSummary& summary) { return summary.id == id; });
    });
    startNewConversation();
}

void AIChatSessionModel::saveAndStartNewConversation()
{
    if (isLoadingHistory.peek() || isSending.peek()) {
        return;
    }
    // If this fails the conversation stays open, so text that is not on disk is not lost from the
    // screen.
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
        return;
    }
    startNewConversation();
}

// Keeps one record for each id, the last used first, and drops from the back beyond
// conversationCacheLimit: caching B in [A, B, C] gives [B, A, C]. The argument must not be an
// element of the cache itself, because the erase would move or destroy it before it is inserted.
void AIChatSessionModel::cacheConversationRecord(const AIConversationRecord& record)
{
    std::erase_if(m_conversationCache, [&](const AIConversationRecord& cached) { return cached.id == record.id; });
    m_conversationCache.insert(m_conversationCache.begin(), record);
    while (m_conversationCache.size() > conversationCacheLimit) {
        m_conversationCache.pop_back();
    }
}

QCoro::Task<> AIChatSessionModel::revealWorkspaceInFinder()
{
    const WeakSession weak = weakSelf();
    // The worker's job shares ownership of the service, so the service outlasts a session that
    // goes during the wait.
    const std::shared_ptr<AIWorkspaceService> workspace = m_workspace;
    auto preparing = performOnExecutor(m_fileExecutor, [workspace] { return workspace->prepareDirectories(); });
    // A folder that cannot be made does not keep the root from being shown.
    (void)co_await std::move(preparing);
    if (AIChatSessionModel* self = weak.get()) {
        self->revealInFileManager({self->m_workspaceRootURL},
            "No file manager could open the workspace folder “" + self->m_workspaceRootURL.string() + "”.");
    }
}

// Without a reveal function nothing happens, and notShown is not reported either. The callback
// holds the session weakly, as it may be called after this method has returned.
void AIChatSessionModel::revealInFileManager(const std::vector<std::filesystem::path>& paths, std::string notShown)
{
    if (!m_revealInFileManager) {
        return;
    }
    // Nothing on this desktop could show it: the user is told where it is instead.
    m_revealInFileManager(paths, [weak = weakSelf(), notShown = std::move(notShown)] {
        if (AIChatSessionModel* self = weak.get()) {
            self->reportError(notShown);
        }
    });
}

void AIChatSessionModel::exportCurrentDebugReport()
{
    // The report is made from the stored record, so the fields are saved first. A failed save is
    // reported but does not end the export, which goes on with what an earlier save left on disk.
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
    }
    auto record = m_conversationStore.load(activeConversationID.peek());
    if (!record) {
        reportError(record.error().description());
        return;
    }
    auto report = m_diagnosticStore.writeDebugReport(record.value(), now());
    if (!report) {
        reportError(report.error().description());
        return;
    }
    revealInFileManager({report.value()},
        "The debug report is saved as “" + report.value().string() + "”; no file manager could show it.");
}

void AIChatSessionModel::revealDiagnosticLogs()
{
    const std::filesystem::path folder = m_diagnosticStore.diagnosticsDirectory();
    std::error_code error;
    // The result is taken as an errno value: 0 makes error false, and another value gives its
    // system text through message(). Making the folder first gives the file manager something to
    // show even before an event has been recorded.
    error = std::error_code(makeOwnerOnlyFolder(folder.string()), std::generic_category());
    if (error) {
        reportError(error.message());
        return;
    }
    revealInFileManager({folder}, "No file manager could open the diagnostics folder “" + folder.string() + "”.");
}

} // namespace quillfen
