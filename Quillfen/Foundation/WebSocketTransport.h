#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Result.h"

#include <QCoroTask>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// One message received on a WebSocket.
struct WebSocketFrame {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    std::string data;
};

// Why a WebSocket failed: `cancelled` after `cancel`, `closed` when the far side closed it, `failed`
// for everything else. The message never holds a header value.
struct WebSocketError {
    enum class Kind { cancelled, closed, failed };
    Kind kind = Kind::failed;
    std::string message;
    bool operator==(const WebSocketError&) const = default;
};

// One WebSocket, opened with `resume` and used by one reader and one writer at a time. Messages are
// read in the order they came, each once; a failure ends the socket and every later call reports it.
class WebSocketTask {
public:
    virtual ~WebSocketTask() = default;
    // Starts the opening handshake. Sends wait for it to finish.
    virtual void resume() = 0;
    // Sends one text frame; completes when it has been handed to the network, or with the failure.
    virtual QCoro::Task<std::optional<WebSocketError>> sendText(std::string text) = 0;
    // The next message, waiting for it.
    virtual QCoro::Task<Result<WebSocketFrame, WebSocketError>> receive() = 0;
    // Closes the socket with `closeCode` (1000: normal) and ends waiting calls with `cancelled`.
    virtual void cancel(int closeCode) = 0;
};

// Makes WebSockets: the request's address (wss, or ws to this machine alone), its headers and its time
// limit for the opening handshake. A message longer than `maximumMessageBytes` fails the socket.
class WebSocketTransport {
public:
    virtual ~WebSocketTransport() = default;
    virtual std::shared_ptr<WebSocketTask> webSocketTask(const HttpRequest& request, std::size_t maximumMessageBytes)
        = 0;
};

// WebSockets over Qt's network stack, opened in the network module on first use. Without the module
// every socket fails with the reason.
std::shared_ptr<WebSocketTransport> makeNetworkWebSocketTransport();

} // namespace quillfen
