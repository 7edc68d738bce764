/*
 * Checks how chat messages travel between JSON and memory, and which attachment paths resolve
 * under a workspace root. The message tests parse one minimal valid message afresh and edit the
 * copy, so an edit in one case can't leak into the next. The path test works on a real temporary
 * tree with symbolic links, since a path that looks plain as text can still lead elsewhere on
 * disk.
 */
#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillfen;

namespace {

const char* const messageJson = R"({"id":"0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6","role":"user","text":"Hello"})";

} // namespace

TEST(AIChatMessage, JsonKeepsOptionalMembersAsTheyWere)
{
    auto plain = AIChatMessage::fromJson(nlohmann::json::parse(messageJson));
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value().attachments);
    EXPECT_EQ(uuidText(plain.value().id), "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_FALSE(plain.value().toJson().contains("attachments"));

    // An empty list is a value of its own: it has to come back as an empty array, while a message
    // without the member must not gain one.
    auto withEmpty = nlohmann::json::parse(messageJson);
    withEmpty["attachments"] = nlohmann::json::array();
    auto empty = AIChatMessage::fromJson(withEmpty);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value().toJson()["attachments"], nlohmann::ordered_json::array());

    auto withAttachments = nlohmann::json::parse(messageJson);
    withAttachments["role"] = "assistant";
    // The first attachment has a lower-case id and no modelInput; the second states false and
    // carries a member the reader must tolerate.
    withAttachments["attachments"] = nlohmann::json::parse(R"([
        {"id":"0f4e3c2a-1b2c-4d5e-8f90-a1b2c3d4e5f7","kind":"image","relativePath":"Generated Images/a.png",
         "displayName":"a.png","mimeType":"image/png"},
        {"id":"0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F8","kind":"file","relativePath":"b.md","displayName":"b",
         "mimeType":"text/markdown","modelInput":false,"extra":1}])");
    auto read = AIChatMessage::fromJson(withAttachments);
    ASSERT_TRUE(read.ok());
    const auto& attachments = *read.value().attachments;
    EXPECT_FALSE(attachments[0].modelInput);
    // Compared with false instead of tested for emptiness, because an empty optional would pass
    // EXPECT_FALSE too but is not equal to false.
    EXPECT_EQ(attachments[1].modelInput, false);
    const auto written = read.value().toJson();
    EXPECT_FALSE(written["attachments"][0].contains("modelInput"));
    EXPECT_EQ(written["attachments"][1]["modelInput"], false);
    EXPECT_EQ(written["attachments"][0]["id"], "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F7");
    auto again = AIChatMessage::fromJson(nlohmann::json::parse(written.dump()));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), read.value());
}

TEST(AIChatMessage, RefusesUnknownRolesKindsMissingKeysAndWrongTypes)
{
    // Pairs of a JSON pointer and the raw JSON text to put there, so string values bring their own
    // quotes. Role names are case-sensitive: "User" fails where "user" is accepted.
    const std::vector<std::pair<std::string, std::string>> edits{
        {"/role", R"("system")"},
        {"/role", R"("User")"},
        {"/text", "3"},
        {"/id", R"("not-a-uuid")"},
        {"/attachments", R"({})"},
        {"/attachments", R"([{"id":"0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6","kind":"video","relativePath":"a",
                              "displayName":"a","mimeType":"x"}])"},
        {"/attachments", R"([{"id":"0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6","kind":"file","relativePath":"a",
                              "displayName":"a"}])"},
        {"/attachments", R"([{"id":"0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6","kind":"file","relativePath":"a",
                              "displayName":"a","mimeType":"x","modelInput":1}])"},
    };
    for (const auto& [pointer, value] : edits) {
        auto json = nlohmann::json::parse(messageJson);
        // Indexing with a pointer creates the member if it is absent, which is how attachments
        // gets into a message that has none.
        json[nlohmann::json::json_pointer(pointer)] = nlohmann::json::parse(value);
        EXPECT_FALSE(AIChatMessage::fromJson(json).ok()) << pointer << " = " << value;
    }
    auto missing = nlohmann::json::parse(messageJson);
    missing.erase("text");
    const auto result = AIChatMessage::fromJson(missing);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, JSONDecodingError::Kind::keyNotFound);
}

TEST(AIChatAttachment, ResolvesOnlyPathsStrictlyInsideTheRoot)
{
    quillfen::testing::TemporaryDirectory temp;
    const std::filesystem::path root = std::filesystem::path(temp.path()) / "AI Workspace";
    std::filesystem::create_directories(root / "Projects" / "p");
    quillfen::testing::writeFile((root / "Projects" / "p" / "a.png").string(), "x");
    quillfen::testing::writeFile(temp.file("outside.png"), "x");
    // This link leads above the root, so escape/outside.png names an existing file without any
    // ".." in its text; the other link stays below the root and is allowed.
    std::filesystem::create_symlink(temp.path(), root / "escape");
    std::filesystem::create_symlink(root / "Projects", root / "inside");

    // The file need not exist, as missing.png shows, but the text has to be in plain relative
    // form: Projects/../x would end up inside the root and is refused all the same.
    const std::vector<std::pair<std::string, bool>> cases{
        {"Projects/p/a.png", true},
        {"inside/p/a.png", true},
        {"Projects/p/missing.png", true},
        {"../outside.png", false},
        {"Projects/../x", false},
        {"./Projects/p/a.png", false},
        {"/etc/passwd", false},
        {"~/a.png", false},
        {"Projects//p/a.png", false},
        {"Projects/p/", false},
        {"", false},
        {"escape/outside.png", false},
        {"escape", false},
    };
    for (const auto& [path, inside] : cases) {
        AIChatAttachment attachment;
        attachment.relativePath = path;
        EXPECT_EQ(attachment.resolvedFileURL(root).has_value(), inside) << path;
    }
}
