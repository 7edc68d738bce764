#include "Quillfen/SynthStudio/SynthQuantization.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillfen::synth_quantization_test {

TEST(SynthQuantizationTest, QuantizedBeatsFollowTheGridAndStrength)
{
    struct Case {
        bool enabled;
        SynthQuantizeGrid grid;
        double strength;
        double beat;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {false, SynthQuantizeGrid::sixteenth, 1, -0.1, -0.1},
        {true, SynthQuantizeGrid::sixteenth, 1, 1.125, 1.25},
        {true, SynthQuantizeGrid::sixteenth, 1, 1.13, 1.25},
        {true, SynthQuantizeGrid::sixteenth, 1, -0.1, 0},
        {true, SynthQuantizeGrid::sixteenth, 0.5, 1.0625, 1.03125},
        {true, SynthQuantizeGrid::triplet, 1, 0.5, 0.6666666666666666},
        {true, SynthQuantizeGrid::triplet, 1, 1.0, 1.0},
        {true, SynthQuantizeGrid::quarter, 2, 2.5, 3.0},
        {true, SynthQuantizeGrid::eighth, -1, 0.3, 0.3},
        {true, SynthQuantizeGrid::eighth, nan, 0.3, 0.3},
        {true, SynthQuantizeGrid::eighth, 1, 0.3, 0.5},
        {true, SynthQuantizeGrid::eighth, 0.5, 0.3, 0.4},
        {true, SynthQuantizeGrid::thirtySecond, 1, 0.07, 0.125},
    };
    for (const auto& c : cases) {
        const SynthQuantization q{c.enabled, c.grid, c.strength};
        EXPECT_DOUBLE_EQ(q.quantizedBeat(c.beat), c.expected) << c.beat << " grid " << rawValue(c.grid);
    }
}

TEST(SynthQuantizationTest, ControllerEventsSortStablyByBeat)
{
    std::vector<SynthMIDIControllerEvent> events{{3.5, 0, 1, 10}, {1.0, 0, 1, 20}, {3.5, 0, 1, 30}, {1.0, 0, 2, 40}};
    sortControllerEvents(events);
    EXPECT_EQ(events,
        (std::vector<SynthMIDIControllerEvent>{{1.0, 0, 1, 20}, {1.0, 0, 2, 40}, {3.5, 0, 1, 10}, {3.5, 0, 1, 30}}));
}

TEST(SynthQuantizationTest, JSONFormsRoundTripAndRefuseWhatDoesNotFit)
{
    const SynthQuantization q{true, SynthQuantizeGrid::triplet, 0.75};
    EXPECT_EQ(decodeSynthQuantization(synthQuantizationJSON(q)), q);
    EXPECT_FALSE(decodeSynthQuantization(nlohmann::json{{"enabled", true}, {"grid", 0.2}, {"strength", 1}}))
        << "0.2 is no grid";
    EXPECT_FALSE(decodeSynthQuantization(nlohmann::json{{"enabled", true}, {"grid", 0.25}}));

    const std::vector<SynthMIDIControllerEvent> events{{0.5, 3, 128, -8192}, {17, 0, 64, 127}};
    EXPECT_EQ(decodeSynthControllerEvents(synthControllerEventsJSON(events)), events);
    const auto withChannel = [](nlohmann::json channel) {
        return nlohmann::json::array({{{"beat", 1}, {"channel", channel}, {"controller", 1}, {"value", 2}}});
    };
    EXPECT_TRUE(decodeSynthControllerEvents(withChannel(255)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel(256)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel(-1)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel("1")));
    EXPECT_FALSE(decodeSynthControllerEvents(nlohmann::json::array({{{"beat", 1}, {"channel", 0}, {"value", 2}}})));
}

} // namespace quillfen::synth_quantization_test
