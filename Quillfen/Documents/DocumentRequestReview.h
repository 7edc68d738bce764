#pragma once

#include "Quillfen/Documents/DocumentAIConnection.h"
#include "Quillfen/Documents/DocumentRecords.h"

#include <vector>

namespace quillfen {

// One assistant request that waits for the user's consent: everything it would send.
struct DocumentRequestReview {
    Uuid id = Uuid::random();
    DocumentRecord record;
    DocumentExtraction extraction;
    std::vector<DocumentFact> facts;
    DocumentAIConnection connection;
    bool filling = false;
};

} // namespace quillfen
