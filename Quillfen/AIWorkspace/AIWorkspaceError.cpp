/*
 * Turns workspace failures into the sentences that the model and the user read. Refusals map their
 * case to a fixed English text that goes through Qt's translation, while file-system failures are
 * put together from the operation, the item and the reason. The free function at the end picks the
 * right one for whichever error the variant holds.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceError.h"

#include <QCoreApplication>
#include <QString>

#include <cctype>
#include <system_error>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    // The English sentence is the lookup key, and Qt returns it unchanged when no translation is
    // installed. Rewording a message therefore also detaches its existing translations.
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

AIWorkspaceError AIWorkspaceError::missingField(std::string member)
{
    AIWorkspaceError error(Case::missingField);
    error.field = std::move(member);
    return error;
}

std::string AIWorkspaceError::errorDescription() const
{
    const char* english = "";
    switch (kind) {
    case Case::missingField:
        // The name is put in after translation, so the lookup sees the constant sentence and a
        // translation may place "%@" elsewhere. The field "path" gives "The workspace action is
        // missing 'path'."
        return localized("The workspace action is missing '%@'.")
            .replace(QStringLiteral("%@"), QString::fromStdString(field))
            .toStdString();
    case Case::invalidPath:
        english = "The requested workspace path is not allowed.";
        break;
    case Case::unsupportedFileType:
        english = "Zentrova can edit only .md, .txt, .csv, .tsv, .json, .yaml, and .yml files.";
        break;
    case Case::projectNotFound:
        english = "Create the project before accessing its files.";
        break;
    case Case::fileNotFound:
        english = "The requested workspace item does not exist.";
        break;
    case Case::fileTooLarge:
        english = "Editable workspace files are limited to 200,000 bytes.";
        break;
    case Case::destinationExists:
        english = "The destination already exists; Zentrova will not overwrite it.";
        break;
    case Case::invalidGeneratedImage:
        english = "The provider returned unsupported or invalid image data.";
        break;
    case Case::generatedImageTooLarge:
        english = "Generated images are limited to 25 MB.";
        break;
    case Case::imageGenerationHandledBySession:
        english = "Image generation must be handled by the chat session.";
        break;
    case Case::compactionHandledBySession:
        english = "Conversation compaction must be handled by the chat session.";
        break;
    case Case::appDataHandledBySession:
        english = "Zentrova app data must be read by the chat session.";
        break;
    case Case::userMemoryHandledBySession:
        english = "User-conveyed memory must be handled by the chat session.";
        break;
    }
    return localized(english).toStdString();
}

std::string AIWorkspaceFileError::errorDescription() const
{
    const std::string why = reason.empty() ? std::generic_category().message(code) : reason;
    // The fallback also guarantees a first character for the capitalisation below.
    std::string what = operation.empty() ? std::string("Accessing") : operation;
    // `toupper` is undefined for negative values, which a plain `char` can hold, hence the cast to
    // `unsigned char`.
    what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    const std::string item = relativePath.empty() ? std::string("the workspace folder") : "“" + relativePath + "”";
    // "reading", "a.md" and the reason "disk error" give: Reading “a.md” failed: disk error.
    return what + " " + item + " failed: " + why + ".";
}

std::string errorDescription(const AIWorkspaceFailure& failure)
{
    // The generic lambda compiles only if each alternative of the variant has a const
    // `errorDescription`, so a new error type needs one too.
    return std::visit([](const auto& error) { return error.errorDescription(); }, failure);
}

} // namespace quillfen
