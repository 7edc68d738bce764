/*
 * Converts conversations and their summaries to and from JSON. Decoding runs through a
 * MemberReader, which remembers the first failure and makes later reads return placeholders, so
 * the decoders read their members in a row and check error() once before they hand anything out.
 * Summaries come in two forms that share readSummaryMembers: conversation files hold ISO 8601
 * dates, the index holds numbers, and a pointer to the date-reading method picks between them. The
 * list's quick path filters a conversation's text while parsing it, then reads what is left in the
 * same way.
 */
#include "Quillfen/AIWorkspace/AIConversationRecord.h"

#include "core/Iso8601.h"

#include <cmath>
#include <limits>

namespace quillfen {

namespace {

using Json = nlohmann::json;

// Member-by-member reading of one JSON object; the first failure is kept and ends the reading.
class MemberReader {
public:
    // Keeps a reference to the JSON, not a copy, so the value must outlive the reader. Anything
    // but an object is recorded as a failure here, and member() then looks nothing up.
    explicit MemberReader(const Json& json)
        : m_json(json)
    {
        if (!json.is_object()) {
            m_error = JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected a JSON object."};
        }
    }

    const std::optional<JSONDecodingError>& error() const { return m_error; }

    // The member, or nothing (a failure when `required`); null counts as absent.
    const Json* member(const char* key, bool required)
    {
        // This is what ends the reading after a failure: the other read methods all go through
        // here and take null as "return a placeholder".
        if (m_error) {
            return nullptr;
        }
        const auto it = m_json.find(key);
        if (it == m_json.end() || it->is_null()) {
            if (required) {
                // A missing key and a key holding null both fail when required, but with different
                // kinds: keyNotFound and valueNotFound.
                m_error = JSONDecodingError{
                    it == m_json.end() ? JSONDecodingError::Kind::keyNotFound : JSONDecodingError::Kind::valueNotFound,
                    std::string("No value associated with key \"") + key + "\"."};
            }
            return nullptr;
        }
        return &*it;
    }

    std::string string(const char* key)
    {
        const Json* value = member(key, true);
        if (value && !value->is_string()) {
            mismatch(key, "String");
            return {};
        }
        // An empty string may be a real value or a placeholder after a failure; error() tells
        // which.
        return value ? value->get<std::string>() : std::string();
    }

    std::optional<QUuid> uuid(const char* key, bool required)
    {
        const Json* value = member(key, required);
        if (!value) {
            return std::nullopt;
        }
        // A value that is not a string and a string that is no UUID end in the same failure. That
        // holds for optional members too: only absence or null passes quietly.
        const auto uuid = value->is_string() ? uuidFromText(value->get<std::string>()) : std::nullopt;
        if (!uuid) {
            corrupted(std::string("Attempted to decode UUID from invalid UUID string at \"") + key + "\".");
        }
        return uuid;
    }

    Date isoDate(const char* key)
    {
        const Json* value = member(key, true);
        if (!value) {
            return {};
        }
        const auto date = value->is_string() ? parseIso8601(value->get<std::string>()) : std::nullopt;
        if (!date) {
            corrupted(std::string("Expected date string to be ISO8601-formatted at \"") + key + "\".");
            return {};
        }
        return *date;
    }

    Date referenceDate(const char* key)
    {
        const Json* value = member(key, true);
        if (value && (!value->is_number() || !std::isfinite(value->get<double>()))) {
            mismatch(key, "Double");
            return {};
        }
        return value ? Date::fromReference(value->get<double>()) : Date{};
    }

    // Reads a whole number within `lowest` and `highest`, both included. A number written as a
    // float is accepted when it has no fraction: 3.0 gives 3, while 3.5 is a failure.
    std::optional<std::int64_t> integer(const char* key, bool required, std::int64_t lowest, std::int64_t highest)
    {
        const Json* value = member(key, required);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_number()) {
            mismatch(key, "Int");
            return std::nullopt;
        }
        const double number = value->get<double>();
        if (value->is_number_float() && (!std::isfinite(number) || std::trunc(number) != number)) {
            corrupted(std::string("Parsed JSON number does not fit in Int at \"") + key + "\".");
            return std::nullopt;
        }
        // The comparison is made on doubles, before any cast to a signed type, so that an
        // oversized value is refused instead of wrapping. The limits passed in this file are those
        // of int, which a double holds exactly.
        if (number < static_cast<double>(lowest) || number > static_cast<double>(highest)) {
            corrupted(std::string("Parsed JSON number does not fit in Int at \"") + key + "\".");
            return std::nullopt;
        }
        // The unsigned test has to come first, because is_number_integer() is true for unsigned
        // numbers as well.
        return value->is_number_unsigned() ? static_cast<std::int64_t>(value->get<std::uint64_t>())
            : value->is_number_integer()   ? value->get<std::int64_t>()
                                           : static_cast<std::int64_t>(number);
    }

    // Sets the error without looking for an earlier one. Callers reach it only after member() has
    // returned a value, which means that nothing had failed until then.
    void mismatch(const char* key, const char* expected)
    {
        m_error = JSONDecodingError{JSONDecodingError::Kind::typeMismatch,
            std::string("Type mismatch for key \"") + key + "\": expected " + expected + "."};
    }

    void corrupted(std::string detail)
    {
        if (!m_error) {
            m_error = JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, std::move(detail)};
        }
    }

    void fail(JSONDecodingError error)
    {
        if (!m_error) {
            m_error = std::move(error);
        }
    }

private:
    const Json& m_json;
    std::optional<JSONDecodingError> m_error;
};

// The keys decodeFromConversationText keeps. They must cover what readSummaryMembers reads: a key
// missing here would be dropped during parsing and then reported as not found.
const char* const summaryKeys[] = {"id", "title", "createdAt", "updatedAt"};

// The four summary members, with the dates in the form `readDate` reads.
AIConversationSummary readSummaryMembers(MemberReader& reader, Date (MemberReader::*readDate)(const char*))
{
    AIConversationSummary summary;
    // The null UUID is a placeholder for a failed read; callers check the reader's error before
    // they use the summary.
    summary.id = reader.uuid("id", true).value_or(QUuid());
    summary.title = reader.string("title");
    summary.createdAt = (reader.*readDate)("createdAt");
    summary.updatedAt = (reader.*readDate)("updatedAt");
    return summary;
}

} // namespace

Json AIConversationRecord::toJson() const
{
    Json out = Json::object();
    out["id"] = uuidText(id);
    out["title"] = title;
    out["createdAt"] = formatIso8601(createdAt);
    out["updatedAt"] = formatIso8601(updatedAt);
    Json list = Json::array();
    for (const auto& message : messages) {
        list.push_back(Json(message.toJson()));
    }
    out["messages"] = std::move(list);
    // Written even when empty, since fromJson requires the key. The two optionals below may be
    // left out, as fromJson accepts their absence.
    out["compactedSummary"] = compactedSummary;
    if (compactedThroughMessageID) {
        out["compactedThroughMessageID"] = uuidText(*compactedThroughMessageID);
    }
    if (summaryVersion) {
        out["summaryVersion"] = *summaryVersion;
    }
    return out;
}

Result<AIConversationRecord, JSONDecodingError> AIConversationRecord::fromJson(const Json& json)
{
    MemberReader reader(json);
    AIConversationRecord record;
    // Uses the same reader as the members below, so a failure in the summary part also stops those
    // reads and is the one reported.
    const AIConversationSummary summary = readSummaryMembers(reader, &MemberReader::isoDate);
    record.id = summary.id;
    record.title = summary.title;
    record.createdAt = summary.createdAt;
    record.updatedAt = summary.updatedAt;
    if (const Json* messages = reader.member("messages", true)) {
        if (!messages->is_array()) {
            reader.mismatch("messages", "Array<AIChatMessage>");
        } else {
            record.messages.reserve(messages->size());
            for (const auto& element : *messages) {
                auto message = AIChatMessage::fromJson(element);
                if (!message) {
                    // One message that does not decode fails the whole record; the messages read
                    // before it are not returned.
                    reader.fail(message.error());
                    break;
                }
                record.messages.push_back(std::move(message).value());
            }
        }
    }
    record.compactedSummary = reader.string("compactedSummary");
    record.compactedThroughMessageID = reader.uuid("compactedThroughMessageID", false);
    // The range is that of int, so the cast below can't lose anything: 2147483647 is accepted, and
    // 2147483648 makes the decoding fail.
    if (const auto version
        = reader.integer("summaryVersion", false, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) {
        record.summaryVersion = static_cast<int>(*version);
    }
    if (reader.error()) {
        return Failure(*reader.error());
    }
    return record;
}

std::string AIConversationRecord::encodedText() const
{
    return toJson().dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<AIConversationRecord, JSONDecodingError> AIConversationRecord::decode(std::string_view text)
{
    auto parsed = parseJSONText(text);
    if (!parsed) {
        return Failure(parsed.error());
    }
    return fromJson(parsed.value());
}

AIConversationSummary AIConversationSummary::of(const AIConversationRecord& record)
{
    return {record.id, record.title, record.createdAt, record.updatedAt};
}

Json AIConversationSummary::toJson() const
{
    Json out = Json::object();
    out["id"] = uuidText(id);
    out["title"] = title;
    // Plain numbers, unlike the ISO text of AIConversationRecord::toJson, so each form has to be
    // read back with its own date reader.
    out["createdAt"] = createdAt.sinceReference;
    out["updatedAt"] = updatedAt.sinceReference;
    return out;
}

Result<AIConversationSummary, JSONDecodingError> AIConversationSummary::fromJson(const Json& json)
{
    MemberReader reader(json);
    const AIConversationSummary summary = readSummaryMembers(reader, &MemberReader::referenceDate);
    if (reader.error()) {
        return Failure(*reader.error());
    }
    return summary;
}

// Succeeds on less than AIConversationRecord::fromJson asks for. The whole text must be valid
// JSON, but "messages" may be missing or hold messages that don't decode, so a summary from here
// doesn't promise that the full record can be read.
Result<AIConversationSummary, JSONDecodingError> AIConversationSummary::decodeFromConversationText(
    std::string_view text)
{
    // Checked on the raw text, before the parser is given it.
    if (!jsonNestingWithin(text)) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "The JSON text nests too deeply."});
    }
    // Members of the top-level object other than the four summary keys are dropped as they are read.
    const Json::parser_callback_t keepSummaryMembers = [](int depth, Json::parse_event_t event, Json& parsed) {
        // Keys of the top-level object are reported at depth 1. A key inside a message, such as
        // its own "id", comes at a greater depth and is let through here, but it goes away with
        // the dropped "messages" value around it.
        if (event != Json::parse_event_t::key || depth != 1) {
            return true;
        }
        const auto& key = parsed.get_ref<const std::string&>();
        for (const char* wanted : summaryKeys) {
            if (key == wanted) {
                return true;
            }
        }
        return false;
    };
    // The last argument turns exceptions off, so invalid JSON comes back as a discarded value,
    // tested next.
    const Json parsed = Json::parse(text.begin(), text.end(), keepSummaryMembers, false);
    if (parsed.is_discarded()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::dataCorrupted, "The given data was not valid JSON."});
    }
    // Text that is valid JSON but no object, such as "[]", gets this far and is refused by the
    // reader's constructor.
    MemberReader reader(parsed);
    const AIConversationSummary summary = readSummaryMembers(reader, &MemberReader::isoDate);
    if (reader.error()) {
        return Failure(*reader.error());
    }
    return summary;
}

} // namespace quillfen
