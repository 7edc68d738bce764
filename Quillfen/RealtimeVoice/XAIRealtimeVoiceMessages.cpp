/*
 * Builds the JSON texts that open a voice session and carry microphone audio, and picks single
 * text members out of reply bodies. The tool list is written once, in constructedTools();
 * makeSessionConfiguration() sorts it, and openAISessionUpdateMessage() gets the same list through
 * voiceToolDefinitions(), which reads it back out of a finished xAI message. The functions keep no
 * state, and the session builders hand back an error value when their text cannot be encoded.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceMessages.h"

#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"
#include "Quillfen/SynthStudio/SynthSequenceToolSchema.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

using json = nlohmann::json;

namespace {

// Samples per second, stated for input and output audio in both providers' session messages.
constexpr int sampleRate = 24000;

// A tool value as a JSON encoder writes it: whole numbers without a fraction.
json encodedToolValue(const AIJSONValue& value)
{
    switch (value.kind()) {
    case AIJSONValue::Kind::number: {
        const double number = *value.asNumber();
        // A double holds every whole number exactly only up to 2^53, about 9.007e15, so the bound
        // stays just below that, which also keeps the cast in range. 3.0 is written as 3, while
        // 0.25 and 1e16 stay doubles. Infinity and NaN fail the first test and stay doubles too,
        // which the library writes as null.
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
        return number;
    }
    case AIJSONValue::Kind::array: {
        json out = json::array();
        // Recurses, so that numbers deep inside a schema get the same treatment as one at the top.
        for (const auto& element : *value.asArray()) {
            out.push_back(encodedToolValue(element));
        }
        return out;
    }
    case AIJSONValue::Kind::object: {
        json out = json::object();
        for (const auto& [key, member] : *value.asObject()) {
            out[key] = encodedToolValue(member);
        }
        return out;
    }
    default:
        return value.toJson();
    }
}

json tool(const char* name, const char* description, json parameters)
{
    return json{
        {"type", "function"}, {"name", name}, {"description", description}, {"parameters", std::move(parameters)}};
}

json stringProperty()
{
    return json{{"type", "string"}};
}

// Builds a closed object schema: additionalProperties false declares that arguments beyond the
// listed ones are not allowed. With nullopt the "required" key is left out, while an empty array
// writes an explicit empty list.
json objectSchema(json properties, std::optional<json> required)
{
    json schema{{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
    if (required) {
        schema["required"] = std::move(*required);
    }
    return schema;
}

// The order here is not the order sent, which voiceToolPriority() decides. A tool added here needs
// its name in that function's list as well, or it sorts behind the others.
std::vector<json> constructedTools()
{
    // The enum values come from the program's own lists of scopes and presets, so a new entry
    // there reaches the schemas below without an edit here.
    json scopes = json::array();
    for (const auto scope : allAppDataScopes()) {
        scopes.push_back(std::string(rawValue(scope)));
    }
    json presets = json::array();
    for (const auto preset : allSynthPerformancePresets()) {
        presets.push_back(std::string(rawValue(preset)));
    }
    std::vector<json> tools;
    tools.push_back(tool("append_user_memory",
        "Append one explicitly requested user-conveyed memory to User Memory.md. Use exactly once when the user "
        "explicitly requests persistent assistant memory. Requests to write or edit the Note module belong to "
        "control_halvane_module with module notepad, never this memory tool. Preserve the exact meaning while "
        "tightening the wording; an optional title must be short.",
        objectSchema(json{{"content",
                              {{"type", "string"},
                                  {"description", "Concise, clear, faithful meaning of what the user asked to save."}}},
                         {"title", stringProperty()}},
            json::array({"content"}))));
    // No arguments: json::object() gives an empty object, where plain empty braces would give
    // null.
    tools.push_back(tool("list_user_memories", "List explicitly saved entries from User Memory.md, newest first.",
        objectSchema(json::object(), json::array())));
    tools.push_back(tool("search_user_memories", "Search explicitly saved entries in User Memory.md by subject.",
        objectSchema(json{{"query", stringProperty()}}, json::array({"query"}))));
    // The schema has no "required" key, because either scope or scopes will do. That one of them
    // is expected is said in the description alone.
    tools.push_back(tool("read_halvane_data",
        "Read current local data: clocks returns every configured clock time and converter state; local_time returns "
        "the current computer time; note returns Note content; modules returns visibility and view modes. Supply "
        "scope OR scopes (up to six related modules in one snapshot). This never refreshes an external API.",
        objectSchema(json{{"scope", {{"type", "string"}, {"enum", scopes}}},
                         {"scopes",
                             {{"type", "array"}, {"minItems", 1}, {"maxItems", 6},
                                 {"items", {{"type", "string"}, {"enum", scopes}}}}}},
            std::nullopt)));
    // The outer object is closed, but the nested "arguments" object takes free keys, since they
    // differ by command: a text for set or append, nothing for clear.
    tools.push_back(tool("control_halvane_module",
        "Control Zentrova modules locally. Note edits: module notepad, command set or append, arguments {text: the "
        "requested content}; clear uses {}. All modules: command compact, expand, or full_desktop with arguments {}. "
        "Never use this generic function for a multi-note synth performance; use play_halvane_synth_sequence "
        "instead.",
        objectSchema(json{{"module", stringProperty()}, {"command", stringProperty()},
                         {"arguments", {{"type", "object"}, {"additionalProperties", true}}}},
            json::array({"module", "command", "arguments"}))));
    // This schema is defined elsewhere as tool values. Passing it through encodedToolValue() keeps
    // its whole numbers whole, so a limit of 6 is sent as 6 and not as 6.0.
    tools.push_back(tool("play_halvane_synth_sequence",
        "Create/append/revise/inspect/play/stop complete audio-clock scores. After clear positive feedback, save the "
        "last completed performance using mode save with actual feedback and no score_id. List/load persistent saved "
        "versions to replay or develop variations without overwriting originals. Stage long compositions using "
        "score_id, patterns, tempo maps and sustain. For exact classical works import a complete MIDI using "
        "synthesizer authorize_import/import_authorized. Up to 50,000 notes; never substitute an invented sketch for "
        "a verified complete piece.",
        encodedToolValue(synthSequenceToolParameters())));
    tools.push_back(tool("play_halvane_synth_preset",
        "Play only an explicitly accepted SHORT SIMPLIFIED APPROXIMATION. These presets are not complete or "
        "score-verified classical works. Use MIDI score import for a requested faithful full performance.",
        objectSchema(
            json{{"preset", {{"type", "string"}, {"enum", presets}}}, {"instrument", stringProperty()},
                {"record_system_audio", {{"type", "boolean"}}}, {"import_to_video_editor", {{"type", "boolean"}}}},
            json::array({"preset"}))));
    tools.push_back(tool("play_halvane_podcast",
        "Play a podcast episode. Checks subscriptions, searches and adds the show if absent, loads episodes, resolves "
        "latest or a named episode, and starts playback.",
        objectSchema(json{{"show", stringProperty()}, {"episode", stringProperty()}, {"latest", {{"type", "boolean"}}}},
            json::array({"show"}))));
    // The required list is present but empty, here and in the beat tool below, so each argument
    // may be left out. The minimum and maximum values inform the service; this function checks no
    // arguments.
    tools.push_back(tool("inspect_halvane_video_timeline",
        "Play and/or inspect the edited Video Editor timeline using sampled frames, waveform, and beat markers. "
        "Zentrova can use the permitted sheet for AI visual verification when available.",
        objectSchema(
            json{{"audio_id", stringProperty()}, {"count", {{"type", "integer"}, {"minimum", 1}, {"maximum", 6}}},
                {"start", {{"type", "number"}, {"minimum", 0}}},
                {"preview_seconds", {{"type", "number"}, {"minimum", 0.25}, {"maximum", 12}}},
                {"reason", stringProperty()}},
            json::array())));
    tools.push_back(tool("align_halvane_video_to_beats",
        "Analyze an audio-bearing Video Editor clip and snap sequential video cut points to its beat grid.",
        objectSchema(
            json{{"audio_id", stringProperty()}, {"bpm", {{"type", "number"}, {"minimum", 20}, {"maximum", 300}}},
                {"beat_stride", {{"type", "integer"}, {"minimum", 1}, {"maximum", 16}}}},
            json::array())));
    return tools;
}

json audioFormat()
{
    return json{{"type", "audio/pcm"}, {"rate", sampleRate}};
}

// Both session messages are written here, so that an exception of the JSON library becomes an
// error value for callers that work with Result.
Result<std::string, RealtimeVoiceFailure> serialized(const json& message)
{
    try {
        return message.dump();
    } catch (const json::exception&) {
        // Text that is not UTF-8 (in the instructions) cannot be written.
        return Failure(RealtimeVoiceFailure(XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::invalidResponse)));
    }
}

} // namespace

// A lower number sorts earlier, and the position in the array is the number: play_halvane_podcast
// gives 2, read_halvane_data 8. A value that is not an object, or has no text name, gets the same
// 10 as an unknown name and raises no error.
int voiceToolPriority(const json& tool)
{
    static constexpr std::array<std::string_view, 10> order{"play_halvane_synth_sequence", "play_halvane_synth_preset",
        "play_halvane_podcast", "inspect_halvane_video_timeline", "align_halvane_video_to_beats", "append_user_memory",
        "list_user_memories", "search_user_memories", "read_halvane_data", "control_halvane_module"};
    if (!tool.is_object()) {
        return static_cast<int>(order.size());
    }
    const auto name = tool.find("name");
    if (name == tool.end() || !name->is_string()) {
        return static_cast<int>(order.size());
    }
    // For an unknown name find() returns end(), whose distance from begin() is 10, so that case
    // needs no branch of its own.
    const auto found = std::find(order.begin(), order.end(), name->get_ref<const std::string&>());
    return static_cast<int>(found - order.begin());
}

Result<std::string, RealtimeVoiceFailure> makeSessionConfiguration(const std::string& instructions)
{
    std::vector<json> tools = constructedTools();
    // A stable sort keeps tools of equal priority, such as two unknown names, in the order in
    // which they were built.
    std::stable_sort(tools.begin(), tools.end(),
        [](const json& a, const json& b) { return voiceToolPriority(a) < voiceToolPriority(b); });
    // Here turn_detection is a direct member of the session, while the OpenAI message has it under
    // audio.input. The threshold and both durations have the same values in the two messages, so a
    // change to one should be weighed for the other.
    json session{
        {"voice", "ara"},
        {"instructions", instructions},
        {"reasoning", {{"effort", "high"}}},
        {"turn_detection",
            {{"type", "server_vad"}, {"threshold", 0.55}, {"prefix_padding_ms", 300}, {"silence_duration_ms", 700}}},
        {"audio",
            {{"input",
                 {{"format", audioFormat()}, {"transport", "json"},
                     {"transcription",
                         {{"model", "grok-transcribe"}, {"keyterms", json::array({"Zentrova", "xAI", "Grok"})}}}}},
                {"output", {{"format", audioFormat()}, {"transport", "json"}}}}},
        {"tools", tools},
    };
    return serialized(json{{"type", "session.update"}, {"session", std::move(session)}});
}

// Builds a whole xAI message and takes the tools back out, so both providers get the same list in
// the same order. The instructions do not matter here, because nothing but the tools is kept.
Result<std::vector<json>, RealtimeVoiceFailure> voiceToolDefinitions()
{
    auto configuration = makeSessionConfiguration("");
    if (!configuration) {
        return Failure(configuration.error());
    }
    // The last argument turns parser exceptions off. Unreadable text then gives a discarded value,
    // for which is_object() is false, so the check below covers that case as well.
    const json parsed = json::parse(configuration.value(), nullptr, false);
    const XAIRealtimeVoiceError invalid(XAIRealtimeVoiceError::Case::invalidResponse);
    if (!parsed.is_object() || !parsed.contains("session") || !parsed["session"].is_object()) {
        return Failure(RealtimeVoiceFailure(invalid));
    }
    const json& session = parsed["session"];
    if (!session.contains("tools") || !session["tools"].is_array()) {
        return Failure(RealtimeVoiceFailure(invalid));
    }
    std::vector<json> tools;
    // One element that is not an object rejects the whole list, so a caller gets all the tools or
    // an error, never a part of them.
    for (const auto& element : session["tools"]) {
        if (!element.is_object()) {
            return Failure(RealtimeVoiceFailure(invalid));
        }
        tools.push_back(element);
    }
    return tools;
}

Result<std::string, RealtimeVoiceFailure> openAISessionUpdateMessage(const std::string& instructions)
{
    auto tools = voiceToolDefinitions();
    if (!tools) {
        return Failure(tools.error());
    }
    // OpenAI's layout nests voice and turn detection under audio. create_response asks the service
    // to answer by itself when a turn ends, and interrupt_response to break off its answer when
    // the user starts to speak.
    json session{
        {"type", "realtime"},
        {"model", "gpt-realtime-2.1-mini"},
        {"output_modalities", json::array({"audio"})},
        {"instructions", instructions},
        {"audio",
            {{"input",
                 {{"format", audioFormat()}, {"transcription", {{"model", "gpt-4o-mini-transcribe"}}},
                     {"turn_detection",
                         {{"type", "server_vad"}, {"threshold", 0.55}, {"prefix_padding_ms", 300},
                             {"silence_duration_ms", 700}, {"create_response", true}, {"interrupt_response", true}}}}},
                {"output", {{"format", audioFormat()}, {"voice", "marin"}}}}},
        {"tools", std::move(tools.value())},
        {"tool_choice", "auto"},
    };
    return serialized(json{{"type", "session.update"}, {"session", std::move(session)}});
}

// Needs no Result: Base64 is plain ASCII, so dump() cannot meet text it is unable to write. Three
// bytes become four characters, so 100 ms of audio, 4800 bytes, grows to 6400 characters.
std::string inputAudioAppendMessage(std::span<const std::uint8_t> audio)
{
    // QByteArray copies the bytes, so the span has to stay valid for the length of this call and
    // no longer.
    const QByteArray bytes(reinterpret_cast<const char*>(audio.data()), static_cast<qsizetype>(audio.size()));
    return json{{"type", "input_audio_buffer.append"}, {"audio", bytes.toBase64().toStdString()}}.dump();
}

std::optional<std::string> providerErrorMessage(std::string_view body)
{
    // Comes before the parse, so a body that fails the nesting check never reaches the parser.
    if (!jsonNestingWithin(body)) {
        return std::nullopt;
    }
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    // Moves inward only when "error" is itself an object. {"error":"x","message":"y"} therefore
    // gives y, while {"error":{"code":1},"message":"y"} gives none, because the outer level is no
    // longer searched.
    const json* object = &parsed;
    if (const auto inner = parsed.find("error"); inner != parsed.end() && inner->is_object()) {
        object = &*inner;
    }
    const auto message = object->find("message");
    if (message == object->end() || !message->is_string()) {
        return std::nullopt;
    }
    return message->get<std::string>();
}

// Parse errors are passed on as they came. A null "value" counts as missing and gives keyNotFound,
// while a number there gives typeMismatch.
Result<std::string, JSONDecodingError> decodeClientSecret(std::string_view body)
{
    auto parsed = parseJSONText(body);
    if (!parsed) {
        return Failure(parsed.error());
    }
    const json& reply = parsed.value();
    if (!reply.is_object()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "client secret"});
    }
    const auto value = reply.find("value");
    if (value == reply.end() || value->is_null()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::keyNotFound, "value"});
    }
    if (!value->is_string()) {
        return Failure(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "value"});
    }
    return value->get<std::string>();
}

} // namespace quillfen
