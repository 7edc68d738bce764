/*
 * Turns the assistant's text reply into an analysis or a list of form answers, or into a fixed
 * error sentence. Both kinds pass through decodeReply, which caps the size, trims, strips an
 * enclosing code fence, parses and decodes. Then analysisFromReply applies length limits, while
 * fillsFromReply checks the answers against the extraction and the approved facts. One bad entry
 * refuses the whole reply; nothing is shortened or dropped to make it fit.
 */
#include "Quillfen/Documents/DocumentReply.h"

#include "Quillfen/Documents/DocumentRecordsJson.h"
#include "Quillfen/Documents/DocumentText.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/JsonCoding.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quillfen {

namespace {

using documenttext::characterCount;

// Text that is not JSON and JSON of the wrong shape both end here, so the parser's or coder's
// detail is dropped.
DocumentError unreadable()
{
    return DocumentError{documentreply::unreadableMessage};
}

// The text inside a code fence that encloses the whole (trimmed) reply: after the opening line, up
// to the closing three backticks. Anything else is left as it is.
std::string_view unwrapCodeFence(std::string_view text)
{
    const std::vector<std::string_view> all = documenttext::characters(text);
    const auto isBacktick = [](std::string_view character) { return character == "`"; };
    // The size test has to come first, since stepping three places from either end of a shorter
    // vector would leave it.
    if (all.size() < 3 || !std::all_of(all.begin(), all.begin() + 3, isBacktick)
        || !std::all_of(all.end() - 3, all.end(), isBacktick))
        return text;
    const auto lineFeed = std::find(all.begin(), all.end(), std::string_view("\n"));
    // A fence on a single line has no opening line to drop; it goes back whole and then fails to
    // parse.
    if (lineFeed == all.end())
        return text;
    const std::size_t remaining = static_cast<std::size_t>(all.end() - lineFeed - 1);
    if (remaining < 3)
        return {};
    // The cut works by address, as the characters are views into the reply. Take ```json, a line
    // feed, {}, a line feed and ```: the first line feed is character 7 from zero and the closing
    // fence starts at 11, which leaves 8 to 10, that is {} and a line feed that JSON skips.
    const char* begin = lineFeed->data() + lineFeed->size();
    const char* end = (all.end() - 3)->data();
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

template <typename T, typename Decode> Result<T, DocumentError> decodeReply(std::string_view reply, Decode decode)
{
    // Counted in bytes on the raw reply, before any other work, so surrounding white space counts
    // too. Exactly the maximum still passes.
    if (reply.size() > documentreply::maximumReplyBytes)
        return Failure(DocumentError{documentreply::oversizedMessage});
    // Trimming goes first because the fence test looks at the outermost three characters; a line
    // feed after the closing backticks would hide the fence.
    const std::string_view json = unwrapCodeFence(documenttext::trimWhiteSpaceAndLineBreaks(reply));
    Result<nlohmann::json, std::string> parsed = parseJsonText(json);
    if (!parsed)
        return Failure(unreadable());
    Result<T, std::string> decoded = decode(parsed.value());
    if (!decoded)
        return Failure(unreadable());
    return std::move(decoded).value();
}

Result<DocumentFillEnvelope, std::string> envelopeFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const nlohmann::json* fields = decoder.requiredArray("fields");
    // Returning here keeps the null pointer of a missing "fields" array from being dereferenced
    // below.
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    auto decoded = decodeJsonArray<DocumentFill>(*fields, documentFillFromJson);
    if (!decoded)
        return Failure(decoded.error());
    return DocumentFillEnvelope{std::move(decoded).value()};
}

bool withinLimits(const std::vector<std::string>& texts, std::size_t maximumCount, std::size_t maximumLength)
{
    if (texts.size() > maximumCount)
        return false;
    // An empty list passes, as all_of is true when there is nothing to test.
    return std::all_of(
        texts.begin(), texts.end(), [&](const std::string& text) { return characterCount(text) <= maximumLength; });
}

bool analysisWithinLimits(const DocumentAssessment& assessment)
{
    // The limits are inclusive and count characters, not bytes: a summary of 4000 passes, one of
    // 4001 refuses the analysis.
    if (characterCount(assessment.summary) > 4000 || characterCount(assessment.nextAction) > 4000)
        return false;
    if (!withinLimits(assessment.steps, 30, 2000) || !withinLimits(assessment.deadlines, 30, 2000)
        || !withinLimits(assessment.missingInformation, 30, 2000))
        return false;
    if (assessment.usefulInformation.size() > 40)
        return false;
    return std::all_of(assessment.usefulInformation.begin(), assessment.usefulInformation.end(),
        [](const DocumentAssessment::Fact& fact) {
            return characterCount(fact.label) <= 120 && characterCount(fact.value) <= 1000
                && characterCount(fact.evidence) <= 1000;
        });
}

// Whether an answer's fact, label, page and box are acceptable.
bool answerIsValid(
    const DocumentFill& fill, const DocumentExtraction& extraction, const std::vector<DocumentFact>& facts)
{
    // An answer names a fact only by identity, so with no approved facts each answer is refused.
    const bool knownFact
        = std::any_of(facts.begin(), facts.end(), [&](const DocumentFact& fact) { return fact.id == fill.factID; });
    if (!knownFact || characterCount(fill.label) > 120)
        return false;
    // The lower bound of 1 on the page count lets a document with pageCount 0 take answers on page
    // 1. With 3 pages, 1 to 3 pass.
    if (fill.page < 1 || fill.page > std::max<std::int64_t>(extraction.pageCount, 1))
        return false;
    // NaN compares false with everything, so the "less than" tests that follow would not catch it.
    if (!std::isfinite(fill.x) || !std::isfinite(fill.y) || !std::isfinite(fill.width) || !std::isfinite(fill.height))
        return false;
    if (fill.x < 0 || fill.y < 0 || fill.width < 0.01 || fill.height < 0.008)
        return false;
    // Touching the edge is allowed: x 0.75 with width 0.25 gives 1 and passes, with width 0.5 it
    // gives 1.25 and fails.
    return fill.x + fill.width <= 1 && fill.y + fill.height <= 1;
}

} // namespace

template <> Result<DocumentAssessment, DocumentError> decodeDocumentReply<DocumentAssessment>(std::string_view reply)
{
    return decodeReply<DocumentAssessment>(reply, documentAssessmentFromJson);
}

template <>
Result<DocumentFillEnvelope, DocumentError> decodeDocumentReply<DocumentFillEnvelope>(std::string_view reply)
{
    return decodeReply<DocumentFillEnvelope>(reply, envelopeFromJson);
}

Result<DocumentAssessment, DocumentError> analysisFromReply(std::string_view reply)
{
    Result<DocumentAssessment, DocumentError> decoded = decodeDocumentReply<DocumentAssessment>(reply);
    if (!decoded)
        return decoded;
    // Reached only by a reply that decoded, so the user can be told that it was too large rather
    // than unreadable.
    if (!analysisWithinLimits(decoded.value()))
        return Failure(DocumentError{documentreply::analysisTooLargeMessage});
    return decoded;
}

Result<std::vector<DocumentFill>, DocumentError> fillsFromReply(
    std::string_view reply, const DocumentExtraction& extraction, const std::vector<DocumentFact>& facts)
{
    Result<DocumentFillEnvelope, DocumentError> decoded = decodeDocumentReply<DocumentFillEnvelope>(reply);
    if (!decoded)
        return Failure(decoded.error());
    std::vector<DocumentFill> fills = std::move(decoded).value().fields;
    if (fills.empty() || fills.size() > 80)
        return Failure(DocumentError{documentreply::noUsableFieldsMessage});
    // Holds the fields answered so far in this reply, so that no field is filled twice.
    std::set<std::string> usedFields;
    for (const DocumentFill& fill : fills) {
        if (!answerIsValid(fill, extraction, facts))
            return Failure(DocumentError{documentreply::invalidFieldsMessage});
        if (fill.fieldID) {
            const bool known = std::any_of(extraction.fields.begin(), extraction.fields.end(),
                [&](const DocumentField& field) { return field.id == *fill.fieldID; });
            // insert reports false for an identity already in the set, so a second answer for
            // "p0-a3" fails just as an unknown field does. When the document has no fields, any
            // fieldID is unknown.
            if (!known || !usedFields.insert(*fill.fieldID).second)
                return Failure(DocumentError{documentreply::unknownFieldMessage});
        } else if (!extraction.fields.empty()) {
            // Once the document has fillable fields, each answer must name one; free placement is
            // left to documents without any.
            return Failure(DocumentError{documentreply::drawOverFieldsMessage});
        }
    }
    return fills;
}

// Writes the shape envelopeFromJson reads. The fills' own ids are not written, so decoding the
// text gives them new ones, and a coordinate that is not finite makes the encoding fail.
Result<std::string, std::string> encodeFillsAsReply(const std::vector<DocumentFill>& fills)
{
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const DocumentFill& fill : fills)
        fields.push_back(toJson(fill));
    nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
    envelope["fields"] = std::move(fields);
    return documentJsonText(envelope);
}

} // namespace quillfen
