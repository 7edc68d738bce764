#pragma once

#include "Quillfen/Documents/DocumentExtractorInterface.h"
#include "platform/Documents/DocumentBackend.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// Writes reviewed answers into a new draft PDF: into the form's existing text fields, or as text
// boxes drawn over a page of a flat form or a picture. It works only on a PDF of at most 24 pages
// that may be filled, or a single-frame picture, and only when the original is byte for byte the
// file that was reviewed. The original is only read; the draft appears whole or not at all.
class LocalDocumentFormFiller final : public DocumentFormFiller {
public:
    explicit LocalDocumentFormFiller(DocumentBackend& backend = DocumentBackend::system());

    Result<void, DocumentFailure> fillDraft(const std::string& source, const std::string& draft,
        const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
        const DocumentExtraction& extraction, const CancellationToken& token) override
    {
        return fill(source, draft, fills, facts, extraction, token);
    }

    // Fills `original` into a new PDF at `output`. Without a reviewed extraction the original is
    // extracted now.
    Result<void, DocumentFailure> fill(const std::string& original, const std::string& output,
        const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
        const std::optional<DocumentExtraction>& extraction, const CancellationToken& token) const;

    struct FittingFont {
        double pointSize = 12;
        // The value's lines as they are drawn at that size.
        std::vector<std::string> lines;
    };
    // The largest size from 12 down to 7 points (in half points) at which `value` fits `bounds`,
    // wrapped when `multiline`; fails when none does.
    Result<FittingFont, DocumentFailure> fittingFont(
        const std::string& value, bool multiline, const PdfRect& bounds) const;

private:
    DocumentBackend& m_backend;
};

} // namespace quillfen
