/*
 * Builds an isolated application model for the X feed tests and the JSON answers their transports
 * return. The constructor hands the model the fixture's own clock and keyring, so a test can move
 * time and inspect or break the storage from outside. storeToken() sets both the keyring item and
 * the flag, which a card needs together before it can fetch.
 */
#include "XFeedTestModel.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen::xfeedtesting {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("xfeed_tests", quillfen::testing::screenOrOffscreenPlatform());
}

XFeedTestModel::XFeedTestModel()
{
    ensureWidgetApplication();
    AppModelServices services = quillfen::testing::isolatedModelServices(
        clock, quillfen::testing::processScratchFolder("quillfen-xfeed-tests"));
    services.keychain = keychain;
    model = std::make_unique<AppModel>(std::move(services));
    QCoreApplication::processEvents();
}

XFeedTestModel::~XFeedTestModel()
{
    // The model goes first; the tasks it leaves behind then get up to five seconds to end, so they
    // don't run on into the next test.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

void XFeedTestModel::storeToken(const std::string& token)
{
    // A failed ASSERT leaves this helper but not the calling test, and the flag stays as it was.
    ASSERT_TRUE(model->xAPITokenStore().saveToken(token));
    model->hasXAPIToken.set(true);
}

std::string searchBody(const std::vector<SearchPost>& posts, const std::string& imageBase)
{
    nlohmann::json data = nlohmann::json::array();
    for (const SearchPost& post : posts) {
        nlohmann::json item{{"id", post.id}, {"text", post.text}, {"created_at", post.createdAt},
            {"edit_history_tweet_ids", {post.id}}};
        if (!post.authorID.empty()) {
            item["author_id"] = post.authorID;
        }
        data.push_back(item);
    }
    nlohmann::json first{{"id", "u1"}, {"name", "Aurora Desk"}, {"username", "auroradesk"}};
    if (!imageBase.empty()) {
        first["profile_image_url"] = imageBase + "/a.png";
    }
    const nlohmann::json second{{"id", "u2"}, {"name", "Sky Watcher"}, {"username", "skywatch"}};
    return nlohmann::json{
        {"data", data}, {"includes", {{"users", {first, second}}}}, {"meta", {{"result_count", posts.size()}}}}
        .dump();
}

} // namespace quillfen::xfeedtesting
