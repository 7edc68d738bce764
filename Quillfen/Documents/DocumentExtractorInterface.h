#pragma once

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <string>
#include <vector>

namespace quillfen {

// Local text extraction of a filed document. The archive calls it on its own thread, holding the
// archive for the whole call; it writes nothing.
class DocumentExtractor {
public:
    virtual ~DocumentExtractor() = default;

    // Digests the file at `path` (SHA-256), extracts its text on this computer and digests it again.
    // Fails with "The document changed while being read. Try again." when the digests differ, with
    // the extractor's own sentences for documents it cannot read, and with a cancellation when
    // `token` is cancelled.
    virtual Result<DocumentExtraction, DocumentFailure> extractLocalText(
        const std::string& path, const CancellationToken& token)
        = 0;
};

// Writes a filled copy of a filed document as a new PDF draft. Called on the archive's thread.
class DocumentFormFiller {
public:
    virtual ~DocumentFormFiller() = default;

    // Writes the filled PDF at `draft` (which does not exist yet) from the filed document at `source`,
    // which it never changes. Before writing it checks `fills` again as a form-answers reply against
    // `extraction` and `facts`; a rejection, a file changed since the extraction, a form it cannot
    // fill or a value that does not fit ends it with that DocumentError and nothing written. Fails
    // with "The filled draft could not be saved. The original is unchanged." when the draft cannot be
    // written, and with a cancellation when `token` is cancelled.
    virtual Result<void, DocumentFailure> fillDraft(const std::string& source, const std::string& draft,
        const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
        const DocumentExtraction& extraction, const CancellationToken& token)
        = 0;
};

} // namespace quillfen
