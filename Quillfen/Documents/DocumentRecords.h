#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them,
// and models that include this header are moc'ed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"

namespace quillfen {

// The one error of the documents module: a fixed English sentence for the user, shown as it is.
struct DocumentError {
    std::string message;

    const std::string& localizedDescription() const { return message; }
    bool operator==(const DocumentError&) const = default;
};

// How an operation of the documents module failed: in the module's own words (a DocumentError), with
// the description of a failure of the file system or of JSON coding, or by being cancelled. A
// cancellation is never shown to the user.
struct DocumentFailure {
    enum class Kind { document, system, cancelled };

    Kind kind = Kind::document;
    std::string message;

    static DocumentFailure document(std::string sentence) { return {Kind::document, std::move(sentence)}; }
    static DocumentFailure document(DocumentError error) { return {Kind::document, std::move(error.message)}; }
    static DocumentFailure system(std::string description) { return {Kind::system, std::move(description)}; }
    static DocumentFailure cancelled() { return {Kind::cancelled, "The operation was cancelled."}; }

    bool isCancelled() const { return kind == Kind::cancelled; }
    // The text the user reads.
    const std::string& localizedDescription() const { return message; }
    bool operator==(const DocumentFailure&) const = default;
};

// The assistant's analysis of one document.
struct DocumentAssessment {
    enum class Action { yes, no, unclear };

    // One fact found in the document, with the page or section and a short quote that supports it.
    struct Fact {
        std::string label;
        std::string value;
        std::string evidence;
        bool operator==(const Fact&) const = default;
    };

    Action actionRequired = Action::unclear;
    std::string summary;
    std::string nextAction;
    std::vector<std::string> steps;
    std::vector<std::string> deadlines;
    std::vector<std::string> missingInformation;
    std::vector<Fact> usefulInformation;

    bool operator==(const DocumentAssessment&) const = default;
};

// One document of the archive; it lives in the item folder named by its identity.
struct DocumentRecord {
    // The user's workflow state; the raw value is both the stored form and the title shown.
    enum class Status { needsUser, inProgress, blocked, completed };
    static constexpr std::array<Status, 4> allStatuses
        = {Status::needsUser, Status::inProgress, Status::blocked, Status::completed};

    Uuid id;
    // The filed copy's name inside the item folder; also the document's title.
    std::string filename;
    Date importedAt;
    Status status = Status::needsUser;
    std::optional<DocumentAssessment> assessment;
    std::optional<std::string> extractionNotice;
    std::string reviewedCompletionNote;
    // File names of the filled drafts in the item folder, in the order they were made.
    std::vector<std::string> drafts;

    bool operator==(const DocumentRecord&) const = default;
};

// A document just filed: its record, and why its text could not be extracted when that failed (the
// record's notice is then the fixed failure notice, which does not say why).
struct DocumentImport {
    DocumentRecord record;
    std::optional<std::string> extractionFailure;
};

// The name the user gave the document, as lists show it: the filed copy's name without the
// "Original-" an import puts before it (the whole file name when it has no such start or nothing
// after it).
std::string documentDisplayName(const DocumentRecord& record);

// A personal fact the user approved for filling forms.
struct DocumentFact {
    Uuid id;
    std::string label;
    std::string value;
    // "User-provided", or where in which document the value was found.
    std::string source;
    Date updatedAt;

    bool operator==(const DocumentFact&) const = default;
};

// An existing, fillable text field of a PDF form. The box is in fractions of the page's media box,
// origin at the top-left corner, y growing downward.
struct DocumentField {
    // "p" + zero-based page index + "-a" + zero-based annotation index on that page, e.g. "p0-a3".
    std::string id;
    std::string label;
    std::int64_t page = 1; // one-based
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool widget = true;

    bool operator==(const DocumentField&) const = default;
};

// What local text extraction found in a filed document. Kept in memory only.
struct DocumentExtraction {
    std::string text;
    // How completely the document was covered; becomes the record's extraction notice.
    std::string notice;
    std::int64_t pageCount = 0;
    std::vector<DocumentField> fields; // at most 80
    bool canFill = false;
    bool isPartial = false;
    // SHA-256 of the filed copy, lower-case hexadecimal.
    std::string sourceDigest;
};

// One proposed form answer: the value of fact `factID` goes into field `fieldID`, or into a text box
// at the given place on a flat form or picture. `id` lives in memory only: every decoding makes a new
// one, and it is never written.
struct DocumentFill {
    Uuid id = Uuid::random();
    std::optional<std::string> fieldID;
    std::string label;
    Uuid factID;
    std::int64_t page = 1; // one-based
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const DocumentFill&) const = default;
};

// Raw values: the stored and shown texts. Reading one back takes an exact, case-sensitive match.
std::string_view rawValue(DocumentRecord::Status status);
std::optional<DocumentRecord::Status> documentStatusFromRawValue(std::string_view raw);
std::string_view rawValue(DocumentAssessment::Action action);
std::optional<DocumentAssessment::Action> documentActionFromRawValue(std::string_view raw);

// JSON text of the records, as the platform's standard coder writes it: compact, members in the
// records' order, dates as seconds since 2001-01-01 UTC, UUIDs in upper case, absent optional
// members left out. Encoding fails only for a number that is not finite (the coder's message).
// Decoding is strict: a missing required member, a wrong type, an unknown raw value or a text that
// is no UUID fails the whole value (with the coder's message); unknown members are ignored, and a
// null optional member reads as absent. Helpers on the JSON values themselves, for requests that
// embed these records, are in DocumentRecordsJson.h.
Result<std::string, std::string> encodeJson(const DocumentRecord& record);
Result<std::string, std::string> encodeJson(const DocumentAssessment& assessment);
Result<std::string, std::string> encodeJson(const DocumentFact& fact);
Result<std::string, std::string> encodeJson(const DocumentField& field);
Result<std::string, std::string> encodeJson(const DocumentFill& fill);

Result<DocumentRecord, std::string> decodeDocumentRecord(std::string_view json);
Result<DocumentAssessment, std::string> decodeDocumentAssessment(std::string_view json);
Result<DocumentFact, std::string> decodeDocumentFact(std::string_view json);
Result<DocumentField, std::string> decodeDocumentField(std::string_view json);
// The decoded fill gets a fresh random `id`.
Result<DocumentFill, std::string> decodeDocumentFill(std::string_view json);

// Records as listed: newest import first; records imported at the same instant keep their order.
void sortRecordsNewestFirst(std::vector<DocumentRecord>& records);

} // namespace quillfen
