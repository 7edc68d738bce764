/*
 * Connects the observable properties of a memory manager to a memory store whose calls are awaited
 * as coroutine tasks. A change goes through startStoreTask(), which runs it on the store and then
 * calls refreshMemories() to reload the list, the history text and the statistics, in that order.
 * Tasks hold the store strongly and the session weakly while the store works, so a session that
 * goes away meanwhile ends them at their next check. Turning local history off empties the loaded
 * data, and a refresh then returns without reading the store.
 */
#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"

#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <utility>

namespace quillfen {

namespace {

constexpr int memoryListLimit = 5000;

} // namespace

// The session must be owned by a shared_ptr: its tasks start from weak_from_this(), which is empty
// for an object no shared_ptr owns, and each task would then stop at its first lock().
std::shared_ptr<AIMemoryManagerStoreSession> AIMemoryManagerStoreSession::create(
    std::filesystem::path rootURL, bool localHistoryInitiallyEnabled)
{
    return std::shared_ptr<AIMemoryManagerStoreSession>(
        new AIMemoryManagerStoreSession(std::move(rootURL), localHistoryInitiallyEnabled));
}

AIMemoryManagerStoreSession::AIMemoryManagerStoreSession(
    std::filesystem::path rootURL, bool localHistoryInitiallyEnabled)
    : m_memoryStore(std::make_shared<AIMemoryStore>(rootURL))
    , m_conversationStore(rootURL)
    , m_localHistoryStore(rootURL)
    , m_diagnosticStore{rootURL}
{
    // No refresh starts here, since weak_from_this() is still empty during construction; the first
    // load needs a later refresh.
    localHistoryEnabled.initialize(localHistoryInitiallyEnabled);
}

AIMemoryManagerStoreSession::~AIMemoryManagerStoreSession() = default;

QCoro::Task<> AIMemoryManagerStoreSession::refreshMemories()
{
    if (!localHistoryEnabled.peek()) {
        co_return;
    }
    const std::weak_ptr<AIMemoryManagerStoreSession> weak = weak_from_this();
    // The store stays alive in this frame while its thread works. Each operation is made before it is
    // awaited: GCC 12 destroys the temporaries of a co_await expression twice.
    const std::shared_ptr<AIMemoryStore> store = m_memoryStore;
    auto listing = performOnMemoryStore(*store, [](AIMemoryStore& s) { return s.activeMemories(memoryListLimit); });
    auto items = co_await std::move(listing);
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    if (!items) {
        errorMessage = items.error().description();
        co_return;
    }
    memoryItems = std::move(items).value();
    // Drops this coroutine's strong reference before the next wait, so that the wait itself does
    // not prolong the session's life.
    self.reset();

    auto writing = performOnMemoryStore(*store, [](AIMemoryStore& s) { return s.writeHistoryFile(); });
    auto markdown = co_await std::move(writing);
    self = weak.lock();
    if (!self) {
        co_return;
    }
    if (!markdown) {
        errorMessage = markdown.error().description();
        co_return;
    }
    localHistoryMarkdown = std::move(markdown).value();
    self.reset();

    auto reading
        = performOnMemoryStore(*store, [](AIMemoryStore& s) { return s.diagnostics(AIMemoryRetrieval::empty()); });
    auto diagnostics = co_await std::move(reading);
    self = weak.lock();
    if (!self) {
        co_return;
    }
    if (!diagnostics) {
        errorMessage = diagnostics.error().description();
        co_return;
    }
    memoryDiagnostics = diagnostics.value();
}

void AIMemoryManagerStoreSession::startStoreTask(
    std::function<AIMemoryStore::Outcome<void>(AIMemoryStore&)> change, bool reportFailure, bool refreshOnFailure)
{
    const std::weak_ptr<AIMemoryManagerStoreSession> weak = weak_from_this();
    // The task holds the store, not the session.
    const std::shared_ptr<AIMemoryStore> store = m_memoryStore;
    TaskHandle::start(
        [weak, store, change = std::move(change), reportFailure, refreshOnFailure](CancellationToken) -> QCoro::Task<> {
            auto pending = performOnMemoryStore(*store, change);
            const AIMemoryStore::Outcome<void> outcome = co_await std::move(pending);
            auto self = weak.lock();
            if (!self) {
                co_return;
            }
            if (!outcome && reportFailure) {
                self->errorMessage = outcome.error().description();
            }
            // A failed edit comes here with refreshOnFailure false, so the list stays as it was
            // beside the message. A failed pin comes with true: no message is set, but the reload
            // puts the stored state back on show.
            if (outcome || refreshOnFailure) {
                co_await self->refreshMemories();
            }
        });
}

void AIMemoryManagerStoreSession::updateMemory(const QUuid& id, const std::string& value)
{
    startStoreTask([id, value](AIMemoryStore& store) { return store.updateMemory(id, value); }, true, false);
}

void AIMemoryManagerStoreSession::setMemoryPinned(bool pinned, const QUuid& id)
{
    startStoreTask([pinned, id](AIMemoryStore& store) { return store.setPinned(pinned, id); }, false, true);
}

void AIMemoryManagerStoreSession::forgetMemory(const QUuid& id)
{
    startStoreTask([id](AIMemoryStore& store) { return store.deleteMemory(id); }, false, true);
}

void AIMemoryManagerStoreSession::setLocalHistoryEnabled(bool enabled)
{
    if (localHistoryEnabled.peek() == enabled) {
        return;
    }
    // Set before the refresh starts, because refreshMemories() reads this switch first and returns
    // when it is off.
    localHistoryEnabled = enabled;
    if (!enabled) {
        // Clears what is on show; the rows in the store are left alone, so switching on again can
        // load them back.
        localHistoryMarkdown = std::string();
        memoryItems = std::vector<AIMemoryItem>();
        memoryDiagnostics = AIMemoryDiagnostics();
        return;
    }
    const std::weak_ptr<AIMemoryManagerStoreSession> weak = weak_from_this();
    TaskHandle::start([weak](CancellationToken) -> QCoro::Task<> {
        if (auto self = weak.lock()) {
            co_await self->refreshMemories();
        }
    });
}

void AIMemoryManagerStoreSession::deleteAllChatHistory()
{
    // These three deletions run within this call, before the store task starts. When a later one
    // fails, the earlier ones stay done and the memories are not touched.
    if (auto conversations = m_conversationStore.deleteAll(); !conversations) {
        errorMessage = conversations.error().description();
        return;
    }
    if (auto history = m_localHistoryStore.deleteHistoryFile(); !history) {
        errorMessage = history.error().description();
        return;
    }
    if (auto diagnostics = m_diagnosticStore.removeAllDiagnostics(); !diagnostics) {
        errorMessage = diagnostics.error().description();
        return;
    }
    localHistoryMarkdown = std::string();
    startStoreTask(
        [](AIMemoryStore& store) {
            auto opened = store.openDatabase();
            return opened ? store.deleteAllMemories() : opened;
        },
        false, true);
}

} // namespace quillfen
