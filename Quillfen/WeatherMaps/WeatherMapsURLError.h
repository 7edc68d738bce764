#pragma once

#include <string>

namespace quillfen {

// The transport errors the weather maps report, by the platform's URL error codes, plus the caller's
// cancellation. `detail` is for logs only; the views never show it.
struct WeatherMapsURLError {
    enum class Code {
        badServerResponse,
        cannotParseResponse,
        cannotDecodeContentData,
        resourceUnavailable, // the base map's data is missing or unreadable
        transport, // the session's own error (time-out, connection refused, ...)
        decoding, // the body did not decode as the expected document
        cancelled,
    };
    Code code = Code::transport;
    std::string detail;

    bool operator==(const WeatherMapsURLError& other) const { return code == other.code; }
};

} // namespace quillfen
