/*
 * Asks a provider for an image and returns its bytes, MIME type and any revised prompt, or a typed
 * error. makeImageGenerationRequest checks the input and builds the POST; generateImage sends it,
 * validates the reply and passes the body to decodeImageResponse. For openAI the bytes come from
 * base64 in that reply, while xAI needs a second request to the URL the reply names. The table in
 * capabilities supplies the model name to both the manifest and the request. Messages from a
 * rejected HTTP reply go through redacted before they reach the caller.
 */
#include "Quillfen/AIChat/AIImageGeneration.h"

#include "Quillfen/AIChat/AIProviderReply.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <nlohmann/json.hpp>

namespace quillfen {

namespace {

using json = nlohmann::json;

AIProviderError chatError(AIChatError::Case c)
{
    return AIProviderError(AIChatError(c));
}

// Every member is optional because the providers fill different ones; generateImage checks for the
// one it needs.
struct GeneratedImage {
    std::optional<std::string> base64JSON;
    std::optional<std::string> url;
    std::optional<std::string> mimeType;
    std::optional<std::string> revisedPrompt;
};

// Decodes the generation response: "data" is required; each image's members are optional strings.
Result<std::vector<GeneratedImage>, AIProviderError> decodeImageResponse(const std::string& body)
{
    auto root = parseJSONText(body);
    if (!root) {
        return Failure(AIProviderError(root.error()));
    }
    if (!root.value().is_object()) {
        return Failure(
            AIProviderError(JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Expected an object."}));
    }
    // A missing "data" and one of the wrong type give different errors. An empty array decodes
    // without error and is turned down later by generateImage.
    const auto data = root.value().find("data");
    if (data == root.value().end()) {
        return Failure(AIProviderError(
            JSONDecodingError{JSONDecodingError::Kind::keyNotFound, "No value associated with key \"data\"."}));
    }
    if (!data->is_array()) {
        return Failure(AIProviderError(
            JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Type mismatch for key \"data\"."}));
    }
    std::vector<GeneratedImage> images;
    for (const auto& element : *data) {
        if (!element.is_object()) {
            return Failure(AIProviderError(
                JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Type mismatch for key \"data\"."}));
        }
        GeneratedImage image;
        // Returns false only for a value of the wrong type; a missing or null member counts as
        // read and leaves the optional empty. One bad member, such as "url": 5, fails the whole
        // response, even in an image that would not be used.
        const auto read = [&element](const char* key, std::optional<std::string>& out) {
            const auto it = element.find(key);
            if (it == element.end() || it->is_null()) {
                return true;
            }
            if (!it->is_string()) {
                return false;
            }
            out = it->get<std::string>();
            return true;
        };
        if (!read("b64_json", image.base64JSON) || !read("url", image.url) || !read("mime_type", image.mimeType)
            || !read("revised_prompt", image.revisedPrompt)) {
            return Failure(AIProviderError(
                JSONDecodingError{JSONDecodingError::Kind::typeMismatch, "Type mismatch in an image of \"data\"."}));
        }
        images.push_back(std::move(image));
    }
    return images;
}

// Replaces the key in a provider's error message.
AIProviderError redacted(AIProviderError error, const std::string& key)
{
    // Only an AIChatError that has a message is changed; other kinds of error pass through as they
    // came.
    if (auto* chat = std::get_if<AIChatError>(&error); chat != nullptr && chat->message) {
        chat->message = redactingSecret(*chat->message, key);
    }
    return error;
}

// A server on this computer that has no image endpoint says so in the provider's error, where its own
// answer says nothing.
AIProviderError lackingEndpointSaid(AIProviderError error, AIProvider provider)
{
    // All conditions must hold: a provider error, one of the three statuses, and a provider
    // address on this computer. Otherwise the error is returned unchanged.
    auto* chat = std::get_if<AIChatError>(&error);
    if (chat == nullptr || chat->kind != AIChatError::Case::providerError
        || (chat->statusCode != 404 && chat->statusCode != 405 && chat->statusCode != 501)
        || !AIProviderEndpoints::isOnThisComputer(provider)) {
        return error;
    }
    const std::string said = "The server on this computer does not generate images (it has no "
                             "/v1/images/generations).";
    // The server's own words are kept after the explanation, so a 404 saying "not found" ends with
    // "not found".
    chat->message = chat->message && !chat->message->empty() ? said + " " + *chat->message : said;
    return error;
}

} // namespace

// A provider that reports support must also name a model, because the request builder dereferences
// that name without a check.
AIProviderCapabilities capabilities(AIProvider provider)
{
    const std::vector<std::string> unsupported{"editing an existing image",
        "reading arbitrary files outside Zentrova's AI Workspace", "running shell commands", "browsing the web"};
    switch (provider) {
    case AIProvider::openAI:
        return {true, "gpt-image-2", unsupported};
    case AIProvider::xAI:
        return {true, "grok-imagine-image-2.0", unsupported};
    case AIProvider::anthropic:
        break;
    }
    return {false, std::nullopt, {}};
}

std::optional<std::string> capabilityManifest(AIProvider provider)
{
    const AIProviderCapabilities caps = capabilities(provider);
    // With no manifest, the workspace block of the chat instructions leaves out the image tool and
    // says images cannot be made.
    if (!caps.supportsImageGeneration || !caps.imageGenerationModel) {
        return std::nullopt;
    }
    std::string unsupported;
    for (const auto& item : caps.unsupportedCapabilities) {
        if (!unsupported.empty()) {
            unsupported += ", ";
        }
        unsupported += item;
    }
    return "Zentrova capability manifest (authoritative):\n"
           "You can generate a new image with Zentrova's generate_image tool. It uses "
        + *caps.imageGenerationModel
        + ", saves the result locally, and returns success only after the image file exists."
          "\nYou can create projects and folders; list, read, write, and append supported local text/data files; and "
          "move workspace items without overwriting an existing destination.\nYou can read, configure, and operate "
          "Zentrova modules through the local app-control tool described below. All chat providers can generate "
          "local procedural animated wallpapers with module wallpaper; this capability is independent of image "
          "generation.\nYou do not have: "
        + unsupported
        + ".\nNever claim to have a capability that is absent from this manifest. Never claim an action succeeded "
          "until Zentrova returns its tool result.";
}

Result<HttpRequest, AIProviderError> makeImageGenerationRequest(
    AIProvider provider, const std::string& apiKey, const std::string& prompt)
{
    // Has to come before the body is built: this provider has no image model in capabilities, and
    // dereferencing the empty optional there would be undefined behaviour.
    if (provider == AIProvider::anthropic) {
        return Failure(AIProviderError(AIChatError::imageGenerationUnavailable(provider)));
    }
    const std::string key = trimmingWhitespaceAndNewlines(apiKey);
    // A server on this computer is asked without a key, as the chat is.
    if (key.empty() && !AIProviderEndpoints::isOnThisComputer(provider)) {
        return Failure(chatError(AIChatError::Case::missingAPIKey));
    }
    // Trimming removes line breaks only at the ends. One inside the key would otherwise be written
    // into the Authorization header.
    if (holdsControlCharacter(key)) {
        return Failure(chatError(AIChatError::Case::invalidAPIKey));
    }
    const std::string trimmedPrompt = trimmingWhitespaceAndNewlines(prompt);
    if (trimmedPrompt.empty()) {
        return Failure(chatError(AIChatError::Case::emptyImagePrompt));
    }
    // The limit is in UTF-8 bytes, not characters, so "é" counts as two. It applies to the trimmed
    // prompt, which is also what gets sent.
    if (trimmedPrompt.size() > maximumImagePromptBytes) {
        return Failure(chatError(AIChatError::Case::imagePromptTooLarge));
    }
    HttpRequest request;
    request.method = "POST";
    request.url = imageGenerationEndpointURL(provider);
    request.timeout = std::chrono::seconds(180);
    // However steadily the answer trickles in, the whole of it comes within the reply limit.
    request.resourceTimeout = providerReplyTimeLimit;
    // The request carries the user's key: a redirect elsewhere is answered, not followed.
    request.followRedirects = false;
    request.setHeader("Content-Type", "application/json");
    // A keyless request, possible only for a server on this computer, goes out with no
    // Authorization header rather than an empty bearer value.
    if (!key.empty()) {
        request.setHeader("Authorization", "Bearer " + key);
    }
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = *capabilities(provider).imageGenerationModel;
    body["prompt"] = trimmedPrompt;
    // The replace handler puts U+FFFD in place of invalid UTF-8; with the default handler dump
    // would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return request;
}

// The arguments are taken by value so that they live in the coroutine's frame across both waits.
// The client itself is not copied, so it must outlive the task.
QCoro::Task<Result<AIImageGenerationResult, AIProviderError>> AIImageGenerationClient::generateImage(
    AIProvider provider, std::string apiKey, std::string prompt, CancellationToken cancellation) const
{
    auto request = makeImageGenerationRequest(provider, apiKey, prompt);
    if (!request) {
        co_return Failure(request.error());
    }
    request.value().cancellation = cancellation;
    // Trimmed the same way as in the request, so redaction searches for exactly the text that was
    // sent.
    const std::string key = trimmingWhitespaceAndNewlines(apiKey);
    const HttpResult sent = co_await m_session->send(request.value());
    if (!sent) {
        co_return Failure(AIProviderError(sent.error()));
    }
    const HttpResponse& response = sent.value();
    if (auto valid = validateImageHTTPResponse(response, response.body); !valid) {
        // Redaction runs last, so it also covers the server's message after the explanation has
        // been put in front of it.
        co_return Failure(redacted(lackingEndpointSaid(valid.error(), provider), key));
    }
    auto images = decodeImageResponse(response.body);
    if (!images) {
        co_return Failure(images.error());
    }
    // Must precede front(), which is undefined on an empty vector. Images after the first are
    // ignored.
    if (images.value().empty()) {
        co_return Failure(chatError(AIChatError::Case::invalidImageResponse));
    }
    const GeneratedImage& image = images.value().front();

    if (provider == AIProvider::openAI) {
        if (!image.base64JSON) {
            co_return Failure(chatError(AIChatError::Case::invalidImageResponse));
        }
        auto bytes = base64DecodedStrictly(*image.base64JSON);
        if (!bytes || bytes->empty()) {
            co_return Failure(chatError(AIChatError::Case::invalidImageResponse));
        }
        // Measured on the decoded bytes; the base64 text is about a third longer. An image of
        // exactly the limit is accepted.
        if (bytes->size() > maximumGeneratedImageBytes) {
            co_return Failure(chatError(AIChatError::Case::generatedImageTooLarge));
        }
        co_return AIImageGenerationResult{std::move(*bytes), image.mimeType.value_or("image/png"), image.revisedPrompt};
    }

    // From here on only the URL counts: base64 data in such a reply is not used, and a URL that
    // fails the check ends the call before any download.
    if (!image.url || !isSecureProviderURL(*image.url)) {
        co_return Failure(chatError(AIChatError::Case::invalidImageResponse));
    }
    HttpRequest download;
    download.method = "GET";
    download.url = *image.url;
    // Redirects may be followed here, unlike for the POST, because this request is given no
    // Authorization header.
    download.followRedirects = true;
    download.maximumResponseBytes = maximumGeneratedImageBytes;
    download.resourceTimeout = providerReplyTimeLimit;
    download.cancellation = cancellation;
    const HttpResult fetched = co_await m_session->send(download);
    if (!fetched) {
        // Going over the download limit is reported as the same error as an oversized base64
        // image, so callers handle one case.
        if (fetched.error().kind == HttpError::Kind::responseTooLarge) {
            co_return Failure(chatError(AIChatError::Case::generatedImageTooLarge));
        }
        co_return Failure(AIProviderError(fetched.error()));
    }
    const HttpResponse& downloaded = fetched.value();
    if (auto valid = validateImageHTTPResponse(downloaded, downloaded.body); !valid) {
        co_return Failure(redacted(valid.error(), key));
    }
    // Holds the limit on the body actually received, whatever the session did with
    // maximumResponseBytes.
    if (downloaded.body.size() > maximumGeneratedImageBytes) {
        co_return Failure(chatError(AIChatError::Case::generatedImageTooLarge));
    }
    // The type named in the provider's reply wins, then the one from the download, then JPEG.
    std::string mimeType = image.mimeType.value_or(downloaded.mimeType().value_or("image/jpeg"));
    co_return AIImageGenerationResult{downloaded.body, std::move(mimeType), image.revisedPrompt};
}

} // namespace quillfen
