/*
 * Checks that a restart state survives encoding to JSON text and decoding again, and that records
 * with missing or mistyped fields are refused.
 */
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

TEST(VideoEditorRestartState, WritesIdsOnlyWhenSetAndReadsThemBack)
{
    const VideoEditorRestartState empty{2.5, std::nullopt, std::nullopt, false};
    const auto written = encodeVideoEditorRestartState(empty);
    // An unset id leaves its key out altogether instead of being written as null.
    EXPECT_EQ(written.dump(), R"({"currentTime":2.5,"wasPlaying":false})");
    EXPECT_EQ(decodeVideoEditorRestartState(nlohmann::json::parse(written.dump())).value(), empty);

    // Given in lower case, the id must come out in upper case.
    const auto clip = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const VideoEditorRestartState full{7, clip, Uuid::random(), true};
    const auto text = encodeVideoEditorRestartState(full).dump();
    EXPECT_NE(text.find("\"selectedClipID\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), std::string::npos);
    EXPECT_EQ(decodeVideoEditorRestartState(nlohmann::json::parse(text)).value(), full);

    // The decoder is looser than the encoder: a null id reads as unset, and an unknown key is
    // ignored.
    const auto withNull = decodeVideoEditorRestartState(
        nlohmann::json::parse(R"({"currentTime": 1, "selectedClipID": null, "wasPlaying": true, "somethingElse": 3})"));
    ASSERT_TRUE(withNull.ok());
    EXPECT_EQ(withNull.value().selectedClipID, std::nullopt);
}

TEST(VideoEditorRestartState, RefusesRecordsItCannotRead)
{
    // Both plain fields are required and nothing is converted: 1 is no boolean, "1" is no number,
    // and a malformed id fails the whole record.
    for (const char* text : {R"({"wasPlaying": true})", R"({"currentTime": 1})",
             R"({"currentTime": "1", "wasPlaying": true})", R"({"currentTime": 1, "wasPlaying": 1})",
             R"({"currentTime": 1, "wasPlaying": true, "selectedTextClipID": "clip-1"})", "[]"}) {
        EXPECT_FALSE(decodeVideoEditorRestartState(nlohmann::json::parse(text)).ok()) << text;
    }
}

} // namespace
} // namespace quillfen
