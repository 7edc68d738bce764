#pragma once

#include "Quillfen/AIWorkspace/AIWorkspaceError.h"
#include "core/Result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The checks the workspace runs on a tool call's values before it touches the disk, and the file
// types it knows. All are pure.

// Longest project name and generated-image base name, in user-perceived characters.
inline constexpr std::size_t maximumWorkspaceNameCharacters = 80;
// Largest editable text, in UTF-8 bytes (this many are allowed).
inline constexpr std::size_t maximumEditableFileBytes = 200'000;

// The trimmed project name, cut to its first 80 characters; `invalidPath` for an empty name, "." or
// "..", and for a name holding "/", ":" or "\".
Result<std::string, AIWorkspaceError> validatedProjectName(std::string_view name);

// The text to write or append, unchanged; `missingField` "content" when it is absent or blank,
// `fileTooLarge` above 200,000 UTF-8 bytes.
Result<std::string, AIWorkspaceError> requiredFileContent(const std::optional<std::string>& content);

// The MIME type and file extension of generated image data, from its signature (PNG, JPEG, WebP),
// which must agree with the declared type (already cut before ";", trimmed and lower-cased; empty
// when none was declared); `invalidGeneratedImage` otherwise.
struct AIGeneratedImageType {
    std::string mimeType;
    std::string fileExtension;
    bool operator==(const AIGeneratedImageType&) const = default;
};
Result<AIGeneratedImageType, AIWorkspaceError> detectedGeneratedImageType(
    std::string_view data, std::string_view declaredMIMEType);

// The file name, without extension, for a generated image: the requested name without its extension,
// anything but letters, marks, digits, spaces, "-" and "_" made "-", runs of spaces and "-" made one
// "-", cut to 80 characters; "generated-image" when nothing is left.
std::string generatedImageBaseName(const std::optional<std::string>& requestedName);

// The MIME type of an editable text file by its extension (any case); "text/plain" for the rest.
std::string editableFileMIMEType(std::string_view fileExtension);

// Whether a file extension (any case) is one of the editable text types: md, txt, csv, tsv, json,
// yaml, yml.
bool isEditableExtension(std::string_view fileExtension);

// The extension of the last path component: the text after its last "." when that "." is neither
// the component's first nor its last character; empty otherwise.
std::string pathExtension(std::string_view path);

// Whether the text is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

} // namespace quillfen
