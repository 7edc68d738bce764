#pragma once

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/AIProviderReply.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Result.h"

#include <QCoroTask>

#include <chrono>

namespace quillfen {

// Sends the chat session's direct provider requests through one transport.
class AIChatClient {
public:
    // `replyTimeLimit` bounds each whole reply, however slowly it comes.
    explicit AIChatClient(HttpTransport& session, std::chrono::milliseconds replyTimeLimit = providerReplyTimeLimit)
        : m_session(&session)
        , m_replyTimeLimit(replyTimeLimit)
    {
    }

    HttpTransport& session() const { return *m_session; }

    Result<AIChatReply, AIProviderError> parseReply(const std::string& body, AIProvider provider) const
    {
        return parseProviderReply(body, provider);
    }

    // Sends a request built by `makeProviderRequest` and reads the answer: a response that is not
    // HTTP fails with `invalidResponse`, a status outside 200 to 299 with `providerError` (the
    // provider's message, with the user's key removed should the service echo it), and a 2xx body is
    // parsed as the provider's reply. A reply that takes longer than the client's limit is stopped and
    // fails saying so; the memory a large reply took is handed back once it is read.
    QCoro::Task<Result<AIChatReply, AIProviderError>> send(HttpRequest request, AIProvider provider) const;

private:
    HttpTransport* m_session;
    std::chrono::milliseconds m_replyTimeLimit;
};

} // namespace quillfen
