#include "Quillfen/AIChat/AIChatClient.h"

namespace quillfen {

QCoro::Task<Result<AIChatReply, AIProviderError>> AIChatClient::send(HttpRequest request, AIProvider provider) const
{
    std::string key;
    if (auto value = request.header("x-api-key")) {
        key = *value;
    } else if (auto authorization = request.header("Authorization");
               authorization && authorization->starts_with("Bearer ")) {
        key = authorization->substr(7);
    }
    const HttpResult sent = co_await m_session->send(std::move(request));
    if (!sent) {
        co_return Failure(AIProviderError(sent.error()));
    }
    const HttpResponse& response = sent.value();
    if (!response.isHttp) {
        co_return Failure(AIProviderError(AIChatError(AIChatError::Case::invalidResponse)));
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        std::optional<std::string> message = providerErrorMessage(response.body);
        if (message) {
            message = redactingSecret(*message, key);
        }
        co_return Failure(AIProviderError(AIChatError::providerError(response.statusCode, std::move(message))));
    }
    co_return parseProviderReply(response.body, provider);
}

} // namespace quillfen
