#pragma once

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <string>
#include <vector>

namespace quillfen {

// What the documents model asks of the document archive. Every call runs off the main thread in the
// archive's own order and is awaited; failures are the archive's sentences, the file system's
// descriptions or a cancellation.
class DocumentArchiving {
public:
    template <typename T> using Outcome = QCoro::Task<Result<T, DocumentFailure>>;

    virtual ~DocumentArchiving() = default;

    // The archive folder.
    virtual std::string root() const = 0;
    // Every item, newest import first.
    virtual Outcome<std::vector<DocumentRecord>> records() = 0;
    // The paths where listings set damaged items aside since the last call.
    virtual Outcome<std::vector<std::string>> takeSetAsideItems() = 0;
    // Files a copy of the document, saves its record, extracts its text locally and saves again; with
    // the record, why the text could not be extracted when it could not.
    virtual Outcome<DocumentImport> importDocument(std::string path, CancellationToken token) = 0;
    // Writes the record, its review page and the overviews.
    virtual Outcome<void> save(DocumentRecord record) = 0;
    // The personal facts in file order, and the whole list written back.
    virtual Outcome<std::vector<DocumentFact>> personalFacts() = 0;
    virtual Outcome<void> savePersonalFacts(std::vector<DocumentFact> facts) = 0;
    // Creates the archive's folders and the personal-information file when absent.
    virtual Outcome<void> preparePersonalInformation() = 0;
    // The checked location of a path relative to the archive folder.
    virtual Outcome<std::string> url(std::string relativePath) = 0;
    // Extracts the record's filed copy locally and writes its extraction report.
    virtual Outcome<DocumentExtraction> extractText(DocumentRecord record, CancellationToken token) = 0;
    // The text of the record's extraction report, as the extraction wrote it, for the user to review.
    virtual Outcome<std::string> readExtractionReport(DocumentRecord record) = 0;
    // Writes one filled draft into the record's item folder; the new draft's file name.
    virtual Outcome<std::string> createDraft(DocumentRecord record, std::vector<DocumentFill> fills,
        std::vector<DocumentFact> facts, DocumentExtraction extraction, CancellationToken token)
        = 0;
};

} // namespace quillfen
