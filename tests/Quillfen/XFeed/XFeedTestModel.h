#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Keychain/FakeKeychainItems.h"

#include <memory>
#include <string>
#include <vector>

namespace quillfen::xfeedtesting {

// The one application of the test program: widgets on the offscreen platform (or on the display a
// screenshot child is given).
void ensureWidgetApplication();

// An application model over an in-memory settings store, a manual clock, an in-memory keyring and
// fakes for every machine service.
class XFeedTestModel {
public:
    XFeedTestModel();
    ~XFeedTestModel();

    // Stores a token the way Settings does and raises the model's token flag.
    void storeToken(const std::string& token);

    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Date::fromUnix(1714557600)); // 2024-05-01 10:00 UTC
    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    std::unique_ptr<AppModel> model;
};

// Answers every request with `status` and `body` once `delay` has passed on the test's clock (at once
// without one), so that a test can act while a fetch runs. A cancelled request fails as cancelled.
class ClockedTransport final : public HttpTransport {
public:
    explicit ClockedTransport(ManualClock& clock)
        : m_clock(clock)
    {
    }
    QCoro::Task<HttpResult> send(HttpRequest request) override;

    std::chrono::milliseconds delay{0};
    int status = 200;
    std::string body;
    std::vector<HttpRequest> requests;

private:
    ManualClock& m_clock;
};

// One post of a recent-search answer, with its author among the answer's users.
struct SearchPost {
    std::string id;
    std::string text;
    std::string createdAt = "2024-05-01T09:30:00.000Z";
    std::string authorID = "u1";
};

// A recent-search answer: the posts and the users "u1" (Aurora Desk, @auroradesk, with a picture at
// `imageBase` + "/a.png" when one is given) and "u2" (Sky Watcher, @skywatch, without one).
std::string searchBody(const std::vector<SearchPost>& posts, const std::string& imageBase = {});

} // namespace quillfen::xfeedtesting
