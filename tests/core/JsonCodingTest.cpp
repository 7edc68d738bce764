/*
 * Checks how JsonDecoder reads the members of a parsed nlohmann::json value: a table fixes which
 * literals pass as a 64-bit integer, and a second test walks one decoder through null, missing and
 * mistyped members. A decoder remembers its first failure, so the order of reads on one instance
 * matters.
 */
#include "core/JsonCoding.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(JsonDecoderTest, IntegerMembers)
{
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected; // nothing: the read fails
    };
    // A float without a fraction converts, so 5.0 gives 5 while 5.5 fails. 9223372036854775807 is
    // the largest signed 64-bit value; one more fails instead of wrapping to a negative number.
    const Case cases[] = {
        {R"({"n": 5})", 5},
        {R"({"n": -5})", -5},
        {R"({"n": 5.0})", 5},
        {R"({"n": 5.5})", std::nullopt},
        {R"({"n": 9223372036854775807})", INT64_MAX},
        {R"({"n": 9223372036854775808})", std::nullopt},
        {R"({"n": 18446744073709551615})", std::nullopt},
        {R"({"n": 1e300})", std::nullopt},
        {R"({"n": "5"})", std::nullopt},
        {R"({"n": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto json = nlohmann::json::parse(c.json);
        JsonDecoder decoder(json);
        const auto value = decoder.requiredInt("n");
        EXPECT_EQ(value, c.expected) << c.json;
        EXPECT_EQ(decoder.failed(), !c.expected.has_value()) << c.json;
    }
}

TEST(JsonDecoderTest, OptionalMembersAndTheFirstErrorWins)
{
    const auto json = nlohmann::json::parse(R"({"a": null, "b": true, "c": 3})");
    JsonDecoder decoder(json);
    EXPECT_FALSE(decoder.optionalString("a").has_value());
    EXPECT_FALSE(decoder.optionalString("missing").has_value());
    // For an optional read, null and a missing key both mean "no value" and leave the decoder
    // usable.
    EXPECT_FALSE(decoder.failed());
    EXPECT_EQ(decoder.optionalBool("b"), true);
    EXPECT_FALSE(decoder.optionalString("c").has_value());
    EXPECT_EQ(
        decoder.errorMessage(), "Type mismatch for key \"c\": Expected to decode String but found number instead.");
    EXPECT_FALSE(decoder.requiredBool("b").has_value()); // nothing is read after a failure
    EXPECT_EQ(
        decoder.errorMessage(), "Type mismatch for key \"c\": Expected to decode String but found number instead.");

    const auto array = nlohmann::json::parse("[]");
    JsonDecoder notAnObject(array);
    EXPECT_TRUE(notAnObject.failed());
}

} // namespace
} // namespace quillfen
