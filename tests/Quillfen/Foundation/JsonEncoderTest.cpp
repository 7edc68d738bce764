/*
 * Checks that records survive the way to JSON text and back, and that bad input gives a fixed
 * message. A record goes through encodeItem, a JsonEncoder and encodeJsonText; text returns
 * through parseJsonText, decodeItem and a JsonDecoder. Both coders remember a failure, so a caller
 * can ask once after the last member. Messages are compared literally, so rewording one breaks a
 * test.
 */
#include "Quillfen/Foundation/JsonEncoder.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillfen {
namespace {

// A record shaped like the stored to-do items: a UUID, a text, an optional date.
struct Item {
    Uuid id;
    std::string title;
    std::optional<Date> reminderDate;
};

nlohmann::json encodeItem(const Item& item, JsonEncoder& encoder)
{
    encoder.set("id", item.id);
    encoder.set("title", item.title);
    encoder.setOptional("reminderDate", item.reminderDate);
    return encoder.json();
}

Result<Item, std::string> decodeItem(const nlohmann::json& json)
{
    // All three members are read before the one failure check. That check must precede *id and
    // *title, which may be dereferenced only once both reads have succeeded; reminder stays
    // optional and is passed on as it is.
    JsonDecoder decoder(json);
    auto id = requiredUuid(decoder, "id");
    auto title = decoder.requiredString("title");
    auto reminder = decoder.optionalDate("reminderDate");
    if (decoder.failed())
        return Failure(decoder.errorMessage());
    return Item{*id, *title, reminder};
}

// Written in lower case while the expected texts have upper case, so the comparison also shows the
// change of case.
const Uuid sampleId = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

TEST(JsonEncoderTest, WritesDatesAsReferenceSecondsUpperCaseUuidsAndLeavesAbsentMembersOut)
{
    JsonEncoder withDate;
    const auto full = encodeJsonText(encodeItem({sampleId, "Call", Date::fromReference(800000000.5)}, withDate));
    ASSERT_TRUE(full);
    // Members come out sorted by name because nlohmann::json keeps objects in a sorted map, so
    // reminderDate precedes title although it was set last. 800000000.5 is exact in binary, so no
    // tolerance is needed.
    EXPECT_EQ(
        full.value(), R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","reminderDate":800000000.5,"title":"Call"})");

    JsonEncoder withoutDate;
    const auto partial = encodeJsonText(encodeItem({sampleId, "Call", std::nullopt}, withoutDate));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial.value(), R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"Call"})");

    const auto back = decodeItem(parseJsonText(full.value()).value());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value().id, sampleId);
    EXPECT_EQ(back.value().reminderDate, Date::fromReference(800000000.5));
}

TEST(JsonEncoderTest, NumbersThatAreNotFiniteFailTheEncoding)
{
    JsonEncoder encoder;
    encoder.set("red", std::numeric_limits<double>::quiet_NaN());
    encoder.set("green", std::numeric_limits<double>::infinity());
    EXPECT_TRUE(encoder.failed());
    // NaN was set before infinity and the message names NaN: the first failure is kept.
    EXPECT_EQ(encoder.errorMessage(), "Unable to encode Double.nan directly in JSON.");

    JsonEncoder nested;
    nested.set("samples", nlohmann::json::array({1.0, -std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(nested.errorMessage(), "Unable to encode -Double.inf directly in JSON.");

    // No JsonEncoder is involved here: encodeJsonText itself must look into nested objects,
    // because nlohmann's dump would write NaN as null.
    nlohmann::json raw = {{"a", {{"b", std::numeric_limits<double>::quiet_NaN()}}}};
    EXPECT_FALSE(encodeJsonText(raw));
}

TEST(JsonEncoderTest, StrictDecodingReportsTheFirstProblem)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"title":"x"})", "No value associated with key \"id\"."},
        {R"({"id":"not-a-uuid","title":"x"})", "Attempted to decode UUID from invalid UUID string."},
        {R"({"id":7,"title":"x"})", "Type mismatch for key \"id\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"x","reminderDate":"soon"})",
            "Type mismatch for key \"reminderDate\""},
    };
    for (const auto& [text, message] : cases) {
        const auto decoded = decodeItem(parseJsonText(text).value());
        ASSERT_FALSE(decoded) << text;
        // rfind from position 0 can match only at the start, so this is a prefix test and a
        // message may go on after the listed text.
        EXPECT_EQ(decoded.error().rfind(message, 0), 0u) << decoded.error();
    }
    // Unknown members are ignored and a null optional member counts as absent.
    EXPECT_TRUE(decodeItem(parseJsonText(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"x",)"
                                         R"("reminderDate":null,"extra":1})")
                               .value()));
    EXPECT_EQ(parseJsonText("{\"a\":").error(), "The given data was not valid JSON.");
}

TEST(JsonEncoderTest, CollectionsFailWithTheElementThatFailed)
{
    const auto list = parseJsonText(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"a"},{"title":"b"}])");
    // The index counts from zero: element 0 decodes, element 1 lacks its id, and the whole list
    // fails with that element's message behind the prefix.
    const auto items = decodeJsonArray<Item>(list.value(), decodeItem);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error(), "Index 1: No value associated with key \"id\".");
    EXPECT_FALSE(decodeJsonArray<Item>(nlohmann::json::object(), decodeItem));

    const auto days = parseJsonText(R"({"2026-03-08":{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"a"}})");
    const auto entries = decodeJsonDictionary<Item>(days.value(), decodeItem);
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(entries.value().at("2026-03-08").title, "a");
    EXPECT_EQ(decodeJsonDictionary<Item>(nlohmann::json::array(), decodeItem).error(),
        "Expected to decode Dictionary<String, Any> but found array instead.");
}

} // namespace
} // namespace quillfen
