#include "Quillfen/Foundation/WebSocketTransport.h"

#include "core/Copied.h"
#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// A socket that cannot be opened: every call reports why.
class UnavailableWebSocketTask final : public WebSocketTask {
public:
    explicit UnavailableWebSocketTask(std::string reason)
        : m_error{WebSocketError::Kind::failed, std::move(reason)}
    {
    }
    void resume() override { }
    QCoro::Task<std::optional<WebSocketError>> sendText(std::string) override { co_return copied(m_error); }
    QCoro::Task<Result<WebSocketFrame, WebSocketError>> receive() override { co_return Failure(m_error); }
    void cancel(int) override { m_error = {WebSocketError::Kind::cancelled, "The connection was cancelled."}; }

private:
    WebSocketError m_error;
};

class UnavailableWebSocketTransport final : public WebSocketTransport {
public:
    explicit UnavailableWebSocketTransport(std::string reason)
        : m_reason(std::move(reason))
    {
    }
    std::shared_ptr<WebSocketTask> webSocketTask(const HttpRequest&, std::size_t) override
    {
        return std::make_shared<UnavailableWebSocketTask>(m_reason);
    }

private:
    std::string m_reason;
};

} // namespace

std::shared_ptr<WebSocketTransport> makeNetworkWebSocketTransport()
{
    using MakeFunction = WebSocketTransport* (*)();
    auto symbol = backendModuleSymbol("quillfen-network", "quillfenMakeNetworkWebSocketTransport");
    if (!symbol.ok()) {
        return std::make_shared<UnavailableWebSocketTransport>("The network is not available: " + symbol.error());
    }
    return std::shared_ptr<WebSocketTransport>(reinterpret_cast<MakeFunction>(symbol.value())());
}

} // namespace quillfen
