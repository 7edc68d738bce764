/*
 * Turns the documents module's records into JSON text and back. Encoding runs in two steps: a
 * toJson overload builds an ordered value, then documentJsonText checks its numbers and prints it.
 * Decoding runs the other way: decodeText parses the text and hands the value to a FromJson
 * function, which reads the members through a JsonDecoder and asks at the end whether anything
 * failed. Nested values go through the same functions, so an assessment reads alike alone or
 * inside a record. The functions share no mutable state, only the two constant name tables.
 */
#include "Quillfen/Documents/DocumentRecords.h"

#include "Quillfen/Documents/DocumentRecordsJson.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/RawValueTable.h"
#include "core/JsonCoding.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Texts pair with enumerators by position, so their order must follow the enum in the header:
// Status::blocked is third there and so is written as "Blocked". These texts are the stored form;
// changing one makes records saved under the old text fail to decode.
constexpr auto statusNames = RawValueTable<DocumentRecord::Status, 4>::inDeclarationOrder(
    {"Needs User", "In Progress", "Blocked", "Completed"});
// Lookups match exactly, so "Yes" or "maybe" is refused rather than read as unclear.
constexpr auto actionNames = RawValueTable<DocumentAssessment::Action, 3>::inDeclarationOrder({"yes", "no", "unclear"});

nlohmann::ordered_json stringArray(const std::vector<std::string>& texts)
{
    // Starting from an explicit array makes an empty list come out as []. A default-made value
    // would be written as null, which is not the array the decoder requires.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::string& text : texts)
        array.push_back(text);
    return array;
}

// The standard coder's message for the first number that is not finite, or nothing.
std::optional<std::string> nonFiniteMessage(const nlohmann::ordered_json& value)
{
    // Integers are not floats here and are finite by nature, so they fall through to the end and
    // give no message.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number))
            return std::nullopt;
        // NaN has to be tested first: it compares false with zero and would otherwise be named as
        // negative infinity.
        const char* name = std::isnan(number) ? "Double.nan" : (number > 0 ? "Double.inf" : "-Double.inf");
        return std::string("Unable to encode ") + name + " directly in JSON.";
    }
    // Arrays and objects are searched depth first, in the order of their elements, and the first
    // hit ends the search. With several bad numbers the message names the earliest one.
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (auto message = nonFiniteMessage(element))
                return message;
        }
    }
    return std::nullopt;
}

// A required array of texts; a missing member or an element of another type fails the decoder.
std::vector<std::string> requiredStrings(JsonDecoder& decoder, const char* key)
{
    std::vector<std::string> texts;
    const nlohmann::json* array = decoder.requiredArray(key);
    // Null means the member was missing or no array. The empty list returned then looks the same
    // as one read from [], so only the decoder's failure state tells the two apart.
    if (!array)
        return texts;
    texts.reserve(array->size());
    for (std::size_t index = 0; index < array->size(); ++index) {
        const nlohmann::json& element = (*array)[index];
        if (!element.is_string()) {
            // The index counts from zero: for "steps" holding "a" and then 7, the message names
            // index 1. The texts read before the bad element still go back, so a caller must ask
            // decoder.failed() before using the list.
            decoder.fail(std::string("Type mismatch for key \"") + key + "\" at index " + std::to_string(index) + ": "
                + jsonTypeMismatchMessage("String", element));
            return texts;
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Two kinds of failure end up in the decoder: requiredString handles a missing member or one that
// is no string, and this function adds the case of a string the table does not hold. Nothing is
// returned in either case.
template <typename E, std::size_t N>
std::optional<E> requiredRawValue(
    JsonDecoder& decoder, const char* key, const RawValueTable<E, N>& table, const char* typeName)
{
    std::optional<std::string> raw = decoder.requiredString(key);
    if (!raw)
        return std::nullopt;
    std::optional<E> value = table.value(*raw);
    if (!value)
        decoder.fail(std::string("Cannot initialize ") + typeName + " from invalid String value " + *raw);
    return value;
}

Result<DocumentAssessment::Fact, std::string> assessmentFactFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    DocumentAssessment::Fact fact;
    // A bad member does not stop the reading. The empty text put in its place never leaves this
    // function, because the check at the end returns the failure instead of the fact. The other
    // FromJson functions rely on the same pattern.
    fact.label = decoder.requiredString("label").value_or("");
    fact.value = decoder.requiredString("value").value_or("");
    fact.evidence = decoder.requiredString("evidence").value_or("");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return fact;
}

// Brings parsing and decoding under one error type: text that is not JSON fails with the parser's
// message before decode runs. Callers name T themselves, since it cannot be deduced from the
// arguments.
template <typename T, typename Decode> Result<T, std::string> decodeText(std::string_view text, Decode decode)
{
    Result<nlohmann::json, std::string> json = parseJsonText(text);
    if (!json)
        return Failure(json.error());
    return decode(json.value());
}

// The toJson overload is picked by T, so another record type needs only its own toJson to be
// encoded through here.
template <typename T> Result<std::string, std::string> encodeText(const T& value)
{
    return documentJsonText(toJson(value));
}

} // namespace

std::string documentDisplayName(const DocumentRecord& record)
{
    constexpr std::string_view filedPrefix = "Original-";
    const std::string& name = record.filename;
    // The name must be longer than the prefix, so stripping never leaves a blank title.
    // "Original-a.pdf" has 14 characters and loses the first 9, giving "a.pdf"; "Original-" alone
    // stays whole. Only one prefix is removed, even if the name repeats it.
    if (name.size() > filedPrefix.size() && name.compare(0, filedPrefix.size(), filedPrefix) == 0) {
        return name.substr(filedPrefix.size());
    }
    return name;
}

std::string_view rawValue(DocumentRecord::Status status)
{
    return statusNames.name(status);
}

std::optional<DocumentRecord::Status> documentStatusFromRawValue(std::string_view raw)
{
    return statusNames.value(raw);
}

std::string_view rawValue(DocumentAssessment::Action action)
{
    return actionNames.name(action);
}

std::optional<DocumentAssessment::Action> documentActionFromRawValue(std::string_view raw)
{
    return actionNames.value(raw);
}

nlohmann::ordered_json toJson(const DocumentAssessment::Fact& fact)
{
    // An ordered_json keeps members as they were inserted, so the order of the assignments is the
    // order in the text. Moving a line in any toJson changes the stored bytes, though not what
    // decoding yields.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["label"] = fact.label;
    json["value"] = fact.value;
    json["evidence"] = fact.evidence;
    return json;
}

nlohmann::ordered_json toJson(const DocumentAssessment& assessment)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["actionRequired"] = std::string(rawValue(assessment.actionRequired));
    json["summary"] = assessment.summary;
    json["nextAction"] = assessment.nextAction;
    json["steps"] = stringArray(assessment.steps);
    json["deadlines"] = stringArray(assessment.deadlines);
    json["missingInformation"] = stringArray(assessment.missingInformation);
    // Built even when there are no facts, because decoding requires the member: an empty array is
    // accepted, a missing one is not.
    nlohmann::ordered_json facts = nlohmann::ordered_json::array();
    for (const DocumentAssessment::Fact& fact : assessment.usefulInformation)
        facts.push_back(toJson(fact));
    json["usefulInformation"] = std::move(facts);
    return json;
}

nlohmann::ordered_json toJson(const DocumentRecord& record)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = record.id.toString();
    json["filename"] = record.filename;
    json["importedAt"] = record.importedAt.sinceReference;
    json["status"] = std::string(rawValue(record.status));
    // No assessment and a blank one are stored differently: the first leaves the member out, the
    // second writes a whole object with "unclear", empty texts and empty arrays.
    if (record.assessment)
        json["assessment"] = toJson(*record.assessment);
    if (record.extractionNotice)
        json["extractionNotice"] = *record.extractionNotice;
    json["reviewedCompletionNote"] = record.reviewedCompletionNote;
    json["drafts"] = stringArray(record.drafts);
    return json;
}

nlohmann::ordered_json toJson(const DocumentFact& fact)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = fact.id.toString();
    json["label"] = fact.label;
    json["value"] = fact.value;
    json["source"] = fact.source;
    json["updatedAt"] = fact.updatedAt.sinceReference;
    return json;
}

nlohmann::ordered_json toJson(const DocumentField& field)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = field.id;
    json["label"] = field.label;
    json["page"] = field.page;
    json["x"] = field.x;
    json["y"] = field.y;
    json["width"] = field.width;
    json["height"] = field.height;
    json["widget"] = field.widget;
    return json;
}

nlohmann::ordered_json toJson(const DocumentFill& fill)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // An answer placed by its box alone has no "fieldID" member, and fillsFromReply uses that
    // absence to tell it from an answer for a form field.
    if (fill.fieldID)
        json["fieldID"] = *fill.fieldID;
    json["label"] = fill.label;
    json["factID"] = fill.factID.toString();
    json["page"] = fill.page;
    json["x"] = fill.x;
    json["y"] = fill.y;
    json["width"] = fill.width;
    json["height"] = fill.height;
    return json;
}

Result<std::string, std::string> documentJsonText(const nlohmann::ordered_json& json)
{
    // This must come before dump, which prints NaN and the infinities as null without any error,
    // so the number would be lost unnoticed.
    if (auto message = nonFiniteMessage(json))
        return Failure(*message);
    // An indent of -1 keeps everything on one line, and false writes non-ASCII characters as UTF-8
    // rather than as escapes. With the replace handler, invalid UTF-8 in a text becomes U+FFFD;
    // the default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<DocumentAssessment, std::string> documentAssessmentFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    DocumentAssessment assessment;
    // A missing or unknown action is an error, not an unclear answer: the fallback only fills the
    // member until the failure is returned below.
    assessment.actionRequired = requiredRawValue(decoder, "actionRequired", actionNames, "Action")
                                    .value_or(DocumentAssessment::Action::unclear);
    assessment.summary = decoder.requiredString("summary").value_or("");
    assessment.nextAction = decoder.requiredString("nextAction").value_or("");
    assessment.steps = requiredStrings(decoder, "steps");
    assessment.deadlines = requiredStrings(decoder, "deadlines");
    assessment.missingInformation = requiredStrings(decoder, "missingInformation");
    if (const nlohmann::json* facts = decoder.requiredArray("usefulInformation")) {
        auto decoded = decodeJsonArray<DocumentAssessment::Fact>(*facts, assessmentFactFromJson);
        // The inner message does not say where its value sits in the whole, so the key is put
        // before it. In a record this nests: the assessment's key comes first, then this one.
        if (!decoded)
            decoder.fail("Key \"usefulInformation\": " + decoded.error());
        else
            assessment.usefulInformation = std::move(decoded).value();
    }
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return assessment;
}

Result<DocumentRecord, std::string> documentRecordFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    DocumentRecord record;
    record.id = requiredUuid(decoder, "id").value_or(Uuid());
    record.filename = decoder.requiredString("filename").value_or("");
    record.importedAt = decoder.requiredDate("importedAt").value_or(Date());
    record.status
        = requiredRawValue(decoder, "status", statusNames, "Status").value_or(DocumentRecord::Status::needsUser);
    // An absent assessment leaves the record without one and is no failure. One that is present
    // but malformed fails the whole record, not just this part.
    if (const nlohmann::json* assessment = decoder.optionalObject("assessment")) {
        auto decoded = documentAssessmentFromJson(*assessment);
        if (!decoded)
            decoder.fail("Key \"assessment\": " + decoded.error());
        else
            record.assessment = std::move(decoded).value();
    }
    // No fallback value here, since absence is a valid state that the record keeps.
    record.extractionNotice = decoder.optionalString("extractionNotice");
    record.reviewedCompletionNote = decoder.requiredString("reviewedCompletionNote").value_or("");
    record.drafts = requiredStrings(decoder, "drafts");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return record;
}

Result<DocumentFact, std::string> documentFactFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    DocumentFact fact;
    fact.id = requiredUuid(decoder, "id").value_or(Uuid());
    fact.label = decoder.requiredString("label").value_or("");
    fact.value = decoder.requiredString("value").value_or("");
    fact.source = decoder.requiredString("source").value_or("");
    fact.updatedAt = decoder.requiredDate("updatedAt").value_or(Date());
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return fact;
}

Result<DocumentField, std::string> documentFieldFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    DocumentField field;
    field.id = decoder.requiredString("id").value_or("");
    field.label = decoder.requiredString("label").value_or("");
    field.page = decoder.requiredInt("page").value_or(0);
    field.x = decoder.requiredDouble("x").value_or(0);
    field.y = decoder.requiredDouble("y").value_or(0);
    field.width = decoder.requiredDouble("width").value_or(0);
    field.height = decoder.requiredDouble("height").value_or(0);
    field.widget = decoder.requiredBool("widget").value_or(false);
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return field;
}

Result<DocumentFill, std::string> documentFillFromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    // Constructing the fill draws its random id before any member is read. Decoding the same text
    // twice therefore gives two fills that compare unequal, as the comparison includes the id.
    DocumentFill fill;
    fill.fieldID = decoder.optionalString("fieldID");
    fill.label = decoder.requiredString("label").value_or("");
    fill.factID = requiredUuid(decoder, "factID").value_or(Uuid());
    // Only the type is checked for these numbers. Page 0 or a box reaching past the page's edge
    // still decodes, and answerIsValid in DocumentReply.cpp refuses it for replies.
    fill.page = decoder.requiredInt("page").value_or(0);
    fill.x = decoder.requiredDouble("x").value_or(0);
    fill.y = decoder.requiredDouble("y").value_or(0);
    fill.width = decoder.requiredDouble("width").value_or(0);
    fill.height = decoder.requiredDouble("height").value_or(0);
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return fill;
}

Result<std::string, std::string> encodeJson(const DocumentRecord& record)
{
    return encodeText(record);
}
Result<std::string, std::string> encodeJson(const DocumentAssessment& assessment)
{
    return encodeText(assessment);
}
Result<std::string, std::string> encodeJson(const DocumentFact& fact)
{
    return encodeText(fact);
}
Result<std::string, std::string> encodeJson(const DocumentField& field)
{
    return encodeText(field);
}
Result<std::string, std::string> encodeJson(const DocumentFill& fill)
{
    return encodeText(fill);
}

// The decoders need separate names, unlike the encodeJson overloads, because functions cannot be
// overloaded on their return type alone.
Result<DocumentRecord, std::string> decodeDocumentRecord(std::string_view json)
{
    return decodeText<DocumentRecord>(json, documentRecordFromJson);
}
Result<DocumentAssessment, std::string> decodeDocumentAssessment(std::string_view json)
{
    return decodeText<DocumentAssessment>(json, documentAssessmentFromJson);
}
Result<DocumentFact, std::string> decodeDocumentFact(std::string_view json)
{
    return decodeText<DocumentFact>(json, documentFactFromJson);
}
Result<DocumentField, std::string> decodeDocumentField(std::string_view json)
{
    return decodeText<DocumentField>(json, documentFieldFromJson);
}
Result<DocumentFill, std::string> decodeDocumentFill(std::string_view json)
{
    return decodeText<DocumentFill>(json, documentFillFromJson);
}

void sortRecordsNewestFirst(std::vector<DocumentRecord>& records)
{
    // The comparison must stay strict: with >=, two equal dates would each come before the other,
    // which breaks the ordering std::stable_sort requires. Imports at 5, 9 and 5 seconds come out
    // as 9, 5, 5, with the two fives in their earlier order.
    std::stable_sort(records.begin(), records.end(),
        [](const DocumentRecord& a, const DocumentRecord& b) { return a.importedAt > b.importedAt; });
}

} // namespace quillfen
