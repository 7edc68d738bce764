/*
 * Runs document operations one at a time as coroutine tasks against the archive and publishes what
 * they find through observables. A caller hands a body to `perform`, which claims the busy flag
 * and starts `runOperation`; that awaits the body, turns its failure into the message and frees
 * the model for the next one. Bodies share a pattern: await an archive call, leave through
 * `stopAfter` on failure or cancellation, then assign the observables. Changes are written to the
 * archive first and shown afterwards, so a failed save leaves the shown lists as they were. The
 * task can outlive the model, which is why the code checks `m_alive` or the token before touching
 * members after an await.
 */
#include "Quillfen/Documents/DocumentsModel.h"

#include "Quillfen/Documents/DocumentOperationSteps.h"
#include "Quillfen/Documents/DocumentText.h"
#include "Quillfen/Foundation/Formatting.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace quillfen {

namespace {

// The most drafts kept for one record.
constexpr std::size_t maximumDrafts = 20;
// The longest completion note stored, in characters.
constexpr std::size_t maximumCompletionNote = 2'000;

// Labels equal ignoring case, letters of every script folded alike.
bool sameLabel(const std::string& left, const std::string& right)
{
    // Compared as QString because case folding on the UTF-8 bytes would handle ASCII letters only:
    // “Élan” and “élan” match here.
    return QString::fromStdString(left).compare(QString::fromStdString(right), Qt::CaseInsensitive) == 0;
}

DocumentsModel::OperationResult cancelled()
{
    return Failure(DocumentFailure::cancelled());
}

} // namespace

// For example, name "form.pdf" in a record with identifier X gives "Items/X/form.pdf". The
// archive's `url` resolves this relative path before a file is shown or previewed.
std::string documentItemPath(const DocumentRecord& record, const std::string& name)
{
    return "Items/" + record.id.toString() + "/" + name;
}

DocumentsModel::DocumentsModel(std::shared_ptr<DocumentArchiving> archive, SettingsStore* defaults)
    : m_archive(std::move(archive))
    , m_defaults(defaults)
{
    // The stored switch is read before the change handler is installed, so restoring it neither
    // writes it back nor runs the clean-up for switching off. A missing or unreadable setting
    // counts as off, and without a settings store the switch lives only as long as the model.
    if (m_defaults) {
        fillEnabled.initialize(m_defaults->readBool(fillEnabledKey).valueOr(false));
    }
    fillEnabled.setChangeHandler([this](const bool&) { fillEnabledChanged(); });
}

DocumentsModel::~DocumentsModel()
{
    // The marker must expire before the task is cancelled: a body that resumes during `cancel`
    // then already finds the model gone and leaves the members alone.
    m_alive.reset();
    m_task.cancel();
}

// Returns a copy, so callers may change it and save it without altering the shown list. The result
// is empty when nothing is selected and also when the selected identifier is not listed, as during
// an import, where the selection moves to a new record before the list is read again.
std::optional<DocumentRecord> DocumentsModel::selectedRecord() const
{
    const std::optional<Uuid> id = selectedID.get();
    if (!id) {
        return std::nullopt;
    }
    for (const DocumentRecord& record : records.get()) {
        if (record.id == *id) {
            return record;
        }
    }
    return std::nullopt;
}

void DocumentsModel::perform(std::string activityText, Operation operation)
{
    if (isBusy.peek()) {
        error = std::optional<std::string>(busyMessage);
        return;
    }
    // The flag, the activity and the cleared message must be set before the task starts. An
    // operation that never suspends runs to its end inside `start`; setting the flag afterwards
    // would leave the model busy for good.
    isBusy = true;
    activity = std::move(activityText);
    error = std::nullopt;
    TaskHandle started = TaskHandle::start(
        [this, operation = std::move(operation)](CancellationToken token) { return runOperation(operation, token); });
    // An operation that never suspends has already ended, and reset the model, by now.
    if (!started.isFinished()) {
        m_task = std::move(started);
    }
}

// `operation` is taken by value so that it lives in this coroutine's frame. Bodies such as the one
// in `saveFact` are coroutine lambdas whose captures stay in the closure, and they would read
// freed memory if the closure went away while they were suspended.
QCoro::Task<> DocumentsModel::runOperation(Operation operation, CancellationToken token)
{
    // A weak copy kept in the frame can still be asked after the model is destroyed, when reading
    // `m_alive` itself would not be allowed.
    const std::weak_ptr<bool> alive = m_alive;
    if (!token.isCancelled()) {
        const OperationResult result = co_await operation(token);
        // The model's life is tested first, since `error` is a member. The token is tested besides
        // the result because a body can end with an ordinary failure after it was cancelled, and
        // that must stay silent too.
        if (!alive.expired() && !result.ok() && !result.error().isCancelled() && !token.isCancelled()) {
            error = std::optional<std::string>(result.error().localizedDescription());
        }
    }
    if (alive.expired()) {
        co_return;
    }
    // Reached on success, failure and cancellation alike, and also when the token was cancelled
    // before the body began. Skipping it on one of these paths would make `perform` refuse all
    // later work.
    isBusy = false;
    activity = std::string();
    m_task = TaskHandle();
}

// The new value is stored in both directions; only switching off goes on to the clean-up. The
// proposals are dropped together with the record, facts and extraction they belong to, so
// `createDraft` finds nothing left to write.
void DocumentsModel::fillEnabledChanged()
{
    const bool enabled = fillEnabled.peek();
    if (m_defaults) {
        m_defaults->setValue(fillEnabledKey, SettingsValue(enabled));
    }
    if (enabled) {
        return;
    }
    // The cancelled task clears the busy flag itself when it ends.
    m_task.cancel();
    requestReview = std::nullopt;
    fillRecord = std::nullopt;
    fillExtraction = std::nullopt;
    previewURL = std::nullopt;
    fillProposals = std::vector<DocumentFill>();
    fillFacts = std::vector<DocumentFact>();
}

// Selects the first listed record whatever was selected before, or nothing when the archive is
// empty. `refresh` is the variant that keeps the user's selection.
QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::load(CancellationToken token)
{
    auto listed = co_await m_archive->records();
    // `stopAfter` yields the result to end with when the call failed or the token was cancelled.
    // Past this point the value can be taken without another check, which holds for the same step
    // in the other bodies.
    if (auto stop = stopAfter(listed, token)) {
        co_return *stop;
    }
    std::vector<DocumentRecord> list = std::move(listed).value();
    selectedID = list.empty() ? std::nullopt : std::optional<Uuid>(list.front().id);
    records = std::move(list);
    m_loaded = true;
    co_return co_await reportSetAsideItems(token);
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::refresh(CancellationToken token)
{
    auto listed = co_await m_archive->records();
    if (auto stop = stopAfter(listed, token)) {
        co_return *stop;
    }
    std::vector<DocumentRecord> list = std::move(listed).value();
    const std::optional<Uuid> selected = selectedID.peek();
    // The selection survives if its record is still listed, even at another position. With B
    // selected, a new list A, B keeps B, while a list A, C moves the selection to A.
    const bool kept = selected && std::any_of(list.begin(), list.end(), [&selected](const DocumentRecord& record) {
        return record.id == *selected;
    });
    if (!kept) {
        selectedID = list.empty() ? std::nullopt : std::optional<Uuid>(list.front().id);
    }
    records = std::move(list);
    m_loaded = true;
    co_return co_await reportSetAsideItems(token);
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::reportSetAsideItems(CancellationToken token)
{
    auto taken = co_await m_archive->takeSetAsideItems();
    if (token.isCancelled()) {
        co_return cancelled();
    }
    // A failure to learn about set-aside items is dropped on purpose of the flow: the listing has
    // already been applied, and returning the failure would report the whole load as failed.
    if (!taken || taken.value().empty()) {
        co_return OperationResult();
    }
    const std::vector<std::string>& setAside = taken.value();
    // The message names the parent of the first path: for "/data/aside/one" it says "/data/aside".
    // It is written to `error` directly and the body still succeeds, so `runOperation` does not
    // overwrite it.
    const std::string folder = std::filesystem::path(setAside.front()).parent_path().string();
    error = std::optional<std::string>(setAside.size() == 1
            ? "A document's record could not be read. Its folder was set aside, as it was, in “" + folder + "”."
            : std::to_string(setAside.size())
                + " documents' records could not be read. Their folders were set aside, "
                  "as they were, in “"
                + folder + "”.");
    co_return OperationResult();
}

// Files are handled strictly one after another, and one that fails does not stop those behind it.
// With a.pdf failing, b.doc filed without text and c.pdf filed normally, the message has two
// lines, for a.pdf and b.doc, and c.pdf ends up selected.
QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::importFiles(
    std::vector<std::string> paths, CancellationToken token)
{
    std::vector<std::string> failures;
    for (const std::string& path : paths) {
        if (token.isCancelled()) {
            co_return cancelled();
        }
        auto imported = co_await m_archive->importDocument(path, token);
        // Cancellation is checked before the failure is noted, otherwise a cancelled import would
        // be collected as a line for the user.
        if (token.isCancelled() || (!imported && imported.error().isCancelled())) {
            co_return cancelled();
        }
        if (!imported) {
            failures.push_back(
                std::filesystem::path(path).filename().string() + ": " + imported.error().localizedDescription());
            continue;
        }
        // Filed, but its text could not be read: the user learns why (the record's notice does not say).
        if (const std::optional<std::string>& reason = imported.value().extractionFailure) {
            failures.push_back(std::filesystem::path(path).filename().string() + ": " + *reason);
        }
        // Overwritten by each filed document, so the last one wins. If none was filed the earlier
        // selection stays.
        selectedID = std::optional<Uuid>(imported.value().record.id);
    }
    auto listed = co_await m_archive->records();
    if (auto stop = stopAfter(listed, token)) {
        co_return *stop;
    }
    records = std::move(listed).value();
    m_loaded = true;
    if (!failures.empty()) {
        std::string lines;
        for (const std::string& line : failures) {
            lines += (lines.empty() ? "" : "\n") + line;
        }
        // Set only after the listing has succeeded, and as a message beside a successful result,
        // because the documents that were filed should appear together with the complaints.
        error = std::optional<std::string>(std::move(lines));
    }
    co_return OperationResult();
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::loadFacts(CancellationToken token)
{
    auto read = co_await m_archive->personalFacts();
    if (auto stop = stopAfter(read, token)) {
        co_return *stop;
    }
    std::vector<DocumentFact> list = std::move(read).value();
    // Ticks are carried over only for facts that still exist; an identifier whose fact is gone
    // would otherwise linger in the selection.
    std::set<Uuid> kept;
    for (const DocumentFact& fact : list) {
        if (selectedFactIDs.peek().count(fact.id) != 0) {
            kept.insert(fact.id);
        }
    }
    facts = std::move(list);
    selectedFactIDs = std::move(kept);
    co_return OperationResult();
}

// Label and value are trimmed before they are checked and stored, so input of blanks alone is
// refused without starting an operation; `source` is kept as given.
void DocumentsModel::saveFact(const std::string& label, const std::string& value, const std::string& source)
{
    const std::string newLabel(documenttext::trimWhiteSpaceAndLineBreaks(label));
    const std::string newValue(documenttext::trimWhiteSpaceAndLineBreaks(value));
    if (newLabel.empty() || newValue.empty()) {
        error = std::optional<std::string>("Enter a field name and value.");
        return;
    }
    perform("Saving approved information locally",
        [this, newLabel, newValue, source](CancellationToken token) -> QCoro::Task<OperationResult> {
            // The list is read afresh instead of taken from `facts`, which may be stale or not
            // loaded yet. The save writes the whole list back, so starting from an old copy would
            // lose facts.
            auto read = co_await m_archive->personalFacts();
            if (auto stop = stopAfter(read, token)) {
                co_return *stop;
            }
            std::vector<DocumentFact> list = std::move(read).value();
            const auto existing = std::find_if(list.begin(), list.end(),
                [&newLabel](const DocumentFact& fact) { return sameLabel(fact.label, newLabel); });
            // A label may hold one value. With "Phone" = "123" stored, saving "phone" = "123"
            // succeeds without writing, while "phone" = "456" is refused so that a known value is
            // not silently replaced.
            if (existing != list.end()) {
                if (existing->value == newValue) {
                    co_return OperationResult();
                }
                co_return Failure(DocumentFailure::document("A different value already exists for this field. "
                                                            "Review and remove the old fact before replacing it."));
            }
            list.push_back(DocumentFact{Uuid::random(), newLabel, newValue, source, Date::now()});
            auto written = co_await m_archive->savePersonalFacts(list);
            if (auto stop = stopAfter(written, token)) {
                co_return *stop;
            }
            facts = std::move(list);
            co_return OperationResult();
        });
}

// An identifier that is not in the stored list removes nothing and the list is written back
// unchanged. The tick goes only after the save has succeeded, so a failed removal leaves both the
// fact and its selection in place.
QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::removeFact(Uuid id, CancellationToken token)
{
    auto read = co_await m_archive->personalFacts();
    if (auto stop = stopAfter(read, token)) {
        co_return *stop;
    }
    std::vector<DocumentFact> list = std::move(read).value();
    std::erase_if(list, [&id](const DocumentFact& fact) { return fact.id == id; });
    auto written = co_await m_archive->savePersonalFacts(list);
    if (auto stop = stopAfter(written, token)) {
        co_return *stop;
    }
    facts = std::move(list);
    std::set<Uuid> chosen = selectedFactIDs.peek();
    chosen.erase(id);
    selectedFactIDs = std::move(chosen);
    co_return OperationResult();
}

void DocumentsModel::setStatus(DocumentRecord::Status status, const std::string& note)
{
    std::optional<DocumentRecord> record = selectedRecord();
    if (!record) {
        return;
    }
    // Trimming serves this test alone; the note is stored as entered, up to the limit. Other
    // statuses accept an empty note, which then replaces the one the record had.
    if (status == DocumentRecord::Status::completed && documenttext::trimWhiteSpaceAndLineBreaks(note).empty()) {
        error = std::optional<std::string>("Record what was completed and where the submission or payment proof is "
                                           "saved. Preparing a draft does not complete the task.");
        return;
    }
    // This changes the local copy. The shown records change only when the saved archive has been
    // listed again, so a failed save does not show a status that was not stored.
    record->status = status;
    record->reviewedCompletionNote = documenttext::firstCharacters(note, maximumCompletionNote);
    perform("Saving document status",
        [this, record = std::move(*record)](CancellationToken token) -> QCoro::Task<OperationResult> {
            auto listed = co_await saveThenList(m_archive, record, token);
            if (auto stop = stopAfter(listed, token)) {
                co_return *stop;
            }
            records = std::move(listed).value();
            co_return OperationResult();
        });
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::openArchiveFolder(CancellationToken token)
{
    auto prepared = co_await m_archive->preparePersonalInformation();
    if (auto stop = stopAfter(prepared, token)) {
        co_return *stop;
    }
    showInFileManager(openFolder, m_archive->root());
    co_return OperationResult();
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::revealOriginal(
    DocumentRecord record, CancellationToken token)
{
    auto resolved = co_await m_archive->url(documentItemPath(record, record.filename));
    if (auto stop = stopAfter(resolved, token)) {
        co_return *stop;
    }
    showInFileManager(revealFile, resolved.value());
    co_return OperationResult();
}

void DocumentsModel::revealDraft(const std::string& file)
{
    showInFileManager(revealFile, file);
}

void DocumentsModel::showInFileManager(
    const std::function<void(const std::string&, std::function<void()>)>& show, const std::string& path)
{
    if (!show) {
        return;
    }
    // The callback may arrive after the model is gone, so it carries a weak marker and its own
    // copy of the path, and uses `this` only while the marker is alive. The empty `show` was
    // turned away above because calling an empty std::function throws.
    show(path, [alive = std::weak_ptr<bool>(m_alive), this, path] {
        if (!alive.expired()) {
            error = std::optional<std::string>(fileManagerFailureMessage(path));
        }
    });
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::openDraft(
    std::string name, DocumentRecord record, CancellationToken token)
{
    auto resolved = co_await m_archive->url(documentItemPath(record, name));
    if (auto stop = stopAfter(resolved, token)) {
        co_return *stop;
    }
    previewURL = std::optional<std::string>(resolved.value());
    co_return OperationResult();
}

// Needs the switch on and a complete filling reply; otherwise it does nothing, without a message.
// The capture list copies record, facts, proposals and extraction together before the task starts,
// so later changes to the observables cannot mix two replies. The captured `facts` are
// `fillFacts`, those sent with the request, not the current list.
void DocumentsModel::createDraft()
{
    if (!fillEnabled.peek() || !fillRecord.peek() || !fillExtraction.peek() || fillProposals.peek().empty()) {
        return;
    }
    perform("Creating a local filled draft",
        [this, record = *fillRecord.peek(), facts = fillFacts.peek(), proposals = fillProposals.peek(),
            extraction = *fillExtraction.peek()](
            CancellationToken token) { return writeDraft(record, facts, proposals, extraction, token); });
}

QCoro::Task<DocumentsModel::OperationResult> DocumentsModel::writeDraft(DocumentRecord captured,
    std::vector<DocumentFact> sentFacts, std::vector<DocumentFill> proposals, DocumentExtraction extraction,
    CancellationToken token)
{
    // A record with 19 drafts may get one more, one with 20 is refused before anything is read or
    // written.
    if (captured.drafts.size() >= maximumDrafts) {
        co_return Failure(DocumentFailure::document(
            "This document has 20 saved drafts. Use the file manager to organize older drafts before continuing."));
    }
    auto read = co_await m_archive->personalFacts();
    if (auto stop = stopAfter(read, token)) {
        co_return *stop;
    }
    const std::vector<DocumentFact>& stored = read.value();
    for (const DocumentFact& fact : sentFacts) {
        // Facts are compared whole, so an edited or removed one stops the draft, since the
        // proposals rest on the old values. Facts added to the store in the meantime do not
        // matter.
        if (std::find(stored.begin(), stored.end(), fact) == stored.end()) {
            co_return Failure(DocumentFailure::document("Personal information changed after the suggestions were "
                                                        "prepared. Review a new filling request."));
        }
    }
    // The draft is saved into its record even when the operation is cancelled meanwhile, so the
    // archive is held here rather than reached through the model.
    const std::shared_ptr<DocumentArchiving> keptArchive = m_archive;
    // The listed version is preferred over the captured one, because the whole record is saved
    // below: a status set after the request was made would otherwise be undone. The captured copy
    // serves when the record is no longer listed.
    DocumentRecord record = captured;
    for (const DocumentRecord& current : records.peek()) {
        if (current.id == captured.id) {
            record = current;
            break;
        }
    }
    // From here until the record is saved only failures end the operation, not the token. Leaving
    // between the two calls would keep a draft file that no record mentions.
    auto written = co_await keptArchive->createDraft(record, proposals, sentFacts, extraction, token);
    if (!written) {
        co_return Failure(written.error());
    }
    record.drafts.push_back(written.value());
    auto saved = co_await keptArchive->save(record);
    if (!saved) {
        co_return Failure(saved.error());
    }
    // Destroying the model also cancels the token, so this must come before `m_archive` and the
    // observables are used again.
    if (token.isCancelled()) {
        co_return cancelled();
    }
    auto listed = co_await m_archive->records();
    if (auto stop = stopAfter(listed, token)) {
        co_return *stop;
    }
    auto resolved = co_await m_archive->url(documentItemPath(record, record.drafts.back()));
    if (auto stop = stopAfter(resolved, token)) {
        co_return *stop;
    }
    records = std::move(listed).value();
    // The updated record carries the new draft, so another draft from the same proposals counts it
    // against the limit. All three values are assigned after the last await, once the path is
    // known to resolve.
    fillRecord = std::optional<DocumentRecord>(record);
    previewURL = std::optional<std::string>(resolved.value());
    co_return OperationResult();
}

} // namespace quillfen
