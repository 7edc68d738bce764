#pragma once

#include "Quillfen/Documents/DocumentAIConnection.h"
#include "Quillfen/Documents/DocumentRecords.h"

#include <vector>

namespace quillfen {

// A document request waiting for the user's decision: what it would send about which document, with
// which personal facts, along which route and for which purpose. A value: later changes to the
// record, the facts or the settings leave a pending review as it was built. Not stored.
struct DocumentRequestReview {
    Uuid id = Uuid::random();
    DocumentRecord record;
    // The extracted text, notice, fields and source digest the request would use.
    DocumentExtraction extraction;
    // The personal facts selected for this request.
    std::vector<DocumentFact> facts;
    DocumentAIConnection connection;
    // A request for form suggestions; otherwise a document analysis.
    bool filling = false;
};

} // namespace quillfen
