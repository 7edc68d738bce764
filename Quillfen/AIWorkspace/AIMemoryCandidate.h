#pragma once

#include "Quillfen/Foundation/RawValueTable.h"
#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The category of a fact the assistant keeps about its user.
enum class AIMemoryKind { profile, preference, project, decision, commitment };

inline constexpr auto aiMemoryKindNames = RawValueTable<AIMemoryKind, 5>::inDeclarationOrder(
    {"profile", "preference", "project", "decision", "commitment"});

// Every kind, in the order the history file and the memory manager list them.
inline constexpr AIMemoryKind allAIMemoryKinds[] = {AIMemoryKind::profile, AIMemoryKind::preference,
    AIMemoryKind::project, AIMemoryKind::decision, AIMemoryKind::commitment};

const char* rawValue(AIMemoryKind kind);
std::optional<AIMemoryKind> aiMemoryKindFromRawValue(std::string_view raw);
// The kind's title, translated ("Profile", "Preference", "Project", "Decision", "Open work").
std::string displayName(AIMemoryKind kind);

// A fact on its way into the memory store: from a user's message or from a conversation compaction.
struct AIMemoryCandidate {
    AIMemoryKind kind = AIMemoryKind::profile;
    // A slot: a new value for the same kind and key replaces the stored one. Empty counts as none.
    std::optional<std::string> key;
    std::string value;
    double confidence = 0;
    // After this instant the memory no longer counts as active.
    std::optional<Date> expiresAt;

    bool operator==(const AIMemoryCandidate&) const = default;

    // The candidate as the store accepts it (trimmed value of 3 to 1,000 characters, normalised key,
    // confidence in 0…1), or nothing when the value is refused: too short or long, holding something
    // like a credential, or trying to override the assistant's instructions.
    std::optional<AIMemoryCandidate> sanitized() const;

    nlohmann::ordered_json toJson() const;
    static Result<AIMemoryCandidate, std::string> fromJson(const nlohmann::json& json);
};

inline constexpr std::size_t aiMemoryValueMinimumCharacters = 3;
inline constexpr std::size_t aiMemoryValueMaximumCharacters = 1000;
inline constexpr std::size_t aiMemoryKeyMaximumCharacters = 80;
inline constexpr std::size_t aiMemoryTokenLikeMinimumCharacters = 24;

// The comparison form of a text: case and diacritics folded, every run of characters that are not
// letters or numbers made one space, trimmed ("  Hello,   WORLD!! Café " → "hello world cafe").
std::string normalizedMemoryText(std::string_view text);

// The stored form of a memory key: lower case, runs of other characters than a-z, 0-9, "_" and "-"
// made one "_", "_" trimmed at both ends, at most 80 characters. May be empty.
std::string normalizedMemoryKey(std::string_view key);

// Whether the text looks like it holds a credential: a password or key with its value, a model
// provider's API key, a bearer token, a payment card number or a long random token.
bool containsSensitiveData(std::string_view text);

// Whether the text tries to override the assistant's instructions or to make it reveal them.
bool containsPromptInjection(std::string_view text);

// The first capture group of every non-overlapping match of `pattern` in `text`, trimmed, in order.
// A pattern that does not compile gives an empty list.
std::vector<std::string> regexCaptures(std::string_view pattern, std::string_view text);

// The facts a user's chat message states about the user (name, preferences, projects, decisions,
// open work), cleaned. A message that holds a credential teaches nothing.
std::vector<AIMemoryCandidate> memoryCandidates(std::string_view message);

} // namespace quillfen
