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

// Who receives a request sent through a connection, as the consent sheet, the form-filling confirmation
// and the progress line name it: the hosted relay ("Zentrova AI"), the provider of the user's own key
// ("OpenAI"; with its address where that is not the provider's own service), or the server on this
// computer the provider's address names, which keeps what it is sent on this computer.
struct DocumentRecipient {
    // "Zentrova AI", "OpenAI", "OpenAI at https://models.example", "the server on this computer at
    // http://127.0.0.1:8080".
    std::string name;
    bool onThisComputer = false;
    // Who processes what is sent: "OpenAI processes submitted content under its handling and retention
    // policies." and the like.
    std::string handling;
};
DocumentRecipient documentRecipient(const DocumentAIConnection& connection);

// The relayed purpose of a connection's model.
std::string documentRequestPurpose(const DocumentAIConnection& connection);

// Sends the user text with these instructions through the connection's hosted relay and returns the
// assistant's reply text. A text over 28,000 bytes is refused before anything is sent.
QCoro::Task<Result<std::string, DocumentFailure>> sendDocumentRequest(const DocumentAIConnection& connection,
    std::string userText, std::string systemPrompt, CancellationToken token = {});

} // namespace quillfen
