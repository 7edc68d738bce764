#include "core/history/TemperatureHistory.h"
#include "core/history/TemperatureHistoryText.h"

#include "core/Iso8601.h"
#include "tests/core/history/HistorySamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace quillfen {
namespace {

using testing::noon;
using testing::sampleAt;

// The builder against the plain rule it stands for (a vector, erase_if and push_back), over random
// appends and cutoffs: in order, across block borders, and with the clock now and then going back.
// Every view handed out on the way must still show what it showed when it was taken.
TEST(TemperatureHistoryBuilderTest, AgreesWithAPlainVectorAndNeverChangesAViewHandedOut)
{
    std::mt19937 random(7);
    TemperatureHistoryBuilder builder;
    std::vector<TemperatureSample> expected;
    std::vector<std::pair<TemperatureHistory, std::vector<TemperatureSample>>> views;
    Date clock = noon;
    Date cutoff = noon - 1e9;
    for (int step = 0; step < 6000; ++step) {
        const auto roll = random() % 1000;
        if (roll < 5) {
            clock = clock - 3000.0; // the clock went back: samples out of order
        }
        clock = clock + 60.0;
        const auto sample = sampleAt(clock);
        if (roll < 600) {
            cutoff = clock - 60.0 * (1500 + random() % 400); // about a day back, now earlier, now later
        } else if (roll == 999) {
            cutoff = clock + 1.0; // everything older than this sample goes
        }
        builder.removeOlderThan(cutoff);
        std::erase_if(expected, [&](const TemperatureSample& kept) { return kept.recordedAt < cutoff; });
        builder.append(sample);
        expected.push_back(sample);
        ASSERT_EQ(builder.size(), expected.size()) << step;
        if (step % 97 == 0) {
            views.emplace_back(builder.history(), expected);
        }
    }
    EXPECT_EQ(builder.history(), expected);
    for (const auto& [view, seen] : views) {
        EXPECT_EQ(view, seen);
        EXPECT_EQ(view.toVector(), seen);
    }
    builder.clear();
    EXPECT_TRUE(builder.history().empty());
    EXPECT_EQ(views.back().first, views.back().second);
}

// Views compare by their samples, whether they share the blocks or not: the same view, one taken
// before and after an append that let the oldest go, and separate holders of equal or nearly equal
// samples.
TEST(TemperatureHistoryTest, ViewsAreEqualExactlyWhenTheirSamplesAre)
{
    std::vector<TemperatureSample> samples;
    for (std::size_t i = 0; i < TemperatureHistory::blockSize + 3; ++i) {
        samples.push_back(sampleAt(noon + 60.0 * static_cast<double>(i)));
    }
    auto holding = [](const std::vector<TemperatureSample>& kept) {
        TemperatureHistoryBuilder builder;
        for (const auto& sample : kept) {
            builder.append(sample);
        }
        return builder.history();
    };
    TemperatureHistoryBuilder builder;
    for (const auto& sample : samples) {
        builder.append(sample);
    }
    const TemperatureHistory before = builder.history();
    builder.removeOlderThan(samples[1].recordedAt);
    builder.append(sampleAt(noon + 86400.0));
    const TemperatureHistory trimmed = builder.history(); // as many samples, one further on
    auto frontChanged = samples;
    frontChanged.front().batteryCelsius = 31.0;

    EXPECT_EQ(before, before);
    EXPECT_EQ(before, TemperatureHistory(before));
    EXPECT_EQ(before, holding(samples));
    EXPECT_EQ(TemperatureHistory(), holding({}));
    EXPECT_NE(before, trimmed);
    EXPECT_NE(before, holding({samples.begin(), samples.end() - 1}));
    EXPECT_NE(before, holding(frontChanged));
    EXPECT_NE(TemperatureHistory(), before);
}

// A sample older than the cutoff behind newer ones goes too, whichever block holds it.
TEST(TemperatureHistoryBuilderTest, AnOlderSampleInsideIsFoundInAnyBlock)
{
    TemperatureHistoryBuilder builder;
    const std::size_t count = 3 * TemperatureHistory::blockSize + 5;
    for (std::size_t i = 0; i < count; ++i) {
        builder.append(sampleAt(noon + 60.0 * static_cast<double>(i)));
    }
    const auto early = sampleAt(noon - 3600);
    builder.append(early); // the clock went back
    builder.append(sampleAt(noon + 60.0 * static_cast<double>(count)));
    builder.removeOlderThan(noon + 60.0 * 1500);
    const auto history = builder.history();
    ASSERT_EQ(history.size(), count - 1500 + 1);
    EXPECT_EQ(history.front().recordedAt, noon + 60.0 * 1500);
    EXPECT_TRUE(std::none_of(history.begin(), history.end(), [&](const auto& s) { return s.id == early.id; }));
}

TEST(TemperatureHistoryTextTest, SamplesAndEntriesAreWrittenAsTheJsonEncoderWritesThem)
{
    std::mt19937_64 random(11);
    std::vector<std::optional<double>> temperatures = {std::nullopt, 30.0, 35.05, -0.0, 0.1 + 0.2, 1e-7, 123456789.125,
        1e21, -40.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    for (int i = 0; i < 2000; ++i) {
        temperatures.push_back(
            std::ldexp(static_cast<double>(random() % 100000) - 50000.0, -static_cast<int>(random() % 20)));
    }
    const SystemThermalState states[] = {SystemThermalState::nominal, SystemThermalState::fair,
        SystemThermalState::serious, SystemThermalState::critical};
    int index = 0;
    for (const auto& celsius : temperatures) {
        const TemperatureSample sample{
            Uuid::random(), noon + (index * 7919.5), celsius, states[index % 4], index % 2 == 0, index % 3 == 0};
        ++index;
        std::string text;
        appendSampleText(text, sample);
        ASSERT_EQ(text, encodeTemperatureSample(sample, JsonDateCoding::iso8601).dump());
        nlohmann::json entry;
        entry["sample"] = encodeTemperatureSample(sample, JsonDateCoding::iso8601);
        entry["cutoff"] = formatIso8601(noon - 86400);
        ASSERT_EQ(sampleEntryLine(sample, noon - 86400), entry.dump() + "\n");
    }
}

} // namespace
} // namespace quillfen
