/*
 * Checks how thermal states convert to and from text and numeric levels, and how a temperature
 * sample travels through JSON. The state tests walk a table whose row order doubles as the level.
 * The sample tests start from the fixed value of sample(), encode it, in places alter the JSON,
 * and decode it with the same date coding. A failed decode carries an error text, which is matched
 * by a fragment. The tests share no mutable state, so they can run in any order.
 */
#include "core/sensors/SystemThermalState.h"
#include "core/sensors/TemperatureSample.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

TEST(SystemThermalStateTest, CasesInOrderWithTheirRawValuesNamesAndShutdownRule)
{
    struct Row {
        SystemThermalState state;
        const char* raw;
        const char* name;
        bool shutdown;
    };
    const Row rows[] = {
        {SystemThermalState::nominal, "nominal", "Nominal", false},
        {SystemThermalState::fair, "fair", "Fair", false},
        {SystemThermalState::serious, "serious", "Serious", true},
        {SystemThermalState::critical, "critical", "Critical", true},
    };
    // Stops the test on a size mismatch, because the loop below indexes the list up to 3.
    ASSERT_EQ(allSystemThermalStates.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allSystemThermalStates[i], row.state);
        EXPECT_EQ(rawValue(row.state), row.raw);
        EXPECT_EQ(displayName(row.state), row.name);
        EXPECT_EQ(requiresSessionShutdown(row.state), row.shutdown) << row.raw;
        EXPECT_EQ(systemThermalStateFromRawValue(row.raw), row.state);
        // The row index is the level: 2 must give serious, the first state that requires a
        // shutdown.
        EXPECT_EQ(systemThermalStateFromLevel(static_cast<std::int64_t>(i)), row.state);
    }
}

TEST(SystemThermalStateTest, OnlyTheFourLowerCaseRawValuesAndLevelsAreStates)
{
    for (const char* text : {"Nominal", "CRITICAL", "", " fair", "hot"}) {
        EXPECT_FALSE(systemThermalStateFromRawValue(text).has_value()) << text;
    }
    // Unlike unknown text, a level outside 0 to 3 still yields a state: 4, one past critical,
    // falls back to nominal, which does not require a shutdown. The cast gives the braced list a
    // single element type, without which it would not compile where int64_t is long.
    for (const std::int64_t level : {4LL, 17LL, -1LL, static_cast<long long>(INT64_MIN)}) {
        EXPECT_EQ(systemThermalStateFromLevel(level), SystemThermalState::nominal) << level;
    }
}

TemperatureSample sample()
{
    // The parsed id is dereferenced unchecked, so the literal must stay a valid UUID. 31.25 is
    // exact in binary, so it survives the round trip and prints unchanged.
    return TemperatureSample{*Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
        Date::fromReference(794671500.0), 31.25, SystemThermalState::serious, true, true};
}

TEST(TemperatureSampleTest, EncodesAllKeysWithUpperCaseIdAndEitherDateForm)
{
    const auto iso = encodeTemperatureSample(sample(), JsonDateCoding::iso8601);
    // The JSON library sorts object keys, so this order is alphabetical whatever order the encoder
    // sets them in. The date counts seconds from the start of 2001 UTC: 794671500 is 9197 days and
    // 50700 seconds, hence 14:05 on 8 March 2026.
    EXPECT_EQ(iso.dump(),
        R"({"batteryCelsius":31.25,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("lidClosed":true,"recordedAt":"2026-03-08T14:05:00Z","sessionActive":true,)"
        R"("thermalState":"serious"})");
    const auto seconds = encodeTemperatureSample(sample(), JsonDateCoding::secondsSinceReference);
    EXPECT_EQ(seconds["recordedAt"], 794671500.0);

    for (const auto coding : {JsonDateCoding::iso8601, JsonDateCoding::secondsSinceReference}) {
        const auto decoded = decodeTemperatureSample(encodeTemperatureSample(sample(), coding), coding);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded.value(), sample());
    }
}

TEST(TemperatureSampleTest, AbsentTemperatureIsLeftOutAndOptionalKeysMayBeMissingOrNull)
{
    TemperatureSample noBattery = sample();
    noBattery.batteryCelsius.reset();
    const auto json = encodeTemperatureSample(noBattery, JsonDateCoding::iso8601);
    EXPECT_FALSE(json.contains("batteryCelsius"));

    // The encoded JSON already lacks batteryCelsius, so one variant has both keys null and the
    // other has both absent.
    auto withNulls = json;
    withNulls["batteryCelsius"] = nullptr;
    withNulls["lidClosed"] = nullptr;
    auto missing = json;
    missing.erase("lidClosed");
    for (const auto& variant : {withNulls, missing}) {
        const auto decoded = decodeTemperatureSample(variant, JsonDateCoding::iso8601);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_FALSE(decoded.value().batteryCelsius.has_value());
        // The sample was encoded with true here, so false shows the decoder's default.
        EXPECT_FALSE(decoded.value().lidClosed);
    }
}

TEST(TemperatureSampleTest, RequiredKeysWrongTypesAndUnknownStatesFailTheDecode)
{
    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
        // A fragment of the expected error: the quoted key for a missing key or wrong JSON type,
        // the rejected text for an unknown state.
        const char* messagePart;
    };
    const Case cases[] = {
        {"no id", [](nlohmann::json& j) { j.erase("id"); }, "\"id\""},
        {"bad id", [](nlohmann::json& j) { j["id"] = "not-a-uuid"; }, "UUID"},
        {"no recordedAt", [](nlohmann::json& j) { j.erase("recordedAt"); }, "\"recordedAt\""},
        {"fractional date", [](nlohmann::json& j) { j["recordedAt"] = "2026-03-08T14:05:00.5Z"; }, "ISO8601"},
        {"number date", [](nlohmann::json& j) { j["recordedAt"] = 12.0; }, "\"recordedAt\""},
        {"no thermalState", [](nlohmann::json& j) { j.erase("thermalState"); }, "\"thermalState\""},
        {"capitalised state", [](nlohmann::json& j) { j["thermalState"] = "Nominal"; }, "Nominal"},
        {"unknown state", [](nlohmann::json& j) { j["thermalState"] = "hot"; }, "hot"},
        {"no sessionActive", [](nlohmann::json& j) { j.erase("sessionActive"); }, "\"sessionActive\""},
        {"string sessionActive", [](nlohmann::json& j) { j["sessionActive"] = "yes"; }, "\"sessionActive\""},
        {"string battery", [](nlohmann::json& j) { j["batteryCelsius"] = "31"; }, "\"batteryCelsius\""},
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "Dictionary"},
    };
    for (const Case& c : cases) {
        // Encoded afresh for each case, so that a single change explains the failure.
        auto json = encodeTemperatureSample(sample(), JsonDateCoding::iso8601);
        c.change(json);
        const auto decoded = decodeTemperatureSample(json, JsonDateCoding::iso8601);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_NE(decoded.error().find(c.messagePart), std::string::npos) << c.name << ": " << decoded.error();
    }
}

TEST(TemperatureSampleTest, EqualityTakesEveryFieldIncludingIdAndAbsentTemperature)
{
    TemperatureSample other = sample();
    // The other fields stay equal, so the id alone must make the two differ.
    other.id = Uuid::random();
    EXPECT_NE(other, sample());
    TemperatureSample a = sample();
    TemperatureSample b = sample();
    a.batteryCelsius.reset();
    EXPECT_NE(a, b);
    b.batteryCelsius.reset();
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace quillfen
