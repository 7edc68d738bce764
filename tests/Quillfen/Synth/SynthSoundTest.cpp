/*
 * Pins down the synthesizer's sound vocabulary: instrument identifiers and display names, the JSON
 * form of the parameters, and the table of factory presets. The tests call plain functions and
 * share no state, so they can run in any order. The count of 22 instruments appears both in the
 * identifier test and in the preset test, and both must change when an instrument is added.
 */
#include "Quillfen/SynthStudio/SynthParameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace quillfen::synth_sound_test {

TEST(SynthInstrumentTest, EveryIdentifierRoundTripsAndOthersAreRefused)
{
    ASSERT_EQ(allSynthInstruments().size(), 22U);
    for (const SynthInstrument instrument : allSynthInstruments())
        EXPECT_EQ(synthInstrumentFromRawValue(rawValue(instrument)), instrument) << rawValue(instrument);
    // Unknown strings, among them one with a leading capital and the empty one, must give no value
    // instead of a default instrument.
    for (const char* other : {"drumKit", "micSample", "AetherGlass", ""})
        EXPECT_FALSE(synthInstrumentFromRawValue(other)) << other;
}

TEST(SynthInstrumentTest, DisplayNamesSplitTheIdentifierSaveTheGrand)
{
    EXPECT_EQ(displayName(SynthInstrument::concertPiano), "Concert Grand");
    for (const SynthInstrument instrument : allSynthInstruments()) {
        if (instrument == SynthInstrument::concertPiano)
            continue;
        // Rebuilds the name from the identifier: the first letter becomes a capital and a later
        // capital gets a space before it, so nylonGuitar gives "Nylon Guitar".
        std::string words;
        for (const char c : rawValue(instrument)) {
            if (words.empty())
                words.push_back(static_cast<char>(std::toupper(c)));
            else if (std::isupper(static_cast<unsigned char>(c)))
                words += std::string(" ") + c;
            else
                words.push_back(c);
        }
        EXPECT_EQ(displayName(instrument), words);
    }
}

TEST(SynthParametersTest, DecodingKeepsValuesAndNeedsEveryKeyAndAKnownInstrument)
{
    const auto decoded = decodeSynthParameters(
        R"({"instrument":"marimba","tuningCents":-3,"brightness":2,"texture":0.1,"motion":0.2,"space":0.3,"masterGain":0.4})");
    ASSERT_TRUE(decoded.ok());
    // A tuning of -3 and a brightness of 2 come back as they were, so decoding does not clamp
    // them.
    EXPECT_EQ(decoded.value(), (SynthParameters{SynthInstrument::marimba, -3, 2, 0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(decodeSynthParameters(encodeSynthParameters(decoded.value())).value(), decoded.value());

    for (const char* key : {"instrument", "tuningCents", "brightness", "texture", "motion", "space", "masterGain"}) {
        // Parsed afresh for each key, so exactly one is missing at a time.
        auto object = nlohmann::json::parse(encodeSynthParameters(decoded.value()));
        object.erase(key);
        EXPECT_FALSE(decodeSynthParameters(object.dump()).ok()) << "without " << key;
    }
    EXPECT_FALSE(decodeSynthParameters(
        R"({"instrument":"drumKit","tuningCents":0,"brightness":0,"texture":0,"motion":0,"space":0,"masterGain":0})")
                     .ok());
}

TEST(SynthFactoryPresetTest, TableHasThirtyUniqueRowsInSevenCategories)
{
    const auto& presets = synthFactoryPresets();
    ASSERT_EQ(presets.size(), 30U);
    std::set<std::string> ids;
    std::vector<std::string> categories;
    std::set<SynthInstrument> instruments;
    for (const auto& preset : presets) {
        EXPECT_TRUE(ids.insert(preset.id).second) << preset.id;
        EXPECT_EQ(preset.sound.tuningCents, 0);
        // A category is added only when it differs from the row before. One whose rows were split
        // up would be listed twice and fail the comparison, so presets of a category must stay
        // together.
        if (categories.empty() || categories.back() != preset.category)
            categories.push_back(preset.category);
        instruments.insert(preset.sound.instrument);
    }
    EXPECT_EQ(categories,
        (std::vector<std::string>{"Pads", "Bass", "Plucks", "Keys", "Poly & Leads", "Acoustic", "Atmospheres"}));
    EXPECT_EQ(instruments.size(), 22U) << "every instrument has a preset";
    EXPECT_EQ(presets.front().id, "velvet");
    EXPECT_EQ(presets.back().sound, (SynthParameters{SynthInstrument::lunarChoir, 0, 0.24, 0.12, 0.44, 0.38, 0.7}));
    EXPECT_EQ(synthFactoryPreset("nope"), nullptr);
}

} // namespace quillfen::synth_sound_test
