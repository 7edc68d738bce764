/*
 * Checks how beats are pulled towards a grid and how quantization, controller events and effect
 * automation pass through JSON. Decoding fails when a required field is missing or a value does
 * not fit its type, while a value that fits but is out of range can still decode. Lists keep their
 * order in JSON; sorting by beat is a separate step.
 */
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
    // The result is beat + (nearest line − beat) × strength: 1.0625 lies nearest to 1.0, and half
    // the way there is 1.03125. A beat midway goes up, as 1.125 / 0.25 = 4.5 goes to 5. Strength
    // is held within 0 to 1, so 2 takes beat 2.5 to 3.0 and not 3.5, while −1 and NaN leave 0.3
    // unmoved.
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
    // The events at 3.5 share channel and controller, so an unstable sort could put 30 before 10
    // and change which value comes last.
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
    // A missing strength is refused, not filled in with a default.
    EXPECT_FALSE(decodeSynthQuantization(nlohmann::json{{"enabled", true}, {"grid", 0.25}}));

    // Controller 128 and value −8192 lie outside MIDI's seven-bit data range and must not be cut
    // down to it.
    const std::vector<SynthMIDIControllerEvent> events{{0.5, 3, 128, -8192}, {17, 0, 64, 127}};
    EXPECT_EQ(decodeSynthControllerEvents(synthControllerEventsJSON(events)), events);
    // Varies the channel alone. A plain cast to a byte would turn 256 into 0 and −1 into 255, so
    // the decoder has to check the range first.
    const auto withChannel = [](nlohmann::json channel) {
        return nlohmann::json::array({{{"beat", 1}, {"channel", channel}, {"controller", 1}, {"value", 2}}});
    };
    EXPECT_TRUE(decodeSynthControllerEvents(withChannel(255)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel(256)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel(-1)));
    EXPECT_FALSE(decodeSynthControllerEvents(withChannel("1")));
    EXPECT_FALSE(decodeSynthControllerEvents(nlohmann::json::array({{{"beat", 1}, {"channel", 0}, {"value", 2}}})));
}

TEST(SynthQuantizationTest, AutomationPointsRoundTripInStoredOrderAndRefuseWhatDoesNotDecode)
{
    SynthPedalSettings delay = SynthPedalSettings::newEffect(SynthPedalKind::analogDelay);
    SynthPedalSettings filter = SynthPedalSettings::newEffect(SynthPedalKind::lowpass);
    filter.modulation = SynthEffectModulation{};
    filter.modulation->beats = 0.5;
    filter.sidechainTrack = 2;
    // This copy keeps the id of delay, so two points can hold different settings of one effect.
    SynthPedalSettings later = delay;
    later.mix = 0.9;
    later.bypassed = true;
    // Stored order, not beat order: the file keeps the order of the take.
    const std::vector<SynthEffectAutomation> points{{4.25, later}, {0, delay}, {0, filter}};
    const auto json = synthEffectAutomationJSON(points);
    const auto text = json.dump();
    EXPECT_EQ(text.find(' '), std::string::npos) << "compact";
    EXPECT_EQ(text.rfind(R"([{"beat":4.25,"settings":{"id":")", 0), 0u) << text;
    const auto decoded = decodeSynthEffectAutomation(nlohmann::json::parse(text));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), points);
    EXPECT_TRUE(decodeSynthEffectAutomation(nlohmann::json::array()));

    // Going through text gives a plain nlohmann::json whatever type the encoder returns, so the
    // cases below can alter it.
    const nlohmann::json settings = nlohmann::json::parse(encodeSynthPedalSettings(delay).dump());
    // True when decoding fails, so EXPECT_FALSE marks the items that are accepted.
    const auto refused
        = [&](nlohmann::json item) { return !decodeSynthEffectAutomation(nlohmann::json::array({item})); };
    EXPECT_FALSE(refused({{"beat", 1}, {"settings", settings}, {"extra", 1}})) << "unknown keys are ignored";
    EXPECT_TRUE(refused({{"settings", settings}})) << "beat is required";
    EXPECT_TRUE(refused({{"beat", 1}})) << "settings are required";
    EXPECT_TRUE(refused({{"beat", "1"}, {"settings", settings}}));
    // nlohmann writes NaN and infinity as null, which is how such a beat would reach the decoder.
    EXPECT_TRUE(refused({{"beat", nullptr}, {"settings", settings}})) << "a beat that was not finite";
    EXPECT_TRUE(refused({{"beat", 1}, {"settings", 3}}));
    // This copy and the next differ from valid settings in one key, so that key alone can cause
    // the refusal.
    auto unknownKind = settings;
    unknownKind["kind"] = "flanger";
    EXPECT_TRUE(refused({{"beat", 1}, {"settings", unknownKind}}));
    auto noID = settings;
    noID.erase("id");
    EXPECT_TRUE(refused({{"beat", 1}, {"settings", noID}}));
    EXPECT_TRUE(refused(7)) << "an item that is no object";
    EXPECT_FALSE(decodeSynthEffectAutomation(nlohmann::json::object())) << "the file holds an array";
    // Out-of-range settings still decode: the session reader refuses them against the track.
    auto loud = settings;
    loud["mix"] = 1.5;
    EXPECT_FALSE(refused({{"beat", 1}, {"settings", loud}}));
}

} // namespace quillfen::synth_quantization_test
