/*
 * Validates and normalizes single values of a tool call: names, text content, image bytes and file
 * extensions. Checks that can refuse return an AIWorkspaceError, while the image name and the MIME
 * type of a text file fall back to a default instead. The functions share no state and can be
 * called in any order; pathExtension also defines what generatedImageBaseName strips from a
 * requested name.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceValueChecks.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <array>

namespace quillfen {

namespace {

constexpr std::string_view generatedImageFallbackName = "generated-image";

bool startsWithBytes(std::string_view data, std::string_view signature)
{
    // substr stops at the end of the data, so data shorter than the signature compares unequal and
    // is never read past its end.
    return data.substr(0, signature.size()) == signature;
}

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t c)
{
    // Marks have to count as part of a word: a decomposed "é" is "e" followed by U+0301, and a
    // name would otherwise be split there. Number_Other takes in characters such as "½"; emoji are
    // symbols and reach the default.
    switch (QChar::category(static_cast<char32_t>(c))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The path without the extension of its last component (see pathExtension).
std::string_view deletingPathExtension(std::string_view path)
{
    const std::string extension = pathExtension(path);
    if (extension.empty()) {
        return path;
    }
    // The extra 1 is the dot: "a/photo.png" has 11 bytes, less 3 and 1 leaves the 7 of "a/photo".
    // The result is a view into `path` and must not outlive it.
    return path.substr(0, path.size() - extension.size() - 1);
}

} // namespace

Result<std::string, AIWorkspaceError> validatedProjectName(std::string_view name)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(name);
    // The tests run on the trimmed name, so " .. " is refused too. Refusing separators keeps the
    // name a single folder level.
    if (trimmed.empty() || trimmed == "." || trimmed == ".." || trimmed.find_first_of("/:\\") != std::string::npos) {
        return Failure(AIWorkspaceError(AIWorkspaceError::Case::invalidPath));
    }
    return characterPrefix(trimmed, maximumWorkspaceNameCharacters);
}

Result<std::string, AIWorkspaceError> requiredFileContent(const std::optional<std::string>& content)
{
    // Trimming serves only the blank test; the content is returned with its outer spaces and
    // newlines. The limit below counts bytes, so 100,001 "é" of two bytes each are 200,002 bytes
    // and too large.
    if (!content || trimmingWhitespaceAndNewlines(*content).empty()) {
        return Failure(AIWorkspaceError::missingField("content"));
    }
    if (content->size() > maximumEditableFileBytes) {
        return Failure(AIWorkspaceError(AIWorkspaceError::Case::fileTooLarge));
    }
    return *content;
}

Result<AIGeneratedImageType, AIWorkspaceError> detectedGeneratedImageType(
    std::string_view data, std::string_view declaredMIMEType)
{
    static constexpr std::string_view png("\x89PNG\r\n\x1A\n", 8);
    static constexpr std::string_view jpeg("\xFF\xD8\xFF", 3);
    const std::string_view head = data.substr(0, 12);
    // An empty declaration agrees with any signature; otherwise the comparison is exact. JPEG data
    // declared as "image/png" is refused, and "image/jpg" is accepted but reported as
    // "image/jpeg".
    const auto declaredAs = [&](std::initializer_list<std::string_view> accepted) {
        if (declaredMIMEType.empty()) {
            return true;
        }
        for (const auto type : accepted) {
            if (declaredMIMEType == type) {
                return true;
            }
        }
        return false;
    };
    const auto refused = Failure(AIWorkspaceError(AIWorkspaceError::Case::invalidGeneratedImage));
    if (startsWithBytes(head, png)) {
        if (!declaredAs({"image/png"})) {
            return refused;
        }
        return AIGeneratedImageType{"image/png", "png"};
    }
    if (startsWithBytes(head, jpeg)) {
        if (!declaredAs({"image/jpeg", "image/jpg"})) {
            return refused;
        }
        return AIGeneratedImageType{"image/jpeg", "jpg"};
    }
    // Bytes 4 to 7 of a RIFF file hold its size and are skipped; "WEBP" at byte 8 tells it from
    // other RIFF formats such as WAV. The length test must come first, since substr(8, 4) throws
    // on fewer than 8 bytes.
    if (head.size() == 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") {
        if (!declaredAs({"image/webp"})) {
            return refused;
        }
        return AIGeneratedImageType{"image/webp", "webp"};
    }
    return refused;
}

std::string generatedImageBaseName(const std::optional<std::string>& requestedName)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(requestedName.value_or(std::string()));
    // `stem` points into `trimmed`, which therefore has to be a named variable that lives on.
    const std::string_view stem = deletingPathExtension(trimmed);
    // Malformed UTF-8 becomes U+FFFD here, which is not alphanumeric and so acts as a separator
    // below.
    const QString text = QString::fromUtf8(stem.data(), static_cast<qsizetype>(stem.size()));

    // Every scalar that is not alphanumeric, a space, "-" or "_" becomes "-"; spaces and "-" then
    // separate the pieces that are joined with "-".
    QString joined;
    QString piece;
    // Empty pieces add nothing, so runs of separators give one "-" and none stands at either end:
    // "My cat!! v2.png" becomes "My-cat-v2".
    const auto endPiece = [&] {
        if (!piece.isEmpty()) {
            if (!joined.isEmpty()) {
                joined += QLatin1Char('-');
            }
            joined += piece;
            piece.clear();
        }
    };
    // Going by code points keeps letters outside the basic plane whole; their UTF-16 surrogate
    // halves would not count as letters.
    for (const char32_t c : text.toUcs4()) {
        if (c == U'_' || isAlphanumeric(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else {
            endPiece();
        }
    }
    endPiece();
    if (joined.isEmpty()) {
        return std::string(generatedImageFallbackName);
    }
    return characterPrefix(joined.toStdString(), maximumWorkspaceNameCharacters);
}

std::string editableFileMIMEType(std::string_view fileExtension)
{
    const std::string extension = lowercased(fileExtension);
    if (extension == "md") {
        return "text/markdown";
    }
    if (extension == "csv") {
        return "text/csv";
    }
    if (extension == "tsv") {
        return "text/tab-separated-values";
    }
    if (extension == "json") {
        return "application/json";
    }
    if (extension == "yaml" || extension == "yml") {
        return "application/yaml";
    }
    return "text/plain";
}

bool isEditableExtension(std::string_view fileExtension)
{
    // An extension added here but not to editableFileMIMEType is reported as "text/plain", as
    // "txt" is now.
    static constexpr std::array<std::string_view, 7> editable{"md", "txt", "csv", "tsv", "json", "yaml", "yml"};
    const std::string extension = lowercased(fileExtension);
    for (const auto candidate : editable) {
        if (extension == candidate) {
            return true;
        }
    }
    return false;
}

std::string pathExtension(std::string_view path)
{
    // Only the last component is searched, so the dot in "v1.2/notes" starts no extension.
    // "archive.tar.gz" gives "gz", and the case of the letters is kept.
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) {
        return {};
    }
    return std::string(last.substr(dot + 1));
}

bool isValidUTF8(std::string_view text)
{
    // With Stateless, a sequence cut off at the end, such as a lone 0xC3 byte, counts as an error
    // instead of being held for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder returns a lazy object, and only its conversion to QString does the decoding, so
    // this must come before hasError().
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    (void)decoded;
    return !decoder.hasError();
}

} // namespace quillfen
