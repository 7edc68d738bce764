#pragma once

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Documents/DocumentRequestReview.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <cstddef>
#include <string>
#include <vector>

namespace quillfen {

// The largest request text, in bytes of UTF-8, and the longest piece one message carries, in
// user-perceived characters.
inline constexpr std::size_t documentRequestByteLimit = 28'000;
inline constexpr std::size_t documentRequestPieceCharacters = 4'000;

// The instructions of an analysis and of a filling request.
const std::string& documentAnalysisInstructions();
const std::string& documentFillingInstructions();

// The exact user text of a request: the document between its untrusted-data frame lines, then the
// form's existing fields and the chosen facts as JSON arrays.
std::string documentRequestText(const DocumentRequestReview& review);

// The text cut into consecutive pieces of at most 4,000 user-perceived characters; none for an
// empty text.
std::vector<std::string> documentRequestPieces(const std::string& text);

// The relayed purpose of a connection's model.
std::string documentRequestPurpose(const DocumentAIConnection& connection);

// Sends the user text with these instructions through the connection's hosted relay and returns the
// assistant's reply text. A text over 28,000 bytes is refused before anything is sent.
QCoro::Task<Result<std::string, DocumentFailure>> sendDocumentRequest(const DocumentAIConnection& connection,
    std::string userText, std::string systemPrompt, CancellationToken token = {});

} // namespace quillfen
