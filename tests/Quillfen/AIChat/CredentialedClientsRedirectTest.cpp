// Every client that sends a credential, against a service on 127.0.0.1 that redirects each request to
// a second host on 127.0.0.2: the credential reaches the first host and never the second, and the
// client reports a failure instead of an answer.
#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/EarthData/FlightTrackerClient.h"
#include "Quillfen/XFeed/XPostClient.h"

#include "HostedServiceTestSupport.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {
namespace credentialredirecttest {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;

// Whether the request carried `secret` anywhere: a header, the address or the body.
bool carries(const RecordedHttpRequest& request, const std::string& secret)
{
    if (request.target.find(secret) != std::string::npos || request.body.find(secret) != std::string::npos) {
        return true;
    }
    for (const auto& header : request.headers) {
        if (header.second.find(secret) != std::string::npos) {
            return true;
        }
    }
    return false;
}

AIChatMessage userMessage(std::string text)
{
    AIChatMessage message;
    message.role = AIChatMessage::Role::user;
    message.text = std::move(text);
    return message;
}

// Runs one client call against the base address; true when the call succeeded.
using ClientCall = std::function<bool(const std::string& baseURL)>;

struct CredentialedClient {
    std::string name;
    std::string secret;
    ClientCall call;
};

class CredentialedClientsRedirectTest : public ::testing::Test {
protected:
    void TearDown() override { AIProviderEndpoints::resetToDefaults(); }

    std::shared_ptr<HttpTransport> m_transport = std::make_shared<NetworkHttpTransport>();
};

TEST_F(CredentialedClientsRedirectTest, NoClientSendsItsCredentialToTheHostARedirectNames)
{
    LoopbackHttpPeer second(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(second.listening()) << "127.0.0.2 cannot be bound here";
    second.setHandler([](const RecordedHttpRequest&) { return PeerResponse{200, {}, "{}"}; });
    LoopbackHttpPeer first;
    ASSERT_TRUE(first.listening());
    first.setHandler([&](const RecordedHttpRequest& request) {
        return PeerResponse{307, {{"Location", second.baseUrl() + request.target}}, ""};
    });

    const std::string xToken = "AAAAAAAAAAAAAAAAAAAAAxSecret%2FToken";
    const std::string flightKey = "0123456789abcdef0123456789abcdef";
    const std::string providerKey = "sk-redirect-secret-key";
    auto keychain = std::make_shared<FakeKeychainItems>();
    testing::storeKnownIdentity(*keychain, HostedServiceEnvironment::sandbox);
    const auto hosted = [&](const std::string& base) {
        return testing::makeHostedClient(HostedServiceEnvironment::sandbox, base, keychain, m_transport);
    };

    std::vector<CredentialedClient> clients{
        {"X posts", xToken,
            [&](const std::string& base) {
                return waitForTask(XPostClient(m_transport, base).fetch({"news", ""}, xToken, Date::now())).ok();
            }},
        {"flights", flightKey,
            [&](const std::string& base) {
                return waitForTask(FlightTrackerClient(m_transport, base).lookUpFlight("NH105", flightKey, Date::now()))
                    .ok();
            }},
        {"hosted chat", testing::knownDeviceSecret,
            [&](const std::string& base) {
                return waitForTask(hosted(base).sorrelChat("Be brief.", {userMessage("Hi")}, "chat")).ok();
            }},
        {"vocabulary catalog", testing::knownDeviceSecret,
            [&](const std::string& base) {
                return waitForTask(hosted(base).vocabularyCatalogPage(VocabularyDifficulty::beginner, 0)).ok();
            }},
        {"image generation", providerKey,
            [&](const std::string& base) {
                EXPECT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, base).ok());
                return waitForTask(AIImageGenerationClient(*m_transport)
                                       .generateImage(AIProvider::openAI, providerKey, "A lighthouse"))
                    .ok();
            }},
    };
    for (const auto provider : allAIProviders()) {
        clients.push_back(
            {"chat with " + std::string(rawValue(provider)), providerKey, [&, provider](const std::string& base) {
                 EXPECT_TRUE(AIProviderEndpoints::setBaseURL(provider, base).ok());
                 auto request = makeProviderRequest(provider, "model-x", AIReasoningLevel::medium, providerKey,
                     {userMessage("Hi")}, {}, "Answer briefly.", 24, std::nullopt, true);
                 EXPECT_TRUE(request.ok());
                 return waitForTask(AIChatClient(*m_transport).send(request.value(), provider)).ok();
             }});
    }

    for (const auto& client : clients) {
        const std::size_t before = first.requests().size();
        const std::size_t secondBefore = second.requests().size();
        EXPECT_FALSE(client.call(first.baseUrl())) << client.name << " took the redirect's answer";
        ASSERT_GT(first.requests().size(), before) << client.name;
        EXPECT_TRUE(carries(first.requests().back(), client.secret)) << client.name << " sent no credential";
        EXPECT_EQ(second.requests().size(), secondBefore) << client.name << " reached the second host";
    }
}

// The chat and the image request say where the redirect pointed and that it was not followed, not a
// bare status; the address shown leaves out the query that may identify the user.
TEST_F(CredentialedClientsRedirectTest, ARedirectIsReportedAsOneWithWhereItPointed)
{
    LoopbackHttpPeer first;
    ASSERT_TRUE(first.listening());
    first.setHandler([](const RecordedHttpRequest& request) {
        return PeerResponse{307, {{"Location", "https://moved.example" + request.target + "?session=abc"}}, ""};
    });
    ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, first.baseUrl()).ok());
    const auto said = [](const std::string& path) {
        return "Provider error 307: The service redirected the request to \u201chttps://moved.example" + path
            + "\u201d. Zentrova does not follow a redirect with your key: if the service has moved, give its new "
              "address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.";
    };
    auto request = makeProviderRequest(AIProvider::openAI, "model-x", AIReasoningLevel::medium, "sk-key",
        {userMessage("Hi")}, {}, "Answer briefly.", 24, std::nullopt, false);
    ASSERT_TRUE(request.ok());
    const auto chat = waitForTask(AIChatClient(*m_transport).send(request.value(), AIProvider::openAI));
    ASSERT_FALSE(chat.ok());
    EXPECT_EQ(errorDescription(chat.error()), said("/v1/chat/completions"));
    const auto image = waitForTask(
        AIImageGenerationClient(*m_transport).generateImage(AIProvider::openAI, "sk-key", "A lighthouse"));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(errorDescription(image.error()), said("/v1/images/generations"));
}

} // namespace credentialredirecttest
} // namespace quillfen
