#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> before them.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillfen/Documents/DocumentAIConnection.h"
#include "Quillfen/Documents/DocumentArchiving.h"
#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Documents/DocumentRequestReview.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QCoroTask>

namespace quillfen {

// The documents module's one model: what the documents views show (records, selection, personal
// facts, progress and message, the request waiting for consent, the proposed form answers) and every
// documents operation, run one at a time against the archive. Main thread only.
class DocumentsModel {
public:
    // What an operation ends with: nothing, or the failure the user reads (a cancellation is never
    // shown).
    using OperationResult = Result<void, DocumentFailure>;
    // An operation's body, awaited in the model's task. It checks the token after every await, and a
    // cancelled operation applies nothing and reports nothing.
    using Operation = std::function<QCoro::Task<OperationResult>(CancellationToken)>;

    static constexpr const char* busyMessage
        = "Wait for the current document operation to finish cancelling or complete.";
    static constexpr const char* fillEnabledKey = "documentsFillEnabled";

    DocumentsModel(std::shared_ptr<DocumentArchiving> archive, SettingsStore* defaults);
    // Cancels a running operation; its task ends without touching the model.
    ~DocumentsModel();
    DocumentsModel(const DocumentsModel&) = delete;
    DocumentsModel& operator=(const DocumentsModel&) = delete;

    DocumentArchiving& archive() const { return *m_archive; }
    SettingsStore* defaults() const { return m_defaults; }

    // The archive's items as last listed, newest import first.
    Observable<std::vector<DocumentRecord>> records;
    // The record shown in the detail view.
    Observable<std::optional<Uuid>> selectedID;
    // The personal facts as last read, in file order, and those ticked for the next filling request.
    Observable<std::vector<DocumentFact>> facts;
    Observable<std::set<Uuid>> selectedFactIDs;
    // An operation is running, with its progress text; the last message for the user.
    Observable<bool> isBusy{false};
    Observable<std::string> activity;
    Observable<std::optional<std::string>> error;
    // The assistant request waiting for the user's consent.
    Observable<std::optional<DocumentRequestReview>, ObservableAnnouncement::always> requestReview;
    // The proposed form answers of the last filling reply, the facts they may use, the extraction and
    // the record they were made for.
    Observable<std::vector<DocumentFill>> fillProposals;
    Observable<std::vector<DocumentFact>> fillFacts;
    Observable<std::optional<DocumentExtraction>, ObservableAnnouncement::always> fillExtraction;
    Observable<std::optional<DocumentRecord>> fillRecord;
    // The file shown in the draft preview.
    Observable<std::optional<std::string>> previewURL;
    // Form filling is switched on (stored under "documentsFillEnabled"). Switching it off stops the
    // running operation and drops the pending request, the proposals and the preview.
    Observable<bool> fillEnabled{false};

    // The record whose identifier is `selectedID`.
    std::optional<DocumentRecord> selectedRecord() const;
    // The first listing of the archive has succeeded.
    bool loaded() const { return m_loaded; }

    // Runs `operation` as the one current operation: while another runs, only shows the busy message;
    // otherwise marks the model busy with `activityText`, clears the message and starts the task,
    // which shows the operation's failure (unless cancelled) and resets the busy flag, the activity
    // and the task when it ends, however it ends.
    void perform(std::string activityText, Operation operation);
    // The running operation's task; invalid when none runs. Cancelling it stops the operation.
    const TaskHandle& task() const { return m_task; }

    // Operation bodies, handed to `perform` with the activity texts of the views.
    QCoro::Task<OperationResult> load(CancellationToken token);
    QCoro::Task<OperationResult> refresh(CancellationToken token);
    // Tells, in `error`, where the listing just made set damaged items aside.
    QCoro::Task<OperationResult> reportSetAsideItems(CancellationToken token);
    // Files each document in the given order and selects the last one filed; each that fails, and each
    // filed whose text could not be extracted, is reported after the listing, one line each: its file
    // name, ": " and the reason.
    QCoro::Task<OperationResult> importFiles(std::vector<std::string> paths, CancellationToken token);
    QCoro::Task<OperationResult> loadFacts(CancellationToken token);
    QCoro::Task<OperationResult> removeFact(Uuid id, CancellationToken token);
    QCoro::Task<OperationResult> openArchiveFolder(CancellationToken token);
    QCoro::Task<OperationResult> revealOriginal(DocumentRecord record, CancellationToken token);
    QCoro::Task<OperationResult> openDraft(std::string name, DocumentRecord record, CancellationToken token);

    // Entry points that check their input and then start their own operation.
    void saveFact(const std::string& label, const std::string& value, const std::string& source);
    void setStatus(DocumentRecord::Status status, const std::string& note);
    // Extracts the selected record's text locally and leaves the request for the user's consent in
    // `requestReview`; nothing is sent.
    void prepareRequest(DocumentAIConnection connection, bool filling);
    // The user's consent to the pending review with this identifier: sends it and applies the reply.
    void approve(const DocumentRequestReview& review);
    // Writes a filled draft from the proposals and shows it in the preview.
    void createDraft();

    // Shows a filled draft in the desktop's file manager, or says in `error` where it is.
    void revealDraft(const std::string& file);

    // How folders and files are shown in the desktop's file manager; nothing is shown when empty. Each
    // calls `notShown` on the main thread when no file manager could show the item.
    std::function<void(const std::string& folder, std::function<void()> notShown)> openFolder;
    std::function<void(const std::string& file, std::function<void()> notShown)> revealFile;

private:
    QCoro::Task<> runOperation(Operation operation, CancellationToken token);
    QCoro::Task<OperationResult> prepareReview(DocumentRecord record, DocumentAIConnection connection, bool filling,
        std::set<Uuid> chosen, CancellationToken token);
    QCoro::Task<OperationResult> sendReview(DocumentRequestReview review, CancellationToken token);
    QCoro::Task<OperationResult> writeDraft(DocumentRecord record, std::vector<DocumentFact> facts,
        std::vector<DocumentFill> proposals, DocumentExtraction extraction, CancellationToken token);
    void fillEnabledChanged();
    // Hands `path` to `show` (`openFolder` or `revealFile`), telling in `error` where it is when no file
    // manager could show it.
    void showInFileManager(
        const std::function<void(const std::string&, std::function<void()>)>& show, const std::string& path);

    std::shared_ptr<DocumentArchiving> m_archive;
    SettingsStore* m_defaults = nullptr;
    TaskHandle m_task;
    bool m_loaded = false;
    // Expires with the model, so that a task resuming after it is gone touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The path of a file in a record's item folder, relative to the archive root.
std::string documentItemPath(const DocumentRecord& record, const std::string& name);

} // namespace quillfen
