/*
 * Converts chat messages and their attachments to JSON and back, and decides which messages of a
 * transcript a later request carries. Decoding is strict: the first member that is missing, of the
 * wrong type or out of range ends it with an error, and a bad attachment fails the message that
 * holds it. Optional members are written only when they are set, and null reads like an absent
 * member. Attachment paths are stored as plain text and are checked against a root folder only
 * when resolvedFileURL is called.
 */
#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include <cctype>
#include <cmath>
#include <system_error>

namespace quillfen {

namespace {

JSONDecodingError missingKey(const char* key)
{
    return {JSONDecodingError::Kind::keyNotFound, std::string("No value associated with key \"") + key + "\"."};
}

JSONDecodingError wrongType(const char* key, const char* expected)
{
    return {JSONDecodingError::Kind::typeMismatch,
        std::string("Type mismatch for key \"") + key + "\": expected " + expected + "."};
}

// Reads a required string member into `out`; false (with `error` set) when it is missing or not a string.
bool requiredString(
    const nlohmann::json& json, const char* key, std::string& out, std::optional<JSONDecodingError>& error)
{
    const auto it = json.find(key);
    if (it == json.end()) {
        error = missingKey(key);
        return false;
    }
    // A null member is present, so it is reported as a wrong type and not as a missing key.
    if (!it->is_string()) {
        error = wrongType(key, "String");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Reads the member "id" only. `out` is assigned after all checks have passed, so a failure leaves
// it as it was.
bool requiredUuid(const nlohmann::json& json, QUuid& out, std::optional<JSONDecodingError>& error)
{
    std::string text;
    if (!requiredString(json, "id", text, error)) {
        return false;
    }
    const auto uuid = uuidFromText(text);
    if (!uuid) {
        error = JSONDecodingError{
            JSONDecodingError::Kind::dataCorrupted, "Attempted to decode UUID from invalid UUID string."};
        return false;
    }
    out = *uuid;
    return true;
}

} // namespace

// QUuid writes lower-case digits, hence the conversion to upper case.
std::string uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// The shape is checked by hand because QUuid::fromString also takes other spellings, such as text
// in braces.
std::optional<QUuid> uuidFromText(const std::string& text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23 and
        // makes 36 characters in all.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(QString::fromStdString(text));
    // fromString gives the null UUID for text it cannot read, but also for the valid all-zero
    // text. Comparing the text tells the two apart.
    if (uuid.isNull() && text != "00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return uuid;
}

nlohmann::ordered_json AIChatAttachment::toJson() const
{
    nlohmann::ordered_json out;
    out["id"] = uuidText(id);
    out["kind"] = kind == Kind::image ? "image" : "file";
    out["relativePath"] = relativePath;
    out["displayName"] = displayName;
    out["mimeType"] = mimeType;
    // Left out when unset, so "not stated" and false stay different after a round trip.
    if (modelInput) {
        out["modelInput"] = *modelInput;
    }
    return out;
}

Result<AIChatAttachment, JSONDecodingError> AIChatAttachment::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected an attachment object."});
    }
    AIChatAttachment attachment;
    std::optional<JSONDecodingError> error;
    std::string kind;
    // The chain stops at the first helper that returns false, and that helper has set `error`.
    // This is what makes the dereference below valid.
    if (!requiredUuid(json, attachment.id, error) || !requiredString(json, "kind", kind, error)
        || !requiredString(json, "relativePath", attachment.relativePath, error)
        || !requiredString(json, "displayName", attachment.displayName, error)
        || !requiredString(json, "mimeType", attachment.mimeType, error)) {
        return Failure(*error);
    }
    if (kind == "image") {
        attachment.kind = Kind::image;
    } else if (kind == "file") {
        attachment.kind = Kind::file;
    } else {
        return Failure(JSONDecodingError{
            JSONDecodingError::Kind::dataCorrupted, "Cannot initialize Kind from invalid String value " + kind});
    }
    if (const auto it = json.find("modelInput"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return Failure(wrongType("modelInput", "Bool"));
        }
        attachment.modelInput = it->get<bool>();
    }
    return attachment;
}

// Works in two stages: the text of the path is checked piece by piece, then the resolved path is
// compared with the resolved root. The second stage catches links that lead outside, which the
// text cannot show. A returned path need not exist.
std::optional<std::filesystem::path> AIChatAttachment::resolvedFileURL(const std::filesystem::path& root) const
{
    // Joining an absolute path to the root would drop the root altogether.
    if (relativePath.starts_with("/") || relativePath.starts_with("~")) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relativePath.find('/', start);
        const std::string piece
            = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty piece comes from an empty path, a doubled slash or a slash at the end.
        // "docs/../x" is refused at its second piece, although it would stay inside the root.
        if (piece.empty() || piece == "." || piece == "..") {
            return std::nullopt;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::error_code error;
    // The root is resolved as well, so a root reached through a link still matches the resolved
    // candidate.
    const auto resolvedRoot = std::filesystem::weakly_canonical(root, error);
    if (error) {
        return std::nullopt;
    }
    const auto candidate = std::filesystem::weakly_canonical(root / relativePath, error);
    if (error) {
        return std::nullopt;
    }
    std::string rootText = resolvedRoot.lexically_normal().string();
    // A slash left at the end would be doubled in the prefix below, and no candidate would match.
    while (rootText.size() > 1 && rootText.back() == '/') {
        rootText.pop_back();
    }
    const std::string candidateText = candidate.lexically_normal().string();
    // The slash at the end keeps siblings out: for the root "/data/ai", "/data/ai2/x" does not
    // start with "/data/ai/".
    const std::string prefix = rootText == "/" ? "/" : rootText + "/";
    if (candidateText.size() <= prefix.size() || !candidateText.starts_with(prefix)) {
        return std::nullopt;
    }
    return candidate;
}

nlohmann::ordered_json AIChatMessage::toJson() const
{
    nlohmann::ordered_json out;
    out["id"] = uuidText(id);
    out["role"] = role == Role::user ? "user" : "assistant";
    out["text"] = text;
    // An empty list is written as [] and an absent one not at all, so reading restores the same
    // state.
    if (attachments) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& attachment : *attachments) {
            list.push_back(attachment.toJson());
        }
        out["attachments"] = std::move(list);
    }
    if (unanswered) {
        out["unanswered"] = true;
    }
    return out;
}

Result<AIChatMessage, JSONDecodingError> AIChatMessage::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected a message object."});
    }
    AIChatMessage message;
    std::optional<JSONDecodingError> error;
    std::string role;
    if (!requiredUuid(json, message.id, error) || !requiredString(json, "role", role, error)
        || !requiredString(json, "text", message.text, error)) {
        return Failure(*error);
    }
    if (role == "user") {
        message.role = Role::user;
    } else if (role == "assistant") {
        message.role = Role::assistant;
    } else {
        return Failure(JSONDecodingError{
            JSONDecodingError::Kind::dataCorrupted, "Cannot initialize Role from invalid String value " + role});
    }
    if (const auto it = json.find("attachments"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            return Failure(wrongType("attachments", "Array<AIChatAttachment>"));
        }
        std::vector<AIChatAttachment> attachments;
        for (const auto& element : *it) {
            auto attachment = AIChatAttachment::fromJson(element);
            if (!attachment) {
                return Failure(attachment.error());
            }
            attachments.push_back(std::move(attachment).value());
        }
        message.attachments = std::move(attachments);
    }
    if (const auto it = json.find("unanswered"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return Failure(wrongType("unanswered", "Bool"));
        }
        message.unanswered = it->get<bool>();
    }
    return message;
}

// Only user messages switch the flag. For a failed question, a partial reply, a new question and
// its answer, the last two are kept. Lines before the first user message are kept too.
std::vector<AIChatMessage> answeredMessages(const std::vector<AIChatMessage>& transcript)
{
    std::vector<AIChatMessage> kept;
    kept.reserve(transcript.size());
    bool inFailedTurn = false;
    for (const AIChatMessage& message : transcript) {
        if (message.role == AIChatMessage::Role::user) {
            inFailedTurn = message.unanswered;
        }
        if (!inFailedTurn) {
            kept.push_back(message);
        }
    }
    return kept;
}

} // namespace quillfen
