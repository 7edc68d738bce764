#pragma once

#include "Quillfen/AIWorkspace/AIAgentDiagnosticEvent.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen {

// What every diagnostics record goes through before it is stored: credentials and the user's home
// folder are taken out of text, long texts are capped and tool arguments are masked and bounded.
// Everything here is a pure function (apart from reading the home folder) and may run on any thread.

inline constexpr std::string_view diagnosticRedactionMarker = "[REDACTED]";
inline constexpr std::string_view diagnosticTruncationMarker = "\n[TRUNCATED]";
inline constexpr std::string_view diagnosticDepthLimitMarker = "[DEPTH LIMIT]";
inline constexpr std::string_view diagnosticHomeReplacement = "~";

// Caps of the event's texts, in characters.
inline constexpr std::size_t diagnosticSourceLimit = 64;
inline constexpr std::size_t diagnosticProviderLimit = 128;
inline constexpr std::size_t diagnosticModelLimit = 256;
inline constexpr std::size_t diagnosticActionLimit = 128;
inline constexpr std::size_t diagnosticModuleLimit = 128;
inline constexpr std::size_t diagnosticCommandLimit = 128;
inline constexpr std::size_t diagnosticDetailLimit = 16000;

// Bounds of tool arguments.
inline constexpr std::size_t diagnosticArgumentMemberLimit = 96;
inline constexpr std::size_t diagnosticArgumentElementLimit = 512;
inline constexpr std::size_t diagnosticArgumentStringLimit = 4000;
inline constexpr std::size_t diagnosticArgumentNameLimit = 128;
inline constexpr int diagnosticArgumentDepthLimit = 5;

// An argument whose name, lower-cased and without underscores and hyphens, contains one of these is
// masked whole.
inline constexpr std::array<std::string_view, 6> sensitiveArgumentKeyFragments{
    "apikey", "accesskey", "token", "secret", "password", "authorization"};

// One rule of the text redaction: a regular expression (case-insensitive where it starts with "(?i)")
// and its replacement, in which "\1" and "\2" stand for the capture groups.
struct DiagnosticRedactionRule {
    std::string_view pattern;
    std::string_view replacement;
};

// The forms of credentials the program meets beyond the basic rules: members and assignments whose
// name ends in key, token, secret or password (JSON, URL queries, environment files, HTTP headers),
// Authorization headers of every scheme, bearer tokens with percent escapes, and the shapes of the
// keys the program itself stores (X bearer tokens, flight data keys). Applied first, in this order.
extern const std::array<DiagnosticRedactionRule, 8> diagnosticCredentialRules;

// The basic rules, applied after diagnosticCredentialRules in this order, each to the result of the
// one before.
extern const std::array<DiagnosticRedactionRule, 4> diagnosticRedactionRules;

// Known secrets shorter than this are not masked literally (they would mask ordinary words).
inline constexpr std::size_t diagnosticKnownSecretMinimumLength = 8;

// The text with the home folder replaced by "~" and credential-like content masked by the rules.
std::string redactedDiagnosticText(std::string_view text);
// The same with the given home folder path (no trailing slash); an empty one replaces nothing.
std::string redactedDiagnosticText(std::string_view text, std::string_view homeFolder);
// The same, with every occurrence of a known secret value (as written, or percent-encoded as in an
// address) masked first: the keys the caller holds, whatever their shape.
std::string redactedDiagnosticText(
    std::string_view text, std::string_view homeFolder, const std::vector<std::string>& knownSecrets);

// The current user's home folder as the system reports it, without a trailing slash.
std::string diagnosticHomeFolder();

// The text cut to `limit` characters (grapheme clusters) followed by "\n[TRUNCATED]", or unchanged
// when it is not longer.
std::string cappedDiagnosticText(std::string_view text, std::size_t limit);

// The copy of an event that is stored: schema 1, every text redacted and capped, arguments
// sanitized and a negative duration made 0. The known secrets are masked wherever they appear.
AIAgentDiagnosticEvent sanitizedEvent(
    const AIAgentDiagnosticEvent& event, const std::vector<std::string>& knownSecrets = {});

// At most 96 members, each through sanitizedArgument.
AIJSONValue::Object sanitizedArguments(
    const AIJSONValue::Object& arguments, const std::vector<std::string>& knownSecrets = {});

// The redacted and capped name, and "[REDACTED]" for a sensitive member or else the sanitized value.
std::pair<std::string, AIJSONValue> sanitizedArgument(
    const std::string& name, const AIJSONValue& value, const std::vector<std::string>& knownSecrets = {});

// Strings redacted and capped, arrays cut to 512 elements (each one level deeper), objects sanitized
// as arguments again from depth 0, and "[DEPTH LIMIT]" for anything deeper than 5.
AIJSONValue sanitizedJSONValue(const AIJSONValue& value, int depth, const std::vector<std::string>& knownSecrets = {});

} // namespace quillfen
