#include "platform/Documents/DocumentBackend.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// Where the module cannot be opened: every call fails and says why.
class UnavailableDocumentBackend final : public DocumentBackend {
public:
    explicit UnavailableDocumentBackend(std::string reason)
        : m_reason("Document reading is not available on this system: " + std::move(reason))
    {
    }

    Result<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdf(const std::string&) override
    {
        // This failure type has no room for a text, so the reason is not passed on here.
        return Failure(PdfOpenFailure::unreadable);
    }
    Result<std::unique_ptr<PdfDocument>, std::string> pdfOfImage(const RasterImage&) override
    {
        return Failure(m_reason);
    }
    Result<RecognizedText, std::string> recognizeText(const RasterImage&, std::size_t) override
    {
        return Failure(m_reason);
    }
    std::optional<DecodedImage> decodeImage(const std::string&, int) override { return std::nullopt; }
    std::optional<std::string> zipEntry(const std::string&, const std::string&, std::size_t) override
    {
        return std::nullopt;
    }
    TextExtent measureText(const std::string&, double, bool, double) override
    {
        // Nothing fits a font that cannot be measured.
        return TextExtent{1e9, 1e9, {}};
    }

private:
    std::string m_reason;
};

DocumentBackend* openSystemBackend()
{
    using CreateFunction = DocumentBackend* (*)();
    auto symbol = backendModuleSymbol("quillfen-documents", "quillfenCreateDocumentBackend");
    if (!symbol.ok())
        return new UnavailableDocumentBackend(symbol.error());
    // The cast is unchecked: the signature must stay equal to that of the module's exported
    // function.
    return reinterpret_cast<CreateFunction>(symbol.value())();
}

} // namespace

DocumentBackend& DocumentBackend::system()
{
    // Kept by pointer and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static DocumentBackend* backend = openSystemBackend();
    return *backend;
}

} // namespace quillfen
