#pragma once

// The documents' records as JSON values, for the code that embeds them in larger JSON (requests,
// replies). Include only from .cpp files: it brings nlohmann's header.

#include "Quillfen/Documents/DocumentRecords.h"

#include <nlohmann/json.hpp>

namespace quillfen {

// Members in the records' order; absent optional members left out. Numbers are not checked here:
// encodeJson (DocumentRecords.h) refuses a value that is not finite.
nlohmann::ordered_json toJson(const DocumentRecord& record);
nlohmann::ordered_json toJson(const DocumentAssessment& assessment);
nlohmann::ordered_json toJson(const DocumentAssessment::Fact& fact);
nlohmann::ordered_json toJson(const DocumentFact& fact);
nlohmann::ordered_json toJson(const DocumentField& field);
nlohmann::ordered_json toJson(const DocumentFill& fill);

// Strict decoding of one value (see DocumentRecords.h); the failure is the coder's message.
Result<DocumentRecord, std::string> documentRecordFromJson(const nlohmann::json& json);
Result<DocumentAssessment, std::string> documentAssessmentFromJson(const nlohmann::json& json);
Result<DocumentFact, std::string> documentFactFromJson(const nlohmann::json& json);
Result<DocumentField, std::string> documentFieldFromJson(const nlohmann::json& json);
Result<DocumentFill, std::string> documentFillFromJson(const nlohmann::json& json);

// Compact JSON text of an encoded value; fails with the standard coder's message for a number that
// is not finite.
Result<std::string, std::string> documentJsonText(const nlohmann::ordered_json& json);

} // namespace quillfen
