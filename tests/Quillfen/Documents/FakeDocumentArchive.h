#pragma once

// An archive in memory for the documents model's tests: records and facts as lists, scripted
// failures and extraction, a log of calls, and an optional pause on a manual clock before every
// answer, so that a test can cancel an operation while it waits.

#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/DocumentArchiving.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::documentstesting {

class FakeDocumentArchive final : public DocumentArchiving {
public:
    std::vector<DocumentRecord> storedRecords;
    std::vector<DocumentFact> storedFacts;
    // Import: files whose name is listed here fail with the sentence.
    std::map<std::string, std::string> refusedImports;
    DocumentExtraction extraction;
    // Extraction (and an import's extraction) fails with the sentence.
    std::optional<std::string> extractionFailure;
    std::optional<std::string> listingFailure;
    // What the next take of set-aside items gives.
    std::vector<std::string> setAsideItems;
    std::optional<std::string> saveFailure;
    std::optional<std::string> draftFailure;
    std::vector<std::string> calls;
    // When set, every answer waits one second on this clock.
    std::shared_ptr<ManualClock> pause;
    std::string rootFolder = "/archive";
    int draftsWritten = 0;

    std::string root() const override { return rootFolder; }

    Outcome<std::vector<DocumentRecord>> records() override
    {
        calls.push_back("records");
        co_await wait();
        if (listingFailure) {
            co_return Failure(DocumentFailure::document(*listingFailure));
        }
        co_return std::vector<DocumentRecord>(storedRecords);
    }
    Outcome<std::vector<std::string>> takeSetAsideItems() override { co_return std::exchange(setAsideItems, {}); }
    Outcome<DocumentImport> importDocument(std::string path, CancellationToken) override
    {
        calls.push_back("import " + path);
        co_await wait();
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (const auto refused = refusedImports.find(name); refused != refusedImports.end()) {
            co_return Failure(DocumentFailure::document(refused->second));
        }
        DocumentRecord record;
        record.id = Uuid::random();
        record.filename = "Original-" + name;
        record.importedAt = Date::fromReference(1000.0 + static_cast<double>(storedRecords.size()));
        // As the archive does: a failed extraction files the document with the fixed notice.
        if (extractionFailure) {
            record.extractionNotice = std::string(DocumentArchiveStore::extractionFailedNotice);
        }
        storedRecords.insert(storedRecords.begin(), record);
        co_return DocumentImport{record, extractionFailure};
    }
    Outcome<void> save(DocumentRecord record) override
    {
        calls.push_back("save");
        co_await wait();
        if (saveFailure) {
            co_return Failure(DocumentFailure::document(*saveFailure));
        }
        for (DocumentRecord& stored : storedRecords) {
            if (stored.id == record.id) {
                stored = record;
            }
        }
        co_return Result<void, DocumentFailure>();
    }
    Outcome<std::vector<DocumentFact>> personalFacts() override
    {
        calls.push_back("personalFacts");
        co_await wait();
        co_return std::vector<DocumentFact>(storedFacts);
    }
    Outcome<void> savePersonalFacts(std::vector<DocumentFact> facts) override
    {
        calls.push_back("savePersonalFacts");
        co_await wait();
        storedFacts = std::move(facts);
        co_return Result<void, DocumentFailure>();
    }
    Outcome<void> preparePersonalInformation() override
    {
        calls.push_back("preparePersonalInformation");
        co_await wait();
        co_return Result<void, DocumentFailure>();
    }
    Outcome<std::string> url(std::string relativePath) override
    {
        calls.push_back("url " + relativePath);
        co_await wait();
        co_return rootFolder + "/" + relativePath;
    }
    Outcome<DocumentExtraction> extractText(DocumentRecord, CancellationToken) override
    {
        calls.push_back("extractText");
        co_await wait();
        if (extractionFailure) {
            co_return Failure(DocumentFailure::document(*extractionFailure));
        }
        co_return DocumentExtraction(extraction);
    }
    // The extraction reports by record identity (text); a record without one has none to read.
    std::map<std::string, std::string> extractionReports;
    Outcome<std::string> readExtractionReport(DocumentRecord record) override
    {
        calls.push_back("readExtractionReport");
        co_await wait();
        const auto found = extractionReports.find(record.id.toString());
        if (found == extractionReports.end()) {
            co_return Failure(DocumentFailure::system("The file “Extraction.md” couldn’t be opened."));
        }
        co_return std::string(found->second);
    }
    Outcome<std::string> createDraft(DocumentRecord, std::vector<DocumentFill>, std::vector<DocumentFact>,
        DocumentExtraction, CancellationToken) override
    {
        calls.push_back("createDraft");
        co_await wait();
        if (draftFailure) {
            co_return Failure(DocumentFailure::document(*draftFailure));
        }
        ++draftsWritten;
        co_return "Draft-" + std::to_string(draftsWritten) + ".pdf";
    }

private:
    QCoro::Task<> wait()
    {
        if (pause) {
            co_await pause->sleep(std::chrono::seconds(1), CancellationToken());
        }
    }
};

} // namespace quillfen::documentstesting
