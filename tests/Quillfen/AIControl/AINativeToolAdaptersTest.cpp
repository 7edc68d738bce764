#include "Quillfen/AIControl/AINativeToolAdapters.h"
#include "Quillfen/AIControl/AIAppDataScope.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace {

AIJSONValue::Object object(const char* json)
{
    return *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject();
}

AIJSONValue value(const char* json)
{
    return AIJSONValue::fromJson(nlohmann::json::parse(json));
}

} // namespace

TEST(AIAppDataScope, ParsesLooseNamesAliasesAndRawValues)
{
    const std::vector<std::pair<std::string, std::optional<AIAppDataScope>>> cases{
        {"Animated Wallpaper", AIAppDataScope::wallpaper},
        {"animated-wallpaper", AIAppDataScope::wallpaper},
        {"AnimatedWallpaper", AIAppDataScope::wallpaper},
        {"Local-Time", AIAppDataScope::localTime},
        {"LocalTime", AIAppDataScope::localTime},
        {"X", AIAppDataScope::xFeed},
        {" weather forecast ", AIAppDataScope::weather},
        {"djdeck", AIAppDataScope::djDeck},
        {"podcast", AIAppDataScope::podcasts},
        {"x_posts", AIAppDataScope::xFeed},
        {"audio-editor", AIAppDataScope::audioClipEditor},
        {"nothing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, scope] : cases) {
        EXPECT_EQ(appDataScopeFromToolName(name), scope) << name;
    }
    EXPECT_EQ(appDataScopeFromToolName(std::nullopt), std::nullopt);
    EXPECT_EQ(allAppDataScopes().size(), 27u);
}

TEST(AIAppDataScope, ReadToolArgumentsAreValidated)
{
    const std::string neither = "Supply scope or scopes from the available app-data scopes";
    const std::string both = "Supply scope OR scopes (1–6 scope names), not both";
    const std::string unknown = "Unknown app-data scope; use the listed scope names";
    const std::vector<std::pair<const char*, std::string>> refused{
        {R"({})", neither},
        {R"({"scope": "nowhere"})", neither},
        {R"({"scope": 3})", neither},
        {R"({"scopes": []})", both},
        {R"({"scopes": "weather"})", both},
        {R"({"scopes": ["a","b","c","d","e","f","g"]})", both},
        {R"({"scope": "moon", "scopes": ["moon"]})", both},
        {R"({"scopes": [3]})", unknown},
        {R"({"scopes": ["weather", "nowhere"]})", unknown},
    };
    for (const auto& [arguments, message] : refused) {
        const auto result = readDataToolCall(object(arguments));
        ASSERT_FALSE(result.ok()) << arguments;
        EXPECT_EQ(result.error(), AIAppControlError::invalid(message)) << arguments;
    }
    const auto single = readDataToolCall(object(R"({"scope": " Weather "})"));
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single.value().action, AIWorkspaceToolCall::Action::readAppData);
    EXPECT_EQ(single.value().scope, " Weather ");
    const auto several = readDataToolCall(object(R"({"scopes": ["Moon", "tide"]})"));
    ASSERT_TRUE(several.ok());
    EXPECT_EQ(several.value().scopes, (std::vector<std::string>{"Moon", "tide"}));
    EXPECT_FALSE(several.value().scope);

    const auto schema = readDataToolParametersSchema().toJson();
    EXPECT_FALSE(schema.contains("required"));
    EXPECT_EQ(schema["additionalProperties"], false);
    EXPECT_EQ(schema["properties"]["scope"]["enum"].size(), 27u);
    EXPECT_EQ(schema["properties"]["scopes"]["items"], schema["properties"]["scope"]);
    EXPECT_EQ(schema["properties"]["scopes"]["minItems"], 1);
    EXPECT_EQ(schema["properties"]["scopes"]["maxItems"], 6);
}

TEST(AINativeToolAdapters, ControlModuleNormalisesSynthesizerSequences)
{
    const auto events = controlModuleArguments("synthesizer", "play_sequence", object(R"({"events": [60, 62, 64]})"));
    EXPECT_EQ(AIJSONValue::object(events), value(R"({"bpm": 120, "events": [60, 62, 64], "notes": [
        {"beat": 0, "duration": 1, "note": 60}, {"beat": 1, "duration": 1, "note": 62},
        {"beat": 2, "duration": 1, "note": 64}]})"));

    EXPECT_EQ(
        controlModuleArguments("Synthesizer", "Play Sequence", object(R"({"tempo": 90, "notes": [60]})")).at("bpm"),
        AIJSONValue::number(90));
    EXPECT_FALSE(controlModuleArguments("synthesizer", "play_sequence", object(R"({"score_id": "x", "notes": [60]})"))
                     .count("bpm"));
    EXPECT_FALSE(controlModuleArguments("synthesizer", "play_sequence", object(R"({"mode": "inspect"})")).count("bpm"));

    const auto nestedWins = controlModuleArguments(
        "synthesizer", "play_sequence", object(R"({"bpm": 80, "arguments": {"bpm": 100, "notes": [[60, 64, 67]]}})"));
    EXPECT_EQ(nestedWins.at("bpm"), AIJSONValue::number(100));
    EXPECT_EQ(nestedWins.at("notes"), value(R"([{"beat": 0, "duration": 1, "note": 60},
        {"beat": 0, "duration": 1, "note": 64}, {"beat": 0, "duration": 1, "note": 67}])"));

    const auto aliases = controlModuleArguments(
        "synthesizer", "playsequence", object(R"({"notes": [1, {"time": 4, "pitch": "C4"}]})"));
    EXPECT_EQ(aliases.at("notes").asArray()->at(1),
        value(R"({"time": 4, "pitch": "C4", "beat": 4, "duration": 1, "note": "C4"})"));

    const auto chord = controlModuleArguments("synthesizer", "play_sequence",
        object(
            R"({"notes": [{"beat": 0, "duration": 2, "velocity": 70, "notes": ["C4", {"note": "E4", "velocity": 90}]}]})"));
    EXPECT_EQ(chord.at("notes"), value(R"([{"beat": 0, "duration": 2, "note": "C4", "velocity": 70},
        {"beat": 0, "duration": 2, "note": "E4", "velocity": 90}])"));

    const auto sequenceObject = controlModuleArguments(
        "synthesizer", "play_sequence", object(R"({"sequence": {"bpm": 70, "beats": [true, null]}})"));
    EXPECT_EQ(sequenceObject.at("bpm"), AIJSONValue::number(70));
    EXPECT_EQ(sequenceObject.at("notes"), value("[true, null]"));

    const auto nested = object(R"({"arguments": {"notes": [60]}, "events": [1]})");
    EXPECT_EQ(controlModuleArguments("synth", "play_sequence", nested), object(R"({"notes": [60]})"));
    EXPECT_EQ(controlModuleArguments("calculator", "press", object(R"({"arguments": "x"})")), AIJSONValue::Object{});
}

TEST(AINativeToolAdapters, SequenceAndPresetRecordingRules)
{
    const std::vector<std::pair<const char*, std::string>> refused{
        {R"({"record_system_audio": "yes"})", "record_system_audio must be true or false"},
        {R"({"import_to_video_editor": 1})", "import_to_video_editor must be true or false"},
        {R"({"import_to_video_editor": true})", "import_to_video_editor requires record_system_audio to be true"},
        {R"({"record_system_audio": true, "mode": "create"})",
            "Recording requires mode play, not score creation, editing or inspection"},
    };
    for (const auto& [arguments, message] : refused) {
        const auto result = synthSequenceToolCall(object(arguments));
        ASSERT_FALSE(result.ok()) << arguments;
        EXPECT_EQ(result.error().errorDescription(), "Invalid app action: " + message);
    }
    const auto recording = synthSequenceToolCall(object(R"({"record_system_audio": true, "notes": [60]})"));
    ASSERT_TRUE(recording.ok());
    EXPECT_EQ(recording.value().module, "audioRecorder");
    EXPECT_EQ(recording.value().command, "record_synth_sequence");
    EXPECT_EQ(AIJSONValue::object(*recording.value().arguments),
        value(R"({"notes": [60], "import_to_video_editor": false})"));
    const auto playing = synthSequenceToolCall(object(R"({"record_system_audio": false, "mode": "create"})"));
    ASSERT_TRUE(playing.ok());
    EXPECT_EQ(playing.value().module, "synthesizer");
    EXPECT_EQ(playing.value().command, "play_sequence");
    EXPECT_EQ(AIJSONValue::object(*playing.value().arguments), value(R"({"mode": "create"})"));

    const auto badPreset = synthPresetToolCall(object(R"({"preset": "Broken Chords"})"));
    ASSERT_FALSE(badPreset.ok());
    EXPECT_EQ(badPreset.error().payload,
        "preset must be one of: rolled_chords_opening, singing_melody_opening, broken_chords_c_major, "
        "triplet_arpeggios_opening");
    const auto preset = synthPresetToolCall(
        object(R"({"preset": "broken_chords_c_major", "instrument": "marimba", "record_system_audio": true})"));
    ASSERT_TRUE(preset.ok());
    EXPECT_EQ(preset.value().module, "audioRecorder");
    EXPECT_EQ(preset.value().arguments->at("instrument"), AIJSONValue::string("marimba"));
    EXPECT_EQ(preset.value().arguments->at("notes").asArray()->size(), 32u);
    EXPECT_EQ(preset.value().arguments->at("import_to_video_editor"), AIJSONValue::boolean(false));
}

TEST(AINativeToolAdapters, PodcastAndVideoCalls)
{
    const auto podcast = playPodcastToolCall(object(R"({"show": "News"})"));
    EXPECT_EQ(podcast.action, AIWorkspaceToolCall::Action::controlApp);
    EXPECT_EQ(podcast.module, "podcasts");
    EXPECT_EQ(podcast.command, "play_requested");
    EXPECT_EQ(AIJSONValue::object(*podcast.arguments), value(R"({"show": "News"})"));

    const auto preview = videoTimelineInspectionToolCall(object(R"({"preview_seconds": 5, "count": 3})"));
    EXPECT_EQ(preview.module, "videoEditor");
    EXPECT_EQ(preview.command, "preview_and_inspect");
    EXPECT_EQ(AIJSONValue::object(*preview.arguments), value(R"({"seconds": 5, "count": 3})"));
    EXPECT_EQ(videoTimelineInspectionToolCall({}).command, "inspect_timeline");
    EXPECT_EQ(alignVideoToBeatsToolCall(object(R"({"bpm": 120})")).command, "align_to_beats");
    EXPECT_EQ(aiLetterKey("Play_Sequence 2"), "playsequence");
}
