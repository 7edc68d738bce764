#pragma once

#include "Quillfen/Documents/DocumentRecords.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillfen {

// The checks between the assistant's replies and the user's records: a reply becomes a value only
// when it passes all of them, else it is refused with the DocumentError the user reads. The checks
// are pure and keep no state.

// The form-answers reply: a JSON object whose one required member "fields" lists the answers.
struct DocumentFillEnvelope {
    std::vector<DocumentFill> fields;
};

namespace documentreply {
inline constexpr std::size_t maximumReplyBytes = 80'000;
inline constexpr const char* oversizedMessage = "The provider response exceeded the document limit.";
inline constexpr const char* unreadableMessage
    = "The provider did not return a readable document result. Your original is unchanged; you can retry.";
inline constexpr const char* analysisTooLargeMessage = "The analysis was too large. Try a smaller document.";
inline constexpr const char* noUsableFieldsMessage = "No usable fields were found. Add the missing personal "
                                                     "information or use a PDF form with labeled fields.";
inline constexpr const char* invalidFieldsMessage = "The proposed form fields were invalid. No document was changed.";
inline constexpr const char* unknownFieldMessage = "The provider referenced an unknown or duplicate form field.";
inline constexpr const char* drawOverFieldsMessage = "Use the PDF's existing text fields instead of drawing over them.";
} // namespace documentreply

// Decodes a reply as one value of type T (DocumentAssessment or DocumentFillEnvelope): refuses a
// reply over 80,000 UTF-8 bytes, trims white space and line breaks, unwraps one Markdown code fence
// that encloses the whole text, and decodes the rest strictly as JSON. Every decoding failure is
// the one "not readable" sentence.
template <typename T> Result<T, DocumentError> decodeDocumentReply(std::string_view reply);
template <> Result<DocumentAssessment, DocumentError> decodeDocumentReply<DocumentAssessment>(std::string_view reply);
template <>
Result<DocumentFillEnvelope, DocumentError> decodeDocumentReply<DocumentFillEnvelope>(std::string_view reply);

// An analysis reply, checked against the length limits of its texts and lists; returned unchanged.
Result<DocumentAssessment, DocumentError> analysisFromReply(std::string_view reply);

// A form-answers reply, checked answer by answer against the request's extraction and the facts the
// user selected for it; all answers in reply order, or the first failure.
Result<std::vector<DocumentFill>, DocumentError> fillsFromReply(
    std::string_view reply, const DocumentExtraction& extraction, const std::vector<DocumentFact>& facts);

// The form-answers reply that `fills` would be: {"fields":[...]}, as the standard coder writes it.
Result<std::string, std::string> encodeFillsAsReply(const std::vector<DocumentFill>& fills);

} // namespace quillfen
