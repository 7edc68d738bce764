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

// The network module's transport, opened with the first socket asked for, so that a program that
// never opens one never loads the network stack. A module that cannot be opened fails every socket
// with the reason.
class LazyNetworkWebSocketTransport final : public WebSocketTransport {
public:
    std::shared_ptr<WebSocketTask> webSocketTask(const HttpRequest& request, std::size_t maximumMessageBytes) override
    {
        if (!m_backend && m_unavailable.empty()) {
            using MakeFunction = WebSocketTransport* (*)();
            auto symbol = backendModuleSymbol("quillfen-network", "quillfenMakeNetworkWebSocketTransport");
            if (symbol.ok()) {
                m_backend.reset(reinterpret_cast<MakeFunction>(symbol.value())());
            } else {
                m_unavailable = "The network is not available: " + symbol.error();
            }
        }
        if (!m_backend) {
            return std::make_shared<UnavailableWebSocketTask>(m_unavailable);
        }
        return m_backend->webSocketTask(request, maximumMessageBytes);
    }

private:
    std::unique_ptr<WebSocketTransport> m_backend;
    std::string m_unavailable;
};

} // namespace

std::shared_ptr<WebSocketTransport> makeNetworkWebSocketTransport()
{
    return std::make_shared<LazyNetworkWebSocketTransport>();
}

} // namespace quillfen
