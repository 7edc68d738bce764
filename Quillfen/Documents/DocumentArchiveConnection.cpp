/*
 * Adapts the move-only DocumentArchive to the DocumentArchiving interface, so that callers depend
 * on the interface alone. Calls are forwarded with their arguments moved along, and the archive's
 * own task is returned without being awaited here; order and threading stay the archive's
 * business.
 */
#include "Quillfen/Documents/DocumentArchiveConnection.h"

#include "Quillfen/Documents/DocumentArchive.h"

#include <utility>

namespace quillfen {

namespace {

// The model's archive calls, answered by the document archive on its own thread.
class ArchiveConnection final : public DocumentArchiving {
public:
    explicit ArchiveConnection(DocumentArchive archive)
        : m_archive(std::move(archive))
    {
    }

    // Answered at once on the calling thread, as the root is a plain member and needs no turn in
    // the queue.
    std::string root() const override { return m_archive.root(); }
    Outcome<std::vector<DocumentRecord>> records() override { return m_archive.records(); }
    Outcome<std::vector<std::string>> takeSetAsideItems() override { return m_archive.takeSetAsideItems(); }
    Outcome<DocumentImport> importDocument(std::string path, CancellationToken token) override
    {
        return m_archive.importDocument(std::move(path), std::move(token));
    }
    Outcome<void> save(DocumentRecord record) override { return m_archive.save(std::move(record)); }
    Outcome<std::vector<DocumentFact>> personalFacts() override { return m_archive.personalFacts(); }
    // The interface passes no token here, so the archive's default one is used and the caller has
    // no means to cancel.
    Outcome<void> savePersonalFacts(std::vector<DocumentFact> facts) override
    {
        return m_archive.savePersonalFacts(std::move(facts));
    }
    Outcome<void> preparePersonalInformation() override { return m_archive.preparePersonalInformation(); }
    Outcome<std::string> url(std::string relativePath) override { return m_archive.url(std::move(relativePath)); }
    Outcome<DocumentExtraction> extractText(DocumentRecord record, CancellationToken token) override
    {
        return m_archive.extractText(std::move(record), std::move(token));
    }
    Outcome<std::string> readExtractionReport(DocumentRecord record) override
    {
        return m_archive.readExtractionReport(std::move(record));
    }
    Outcome<std::string> createDraft(DocumentRecord record, std::vector<DocumentFill> fills,
        std::vector<DocumentFact> facts, DocumentExtraction extraction, CancellationToken token) override
    {
        return m_archive.createDraft(
            std::move(record), std::move(fills), std::move(facts), std::move(extraction), std::move(token));
    }

private:
    // Held by value: when the last owner lets go of the connection, that thread waits for the
    // running operation.
    DocumentArchive m_archive;
};

} // namespace

// Both helpers may be empty. Without an extractor an import still files the document, with a
// notice that extraction failed; without a filler, creating a draft fails.
std::shared_ptr<DocumentArchiving> makeDocumentArchive(
    std::string root, std::shared_ptr<DocumentExtractor> extractor, std::shared_ptr<DocumentFormFiller> filler)
{
    return std::make_shared<ArchiveConnection>(
        DocumentArchive(std::move(root), std::move(extractor), std::move(filler)));
}

} // namespace quillfen
