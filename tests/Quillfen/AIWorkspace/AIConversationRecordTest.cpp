/*
 * Checks the stored form of a conversation against one sample text, first by reading and rewriting
 * it, then by breaking one member at a time, and last by reading the short summary out of the same
 * text. Records use ISO dates in their files, whereas a summary's own coding uses plain seconds.
 * The full record reader is strict about its members; the summary reader looks past what it
 * doesn't need.
 */
#include "Quillfen/AIWorkspace/AIConversationRecord.h"

#include "core/Iso8601.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace conversation_record_test {

// Holds an empty compactedSummary and a member the reader does not know, and leaves out
// compactedThroughMessageID and summaryVersion, so a single read covers these cases.
const char* const storedRecord = R"({
  "compactedSummary": "",
  "createdAt": "2025-01-02T03:04:05Z",
  "id": "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6",
  "messages": [
    {"id": "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F7", "role": "user", "text": "Hello"},
    {"attachments": [{"displayName": "a.png", "id": "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F9", "kind": "image",
                      "mimeType": "image/png", "relativePath": "Generated Images/a.png"}],
     "id": "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F8", "role": "assistant", "text": "Hi"}
  ],
  "title": "Greeting",
  "updatedAt": "2025-01-02T04:00:00Z",
  "unknown": [1, 2, 3]
})";

} // namespace conversation_record_test

using namespace conversation_record_test;

TEST(AIConversationRecord, ReadsStoredFileAndWritesSortedKeysWithIsoDatesLeavingAbsentOptionalsOut)
{
    auto read = AIConversationRecord::decode(storedRecord);
    ASSERT_TRUE(read.ok()) << read.error().detail;
    const auto& record = read.value();
    EXPECT_EQ(uuidText(record.id), "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(record.title, "Greeting");
    EXPECT_EQ(record.createdAt, *parseIso8601("2025-01-02T03:04:05Z"));
    ASSERT_EQ(record.messages.size(), 2u);
    EXPECT_EQ(record.messages[1].attachments->at(0).relativePath, "Generated Images/a.png");
    EXPECT_FALSE(record.compactedThroughMessageID);
    EXPECT_FALSE(record.summaryVersion);

    const std::string text = record.encodedText();
    const auto written = nlohmann::json::parse(text);
    EXPECT_FALSE(written.contains("compactedThroughMessageID"));
    EXPECT_FALSE(written.contains("summaryVersion"));
    // Unknown members are not carried along, so saving a record that was read drops them from the
    // text.
    EXPECT_FALSE(written.contains("unknown"));
    EXPECT_EQ(written["createdAt"], "2025-01-02T03:04:05Z");
    // Written even when empty, because the reader treats this key as required.
    EXPECT_EQ(written["compactedSummary"], "");
    // Pretty-printed, keys in sorted order at every level.
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_LT(text.find("\"compactedSummary\""), text.find("\"createdAt\""));
    // In the sorted form attachments comes before role within a message; the search text also
    // relies on the blank after the colon that pretty-printing adds.
    EXPECT_LT(text.find("\"attachments\""), text.find("\"role\": \"assistant\""));
    auto again = AIConversationRecord::decode(text);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), record);

    // The copy fills both optional members, to show that they are written and read back once they
    // have a value.
    AIConversationRecord compacted = record;
    compacted.compactedSummary = "Earlier: greetings.";
    compacted.compactedThroughMessageID = record.messages[0].id;
    compacted.summaryVersion = 2;
    const auto compactedJson = compacted.toJson();
    EXPECT_EQ(compactedJson["compactedThroughMessageID"], "0F4E3C2A-1B2C-4D5E-8F90-A1B2C3D4E5F7");
    EXPECT_EQ(compactedJson["summaryVersion"], 2);
    auto compactedAgain = AIConversationRecord::decode(compacted.encodedText());
    ASSERT_TRUE(compactedAgain.ok());
    EXPECT_EQ(compactedAgain.value(), compacted);
}

TEST(AIConversationRecord, RefusesMissingRequiredKeysAndDatesInOtherForms)
{
    // Dates have to be ISO text in whole seconds: fractions, plain numbers and a blank in place of
    // the T are refused. The two optional members may be absent, but a wrong type in them is an
    // error and is not taken as absence.
    const std::vector<std::pair<std::string, std::string>> edits{
        {"/createdAt", R"("2025-01-02T03:04:05.123Z")"},
        {"/createdAt", "757479845"},
        {"/updatedAt", R"("2025-01-02 03:04:05")"},
        {"/id", R"("not-a-uuid")"},
        {"/title", "null"},
        {"/messages", R"({})"},
        {"/messages/0/role", R"("system")"},
        {"/summaryVersion", R"("2")"},
        {"/summaryVersion", "2.5"},
        {"/compactedThroughMessageID", "7"},
    };
    for (const auto& [pointer, value] : edits) {
        auto json = nlohmann::json::parse(storedRecord);
        json[nlohmann::json::json_pointer(pointer)] = nlohmann::json::parse(value);
        EXPECT_FALSE(AIConversationRecord::fromJson(json).ok()) << pointer << " = " << value;
    }
    // Each key is erased from a fresh copy, so a keyNotFound can be put down to that key alone.
    for (const char* key : {"id", "title", "createdAt", "updatedAt", "messages", "compactedSummary"}) {
        auto json = nlohmann::json::parse(storedRecord);
        json.erase(key);
        const auto result = AIConversationRecord::fromJson(json);
        ASSERT_FALSE(result.ok()) << key;
        EXPECT_EQ(result.error().kind, JSONDecodingError::Kind::keyNotFound) << key;
    }
    EXPECT_FALSE(AIConversationRecord::decode("{\"id\": ").ok());
    EXPECT_FALSE(AIConversationRecord::decode("[]").ok());
}

TEST(AIConversationSummary, ReadsOnlyTheFourSummaryMembersOfAConversationFile)
{
    auto json = nlohmann::json::parse(storedRecord);
    json.erase("compactedSummary");
    // Both changes hit members the full record needs; the summary must still decode, so that a
    // list can show a conversation that won't open.
    json["messages"] = "not even an array";
    auto summary = AIConversationSummary::decodeFromConversationText(json.dump());
    ASSERT_TRUE(summary.ok()) << summary.error().detail;
    EXPECT_EQ(summary.value().title, "Greeting");
    EXPECT_EQ(summary.value().updatedAt, *parseIso8601("2025-01-02T04:00:00Z"));
    EXPECT_FALSE(AIConversationRecord::fromJson(json).ok());

    json.erase("updatedAt");
    EXPECT_FALSE(AIConversationSummary::decodeFromConversationText(json.dump()).ok());
    EXPECT_FALSE(AIConversationSummary::decodeFromConversationText("{\"id\": \"0F4E").ok());

    // The index's coding keeps the dates as reference-date seconds, fractions included.
    AIConversationSummary indexed{summary.value().id, "T", Date::fromReference(757479845.25), Date::fromReference(1.5)};
    const auto coded = indexed.toJson();
    EXPECT_EQ(coded["createdAt"], 757479845.25);
    auto decoded = AIConversationSummary::fromJson(nlohmann::json::parse(coded.dump()));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), indexed);
}
