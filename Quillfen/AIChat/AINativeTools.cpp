/*
 * Builds the table of function tools offered to a chat model and hands it out in two encodings.
 * buildTools writes each tool once in the chat-completions shape and sorts the table by its place
 * in offeringOrder. The messages-encoding list is then copied from that sorted table, so both
 * lists agree in order, wording and schema. Each list is a function-local static that later calls
 * return by const reference.
 */
#include "Quillfen/AIChat/AINativeTools.h"

#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/SynthStudio/AISynthPerformancePreset.h"
#include "Quillfen/SynthStudio/SynthSequenceToolSchema.h"

#include <algorithm>
#include <array>

namespace quillfen {

namespace {

using json = nlohmann::json;

// Wraps a property map as a closed JSON Schema object: with additionalProperties false, arguments
// outside the map do not conform. A null map becomes {} because "properties": null would not be a
// valid schema.
json parametersObject(json properties, std::vector<std::string> required)
{
    // nlohmann/json turns a braced list into an object when every element is a pair that starts
    // with a string; the schemas below rely on that rule. An empty `required` vector still becomes
    // [], not null.
    return json{{"type", "object"}, {"properties", properties.is_null() ? json::object() : std::move(properties)},
        {"required", std::move(required)}, {"additionalProperties", false}};
}

// Leaves `type` at its default, "function", so callers supply only the three parts that differ
// between tools.
ChatCompletionsTool tool(std::string name, std::string description, AIJSONValue parameters)
{
    ChatCompletionsTool out;
    out.function = {std::move(name), std::move(description), std::move(parameters)};
    return out;
}

// For schemas written as json literals. The converted AIJSONValue selects the overload above, so
// this does not call itself.
ChatCompletionsTool tool(std::string name, std::string description, const json& parameters)
{
    return tool(std::move(name), std::move(description), AIJSONValue::fromJson(parameters));
}

// Feeds the enum of the preset tool from the preset list itself, so a preset added there reaches
// the schema without an edit here.
std::vector<std::string> presetIdentifiers()
{
    std::vector<std::string> out;
    for (const auto preset : allSynthPerformancePresets()) {
        out.emplace_back(rawValue(preset));
    }
    return out;
}

// Shared by the two video tools. It is initialised at run time, so the tool lists must not be
// requested from another source file's static initialiser, which could run before this value
// exists.
const json audioIdProperty{{"type", "string"}, {"description", "Optional UUID of the audio-bearing clip to analyze."}};

// The order of the push_back calls does not decide the offering order; the sort at the end does.
// Each name must match its offeringOrder entry letter for letter, or the tool drops behind the
// ranked ones.
std::vector<ChatCompletionsTool> buildTools()
{
    std::vector<ChatCompletionsTool> tools;
    tools.push_back(tool("append_user_memory",
        "Append one explicitly requested user-conveyed memory to the dedicated User Memory.md file. Use exactly once "
        "when the user says 'remember this', 'write this down', or clearly asks for the same action. Preserve the "
        "user's exact meaning while removing filler and tightening wording; optionally add a short title.",
        parametersObject(
            json{{"content",
                     {{"type", "string"},
                         {"description", "A concise, clear, faithful statement of exactly what the user meant."}}},
                {"title", {{"type", "string"}, {"description", "Optional short title, no more than a few words."}}}},
            {"content"})));
    // Takes no arguments: empty properties, an empty required list and additionalProperties false
    // together admit only {}.
    tools.push_back(tool("list_user_memories",
        "List entries in the dedicated User Memory.md file, newest first. Use when the user asks to "
        "list what they explicitly asked Zentrova to remember.",
        parametersObject(json::object(), {})));
    tools.push_back(tool("search_user_memories",
        "Search the dedicated User Memory.md file. Use when the user asks to find or recall explicitly saved "
        "information about a subject.",
        parametersObject(
            json{{"query", {{"type", "string"}, {"description", "Words describing the saved information to find."}}}},
            {"query"})));
    // The schema comes from readDataToolParametersSchema, so the scope rules in this text have to
    // be kept in step with it.
    tools.push_back(tool("read_halvane_data",
        "Read current cached module data and exact item IDs before acting. Supply scope OR scopes "
        "(up to six related scopes in one snapshot). No external refresh. Read private "
        "calendar/note/vocabulary only when requested.",
        readDataToolParametersSchema()));
    // Only the outer object is closed. `arguments` stays open because its keys depend on the
    // command, and it is required even when empty, which is why its description asks for an empty
    // object.
    tools.push_back(tool("control_halvane_module",
        "Control Zentrova modules locally through commands described in the system instructions. Never use this "
        "generic function for a multi-note synth performance; use play_halvane_synth_sequence instead.",
        parametersObject(
            json{{"module", {{"type", "string"}, {"description", "Zentrova module id from the system instructions."}}},
                {"command",
                    {{"type", "string"}, {"description", "Supported module command from the system instructions."}}},
                {"arguments",
                    {{"type", "object"},
                        {"description", "Command arguments. Use an empty object when none are needed."},
                        {"additionalProperties", true}}}},
            {"module", "command", "arguments"})));
    tools.push_back(tool("play_halvane_synth_sequence",
        "Build, inspect and perform complete polyphonic scores on the audio clock. Supports "
        "create/append/revise/inspect/play/stop, patterns, tempo maps, sustain and 50,000 notes. When the user likes "
        "a performance, keep it with mode save and actual user feedback; mode list/load retrieves persistent "
        "versions for replay or iteration without overwriting originals. Save without score_id targets the last "
        "completed performance. For exact classical repertoire, import a complete MIDI file using synthesizer "
        "authorize_import/import_authorized, then play its score_id; never claim a memory sketch is a faithful "
        "complete score. Optional recording and Video Editor import.",
        synthSequenceToolParameters()));
    // `preset` is limited to the enum, while `instrument` is free text. The tie between the import
    // and recording flags is carried by the description alone; the schema accepts either flag
    // without the other.
    tools.push_back(tool("play_halvane_synth_preset",
        "Play a SHORT SIMPLIFIED APPROXIMATION, not a complete or score-verified classical work. Use ONLY when the "
        "user explicitly requests or accepts a simplified excerpt. Never use it in place of an accurate or complete "
        "classical performance (for example of Debussy or Beethoven); import a complete MIDI score instead.",
        parametersObject(
            json{{"preset", {{"type", "string"}, {"enum", presetIdentifiers()}}},
                {"instrument",
                    {{"type", "string"},
                        {"description", "Optional instrument override; concertPiano is the preset default."}}},
                {"record_system_audio", {{"type", "boolean"}}},
                {"import_to_video_editor",
                    {{"type", "boolean"}, {"description", "Requires record_system_audio=true."}}}},
            {"preset"})));
    // Only `show` is required. The default for `latest` is told to the model in words, since the
    // schema has no default entry, so the code that runs the tool has to apply it.
    tools.push_back(tool("play_halvane_podcast",
        "Play a requested podcast episode end-to-end. Zentrova checks existing subscriptions, searches and adds the "
        "show if absent, loads its feed, resolves the latest or named episode, and starts playback.",
        parametersObject(
            json{{"show", {{"type", "string"}, {"description", "Podcast show title."}}},
                {"episode", {{"type", "string"}, {"description", "Optional episode title or distinctive phrase."}}},
                {"latest",
                    {{"type", "boolean"},
                        {"description",
                            "Use the most recently published episode. Defaults to true when episode is omitted."}}}},
            {"show"})));
    // Nothing is required, so {} is a valid call. Both ways of choosing frames stop at six:
    // `times` holds at most six non-negative numbers, and `count` runs from 1 to 6.
    tools.push_back(tool("inspect_halvane_video_timeline",
        "Inspect the current edited Zentrova Video Editor timeline with actual sampled frames plus an audio waveform "
        "and detected beat markers. Use after importing and again after editing. The app asks the user before sending "
        "the derived contact sheet; the source video is not uploaded.",
        parametersObject(
            json{{"audio_id", audioIdProperty},
                {"times", {{"type", "array"}, {"maxItems", 6.0}, {"items", {{"type", "number"}, {"minimum", 0.0}}}}},
                {"count", {{"type", "integer"}, {"minimum", 1.0}, {"maximum", 6.0}}},
                {"start", {{"type", "number"}, {"minimum", 0.0}}},
                {"preview_seconds",
                    {{"type", "number"}, {"minimum", 0.25}, {"maximum", 12.0},
                        {"description",
                            "When present, play this many seconds before capturing the inspection sheet."}}},
                {"reason",
                    {{"type", "string"},
                        {"description", "Short user-facing reason for visual inspection permission."}}}},
            {})));
    // `beat_stride` thins the beat grid: at 120 BPM a beat lasts 0.5 s, so a stride of 4 leaves an
    // eligible cut point every 2 s.
    tools.push_back(tool("align_halvane_video_to_beats",
        "Analyze an audio-bearing Video Editor clip and snap existing sequential video cut points to its beat grid. "
        "Use known BPM when available; otherwise Zentrova performs bounded local onset analysis.",
        parametersObject(
            json{{"audio_id", audioIdProperty}, {"bpm", {{"type", "number"}, {"minimum", 20.0}, {"maximum", 300.0}}},
                {"beat_stride",
                    {{"type", "integer"}, {"minimum", 1.0}, {"maximum", 16.0},
                        {"description", "Use every Nth beat as an eligible cut point."}}}},
            {})));
    // Moves play_halvane_synth_sequence, pushed sixth, to the front with rank 0, while
    // append_user_memory goes from first place to rank 5. Names without a rank compare equal, and
    // the stable sort keeps those in push order.
    std::stable_sort(tools.begin(), tools.end(), [](const ChatCompletionsTool& a, const ChatCompletionsTool& b) {
        return nativeToolPriority(a.function.name) < nativeToolPriority(b.function.name);
    });
    return tools;
}

// A name's index here is its rank. A new tool needs its name added, the array size raised and the
// fallback in nativeToolPriority raised too; otherwise an eleventh entry would share rank 10 with
// unlisted names.
constexpr std::array<std::string_view, 10> offeringOrder{"play_halvane_synth_sequence", "play_halvane_synth_preset",
    "play_halvane_podcast", "inspect_halvane_video_timeline", "align_halvane_video_to_beats", "append_user_memory",
    "list_user_memories", "search_user_memories", "read_halvane_data", "control_halvane_module"};

} // namespace

// Nests name, description and schema under "function", with the type beside them.
nlohmann::json ChatCompletionsTool::toJson() const
{
    return json{{"type", type},
        {"function",
            {{"name", function.name}, {"description", function.description},
                {"parameters", function.parameters.toJson()}}}};
}

// Carries the same three values flat, without a type, and with the schema under "input_schema".
nlohmann::json AnthropicTool::toJson() const
{
    return json{{"name", name}, {"description", description}, {"input_schema", inputSchema.toJson()}};
}

// Compares names exactly, including case.
int nativeToolPriority(std::string_view name)
{
    for (std::size_t i = 0; i < offeringOrder.size(); ++i) {
        if (offeringOrder[i] == name) {
            return static_cast<int>(i);
        }
    }
    // One past the last rank, 9, so an unlisted name sorts behind every listed one.
    return 10;
}

// The reference stays valid until static objects are destroyed at exit. If building throws, the
// static stays uninitialised and the next call tries again.
const std::vector<ChatCompletionsTool>& nativeChatCompletionsTools()
{
    static const std::vector<ChatCompletionsTool> tools = buildTools();
    return tools;
}

const std::vector<AnthropicTool>& nativeAnthropicTools()
{
    // The lambda lets the list be filled in a loop and still be const. It calls
    // nativeChatCompletionsTools, so the first request for this list may build both.
    static const std::vector<AnthropicTool> tools = [] {
        std::vector<AnthropicTool> out;
        for (const auto& chatTool : nativeChatCompletionsTools()) {
            out.push_back({chatTool.function.name, chatTool.function.description, chatTool.function.parameters});
        }
        return out;
    }();
    return tools;
}

} // namespace quillfen
