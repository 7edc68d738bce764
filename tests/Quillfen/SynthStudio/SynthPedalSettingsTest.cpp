/*
 * Checks the settings an effect is built from: the lookups keyed by kind, the starting values of a
 * new effect, the clamping done by normalized(), and the JSON form. The normalising and JSON tests
 * work on changed copies of one fixed, in-range effect from sample(), so each expectation depends
 * only on the change made. Decoding and normalising are separate steps: decoding refuses missing
 * members and unknown names but lets out-of-range numbers through, and normalized() then repairs
 * those without refusing anything.
 */
#include "Quillfen/SynthStudio/SynthPedalSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace quillfen;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The fixed id lets the JSON tests compare whole strings. The three knob values differ from each
// other, so swapped members would show, and they have exact binary forms, so they print as short
// decimals. Modulation and sidechain stay unset.
SynthPedalSettings sample()
{
    SynthPedalSettings settings;
    settings.id = *Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    settings.kind = SynthPedalKind::tapeEcho;
    settings.bypassed = true;
    settings.mix = 0.5;
    settings.amount = 0.25;
    settings.character = 0.75;
    return settings;
}

} // namespace

TEST(SynthPedalKind, RawValuesNamesAndLabelsFollowTheKindTable)
{
    EXPECT_EQ(allSynthPedalKinds().size(), 14U);
    for (const SynthPedalKind kind : allSynthPedalKinds()) {
        // The round trip also proves the raw values distinct: if two kinds shared one, the lookup
        // could return only one of them and the other would fail here.
        EXPECT_EQ(synthPedalKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(SynthPedalKind::sidechainCompressor), "sidechainCompressor");
    EXPECT_EQ(displayName(SynthPedalKind::granulator), "Live Granulator");
    EXPECT_EQ(displayName(SynthPedalKind::lowpass), "Resonant Low-pass");
    EXPECT_EQ(characterLabel(SynthPedalKind::ringModulator), "Harmonics");
    EXPECT_EQ(characterLabel(SynthPedalKind::sidechainCompressor), "Release");
    // The lookup is case-sensitive, and an unknown name gives an empty result, not a default kind.
    EXPECT_FALSE(synthPedalKindFromRawValue("AnalogDelay"));
    EXPECT_FALSE(synthPedalKindFromRawValue("reverb"));

    std::vector<SynthPedalKind> filters;
    std::vector<std::pair<SynthPedalKind, std::size_t>> buffers;
    for (const SynthPedalKind kind : allSynthPedalKinds()) {
        if (isFilter(kind))
            filters.push_back(kind);
        if (delayBufferValues(kind) > 0)
            buffers.emplace_back(kind, delayBufferValues(kind));
    }
    // Vectors compare in order, so these two checks also pin the order in which
    // allSynthPedalKinds() lists these kinds.
    EXPECT_EQ(filters, (std::vector{SynthPedalKind::lowpass, SynthPedalKind::highpass, SynthPedalKind::bandpass}));
    // Sizes count single values, not frames. With two interleaved channels, 96000 values hold
    // 48000 frames and 4096 hold 2048.
    EXPECT_EQ(buffers,
        (std::vector<std::pair<SynthPedalKind, std::size_t>>{{SynthPedalKind::analogDelay, 96000},
            {SynthPedalKind::tapeEcho, 96000}, {SynthPedalKind::granulator, 96000},
            {SynthPedalKind::combResonator, 4096}}));
}

TEST(SynthPedalSettings, NewEffectsStartWithTheirKindsMix)
{
    const auto filter = SynthPedalSettings::newEffect(SynthPedalKind::bandpass);
    const auto compressor = SynthPedalSettings::newEffect(SynthPedalKind::sidechainCompressor);
    const auto echo = SynthPedalSettings::newEffect(SynthPedalKind::analogDelay);
    EXPECT_EQ(filter.mix, 1.0);
    EXPECT_EQ(compressor.mix, 1.0);
    EXPECT_EQ(echo.mix, 0.35);
    EXPECT_EQ(echo.kind, SynthPedalKind::analogDelay);
    EXPECT_FALSE(echo.bypassed);
    EXPECT_EQ(echo.amount, 0.4);
    EXPECT_EQ(echo.character, 0.4);
    EXPECT_FALSE(echo.modulation);
    EXPECT_FALSE(echo.sidechainTrack);
    // Each new effect gets an id of its own, neither the default one nor that of another effect.
    EXPECT_NE(echo.id, Uuid());
    EXPECT_NE(echo.id, filter.id);
}

TEST(SynthPedalSettings, NormalisingClampsReplacesAndDrops)
{
    struct Case {
        const char* name;
        std::function<void(SynthPedalSettings&)> change;
        std::function<void(SynthPedalSettings&)> expected;
    };
    // Finite knob values go to the nearer end of 0...1, but NaN and infinity both become 0, so an
    // infinite mix ends up dry, not fully wet. A sidechain track out of range is removed, not
    // clamped to a neighbouring track.
    const std::vector<Case> cases{
        {"in range stays", [](auto&) {}, [](auto&) {}},
        {"mix above 1", [](auto& s) { s.mix = 1.5; }, [](auto& s) { s.mix = 1; }},
        {"amount NaN", [](auto& s) { s.amount = notANumber; }, [](auto& s) { s.amount = 0; }},
        {"character below 0", [](auto& s) { s.character = -0.2; }, [](auto& s) { s.character = 0; }},
        {"mix infinite", [](auto& s) { s.mix = infinity; }, [](auto& s) { s.mix = 0; }},
        {"sidechain 7", [](auto& s) { s.sidechainTrack = 7; }, [](auto& s) { s.sidechainTrack.reset(); }},
        {"sidechain -1", [](auto& s) { s.sidechainTrack = -1; }, [](auto& s) { s.sidechainTrack.reset(); }},
        {"sidechain 3", [](auto& s) { s.sidechainTrack = 3; }, [](auto& s) { s.sidechainTrack = 3; }},
        {"modulation",
            [](auto& s) {
                // A NaN rate falls back to 0.4, unlike the knobs' 0; depth 2 is clamped to 1, and
                // 3 beats, not an allowed value, is dropped.
                s.modulation = SynthEffectModulation{SynthModulationShape::steps, notANumber, 2, 3};
            },
            [](auto& s) {
                s.modulation = SynthEffectModulation{SynthModulationShape::steps, 0.4, 1, std::nullopt};
            }},
        {"modulation in range",
            [](auto& s) {
                s.modulation = SynthEffectModulation{SynthModulationShape::ramp, 1.5, -1, 0.25};
            },
            [](auto& s) {
                s.modulation = SynthEffectModulation{SynthModulationShape::ramp, 1, 0, 0.25};
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthPedalSettings input = sample();
        c.change(input);
        SynthPedalSettings expected = sample();
        c.expected(expected);
        // Whole settings are compared, so a case also fails if normalising touches a member it did
        // not name.
        EXPECT_EQ(input.normalized(), expected);
    }
}

TEST(SynthEffectModulation, NormalisingKeepsOnlyTheSixBeatValues)
{
    for (const double beats : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
        EXPECT_EQ(SynthEffectModulation({SynthModulationShape::sine, 0.5, 0.5, beats}).normalized().beats, beats);
    }
    // Values are matched, not rounded: 0.3 does not become 0.25, and 3 does not move to 2 or 4.
    for (const double beats : {0.0, 3.0, 16.0, 0.3, notANumber}) {
        EXPECT_FALSE(SynthEffectModulation({SynthModulationShape::sine, 0.5, 0.5, beats}).normalized().beats);
    }
}

TEST(SynthPedalSettings, JsonWritesTheKeysInOrderAndLeavesOutAbsentOnes)
{
    SynthPedalSettings settings = sample();
    // Comparing text makes the key order part of the check. A plain nlohmann::json object would
    // sort its keys and put "amount" first.
    EXPECT_EQ(encodeSynthPedalSettings(settings).dump(),
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"tapeEcho","bypassed":true,"mix":0.5,)"
        R"("amount":0.25,"character":0.75})");

    settings.modulation = SynthEffectModulation{SynthModulationShape::envelope, 0.5, 0.25, 4};
    settings.sidechainTrack = 2;
    const auto json = encodeSynthPedalSettings(settings);
    EXPECT_EQ(json.dump(),
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"tapeEcho","bypassed":true,"mix":0.5,)"
        R"("amount":0.25,"character":0.75,"modulation":{"shape":"Envelope","rate":0.5,"depth":0.25,"beats":4.0},)"
        R"("sidechainTrack":2})");
    // Parsing into a plain nlohmann::json loses the written order, so decoding has to find members
    // by name.
    const auto decoded = decodeSynthPedalSettings(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), settings);
}

TEST(SynthPedalSettings, DecodingRequiresTheSixMembersAndKnownNames)
{
    const auto base = nlohmann::json::parse(encodeSynthPedalSettings(sample()).dump());
    for (const char* key : {"id", "kind", "bypassed", "mix", "amount", "character"}) {
        SCOPED_TRACE(key);
        // A fresh copy each time, so exactly one member is missing.
        auto json = base;
        json.erase(key);
        EXPECT_FALSE(decodeSynthPedalSettings(json));
    }

    // An explicit null counts as an absent optional member.
    auto nulls = base;
    nulls["modulation"] = nullptr;
    nulls["sidechainTrack"] = nullptr;
    const auto withNulls = decodeSynthPedalSettings(nulls);
    ASSERT_TRUE(withNulls) << withNulls.error();
    EXPECT_FALSE(withNulls.value().modulation);
    EXPECT_FALSE(withNulls.value().sidechainTrack);

    // Decoding does not normalise.
    auto outOfRange = base;
    outOfRange["mix"] = 3;
    outOfRange["sidechainTrack"] = 9;
    const auto kept = decodeSynthPedalSettings(outOfRange);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.value().mix, 3);
    EXPECT_EQ(kept.value().sidechainTrack, 9);

    auto unknownKind = base;
    unknownKind["kind"] = "reverb";
    const auto refusedKind = decodeSynthPedalSettings(unknownKind);
    // Stops the test here if decoding succeeded, since the next line reads the error.
    ASSERT_FALSE(refusedKind);
    EXPECT_EQ(refusedKind.error(), "Cannot initialize SynthPedalKind from invalid String value reverb");

    auto badID = base;
    badID["id"] = "not-a-uuid";
    EXPECT_FALSE(decodeSynthPedalSettings(badID));

    auto unknownShape = base;
    // A faulty modulation makes the whole decode fail; it is not dropped to leave an unmodulated
    // effect.
    unknownShape["modulation"] = {{"shape", "Square"}, {"rate", 0.5}, {"depth", 0.5}};
    EXPECT_FALSE(decodeSynthPedalSettings(unknownShape));
    auto noDepth = base;
    noDepth["modulation"] = {{"shape", "Sine"}, {"rate", 0.5}};
    EXPECT_FALSE(decodeSynthPedalSettings(noDepth));
}
