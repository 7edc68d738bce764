#pragma once

#include <string>
#include <variant>

namespace quillfen {

// Why the assistant's workspace refused a tool call. The descriptions go back to the model as tool
// text, so that it can correct its call, and appear in the conversation's activity lines.
struct AIWorkspaceError {
    enum class Case {
        missingField,
        invalidPath,
        unsupportedFileType,
        projectNotFound,
        fileNotFound,
        fileTooLarge,
        destinationExists,
        invalidGeneratedImage,
        generatedImageTooLarge,
        imageGenerationHandledBySession,
        compactionHandledBySession,
        appDataHandledBySession,
        userMemoryHandledBySession,
    };

    Case kind = Case::invalidPath;
    std::string field; // missingField only: the JSON member that is missing or empty

    AIWorkspaceError() = default;
    AIWorkspaceError(Case c) // NOLINT: a plain case reads naturally where an error is expected
        : kind(c)
    {
    }
    static AIWorkspaceError missingField(std::string member);

    std::string errorDescription() const;
    bool operator==(const AIWorkspaceError&) const = default;
};

// A file-system call of the workspace failed; the description is the system's reason with the item
// named by its workspace-relative path.
struct AIWorkspaceFileError {
    int code = 0; // the errno value
    std::string operation; // what was being done, as a gerund: "reading", "writing", ...
    std::string relativePath; // the item, relative to the workspace root (empty for the root itself)
    std::string reason; // replaces the system's text for the errno when set

    std::string errorDescription() const;
    bool operator==(const AIWorkspaceFileError&) const = default;
};

// Every failure of a workspace operation: a refusal of its own or a file-system error passed on.
using AIWorkspaceFailure = std::variant<AIWorkspaceError, AIWorkspaceFileError>;

// The message shown to the user, and sent to the model, for any workspace failure.
std::string errorDescription(const AIWorkspaceFailure& failure);

} // namespace quillfen
