/*
 * Puts a DocumentArchiveStore behind awaitable calls, so that file work never runs on the calling
 * thread. Each operation packs its arguments into a lambda and gives it to onArchiveThread, which
 * runs it on a pool of one thread and hands the result back to the awaiting coroutine. That single
 * thread is what guards the store's remembered listing, which has no lock of its own: the store
 * must not be reached by another way.
 */
#include "Quillfen/Documents/DocumentArchive.h"

#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "core/FreedMemory.h"

#include <QCoroFuture>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <utility>

namespace quillfen {

namespace {

// Runs `work` on the archive's thread and awaits its result, which comes back through a shared
// pointer so that results need no default value. The future is kept in a named variable before it
// is awaited: GCC 12 destroys a temporary inside a co_await expression twice.
template <typename Work>
auto onArchiveThread(QThreadPool* queue, std::shared_ptr<DocumentArchiveStore> store, Work work)
    -> QCoro::Task<decltype(work(std::declval<DocumentArchiveStore&>()))>
{
    using R = decltype(work(std::declval<DocumentArchiveStore&>()));
    // QCoro tasks start at once, so the work is queued when the operation is called, not when its
    // task is awaited. The lambda holds its own share of the store, which therefore outlives the
    // work. It is not mutable, so `work` sees its captures as const.
    QFuture<std::shared_ptr<R>> future = QtConcurrent::run(
        queue, [store = std::move(store), work = std::move(work)] { return std::make_shared<R>(work(*store)); });
    // QCoro resumes here through the event loop of the thread that awaited, so that thread needs
    // one running.
    std::shared_ptr<R> result = co_await future;
    co_return std::move(*result);
}

} // namespace

std::string DocumentArchive::defaultRoot()
{
    // GenericDataLocation carries no application name, so the application's own folder is added
    // here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()
        + "/com.quillfen.Halvane/Documents";
}

// The store is built from m_root because `root` has been moved from by then, which relies on
// m_root being declared first. m_queue is declared last and so destroyed first, while m_store
// still stands.
DocumentArchive::DocumentArchive(
    std::string root, std::shared_ptr<DocumentExtractor> extractor, std::shared_ptr<DocumentFormFiller> filler)
    : m_root(std::move(root))
    , m_store(std::make_shared<DocumentArchiveStore>(m_root, std::move(extractor), std::move(filler)))
    , m_queue(std::make_unique<QThreadPool>())
{
    // One thread: operations run one at a time, in the order they were asked for.
    m_queue->setMaxThreadCount(1);
}

// Defaulted here because the header only declares QThreadPool, and unique_ptr needs the full type
// to delete it. A moved-from archive has neither store nor queue: it may only be destroyed or
// assigned to.
DocumentArchive::DocumentArchive(DocumentArchive&&) noexcept = default;
// Members are assigned in order, so the old pool goes last and blocks until its running work ends;
// that work still holds the old store.
DocumentArchive& DocumentArchive::operator=(DocumentArchive&&) noexcept = default;
// The thread pool waits for the running operation as it goes.
DocumentArchive::~DocumentArchive() = default;

// Arguments are taken by value and moved into the lambda, since the work may run after the
// caller's own variables are gone.
QCoro::Task<Result<std::string, DocumentFailure>> DocumentArchive::url(std::string relativePath) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [relativePath = std::move(relativePath)](DocumentArchiveStore& store) { return store.url(relativePath); });
}

QCoro::Task<Result<void, DocumentFailure>> DocumentArchive::ensureDirectories() const
{
    return onArchiveThread(
        m_queue.get(), m_store, [](DocumentArchiveStore& store) { return store.ensureDirectories(); });
}

// The store looks at the token when the operation's turn comes, so one already cancelled then
// returns before touching the disk.
QCoro::Task<Result<void, DocumentFailure>> DocumentArchive::preparePersonalInformation(CancellationToken token) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [token](DocumentArchiveStore& store) { return store.preparePersonalInformation(token); });
}

QCoro::Task<Result<void, DocumentFailure>> DocumentArchive::writeProtected(
    std::string bytes, std::string relativePath) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [bytes = std::move(bytes), relativePath = std::move(relativePath)](
            DocumentArchiveStore& store) { return store.writeProtected(bytes, relativePath); });
}

QCoro::Task<Result<std::vector<DocumentRecord>, DocumentFailure>> DocumentArchive::records() const
{
    return onArchiveThread(m_queue.get(), m_store, [](DocumentArchiveStore& store) { return store.records(); });
}

// Cannot fail, and is wrapped in a Result only to match the other operations. The list fills as
// items are listed and is emptied by taking it, so ask after records(); a second call straight
// away gives nothing.
QCoro::Task<Result<std::vector<std::string>, DocumentFailure>> DocumentArchive::takeSetAsideItems() const
{
    return onArchiveThread(m_queue.get(), m_store, [](DocumentArchiveStore& store) {
        return Result<std::vector<std::string>, DocumentFailure>(store.takeSetAsideItems());
    });
}

QCoro::Task<Result<DocumentImport, DocumentFailure>> DocumentArchive::importDocument(
    std::string path, CancellationToken token) const
{
    return onArchiveThread(m_queue.get(), m_store, [path = std::move(path), token](DocumentArchiveStore& store) {
        // Reading a document (a PDF's pages rendered for recognition above all) can take hundreds of
        // megabytes for a moment: they go back to the system as the reading ends, not kept for later.
        const FreedMemoryRelease release;
        return store.importDocument(path, token);
    });
}

// Besides the record, the store rewrites the item's review page and any overview whose text
// changed.
QCoro::Task<Result<void, DocumentFailure>> DocumentArchive::save(DocumentRecord record) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [record = std::move(record)](DocumentArchiveStore& store) { return store.save(record); });
}

QCoro::Task<Result<std::vector<DocumentFact>, DocumentFailure>> DocumentArchive::personalFacts() const
{
    return onArchiveThread(m_queue.get(), m_store, [](DocumentArchiveStore& store) { return store.personalFacts(); });
}

// Replaces the whole file. The store first parses the new text back and reads the present file; if
// either fails, the old file stays as it was.
QCoro::Task<Result<void, DocumentFailure>> DocumentArchive::savePersonalFacts(
    std::vector<DocumentFact> facts, CancellationToken token) const
{
    return onArchiveThread(m_queue.get(), m_store, [facts = std::move(facts), token](DocumentArchiveStore& store) {
        return store.savePersonalFacts(facts, token);
    });
}

QCoro::Task<Result<std::string, DocumentFailure>> DocumentArchive::readExtractionReport(DocumentRecord record) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [record = std::move(record)](DocumentArchiveStore& store) { return store.readExtractionReport(record); });
}

// A failed extraction also writes a report, then returns its failure; a cancelled one writes none.
QCoro::Task<Result<DocumentExtraction, DocumentFailure>> DocumentArchive::extractText(
    DocumentRecord record, CancellationToken token) const
{
    return onArchiveThread(m_queue.get(), m_store, [record = std::move(record), token](DocumentArchiveStore& store) {
        // Declared before the work, so that it is destroyed only after the extraction has
        // returned.
        const FreedMemoryRelease release;
        return store.extractText(record, token);
    });
}

// The result is the bare file name, such as "Draft-<identifier>.pdf". To open it, url() needs it
// with "Items/<record identifier>/" in front.
QCoro::Task<Result<std::string, DocumentFailure>> DocumentArchive::createDraft(DocumentRecord record,
    std::vector<DocumentFill> fills, std::vector<DocumentFact> facts, DocumentExtraction extraction,
    CancellationToken token) const
{
    return onArchiveThread(m_queue.get(), m_store,
        [record = std::move(record), fills = std::move(fills), facts = std::move(facts),
            extraction = std::move(extraction),
            token](DocumentArchiveStore& store) { return store.createDraft(record, fills, facts, extraction, token); });
}

} // namespace quillfen
