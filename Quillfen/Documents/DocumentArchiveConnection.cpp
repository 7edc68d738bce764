#include "Quillfen/Documents/DocumentArchiveConnection.h"

#include <utility>

namespace quillfen {

namespace {

constexpr const char* unavailable = "Filing documents is not available on this build yet.";

// Until the archive is built in: an empty inbox, and every change refused with a plain message.
class UnavailableDocumentArchive final : public DocumentArchiving {
public:
    explicit UnavailableDocumentArchive(std::string root)
        : m_root(std::move(root))
    {
    }
    std::string root() const override { return m_root; }
    Outcome<std::vector<DocumentRecord>> records() override { co_return std::vector<DocumentRecord>(); }
    Outcome<DocumentRecord> importDocument(std::string, CancellationToken) override { co_return refused(); }
    Outcome<void> save(DocumentRecord) override { co_return refused(); }
    Outcome<std::vector<DocumentFact>> personalFacts() override { co_return std::vector<DocumentFact>(); }
    Outcome<void> savePersonalFacts(std::vector<DocumentFact>) override { co_return refused(); }
    Outcome<void> preparePersonalInformation() override { co_return refused(); }
    Outcome<std::string> url(std::string) override { co_return refused(); }
    Outcome<DocumentExtraction> extractText(DocumentRecord, CancellationToken) override { co_return refused(); }
    Outcome<std::string> createDraft(DocumentRecord, std::vector<DocumentFill>, std::vector<DocumentFact>,
        DocumentExtraction, CancellationToken) override
    {
        co_return refused();
    }

private:
    static Failure<DocumentFailure> refused() { return Failure(DocumentFailure::document(unavailable)); }
    std::string m_root;
};

} // namespace

std::shared_ptr<DocumentArchiving> makeDocumentArchive(std::string root)
{
    return std::make_shared<UnavailableDocumentArchive>(std::move(root));
}

} // namespace quillfen
