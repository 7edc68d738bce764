#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"

#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <utility>

namespace quillfen {

namespace {

constexpr int memoryListLimit = 5000;

// A result made on the worker, taken on the thread that awaits it.
template <typename R> struct WorkerResult {
    QPromise<void> promise;
    std::optional<R> value;
};

} // namespace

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
    , m_worker(std::make_unique<QThreadPool>())
{
    localHistoryEnabled.initialize(localHistoryInitiallyEnabled);
    // One thread: the store's calls keep the order in which they were asked for.
    m_worker->setMaxThreadCount(1);
}

AIMemoryManagerStoreSession::~AIMemoryManagerStoreSession() = default;

template <typename R, typename Work> QCoro::Task<R> AIMemoryManagerStoreSession::onWorker(Work work)
{
    auto shared = std::make_shared<WorkerResult<R>>();
    shared->promise.start();
    QFuture<void> done = shared->promise.future();
    // A session that goes first waits for the job in its pool's destructor; the job holds only its
    // result slot and what `work` captured.
    m_worker->start([shared, work = std::move(work)]() mutable {
        shared->value.emplace(work());
        shared->promise.finish();
    });
    co_await done;
    co_return std::move(*shared->value);
}

QCoro::Task<> AIMemoryManagerStoreSession::refreshMemories()
{
    if (!localHistoryEnabled.peek()) {
        co_return;
    }
    const std::weak_ptr<AIMemoryManagerStoreSession> weak = weak_from_this();
    const std::shared_ptr<AIMemoryStore> store = m_memoryStore;
    // Each call is made before it is awaited: GCC 12 destroys temporaries of a co_await expression
    // twice (the lambda, and the store it holds, with them).
    auto listing = onWorker<AIMemoryStore::Outcome<std::vector<AIMemoryItem>>>(
        [store] { return store->activeMemories(memoryListLimit); });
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
    self.reset();

    auto writing = onWorker<AIMemoryStore::Outcome<std::string>>([store] { return store->writeHistoryFile(); });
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

    auto reading = onWorker<AIMemoryStore::Outcome<AIMemoryDiagnostics>>(
        [store] { return store->diagnostics(AIMemoryRetrieval::empty()); });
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
    TaskHandle::start(
        [weak, change = std::move(change), reportFailure, refreshOnFailure](CancellationToken) -> QCoro::Task<> {
            AIMemoryStore::Outcome<void> outcome = AIMemoryStore::Outcome<void>();
            {
                auto self = weak.lock();
                if (!self) {
                    co_return;
                }
                const std::shared_ptr<AIMemoryStore> store = self->m_memoryStore;
                auto pending = self->onWorker<AIMemoryStore::Outcome<void>>([store, change] { return change(*store); });
                self.reset();
                outcome = co_await std::move(pending);
            }
            auto self = weak.lock();
            if (!self) {
                co_return;
            }
            if (!outcome && reportFailure) {
                self->errorMessage = outcome.error().description();
            }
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
    localHistoryEnabled = enabled;
    if (!enabled) {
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
    if (auto conversations = m_conversationStore.deleteAll(); !conversations) {
        errorMessage = conversations.error().description();
        return;
    }
    if (auto history = m_localHistoryStore.deleteHistoryFile(); !history) {
        errorMessage = history.error().description();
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
