#include "Quillfen/AIWorkspace/AIWorkspaceValueChecks.h"
#include "Quillfen/AIWorkspace/AIWorkspaceError.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace workspace_value_checks_test {

using Case = AIWorkspaceError::Case;

// The value of a check, or "error: " and the refusal's description.
template <typename T> std::string outcome(const Result<T, AIWorkspaceError>& result)
{
    if (!result) {
        return "error: " + result.error().errorDescription();
    }
    if constexpr (std::is_same_v<T, AIGeneratedImageType>) {
        return result.value().mimeType + " " + result.value().fileExtension;
    } else {
        return result.value();
    }
}

const std::string invalidPath = "error: The requested workspace path is not allowed.";
const std::string invalidImage = "error: The provider returned unsupported or invalid image data.";

std::string bytes(std::initializer_list<unsigned char> values, std::size_t padTo = 0)
{
    std::string out(values.begin(), values.end());
    if (out.size() < padTo) {
        out.resize(padTo, '\0');
    }
    return out;
}

TEST(AIWorkspaceError, DescriptionsAreTheFixedEnglishTexts)
{
    const std::vector<std::pair<AIWorkspaceError, std::string>> cases{
        {AIWorkspaceError::missingField("destinationPath"), "The workspace action is missing 'destinationPath'."},
        {Case::invalidPath, "The requested workspace path is not allowed."},
        {Case::unsupportedFileType, "Zentrova can edit only .md, .txt, .csv, .tsv, .json, .yaml, and .yml files."},
        {Case::projectNotFound, "Create the project before accessing its files."},
        {Case::fileNotFound, "The requested workspace item does not exist."},
        {Case::fileTooLarge, "Editable workspace files are limited to 200,000 bytes."},
        {Case::destinationExists, "The destination already exists; Zentrova will not overwrite it."},
        {Case::invalidGeneratedImage, "The provider returned unsupported or invalid image data."},
        {Case::generatedImageTooLarge, "Generated images are limited to 25 MB."},
        {Case::imageGenerationHandledBySession, "Image generation must be handled by the chat session."},
        {Case::compactionHandledBySession, "Conversation compaction must be handled by the chat session."},
        {Case::appDataHandledBySession, "Zentrova app data must be read by the chat session."},
        {Case::userMemoryHandledBySession, "User-conveyed memory must be handled by the chat session."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
    }
    EXPECT_EQ(errorDescription(AIWorkspaceFailure(AIWorkspaceFileError{ENOENT, "reading", "Projects/A/b.md", {}})),
        "Reading “Projects/A/b.md” failed: No such file or directory.");
}

TEST(AIWorkspaceValueChecks, ProjectNames)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  Trip 2026  ", "Trip 2026"},
        {"", invalidPath},
        {" \n\t", invalidPath},
        {".", invalidPath},
        {"..", invalidPath},
        {" .. ", invalidPath},
        {"a/b", invalidPath},
        {"C:", invalidPath},
        {"a\\b", invalidPath},
        {"...", "..."},
        {"a.b", "a.b"},
        {"Notes & (ideas)!", "Notes & (ideas)!"},
        {std::string(81, 'x'), std::string(80, 'x')},
        {std::string(79, 'x') + "e\u0301z", std::string(79, 'x') + "e\u0301"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(outcome(validatedProjectName(name)), expected) << name;
    }
}

TEST(AIWorkspaceValueChecks, FileContentIsMeasuredInUTF8BytesAndKeptUntrimmed)
{
    const std::string tooLarge = "error: Editable workspace files are limited to 200,000 bytes.";
    const std::string missing = "error: The workspace action is missing 'content'.";
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::string(200'000, 'a'), std::string(200'000, 'a')},
        {std::string(200'001, 'a'), tooLarge},
        {[] {
             std::string text;
             for (int i = 0; i < 70'000; ++i) {
                 text += "\u3042";
             }
             return text;
         }(),
            tooLarge},
        {std::nullopt, missing},
        {" \n \u00A0\n", missing},
        {"\n  keep me \n", "\n  keep me \n"},
    };
    for (const auto& [content, expected] : cases) {
        EXPECT_EQ(outcome(requiredFileContent(content)), expected);
    }
}

TEST(AIWorkspaceValueChecks, ImageSignatureMustAgreeWithTheDeclaredType)
{
    const std::string png = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 32);
    const std::string jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0}, 32);
    const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(20, '\0');
    const struct {
        std::string data;
        std::string declared;
        std::string expected;
    } cases[]{
        {png, "image/png", "image/png png"},
        {png, "", "image/png png"},
        {png, "image/jpeg", invalidImage}, // not looked at again as JPEG
        {jpeg, "image/jpg", "image/jpeg jpg"},
        {jpeg, "image/jpeg", "image/jpeg jpg"},
        {jpeg, "", "image/jpeg jpg"},
        {jpeg, "image/png", invalidImage},
        {bytes({0xFF, 0xD8, 0xFF}), "", "image/jpeg jpg"},
        {bytes({0xFF, 0xD8}), "", invalidImage},
        {webp, "image/webp", "image/webp webp"},
        {webp, "", "image/webp webp"},
        {webp, "image/png", invalidImage},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "", invalidImage},
        {std::string("RIFF\x10\0\0\0WEB", 11), "", invalidImage},
        {"GIF89a" + std::string(20, '\0'), "", invalidImage},
        {"", "", invalidImage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(detectedGeneratedImageType(c.data, c.declared)), c.expected)
            << c.data.size() << " bytes declared " << c.declared;
    }
}

TEST(AIWorkspaceValueChecks, GeneratedImageBaseNames)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "generated-image"},
        {"   ", "generated-image"},
        {"My Sunset!.png", "My-Sunset"},
        {"snake_case name", "snake_case-name"},
        {"--a  b--", "a-b"},
        {"!!!", "generated-image"},
        {"café Ünïcode 東京.webp", "café-Ünïcode-東京"},
        {"dir/name.png", "dir-name"},
        {"archive.tar.gz", "archive-tar"},
        {std::string(100, 'a'), std::string(80, 'a')},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(generatedImageBaseName(name), expected) << name.value_or("(none)");
    }
}

TEST(AIWorkspaceValueChecks, EditableTypesAndTheirMIMETypes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"MD", "text/markdown"},
        {"md", "text/markdown"},
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"Json", "application/json"},
        {"yaml", "application/yaml"},
        {"yml", "application/yaml"},
        {"txt", "text/plain"},
        {"png", "text/plain"},
        {"", "text/plain"},
    };
    for (const auto& [extension, mimeType] : cases) {
        EXPECT_EQ(editableFileMIMEType(extension), mimeType) << extension;
    }
    for (const char* editable : {"md", "TXT", "csv", "tsv", "json", "yaml", "YML"}) {
        EXPECT_TRUE(isEditableExtension(editable)) << editable;
    }
    for (const char* other : {"pdf", "png", "", "markdown", "md "}) {
        EXPECT_FALSE(isEditableExtension(other)) << other;
    }
    EXPECT_EQ(pathExtension("notes/plan.MD"), "MD");
    EXPECT_EQ(pathExtension("notes.d/plan"), "");
    EXPECT_EQ(pathExtension(".md"), "");
    EXPECT_EQ(pathExtension("notes/"), "");
}

} // namespace workspace_value_checks_test
