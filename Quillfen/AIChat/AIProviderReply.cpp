/*
 * Turns what a model service answered into a chat reply or an error that can be reported.
 * parseProviderReply reads the body as JSON and hands it to the parser for that provider's format,
 * which checks the structure of the entire reply before it picks a tool call or plain text. A tool
 * call passes through workspaceToolCall, which rebuilds it as envelope text, and both kinds of
 * result leave through finish. Failed answers take a separate path, where providerErrorMessage and
 * providerFailureMessage build the wording and validateImageHTTPResponse applies it to image
 * requests. No state is kept between calls.
 */
#include "Quillfen/AIChat/AIProviderReply.h"

#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/AIControl/AINativeToolAdapters.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"

#include <QString>
#include <QUrl>

#include <cmath>
#include <limits>

namespace quillfen {

namespace {

using json = nlohmann::json;
using Action = AIWorkspaceToolCall::Action;

AIProviderError decodingError(JSONDecodingError::Kind kind, std::string detail)
{
    return AIProviderError(JSONDecodingError{kind, std::move(detail)});
}

AIProviderError missingKey(const char* key)
{
    return decodingError(
        JSONDecodingError::Kind::keyNotFound, std::string("No value associated with key \"") + key + "\".");
}

// The text names the key and the expected type but does not quote the value found, so reply
// content stays out of the error.
AIProviderError wrongType(const char* key, const char* expected)
{
    return decodingError(JSONDecodingError::Kind::typeMismatch,
        std::string("Type mismatch for key \"") + key + "\": expected " + expected + ".");
}

AIProviderError chatError(AIChatError::Case c)
{
    return AIProviderError(AIChatError(c));
}

// A required whole number that fits a signed 64-bit integer (a number with no fractional part counts).
Result<long long, AIProviderError> requiredInteger(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return Failure(missingKey(key));
    }
    // This test has to come before is_number_integer, which nlohmann::json also answers with true
    // for unsigned numbers. In the other order 9223372036854775808 (2^63) would be converted
    // without the range check.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return Failure(decodingError(JSONDecodingError::Kind::dataCorrupted,
                std::string("The number for key \"") + key + "\" does not fit."));
        }
        return static_cast<long long>(value);
    }
    if (it->is_number_integer()) {
        return it->get<long long>();
    }
    // A count written as 12.0 gives 12, while 12.5 is refused. Integers too long for 64 bits also
    // arrive here, since the JSON library reads them as floating point.
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The bound lies just under 2^63 (about 9.223e18). Casting a double outside the range of
        // long long is undefined behaviour, so the cast may only follow this test.
        if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.2e18) {
            return static_cast<long long>(value);
        }
        return Failure(decodingError(
            JSONDecodingError::Kind::dataCorrupted, std::string("The number for key \"") + key + "\" does not fit."));
    }
    return Failure(wrongType(key, "Int"));
}

// Reads an optional member that must be an object when present (null counts as absent).
Result<const json*, AIProviderError> optionalObject(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return static_cast<const json*>(nullptr);
    }
    if (!it->is_object()) {
        return Failure(wrongType(key, "Dictionary<String, Any>"));
    }
    // The pointer leads into `object`, so the parsed document has to outlive it;
    // parseProviderReply holds `root` until the parsers have returned.
    return &*it;
}

// Absent and null both give an empty optional, while an empty string stays a value. Chat
// completions send null content beside tool calls, so null must not be an error here.
Result<std::optional<std::string>, AIProviderError> optionalString(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>();
    }
    if (!it->is_string()) {
        return Failure(wrongType(key, "String"));
    }
    return std::optional<std::string>(it->get<std::string>());
}

// Null is not taken as absent here: a missing key gives keyNotFound, a null value gives
// typeMismatch.
Result<std::string, AIProviderError> requiredString(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return Failure(missingKey(key));
    }
    if (!it->is_string()) {
        return Failure(wrongType(key, "String"));
    }
    return it->get<std::string>();
}

// An empty array passes, so a caller that needs an element has to check for one. The pointer leads
// into `object`, as with optionalObject.
Result<const json*, AIProviderError> requiredArray(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return Failure(missingKey(key));
    }
    if (!it->is_array()) {
        return Failure(wrongType(key, "Array<Any>"));
    }
    return &*it;
}

Result<const json*, AIProviderError> requiredObject(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return Failure(missingKey(key));
    }
    if (!it->is_object()) {
        return Failure(wrongType(key, "Dictionary<String, Any>"));
    }
    return &*it;
}

// Both parsers return through here, which keeps the rule that a reply's text is trimmed and not
// empty. Text of only spaces and line breaks becomes emptyResponse, even when usage was reported.
Result<AIChatReply, AIProviderError> finish(std::string text, std::optional<AIChatTokenUsage> usage)
{
    std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return Failure(chatError(AIChatError::Case::emptyResponse));
    }
    return AIChatReply{std::move(trimmed), usage};
}

// Works in three passes: decode the blocks, read the usage, then choose the answer. A malformed
// block therefore fails the reply even when an earlier block already held a usable tool call or
// text.
Result<AIChatReply, AIProviderError> parseAnthropic(const json& root)
{
    if (!root.is_object()) {
        return Failure(decodingError(JSONDecodingError::Kind::typeMismatch, "Expected a reply object."));
    }
    auto content = requiredArray(root, "content");
    if (!content) {
        return Failure(content.error());
    }
    // Decode every block first, as a strict decoder of the whole reply would.
    struct Block {
        std::string type;
        std::optional<std::string> text;
        std::optional<std::string> name;
        // Set whenever "input" is an object, even an empty one, so a tool that takes no arguments
        // can still be called.
        std::optional<AIJSONValue::Object> input;
    };
    std::vector<Block> blocks;
    for (const auto& element : *content.value()) {
        if (!element.is_object()) {
            return Failure(wrongType("content", "Dictionary<String, Any>"));
        }
        Block block;
        // The type is the one member a block must have. Unknown types are accepted here and passed
        // over when the answer is chosen.
        auto type = requiredString(element, "type");
        if (!type) {
            return Failure(type.error());
        }
        block.type = std::move(type).value();
        auto text = optionalString(element, "text");
        if (!text) {
            return Failure(text.error());
        }
        block.text = std::move(text).value();
        auto name = optionalString(element, "name");
        if (!name) {
            return Failure(name.error());
        }
        block.name = std::move(name).value();
        auto input = optionalObject(element, "input");
        if (!input) {
            return Failure(input.error());
        }
        if (input.value() != nullptr) {
            // optionalObject has already established that this is a JSON object, which is what the
            // unchecked dereference of asObject() relies on. The block keeps its own copy, as the
            // converted value is a temporary.
            block.input = *AIJSONValue::fromJson(*input.value()).asObject();
        }
        blocks.push_back(std::move(block));
    }
    std::optional<AIChatTokenUsage> usage;
    // Usage may be missing or null, but once it is present both counts are required, and a bad
    // count fails a reply whose text is fine.
    auto usageObject = optionalObject(root, "usage");
    if (!usageObject) {
        return Failure(usageObject.error());
    }
    if (usageObject.value() != nullptr) {
        auto input = requiredInteger(*usageObject.value(), "input_tokens");
        if (!input) {
            return Failure(input.error());
        }
        auto output = requiredInteger(*usageObject.value(), "output_tokens");
        if (!output) {
            return Failure(output.error());
        }
        long long total = 0;
        // This format is read without a total, so it is the sum: 1200 in and 300 out give 1500.
        // Signed overflow is undefined behaviour in C++, hence the checked addition.
        if (__builtin_add_overflow(input.value(), output.value(), &total)) {
            return Failure(chatError(AIChatError::Case::invalidResponse));
        }
        usage = AIChatTokenUsage{input.value(), output.value(), total};
    }

    // A tool call wins over text wherever it stands, so text blocks before or after it are dropped
    // from the reply.
    for (const auto& block : blocks) {
        if (block.type == "tool_use") {
            if (block.name && block.input) {
                auto envelope = workspaceToolCall(*block.name, *block.input);
                if (!envelope) {
                    return Failure(envelope.error());
                }
                return finish(std::move(envelope).value(), usage);
            }
            // Only the first tool_use block is considered. If it lacks a name or an input, later
            // ones are not tried and the text blocks below make the reply.
            break;
        }
    }
    std::string text;
    bool firstText = true;
    for (const auto& block : blocks) {
        if (block.type == "text" && block.text) {
            // Text blocks are joined by a line break: "A" and "B" give "A\nB". The flag, unlike a
            // test for empty text, also counts an empty first block; finish trims the break that
            // this leaves in front.
            if (!firstText) {
                text += "\n";
            }
            text += *block.text;
            firstText = false;
        }
    }
    return finish(std::move(text), usage);
}

// Checks each choice and each tool call, then answers from the first choice alone. A malformed
// later choice thus fails the reply although its content would not have been used.
Result<AIChatReply, AIProviderError> parseChatCompletions(const json& root)
{
    if (!root.is_object()) {
        return Failure(decodingError(JSONDecodingError::Kind::typeMismatch, "Expected a reply object."));
    }
    auto choices = requiredArray(root, "choices");
    if (!choices) {
        return Failure(choices.error());
    }
    struct Choice {
        std::optional<std::string> content;
        // Name and argument text of the first call. It is filled in the same pass that sets
        // `hasCalls`, so it may be dereferenced whenever that flag is true.
        std::optional<std::pair<std::string, std::string>> firstCall;
        bool hasCalls = false;
    };
    std::vector<Choice> decoded;
    for (const auto& element : *choices.value()) {
        if (!element.is_object()) {
            return Failure(wrongType("choices", "Dictionary<String, Any>"));
        }
        auto message = requiredObject(element, "message");
        if (!message) {
            return Failure(message.error());
        }
        Choice choice;
        auto content = optionalString(*message.value(), "content");
        if (!content) {
            return Failure(content.error());
        }
        choice.content = std::move(content).value();
        const auto calls = message.value()->find("tool_calls");
        // Absent, null and an empty array all leave `hasCalls` false, and the message content is
        // then the reply.
        if (calls != message.value()->end() && !calls->is_null()) {
            if (!calls->is_array()) {
                return Failure(wrongType("tool_calls", "Array<Any>"));
            }
            for (const auto& call : *calls) {
                if (!call.is_object()) {
                    return Failure(wrongType("tool_calls", "Dictionary<String, Any>"));
                }
                auto function = requiredObject(call, "function");
                if (!function) {
                    return Failure(function.error());
                }
                auto name = requiredString(*function.value(), "name");
                if (!name) {
                    return Failure(name.error());
                }
                auto arguments = requiredString(*function.value(), "arguments");
                if (!arguments) {
                    return Failure(arguments.error());
                }
                // Later calls are still checked for their shape, but only the first is kept, since
                // a reply carries one envelope.
                if (!choice.firstCall) {
                    choice.firstCall.emplace(std::move(name).value(), std::move(arguments).value());
                }
                choice.hasCalls = true;
            }
        }
        decoded.push_back(std::move(choice));
    }
    std::optional<AIChatTokenUsage> usage;
    auto usageObject = optionalObject(root, "usage");
    if (!usageObject) {
        return Failure(usageObject.error());
    }
    if (usageObject.value() != nullptr) {
        auto input = requiredInteger(*usageObject.value(), "prompt_tokens");
        if (!input) {
            return Failure(input.error());
        }
        auto output = requiredInteger(*usageObject.value(), "completion_tokens");
        if (!output) {
            return Failure(output.error());
        }
        // The service's own total is taken as it stands and is not compared with the sum of the
        // other two counts.
        auto total = requiredInteger(*usageObject.value(), "total_tokens");
        if (!total) {
            return Failure(total.error());
        }
        usage = AIChatTokenUsage{input.value(), output.value(), total.value()};
    }
    // front() on an empty vector is undefined behaviour, so no choices is handled first; the empty
    // text makes finish report emptyResponse.
    if (decoded.empty()) {
        return finish({}, usage);
    }
    const Choice& choice = decoded.front();
    if (choice.hasCalls) {
        // Here the arguments are a string that itself holds JSON, so they need a second parse,
        // unlike the ready object of the Anthropic format.
        auto envelope = workspaceToolCallFromArgumentsJSON(choice.firstCall->first, choice.firstCall->second);
        if (!envelope) {
            return Failure(envelope.error());
        }
        return finish(std::move(envelope).value(), usage);
    }
    return finish(choice.content.value_or(std::string()), usage);
}

// Null means there is no usable string under the key. Callers turn that into invalidResponse for a
// required argument and leave an optional one unset.
const std::string* stringArgument(const AIJSONValue::Object& arguments, const char* key)
{
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : it->second.asString();
}

// Decodes and encodes again, then compares. Qt replaces an ill-formed sequence with U+FFFD, so a
// lone byte FF comes back as EF BF BD and differs. fromRawData does not copy, so `text` must stay
// unchanged during the check.
bool isValidUtf8(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

// Text that is not JSON ends here with the parse error. Each provider other than Anthropic is read
// as chat completions, so a new one with another format needs its own branch.
Result<AIChatReply, AIProviderError> parseProviderReply(const std::string& body, AIProvider provider)
{
    // A reply carries a tool's arguments as an object within it (Anthropic) or as a text read below
    // (OpenAI): either way no array in it may be longer than a tool envelope's.
    auto root = parseJSONText(body, JSONReadingLimits{.arrayLength = maximumEnvelopeArrayLength});
    if (!root) {
        return Failure(AIProviderError(root.error()));
    }
    return provider == AIProvider::anthropic ? parseAnthropic(root.value()) : parseChatCompletions(root.value());
}

// Each branch checks its required arguments or leaves that to an adapter, and fills `call`; the
// shared end encodes it. The call is only described here, not carried out. The names must match
// those of the tools offered to the model, since an unknown one is refused.
Result<std::string, AIProviderError> workspaceToolCall(
    const std::string& function, const AIJSONValue::Object& arguments)
{
    AIWorkspaceToolCall call;
    if (function == "append_user_memory") {
        const auto* content = stringArgument(arguments, "content");
        if (content == nullptr) {
            return Failure(chatError(AIChatError::Case::invalidResponse));
        }
        call.action = Action::appendUserMemory;
        call.content = *content;
        // The title is optional: when it is missing the call goes on without one, whereas missing
        // content fails it.
        if (const auto* title = stringArgument(arguments, "title")) {
            call.title = *title;
        }
    } else if (function == "list_user_memories") {
        call.action = Action::listUserMemories;
    } else if (function == "search_user_memories") {
        const auto* query = stringArgument(arguments, "query");
        if (query == nullptr) {
            return Failure(chatError(AIChatError::Case::invalidResponse));
        }
        call.action = Action::searchUserMemories;
        call.query = *query;
    } else if (function == "read_halvane_data") {
        auto read = readDataToolCall(arguments);
        if (!read) {
            return Failure(AIProviderError(read.error()));
        }
        call = std::move(read).value();
    } else if (function == "control_halvane_module") {
        const auto* module = stringArgument(arguments, "module");
        const auto* command = stringArgument(arguments, "command");
        if (module == nullptr || command == nullptr) {
            return Failure(chatError(AIChatError::Case::invalidResponse));
        }
        call.action = Action::controlApp;
        call.module = *module;
        call.command = *command;
        // The full argument object is passed on, with "module" and "command" still in it.
        call.arguments = controlModuleArguments(*module, *command, arguments);
    } else if (function == "play_halvane_synth_sequence" || function == "play_halvane_synth_preset") {
        auto built = function == "play_halvane_synth_sequence" ? synthSequenceToolCall(arguments)
                                                               : synthPresetToolCall(arguments);
        if (!built) {
            return Failure(AIProviderError(built.error()));
        }
        call = std::move(built).value();
    } else if (function == "play_halvane_podcast") {
        call = playPodcastToolCall(arguments);
    } else if (function == "inspect_halvane_video_timeline") {
        call = videoTimelineInspectionToolCall(arguments);
    } else if (function == "align_halvane_video_to_beats") {
        call = alignVideoToBeatsToolCall(arguments);
    } else {
        // A function name the model made up ends here, so it cannot become an envelope with a
        // default action.
        return Failure(chatError(AIChatError::Case::invalidResponse));
    }
    std::string text = AIWorkspaceToolEnvelope{std::move(call)}.encodedText();
    // One check covers all branches: ill-formed bytes that an argument brought in become
    // invalidResponse and do not reach the chat as envelope text.
    if (!isValidUtf8(text)) {
        return Failure(chatError(AIChatError::Case::invalidResponse));
    }
    return text;
}

// Takes the argument text through the encoding check, the JSON parse and the object check, in that
// order, and then joins the path used for ready objects.
Result<std::string, AIProviderError> workspaceToolCallFromArgumentsJSON(
    const std::string& function, const std::string& argumentsJSON)
{
    if (!isValidUtf8(argumentsJSON)) {
        return Failure(chatError(AIChatError::Case::invalidResponse));
    }
    auto parsed = parseJSONText(argumentsJSON, JSONReadingLimits{.arrayLength = maximumEnvelopeArrayLength});
    if (!parsed) {
        return Failure(AIProviderError(parsed.error()));
    }
    // Valid JSON need not be an object: "[]" or "3" parses but is refused here. The dereference of
    // asObject() below depends on this.
    if (!parsed.value().is_object()) {
        return Failure(decodingError(JSONDecodingError::Kind::typeMismatch,
            "Expected to decode Dictionary<String, AIJSONValue> but found another value."));
    }
    return workspaceToolCall(function, *AIJSONValue::fromJson(parsed.value()).asObject());
}

// Each mismatch, from a body that is not JSON to a message that is not a string, gives nothing and
// not an error, because the caller is already reporting a failure. An empty message is returned as
// it is.
std::optional<std::string> providerErrorMessage(const std::string& body)
{
    auto root = parseJSONText(body);
    if (!root || !root.value().is_object()) {
        return std::nullopt;
    }
    const auto error = root.value().find("error");
    if (error == root.value().end() || !error->is_object()) {
        return std::nullopt;
    }
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string()) {
        return std::nullopt;
    }
    return message->get<std::string>();
}

// The order of the cases decides the wording: a 401 from this computer first, then the service's
// own message, then a redirect. Other failures give nothing.
std::optional<std::string> providerFailureMessage(const HttpResponse& response, bool fromThisComputer, bool sentKey)
{
    std::optional<std::string> message = providerErrorMessage(response.body);
    // Comes before the plain message so that the explanation about the key is not lost; what the
    // server said is appended when it is not empty.
    if (fromThisComputer && response.statusCode == 401) {
        const std::string said = sentKey
            ? "The server on this computer refused the key typed for it beside its address in Settings \u2192 "
              "Desktop \u2192 Services \u2192 AI Chat; Zentrova never sends it a provider\u2019s key."
            : "Zentrova sent the server on this computer no key: it sends such a server only the key typed for it "
              "beside its address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat, never a provider\u2019s "
              "key.";
        return message && !message->empty() ? said + " The server said: " + *message : said;
    }
    // A redirect whose body holds an error message is reported by that message, without the
    // address it points to.
    if (message) {
        return message;
    }
    if (response.statusCode < 300 || response.statusCode > 399) {
        return std::nullopt;
    }
    // The address it points to, without what may identify the user (its user name, query and fragment).
    const QUrl target = QUrl(QString::fromStdString(response.finalUrl))
                            .resolved(QUrl(QString::fromStdString(response.header("Location").value_or(""))));
    // Location may be relative, so it was resolved against the final address: "/v2/chat" keeps the
    // host that answered. Without a valid address and a host, the sentence below leaves the target
    // out.
    const QString shown = target.isValid() && !target.host().isEmpty()
        ? target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
        : QString();
    return std::string("The service redirected the request")
        + (shown.isEmpty() ? std::string() : " to \u201c" + shown.toStdString() + "\u201d")
        + (fromThisComputer ? ". Zentrova follows a redirect of a server on this computer only to another path of "
                              "the same server, with the same method: if the server has moved, give its new address in "
                              "Settings \u2192 Desktop \u2192 Services \u2192 AI Chat."
                            : ". Zentrova does not follow a redirect with your key: if the service has moved, give its "
                              "new address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");
}

// Checks run from the transport inwards. `body` is a separate parameter, and it is the text that
// error messages are read from.
Result<void, AIProviderError> validateImageHTTPResponse(const HttpResponse& response, const std::string& body)
{
    if (!response.isHttp) {
        return Failure(chatError(AIChatError::Case::invalidResponse));
    }
    // Tested before the status, so a failure status from a refused address gives
    // invalidImageResponse and its body is not read for a message.
    if (response.finalUrl.empty() || !isSecureProviderURL(response.finalUrl)) {
        return Failure(chatError(AIChatError::Case::invalidImageResponse));
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        // providerFailureMessage reads the body from the response, so a copy is given `body` and
        // the caller's response stays unchanged. The flags keep their defaults, so the wording is
        // that for a remote service.
        HttpResponse answered = response;
        answered.body = body;
        return Failure(
            AIProviderError(AIChatError::providerError(response.statusCode, providerFailureMessage(answered))));
    }
    return Result<void, AIProviderError>::success();
}

} // namespace quillfen
