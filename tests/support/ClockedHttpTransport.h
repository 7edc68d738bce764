#pragma once

// A scripted transport whose answers take time on a test's manual clock. Header-only, for the suites
// that link the kit.

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <chrono>
#include <string>
#include <vector>

namespace quillfen::testing {

// Answers every request with `status` and `body` once `delay` has passed on the clock (at once without
// one), so that a test can act while a request runs. A request cancelled meanwhile fails as cancelled.
class ClockedHttpTransport final : public HttpTransport {
public:
    explicit ClockedHttpTransport(ManualClock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<HttpResult> send(HttpRequest request) override
    {
        requests.push_back(request);
        if (delay.count() > 0) {
            const CancellationToken token = request.cancellation;
            const bool waited = co_await m_clock.sleep(delay, token);
            if (!waited) {
                co_return Failure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."});
            }
        }
        HttpResponse response;
        response.statusCode = status;
        response.body = body;
        co_return response;
    }

    std::chrono::milliseconds delay{0};
    int status = 200;
    std::string body;
    std::vector<HttpRequest> requests;

private:
    ManualClock& m_clock;
};

} // namespace quillfen::testing
