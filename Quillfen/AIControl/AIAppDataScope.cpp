/*
 * Maps between scope values, their tool names and the looser spellings a language model may send.
 * One table of raw names feeds the scope list, the name lookup, the parser and the tool schema, so
 * they share the same names and order. readDataToolCall checks the arguments of a read with that
 * parser but passes the names on as they were written; whoever renders them parses them again and
 * removes duplicates there.
 */
#include "Quillfen/AIControl/AIAppDataScope.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <array>
#include <utility>

namespace quillfen {

namespace {

using Scope = AIAppDataScope;

// Row order is the order in which scopes are captured and listed in the prompt and the schema. The
// array size must match the rows: raising it without adding a row leaves a last entry with an
// empty name for overview, and a blank scope name would then match it.
constexpr std::array<std::pair<Scope, std::string_view>, 27> scopeNames{{
    {Scope::overview, "overview"},
    {Scope::wallpaper, "wallpaper"},
    {Scope::localTime, "local_time"},
    {Scope::weather, "weather"},
    {Scope::radar, "radar"},
    {Scope::moon, "moon"},
    {Scope::tides, "tides"},
    {Scope::earthquakes, "earthquakes"},
    {Scope::temperature, "temperature"},
    {Scope::system, "system"},
    {Scope::calculator, "calculator"},
    {Scope::audioVisualizer, "audio_visualizer"},
    {Scope::session, "session"},
    {Scope::calendar, "calendar"},
    {Scope::note, "note"},
    {Scope::todos, "todos"},
    {Scope::clocks, "clocks"},
    {Scope::vocabulary, "vocabulary"},
    {Scope::modules, "modules"},
    {Scope::videoEditor, "video_editor"},
    {Scope::audioClipEditor, "audio_clip_editor"},
    {Scope::audioRecorder, "audio_recorder"},
    {Scope::synthesizer, "synthesizer"},
    {Scope::djDeck, "dj_deck"},
    {Scope::flightTracker, "flight_tracker"},
    {Scope::xFeed, "x_feed"},
    {Scope::podcasts, "podcasts"},
}};

// In the order of the scope table's rows.
constexpr std::array<std::pair<std::string_view, Scope>, 53> aliases{{
    {"animated_wallpaper", Scope::wallpaper},
    {"animatedwallpaper", Scope::wallpaper},
    {"forecast", Scope::weather},
    {"weather_forecast", Scope::weather},
    {"precipitation", Scope::radar},
    {"precipitation_radar", Scope::radar},
    {"moon_phase", Scope::moon},
    {"lunar", Scope::moon},
    {"tide", Scope::tides},
    {"tide_forecast", Scope::tides},
    {"earthquake", Scope::earthquakes},
    {"quakes", Scope::earthquakes},
    {"seismic", Scope::earthquakes},
    {"battery", Scope::temperature},
    {"battery_temperature", Scope::temperature},
    {"temperature_history", Scope::temperature},
    {"metrics", Scope::system},
    {"cpu", Scope::system},
    {"ram", Scope::system},
    {"disk", Scope::system},
    {"calc", Scope::calculator},
    {"visualizer", Scope::audioVisualizer},
    {"system_audio_visualizer", Scope::audioVisualizer},
    {"keep_awake", Scope::session},
    {"keep_awake_session", Scope::session},
    {"notepad", Scope::note},
    {"todo", Scope::todos},
    {"todo_list", Scope::todos},
    {"clock", Scope::clocks},
    {"timezones", Scope::clocks},
    {"time_zones", Scope::clocks},
    {"vocab", Scope::vocabulary},
    {"vocabulary_study", Scope::vocabulary},
    {"module", Scope::modules},
    {"module_state", Scope::modules},
    {"dashboard", Scope::modules},
    {"video", Scope::videoEditor},
    {"media_editor", Scope::videoEditor},
    {"videoeditor", Scope::videoEditor},
    {"audio_editor", Scope::audioClipEditor},
    {"audioclipeditor", Scope::audioClipEditor},
    {"recorder", Scope::audioRecorder},
    {"recording", Scope::audioRecorder},
    {"synth", Scope::synthesizer},
    {"midi", Scope::synthesizer},
    {"dj", Scope::djDeck},
    {"decks", Scope::djDeck},
    {"flight", Scope::flightTracker},
    {"flights", Scope::flightTracker},
    {"x", Scope::xFeed},
    {"twitter", Scope::xFeed},
    {"x_posts", Scope::xFeed},
    {"podcast", Scope::podcasts},
}};

// Lets the parser compare names by their letters alone, so "local_time" and "localtime" become
// equal.
std::string withoutUnderscores(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != '_') {
            out.push_back(c);
        }
    }
    return out;
}

// Also returned when scopes is no array, is empty or has more than six elements, which is why the
// text states the range.
const char* const bothMessage = "Supply scope OR scopes (1–6 scope names), not both";

} // namespace

// Built once on first use and kept for the whole run, so callers may hold on to the reference.
const std::vector<Scope>& allAppDataScopes()
{
    static const std::vector<Scope> all = [] {
        std::vector<Scope> out;
        for (const auto& entry : scopeNames) {
            out.push_back(entry.first);
        }
        return out;
    }();
    return all;
}

// The view points into a string literal and stays valid after the call. A value without a row in
// the table gives an empty view.
std::string_view rawValue(Scope scope)
{
    for (const auto& [candidate, name] : scopeNames) {
        if (candidate == scope) {
            return name;
        }
    }
    return {};
}

// Brings the name to one form, then tries aliases, raw names and finally raw names without
// underscores. " Keep-Awake " becomes "keep_awake" and finds session as an alias; "DJDeck" becomes
// "djdeck", which matches only in the last pass, against "dj_deck" without its underscore. A
// missing, blank or unknown name gives no scope.
std::optional<Scope> appDataScopeFromToolName(const std::optional<std::string>& name)
{
    if (!name) {
        return std::nullopt;
    }
    std::string key = lowercased(trimmingWhitespaceAndNewlines(*name));
    for (char& c : key) {
        if (c == '-' || c == ' ') {
            c = '_';
        }
    }
    // The comparison is exact and the key is already normalized, so an alias written with a
    // capital letter, a hyphen or a space could never match.
    for (const auto& [alias, scope] : aliases) {
        if (alias == key) {
            return scope;
        }
    }
    for (const auto& [scope, raw] : scopeNames) {
        if (raw == key) {
            return scope;
        }
    }
    // This pass covers raw names only. An alias that should also work without its underscores
    // needs a second row, as "animated_wallpaper" and "animatedwallpaper" have.
    const std::string bare = withoutUnderscores(key);
    for (const auto& [scope, raw] : scopeNames) {
        if (withoutUnderscores(raw) == bare) {
            return scope;
        }
    }
    return std::nullopt;
}

// Accepts either scopes or scope. Once scopes is present it decides the outcome: a bad list is
// refused and never falls back to the single name.
Result<AIWorkspaceToolCall, AIAppControlError> readDataToolCall(const AIJSONValue::Object& arguments)
{
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::readAppData;
    if (const auto scopesIt = arguments.find("scopes"); scopesIt != arguments.end()) {
        if (arguments.count("scope") != 0) {
            return Failure(AIAppControlError::invalid(bothMessage));
        }
        const auto* list = scopesIt->second.asArray();
        // Counts the names before duplicates are removed, so seven spellings of the same scope are
        // refused.
        if (list == nullptr || list->empty() || list->size() > 6) {
            return Failure(AIAppControlError::invalid(bothMessage));
        }
        std::vector<std::string> names;
        for (const auto& element : *list) {
            const auto* name = element.asString();
            // A single unknown or non-text element refuses the whole list, so no partial read
            // reaches the snapshot.
            if (name == nullptr || !appDataScopeFromToolName(*name)) {
                return Failure(AIAppControlError::invalid("Unknown app-data scope; use the listed scope names"));
            }
            names.push_back(*name);
        }
        call.scopes = std::move(names);
        return call;
    }
    // A scope that is no string or names nothing known falls through to the same error as a call
    // with neither argument.
    if (const auto scopeIt = arguments.find("scope"); scopeIt != arguments.end()) {
        const auto* name = scopeIt->second.asString();
        if (name != nullptr && appDataScopeFromToolName(*name)) {
            call.scope = *name;
            return call;
        }
    }
    return Failure(AIAppControlError::invalid("Supply scope or scopes from the available app-data scopes"));
}

// Offers the model only the raw names, which is stricter than the parser. Nothing is marked as
// required, because either property alone makes a valid call and the schema doesn't express that
// choice; readDataToolCall enforces it.
AIJSONValue readDataToolParametersSchema()
{
    AIJSONValue::Array names;
    for (const auto& entry : scopeNames) {
        names.push_back(AIJSONValue::string(std::string(entry.second)));
    }
    const auto stringEnum = [&names] {
        return AIJSONValue::object({{"type", AIJSONValue::string("string")}, {"enum", AIJSONValue::array(names)}});
    };
    return AIJSONValue::object({
        {"type", AIJSONValue::string("object")},
        {"properties",
            AIJSONValue::object({
                {"scope", stringEnum()},
                {"scopes",
                    AIJSONValue::object({{"type", AIJSONValue::string("array")}, {"minItems", AIJSONValue::number(1)},
                        {"maxItems", AIJSONValue::number(6)}, {"items", stringEnum()}})},
            })},
        {"additionalProperties", AIJSONValue::boolean(false)},
    });
}

} // namespace quillfen
