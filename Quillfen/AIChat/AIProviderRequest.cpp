/*
 * Builds the HTTP request that sends a conversation to a model service, with its headers and JSON
 * body in the provider's own format. makeProviderRequest first refuses unusable input, then picks
 * the messages to send, loads their images through imagesOf and shapes each one with the content
 * function for the provider. Tool lists are converted to JSON once and shared by later requests.
 * Nothing is sent from here: the caller gets a finished request or the first error met. Two
 * further functions serve the time limit of a reply, one for its wording and one to tell whether
 * it was reached.
 */
#include "Quillfen/AIChat/AIProviderRequest.h"

#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChat/AINativeTools.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "core/RegularFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace quillfen {

namespace {

using ojson = nlohmann::ordered_json;

// Built on first use and kept for the life of the program; C++ makes the initialisation of a local
// static safe across threads. Requests copy the list into their body. The ordered type keeps
// members in insertion order.
const ojson& chatCompletionsToolsJson()
{
    static const ojson tools = [] {
        ojson out = ojson::array();
        for (const auto& tool : nativeChatCompletionsTools()) {
            out.push_back(ojson(tool.toJson()));
        }
        return out;
    }();
    return tools;
}

const ojson& anthropicToolsJson()
{
    static const ojson tools = [] {
        ojson out = ojson::array();
        for (const auto& tool : nativeAnthropicTools()) {
            out.push_back(ojson(tool.toJson()));
        }
        return out;
    }();
    return tools;
}

// Shows only the file name, so the folders of the user's workspace stay out of the message.
AIFileReadError fileError(const std::filesystem::path& path, int code)
{
    return {"The file “" + path.filename().string() + "” couldn’t be read: " + std::strerror(code) + "."};
}

// Reads a regular file whole, refusing (without reading) files over `limit` bytes.
Result<std::string, AIProviderError> readImageFile(const std::filesystem::path& path, std::size_t limit)
{
    const auto file = openRegularFile(path.string(), O_RDONLY);
    if (!file) {
        return Failure(AIProviderError(fileError(path, file.error())));
    }
    const auto size = file.value().status.st_size;
    // The sign is tested before the cast, which would turn a negative size into a huge one. An
    // empty file is refused too, as there is no image to send.
    if (size <= 0 || static_cast<std::size_t>(size) > limit) {
        return Failure(AIProviderError(AIChatError(AIChatError::Case::visualAttachmentUnavailable)));
    }
    // The limit applies again because the file may grow between the size check and the read. EFBIG
    // reports that case, and it gives the same error as a file that was too large from the start.
    auto bytes = readRemainingContents(file.value(), limit);
    if (!bytes) {
        return Failure(bytes.error() == EFBIG
                ? AIProviderError(AIChatError(AIChatError::Case::visualAttachmentUnavailable))
                : AIProviderError(fileError(path, bytes.error())));
    }
    return std::move(bytes).value();
}

// Attachments that do not qualify are skipped silently, but one that qualifies and cannot be read,
// or is too large, fails the request, so the model is not asked about an image it did not get.
Result<std::vector<AIProviderImageData>, AIProviderError> imagesOf(
    const AIChatMessage& message, const std::optional<std::filesystem::path>& root)
{
    std::vector<AIProviderImageData> images;
    if (!root || !message.attachments) {
        return images;
    }
    std::size_t total = 0;
    const auto& attachments = *message.attachments;
    // The bound is on the position, not on the images found: a third attachment is not looked at
    // even if the first two were skipped.
    for (std::size_t i = 0; i < attachments.size() && i < 2; ++i) {
        const auto& attachment = attachments[i];
        if (attachment.kind != AIChatAttachment::Kind::image || attachment.modelInput != true) {
            continue;
        }
        const auto file = attachment.resolvedFileURL(*root);
        if (!file) {
            continue;
        }
        if (attachment.mimeType != "image/jpeg" && attachment.mimeType != "image/png"
            && attachment.mimeType != "image/webp") {
            continue;
        }
        auto bytes = readImageFile(*file, maximumProviderImageBytes);
        if (!bytes) {
            return Failure(bytes.error());
        }
        const std::string& data = bytes.value();
        // `total` grows only after an image is accepted, so the sum tested is that of the earlier
        // images plus this one. Sizes are those of the raw bytes; base64 makes the sent text about
        // a third longer.
        if (data.empty() || data.size() > maximumProviderImageBytes
            || total + data.size() > maximumProviderImageBytesPerMessage) {
            return Failure(AIProviderError(AIChatError(AIChatError::Case::visualAttachmentUnavailable)));
        }
        total += data.size();
        images.push_back({attachment.mimeType, base64Encoded(data)});
    }
    return images;
}

// Without images the content is a plain string; with them it is a list that starts with the text,
// and each image is embedded as a data URL.
ojson chatCompletionsContent(const std::string& text, const std::vector<AIProviderImageData>& images)
{
    if (images.empty()) {
        return text;
    }
    ojson parts = ojson::array();
    parts.push_back(ojson{{"type", "text"}, {"text", text}});
    for (const auto& image : images) {
        // The double braces around "url" matter: with a single pair nlohmann::json would build the
        // array ["url", ...] and not an object.
        parts.push_back(ojson{
            {"type", "image_url"}, {"image_url", {{"url", "data:" + image.mimeType + ";base64," + image.base64}}}});
    }
    return parts;
}

ojson anthropicContent(const std::string& text, const std::vector<AIProviderImageData>& images)
{
    if (images.empty()) {
        return text;
    }
    ojson parts = ojson::array();
    parts.push_back(ojson{{"type", "text"}, {"text", text}});
    for (const auto& image : images) {
        ojson source = ojson::object();
        source["type"] = "base64";
        source["media_type"] = image.mimeType;
        source["data"] = image.base64;
        ojson block = ojson::object();
        block["type"] = "image";
        block["source"] = std::move(source);
        parts.push_back(std::move(block));
    }
    return parts;
}

} // namespace

// Whole minutes are given as minutes: 120000 ms reads "2 minutes", 90000 ms "90 seconds".
// Fractions are cut off, and below one second the text says "1 second", not zero.
std::string replyTimeLimitText(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    const bool inMinutes = seconds >= 60 && seconds % 60 == 0;
    const long long count = inMinutes ? seconds / 60 : std::max<long long>(seconds, 1);
    return "The reply did not finish within " + std::to_string(count) + (inMinutes ? " minute" : " second")
        + (count == 1 ? "" : "s") + ", so it was stopped.";
}

bool reachedReplyTimeLimit(std::chrono::steady_clock::time_point start, std::chrono::milliseconds limit)
{
    // The transport's limit is a precise timer started after `start`: it never strikes before the
    // limit has passed here, and an idle limit that struck earlier is not mistaken for it.
    return std::chrono::steady_clock::now() - start >= limit;
}

Result<HttpRequest, AIProviderError> makeProviderRequest(AIProvider provider, const std::string& model,
    AIReasoningLevel reasoningLevel, const std::string& apiKey, const std::vector<AIChatMessage>& messages,
    const std::vector<DesktopTodoItem>& todoItems, const std::string& instructions, std::optional<int> messageLimit,
    const std::optional<std::filesystem::path>& workspaceRoot, bool includeTools)
{
    const std::string trimmedModel = trimmingWhitespaceAndNewlines(model);
    const std::string trimmedKey = trimmingWhitespaceAndNewlines(apiKey);
    if (trimmedModel.empty()) {
        return Failure(AIProviderError(AIChatError(AIChatError::Case::missingModel)));
    }
    // A server on this computer may take requests without a key; it is then sent none.
    if (trimmedKey.empty() && !AIProviderEndpoints::isOnThisComputer(provider)) {
        return Failure(AIProviderError(AIChatError(AIChatError::Case::missingAPIKey)));
    }
    // Trimming has already removed a line break pasted at the end of the key. One left inside
    // would break the header line the key is put in, so the key is refused.
    if (holdsControlCharacter(trimmedKey)) {
        return Failure(AIProviderError(AIChatError(AIChatError::Case::invalidAPIKey)));
    }
    if (messages.empty()) {
        return Failure(AIProviderError(AIChatError(AIChatError::Case::emptyConversation)));
    }

    HttpRequest request;
    request.method = "POST";
    request.url = chatEndpointURL(provider);
    request.timeout = std::chrono::seconds(120);
    request.resourceTimeout = providerReplyTimeLimit;
    request.maximumResponseBytes = maximumProviderReplyBytes;
    // The request carries the user's key: a redirect is answered, not followed here (the chat client
    // follows a server on this computer to another path of the same server).
    request.followRedirects = false;
    request.setHeader("Content-Type", "application/json");

    std::size_t first = 0;
    if (messageLimit) {
        // Clamped before the cast, since a negative limit would become a huge unsigned number;
        // zero or less still sends the last message. With 10 messages and a limit of 4, `first` is
        // 6 and messages 6 to 9 are sent.
        const auto limit = static_cast<std::size_t>(std::max(*messageLimit, 1));
        first = messages.size() > limit ? messages.size() - limit : 0;
    }
    const std::string system = systemContextText(todoItems, instructions);

    if (provider == AIProvider::anthropic) {
        if (!trimmedKey.empty()) {
            request.setHeader("x-api-key", trimmedKey);
        }
        request.setHeader("anthropic-version", "2023-06-01");
    } else if (!trimmedKey.empty()) {
        request.setHeader("Authorization", "Bearer " + trimmedKey);
    }

    ojson bodyMessages = ojson::array();
    // Chat completions take the system text as the first message, outside the message limit;
    // Anthropic takes it in a field of its own, set below.
    if (provider != AIProvider::anthropic) {
        bodyMessages.push_back(ojson{{"role", "system"}, {"content", system}});
    }
    for (std::size_t i = first; i < messages.size(); ++i) {
        const AIChatMessage& message = messages[i];
        // Images are read only for the messages that are sent, and the first failure ends the
        // request. Without a workspace root the messages go out as text alone.
        auto images = imagesOf(message, workspaceRoot);
        if (!images) {
            return Failure(images.error());
        }
        ojson entry = ojson::object();
        entry["role"] = message.role == AIChatMessage::Role::assistant ? "assistant" : "user";
        entry["content"] = provider == AIProvider::anthropic ? anthropicContent(message.text, images.value())
                                                             : chatCompletionsContent(message.text, images.value());
        bodyMessages.push_back(std::move(entry));
    }

    ojson body = ojson::object();
    body["model"] = trimmedModel;
    if (provider == AIProvider::anthropic) {
        // The Anthropic messages format requires an upper bound on the reply's length.
        body["max_tokens"] = 8192;
        body["system"] = system;
        body["messages"] = std::move(bodyMessages);
        body["output_config"] = ojson{{"effort", std::string(rawValue(reasoningLevel))}};
        if (includeTools) {
            body["tools"] = anthropicToolsJson();
        }
    } else {
        body["messages"] = std::move(bodyMessages);
        // parseChatCompletions reads one complete JSON object, which a streamed answer would not
        // be.
        body["stream"] = false;
        if (provider == AIProvider::openAI) {
            body["store"] = false;
        }
        body["reasoning_effort"] = std::string(rawValue(reasoningLevel));
        if (includeTools) {
            body["tools"] = chatCompletionsToolsJson();
            body["tool_choice"] = "auto";
            // One call at a time is asked for, because parseChatCompletions acts on the first call
            // and drops the others.
            body["parallel_tool_calls"] = false;
        }
    }
    // By default dump throws on ill-formed UTF-8. With `replace`, a bad byte in a message becomes
    // U+FFFD and the request can still be built.
    request.body = body.dump(-1, ' ', false, ojson::error_handler_t::replace);
    return request;
}

} // namespace quillfen
