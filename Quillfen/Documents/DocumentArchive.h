#pragma once

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

class QThreadPool;

namespace quillfen {

class DocumentArchiveStore;
class DocumentExtractor;
class DocumentFormFiller;

// The documents module's one store on disk (see DocumentArchiveStore for its layout and rules), as
// the main thread uses it: every operation runs on the archive's own thread, one at a time in the
// order asked for, and is awaited. Extraction and form filling run inside the operations that need
// them and hold the archive meanwhile. Move-only; destroying it waits for the running operation.
class DocumentArchive {
public:
    // The archive folder under the user's data folder: "<XDG data>/com.quillfen.Halvane/Documents".
    static std::string defaultRoot();

    // Creating the archive touches nothing on disk.
    explicit DocumentArchive(std::string root, std::shared_ptr<DocumentExtractor> extractor = {},
        std::shared_ptr<DocumentFormFiller> filler = {});
    DocumentArchive(DocumentArchive&&) noexcept;
    DocumentArchive& operator=(DocumentArchive&&) noexcept;
    ~DocumentArchive();

    const std::string& root() const { return m_root; }

    // The guarded absolute path of an archive-relative path (an item's filed copy or a draft).
    QCoro::Task<Result<std::string, DocumentFailure>> url(std::string relativePath) const;
    QCoro::Task<Result<void, DocumentFailure>> ensureDirectories() const;
    QCoro::Task<Result<void, DocumentFailure>> preparePersonalInformation(CancellationToken token = {}) const;
    QCoro::Task<Result<void, DocumentFailure>> writeProtected(std::string bytes, std::string relativePath) const;
    QCoro::Task<Result<std::vector<DocumentRecord>, DocumentFailure>> records() const;
    QCoro::Task<Result<std::vector<std::string>, DocumentFailure>> takeSetAsideItems() const;
    QCoro::Task<Result<DocumentImport, DocumentFailure>> importDocument(
        std::string path, CancellationToken token = {}) const;
    QCoro::Task<Result<void, DocumentFailure>> save(DocumentRecord record) const;
    QCoro::Task<Result<std::vector<DocumentFact>, DocumentFailure>> personalFacts() const;
    QCoro::Task<Result<void, DocumentFailure>> savePersonalFacts(
        std::vector<DocumentFact> facts, CancellationToken token = {}) const;
    QCoro::Task<Result<DocumentExtraction, DocumentFailure>> extractText(
        DocumentRecord record, CancellationToken token = {}) const;
    QCoro::Task<Result<std::string, DocumentFailure>> readExtractionReport(DocumentRecord record) const;
    QCoro::Task<Result<std::string, DocumentFailure>> createDraft(DocumentRecord record,
        std::vector<DocumentFill> fills, std::vector<DocumentFact> facts, DocumentExtraction extraction,
        CancellationToken token = {}) const;

private:
    std::string m_root;
    std::shared_ptr<DocumentArchiveStore> m_store;
    std::unique_ptr<QThreadPool> m_queue;
};

} // namespace quillfen
