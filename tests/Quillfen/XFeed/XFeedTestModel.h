#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/support/ClockedHttpTransport.h"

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

using ClockedTransport = quillfen::testing::ClockedHttpTransport;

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
