// The assistant's model choice on the hosted relay, its persisted reasoning settings, and the hosted
// connections the model hands to the documents module and the voice controls.
#include "AppModelTestSupport.h"
#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Base64.h"
#include "tests/Quillfen/AIChat/HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QCoroTimer>
#include <qcorotask.h>

#include <gtest/gtest.h>

namespace quillfen {
namespace assistantmodel {

using testing::ModelFixture;
using L = AIReasoningLevel;

// A chat session whose history finishes loading only when the event loop runs.
class LoadingChatSession final : public AIChatSessionModeling {
public:
    const std::string& draftText() const override { return m_draft; }
    void setDraftText(std::string text) override { m_draft = std::move(text); }
    Uuid activeConversation() const override { return m_conversation; }
    bool isSendingTurn() const override { return false; }
    void cancelRequest() override { }
    Result<void, std::string> persistActiveConversation() override { return {}; }
    void selectConversation(const Uuid&) override { }
    bool isLocalHistoryEnabled() const override { return true; }
    void setLocalHistoryEnabled(bool) override { }
    QCoro::Task<> waitForHistoryLoad() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        *loaded = true;
    }

    std::shared_ptr<bool> loaded = std::make_shared<bool>(false);

private:
    std::string m_draft;
    Uuid m_conversation = Uuid::random();
};

struct AssistantFixture : ModelFixture {
    std::unique_ptr<AppModel> makeModel(std::optional<HostedServiceClient> client = std::nullopt)
    {
        AppModelServices services = makeServices();
        services.billingClient = std::move(client);
        return std::make_unique<AppModel>(std::move(services));
    }

    HostedServiceClient sandboxClient()
    {
        return testing::makeHostedClient(
            HostedServiceEnvironment::sandbox, "https://hosted.example", keyring, transport);
    }

    std::shared_ptr<FakeKeychainItems> keyring = std::make_shared<FakeKeychainItems>();
    std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
};

template <typename T> T awaited(QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

TEST(AppModelAssistant, ChatModelAndReasoningFollowTheChosenProvider)
{
    AssistantFixture fixture;
    auto model = fixture.makeModel();
    model->openAIModel.set("my-own-model");
    model->anthropicModel.set("claude-custom");
    model->xAIModel.set("grok-custom");
    model->halvaneOpenAIReasoningLevel.set(L::medium);
    model->halvaneAnthropicReasoningLevel.set(L::xhigh);
    model->halvaneXAIReasoningLevel.set(L::high);

    const std::vector<std::tuple<AIProvider, std::string, L>> table{
        {AIProvider::openAI, "gpt-5.6-sorrel", L::medium},
        {AIProvider::anthropic, "claude-opus-5", L::xhigh},
        {AIProvider::xAI, "grok-4.5", L::high},
    };
    for (const auto& [provider, chatModel, level] : table) {
        SCOPED_TRACE(std::string(rawValue(provider)));
        model->aiProvider.set(provider);
        EXPECT_EQ(model->activeAIModel(), chatModel);
        EXPECT_EQ(AppModel::modelIdentifier(provider), chatModel);
        EXPECT_EQ(model->activeAIReasoningLevel(), level);
    }
}

TEST(AppModelAssistant, ReasoningLevelsOutsideTheProvidersOfferAreIgnored)
{
    AssistantFixture fixture;
    auto model = fixture.makeModel();
    struct Step {
        AIProvider provider;
        L level;
        L openAI, anthropic, xAI; // the three hosted settings afterwards
    };
    const std::vector<Step> steps{
        {AIProvider::openAI, L::max, L::low, L::low, L::low},
        {AIProvider::openAI, L::xhigh, L::xhigh, L::low, L::low},
        {AIProvider::anthropic, L::max, L::xhigh, L::max, L::low},
        {AIProvider::xAI, L::xhigh, L::xhigh, L::max, L::low},
        {AIProvider::xAI, L::medium, L::xhigh, L::max, L::medium},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(rawValue(step.provider)) + " " + std::string(rawValue(step.level)));
        model->aiProvider.set(step.provider);
        model->setActiveAIReasoningLevel(step.level);
        EXPECT_EQ(model->halvaneOpenAIReasoningLevel.peek(), step.openAI);
        EXPECT_EQ(model->halvaneAnthropicReasoningLevel.peek(), step.anthropic);
        EXPECT_EQ(model->halvaneXAIReasoningLevel.peek(), step.xAI);
    }
    // What was stored is what the next start reads.
    EXPECT_EQ(fixture.defaults->stringValue("halvaneOpenAIReasoningLevel"), "xhigh");
    EXPECT_EQ(fixture.defaults->stringValue("halvaneAnthropicReasoningLevel"), "max");
    EXPECT_EQ(fixture.defaults->stringValue("halvaneXAIReasoningLevel"), "medium");
    model.reset();
    auto next = fixture.makeModel();
    EXPECT_EQ(next->aiProvider.peek(), AIProvider::xAI);
    EXPECT_EQ(next->activeAIReasoningLevel(), L::medium);
    EXPECT_EQ(next->halvaneAnthropicReasoningLevel.peek(), L::max);
}

TEST(AppModelAssistant, StoredReasoningSettingsAreReadByTheirRawValues)
{
    AssistantFixture fixture;
    fixture.defaults->setValue("aiProvider", std::string("anthropic"));
    fixture.defaults->setValue("halvaneOpenAIReasoningLevel", std::string("max")); // stored, even if not offered
    fixture.defaults->setValue("halvaneAnthropicReasoningLevel", std::string("High")); // not a raw value
    fixture.defaults->setValue("halvaneXAIReasoningLevel", std::int64_t{2}); // not a string
    auto model = fixture.makeModel();
    EXPECT_EQ(model->halvaneOpenAIReasoningLevel.peek(), L::max);
    EXPECT_EQ(model->halvaneAnthropicReasoningLevel.peek(), L::low);
    EXPECT_EQ(model->halvaneXAIReasoningLevel.peek(), L::low);
    EXPECT_EQ(model->activeAIModel(), "claude-opus-5");
    EXPECT_EQ(model->activeAIReasoningLevel(), L::low);
}

TEST(AppModelAssistant, DocumentConnectionsNeedTheHostedService)
{
    AssistantFixture fixture;
    auto off = fixture.makeModel();
    EXPECT_FALSE(off->isHostedServiceAvailable());
    for (const bool alternate : {false, true}) {
        const auto refused = off->documentAIConnection(alternate);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Add an API key in Zentrova Settings first.");
    }

    auto on = fixture.makeModel(fixture.sandboxClient());
    EXPECT_TRUE(on->isHostedServiceAvailable());
    on->halvaneOpenAIReasoningLevel.set(L::high);
    for (const auto& [alternate, documentModel] :
        std::vector<std::pair<bool, std::string>>{{false, "gpt-5.6-sorrel"}, {true, "gpt-5.6-bramble"}}) {
        const auto connection = on->documentAIConnection(alternate);
        ASSERT_TRUE(connection.ok());
        EXPECT_EQ(connection.value().provider, AIProvider::openAI);
        EXPECT_EQ(connection.value().model, documentModel);
        EXPECT_EQ(connection.value().reasoning, L::low);
        EXPECT_FALSE(connection.value().apiKey);
        ASSERT_TRUE(connection.value().managedClient);
        EXPECT_EQ(connection.value().managedClient->configuration(), on->billingClient().configuration());
        EXPECT_EQ(&connection.value().managedClient->session(), &on->billingClient().session());
    }
    // Nothing was sent and no identity made for building a connection.
    EXPECT_TRUE(fixture.transport->requests().empty());
    EXPECT_TRUE(fixture.keyring->calls.empty());
}

TEST(AppModelAssistant, TheChosenProvidersKeyTakesTurnsAndDocumentsDirectlyElseTheRelayServes)
{
    AssistantFixture fixture;
    fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "anthropic", " sk-ant-own \n");
    fixture.defaults->setValue("aiProvider", std::string("anthropic"));
    fixture.defaults->setValue("anthropicModel", std::string("claude-opus-5"));
    fixture.defaults->setValue("anthropicReasoningLevel", std::string("medium"));
    auto model = fixture.makeModel(fixture.sandboxClient());
    ASSERT_TRUE(model->isAIChatAvailable());
    const auto direct = model->aiChatConnection();
    ASSERT_TRUE(direct.ok() && direct.value());
    EXPECT_EQ(direct.value()->provider, AIProvider::anthropic);
    EXPECT_EQ(direct.value()->model, "claude-opus-5");
    EXPECT_EQ(direct.value()->reasoningLevel, L::medium);
    EXPECT_EQ(direct.value()->apiKey, std::string("sk-ant-own"));
    // Documents go the same way, at the low level whatever the chat's, and a first reading asks the
    // provider's lighter model.
    for (const auto& [alternate, documentModel] :
        std::vector<std::pair<bool, std::string>>{{false, "claude-opus-5"}, {true, "claude-sonnet-5"}}) {
        const auto document = model->documentAIConnection(alternate);
        ASSERT_TRUE(document.ok());
        EXPECT_EQ(document.value().apiKey, std::string("sk-ant-own"));
        EXPECT_EQ(document.value().model, documentModel);
        EXPECT_EQ(document.value().reasoning, L::low);
    }

    // Another provider without a key: the relay's connection.
    model->aiProvider.set(AIProvider::xAI);
    const auto relayed = model->aiChatConnection();
    ASSERT_TRUE(relayed.ok() && relayed.value());
    EXPECT_FALSE(relayed.value()->isDirect());
    EXPECT_EQ(relayed.value()->model, "gpt-5.6-sorrel");
    EXPECT_FALSE(model->documentAIConnection(false).value().apiKey);

    // The keyring fails: its error, never the relay in the key's place.
    model->aiProvider.set(AIProvider::anthropic);
    fixture.keychain->failRead = keychainStatus::authFailed;
    const auto locked = model->aiChatConnection();
    ASSERT_FALSE(locked.ok());
    EXPECT_TRUE(locked.error().starts_with("Keyring error: "));
    // A document request too: the keyring's message, not a missing key, and not the relay instead.
    for (const bool alternate : {false, true}) {
        const auto document = model->documentAIConnection(alternate);
        ASSERT_FALSE(document.ok());
        EXPECT_EQ(document.error(), locked.error());
    }
    fixture.keychain->failRead.reset();

    // Without the relay and without a key nothing serves.
    auto bare = fixture.makeModel();
    bare->aiProvider.set(AIProvider::openAI);
    EXPECT_FALSE(bare->isAIChatAvailable());
    const auto none = bare->aiChatConnection();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());
    bare->setAIAPIKeyPresent(AIProvider::openAI, true);
    EXPECT_TRUE(bare->isAIChatAvailable());
    bare->setAIAPIKeyPresent(AIProvider::openAI, false);
    EXPECT_FALSE(bare->isAIChatAvailable());
}

// An address given for the provider that cannot be taken: a document request is refused with the chat's
// own message, relay or not; a server on this computer is asked for the model chosen for it, at the low
// level.
TEST(AppModelAssistant, DocumentRequestsGoWhereTheChatGoesOrNowhere)
{
    struct EndpointsReset {
        ~EndpointsReset() { AIProviderEndpoints::resetToDefaults(); }
    } endpointsReset;
    AssistantFixture fixture;
    fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "openAI", "sk-openai-own");
    fixture.defaults->setValue("openAIBaseURL", std::string("http://models.example"));
    auto refusing = fixture.makeModel(fixture.sandboxClient());
    const auto chat = refusing->aiChatConnection();
    ASSERT_FALSE(chat.ok());
    for (const bool alternate : {false, true}) {
        const auto document = refusing->documentAIConnection(alternate);
        ASSERT_FALSE(document.ok()) << "not through the relay";
        EXPECT_EQ(document.error(), chat.error());
    }

    fixture.defaults->setValue("openAIBaseURL", std::string("http://127.0.0.1:11434/v1"));
    fixture.defaults->setValue("openAIModel", std::string("llama3.2"));
    fixture.defaults->setValue("openAIReasoningLevel", std::string("high"));
    auto local = fixture.makeModel(fixture.sandboxClient());
    ASSERT_EQ(local->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    for (const bool alternate : {false, true}) {
        const auto document = local->documentAIConnection(alternate);
        ASSERT_TRUE(document.ok()) << document.error();
        EXPECT_EQ(document.value().model, "llama3.2") << "the one model the server was given";
        EXPECT_EQ(document.value().reasoning, L::low);
        EXPECT_EQ(document.value().keyAddress, "http://127.0.0.1:11434");
        EXPECT_EQ(document.value().apiKey, std::string()) << "no provider key to a server on this computer";
    }
}

TEST(AppModelAssistant, ManagedVoiceSessionWaitsForTheHistoryAndUsesTheVoiceChoice)
{
    AssistantFixture fixture;
    std::shared_ptr<bool> loaded;
    fixture.makeAIChatSession = [&loaded](const std::string&) {
        auto chat = std::make_unique<LoadingChatSession>();
        loaded = chat->loaded;
        return std::unique_ptr<AIChatSessionModeling>(std::move(chat));
    };
    bool sentAfterLoad = false;
    fixture.transport->setHandler([&](const HttpRequest&) -> HttpResult {
        sentAfterLoad = *loaded;
        HttpResponse response;
        response.statusCode = 200;
        response.body = R"({"clientSecret":"ek_9","webSocketURL":"wss://voice.example/rt",)"
                        R"("expiresAt":"2026-12-13T20:30:00Z","maximumDurationSeconds":600})";
        return response;
    });
    auto model = fixture.makeModel(fixture.sandboxClient());
    model->aiRealtimeVoiceSelection.set(AIRealtimeVoiceSelection::openAILive);
    const auto session = awaited(model->requestManagedVoiceSession());
    ASSERT_TRUE(session.ok()) << errorDescription(session.error());
    EXPECT_EQ(session.value().clientSecret, "ek_9");
    EXPECT_EQ(session.value().maximumDurationSeconds, 600);
    EXPECT_TRUE(sentAfterLoad);
    ASSERT_EQ(fixture.transport->requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(fixture.transport->requests()[0].body)["provider"], "openai-live");

    // The client's errors come back unchanged.
    fixture.transport->setHandler([](const HttpRequest&) -> HttpResult {
        HttpResponse response;
        response.statusCode = 402;
        response.body = R"({"error":"Voice minutes used up."})";
        return response;
    });
    const auto refused = awaited(model->requestManagedVoiceSession());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(testing::hostedErrorOf(refused.error()), HostedServiceError::server("Voice minutes used up."));

    auto off = fixture.makeModel();
    const auto disabled = awaited(off->requestManagedVoiceSession());
    ASSERT_FALSE(disabled.ok());
    EXPECT_EQ(testing::hostedErrorOf(disabled.error()), HostedServiceError(HostedServiceError::Case::disabled));
    EXPECT_EQ(fixture.transport->requests().size(), 2u);
}

} // namespace assistantmodel
} // namespace quillfen

namespace quillfen::assistantmodel {

// A server on this computer given for OpenAI, and an OpenAI key in the keyring: the chat's image tool and
// the vocabulary's pronunciation both reach the server, neither with the key; a server that has neither
// endpoint is said to lack it, not a key.
TEST(AppModelAssistant, AServerOnThisComputerIsAskedForImagesAndSpeechWithoutTheStoredKey)
{
    const std::string storedKey = "sk-stored-openai-4c1f";
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    bool hasEndpoints = true;
    int chats = 0;
    testing::LoopbackHttpPeer server;
    ASSERT_TRUE(server.listening());
    server.setHandler([&](const testing::RecordedHttpRequest& request) {
        const auto text = [](const std::string& content) {
            return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
        };
        if (request.target == "/v1/images/generations") {
            return hasEndpoints
                ? testing::PeerResponse{200, {}, nlohmann::json{{"data", {{{"b64_json", base64Encoded(png)}}}}}.dump()}
                : testing::PeerResponse{404, {}, "404 page not found"};
        }
        if (request.target == "/v1/audio/speech") {
            return hasEndpoints ? testing::PeerResponse{200, {}, "ID3-spoken-word"}
                                : testing::PeerResponse{404, {}, ""};
        }
        return testing::PeerResponse{200, {},
            text(++chats % 2 == 1 ? R"({"halvane_tool":{"action":"generate_image","prompt":"a lake"}})" : "Done.")};
    });

    testing::TemporaryDirectory folder;
    AssistantFixture fixture;
    fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "openAI", storedKey);
    fixture.defaults->setValue("openAIBaseURL", server.baseUrl());
    fixture.makeAIChatSession = [&](const std::string&) -> std::unique_ptr<AIChatSessionModeling> {
        AIChatSessionServices services;
        services.transport = std::make_shared<NetworkHttpTransport>();
        return std::make_unique<AIChatSessionModel>(folder.path(), false, std::move(services));
    };
    auto model = fixture.makeModel();
    ASSERT_EQ(model->configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI}) << "a key is stored";
    ASSERT_EQ(model->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    auto& session = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
    (void)awaited([](AIChatSessionModel& s) -> QCoro::Task<bool> {
        co_await s.waitForHistoryLoad();
        co_return true;
    }(session));

    const auto sendTurn = [&] {
        const auto connection = model->aiChatConnection();
        ASSERT_TRUE(connection.ok() && connection.value() && connection.value()->isDirect());
        session.draft = "Paint a lake";
        session.sendDraft(connection.value()->provider, connection.value()->model, connection.value()->reasoningLevel,
            connection.value()->apiKey, {}, AIAppDataSnapshot{},
            [](const AIWorkspaceToolCall&, const AIAppActionProgress&,
                CancellationToken) -> QCoro::Task<Result<std::string, std::string>> { co_return std::string("ok"); });
        testing::runEventsWhile([&] { return session.isSending.peek(); });
    };
    const auto lastImageRequest = [&]() -> std::optional<testing::RecordedHttpRequest> {
        for (auto it = server.requests().rbegin(); it != server.requests().rend(); ++it) {
            if (it->target == "/v1/images/generations") {
                return *it;
            }
        }
        return std::nullopt;
    };
    const auto sentNoKey = [&](const testing::RecordedHttpRequest& request) {
        EXPECT_FALSE(request.header("Authorization")) << "no key to a server on this computer";
        for (const auto& [name, value] : request.headers) {
            EXPECT_EQ(value.find(storedKey), std::string::npos) << name;
        }
        EXPECT_EQ(request.body.find(storedKey), std::string::npos);
    };

    sendTurn();
    const auto image = lastImageRequest();
    ASSERT_TRUE(image) << "the image request reached the server: " << session.errorMessage.peek().value_or("");
    sentNoKey(*image);
    bool shown = false;
    for (const auto& message : session.messages.peek()) {
        shown = shown || message.text.starts_with("Generated image: ");
    }
    EXPECT_TRUE(shown);

    const auto spoken = awaited(model->vocabularySpeech("ferry", CancellationToken{}));
    ASSERT_TRUE(spoken && spoken->ok()) << (spoken && !spoken->ok() ? spoken->error().errorDescription() : "");
    EXPECT_EQ(spoken->value(), "ID3-spoken-word");
    ASSERT_EQ(server.requests().back().target, "/v1/audio/speech");
    sentNoKey(server.requests().back());

    // A server without either endpoint: said so, not that a key is missing.
    hasEndpoints = false;
    const std::size_t before = server.requests().size();
    sendTurn();
    ASSERT_GT(server.requests().size(), before);
    std::string toolResult;
    for (const auto& request : server.requests()) {
        if (request.target == "/v1/chat/completions") {
            toolResult = request.body;
        }
    }
    EXPECT_NE(toolResult.find("The server on this computer does not generate images"), std::string::npos) << toolResult;
    EXPECT_EQ(toolResult.find("Add an API key"), std::string::npos);
    const auto refused = awaited(model->vocabularySpeech("ferry", CancellationToken{}));
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_TRUE(refused->error().errorDescription().starts_with(
        "Provider error 404: Pronunciation needs speech, which the server on this computer does not give"))
        << refused->error().errorDescription();

    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
    AIProviderEndpoints::resetToDefaults();
}

} // namespace quillfen::assistantmodel

namespace quillfen::assistantmodel {

// A server on this computer that asks for a key (a proxy's master key): it is sent only the key typed
// for its address, never the provider's; its 401 says which key it was sent; a 307 to another path of
// the same server is followed with that key, a redirect to another server is answered.
TEST(AppModelAssistant, AServerOnThisComputerIsSentOnlyTheKeyTypedForIt)
{
    struct EndpointsReset {
        ~EndpointsReset() { AIProviderEndpoints::resetToDefaults(); }
    } endpointsReset; // after the model, however the test ends
    const std::string providerKey = "sk-stored-openai-4c1f";
    const std::string serverKey = "local-master-7e2a";
    const std::string okReply
        = nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", "OK"}}}}}}}.dump();
    std::string redirectTo;
    testing::LoopbackHttpPeer server;
    testing::LoopbackHttpPeer elsewhere;
    ASSERT_TRUE(server.listening() && elsewhere.listening());
    server.setHandler([&](const testing::RecordedHttpRequest& request) {
        if (request.target == "/v1/chat/completions" && !redirectTo.empty()) {
            return testing::PeerResponse{307, {{"Location", redirectTo}}, ""};
        }
        if (request.header("Authorization") != "Bearer " + serverKey) {
            return testing::PeerResponse{401, {}, R"({"error":{"message":"Incorrect API key provided."}})"};
        }
        return testing::PeerResponse{200, {}, okReply};
    });
    elsewhere.setHandler([&](const testing::RecordedHttpRequest&) { return testing::PeerResponse{200, {}, okReply}; });

    AssistantFixture fixture;
    fixture.keychain->store("com.quillfen.Halvane.ai-api-key", "openAI", providerKey);
    fixture.defaults->setValue("openAIBaseURL", server.baseUrl() + "/v1");
    auto model = fixture.makeModel();
    ASSERT_EQ(model->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    NetworkHttpTransport transport;
    const AIChatClient client(transport);
    AIChatMessage question;
    question.role = AIChatMessage::Role::user;
    question.text = "Say OK.";
    const auto ask = [&]() -> std::string {
        const auto connection = model->aiChatConnection();
        if (!connection) {
            return "refused: " + connection.error();
        }
        auto request = makeProviderRequest(AIProvider::openAI, "local-model", L::low,
            connection.value()->apiKey.value_or(""), {question}, {}, "", 1, std::nullopt, false);
        const auto reply = awaited(client.send(std::move(request).value(), AIProvider::openAI));
        return reply ? "reply: " + reply.value().text : "error: " + errorDescription(reply.error());
    };
    const std::string place = "beside its address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat";

    EXPECT_EQ(ask(),
        "error: Provider error 401: Zentrova sent the server on this computer no key: it sends such a server only the "
        "key typed for it "
            + place + ", never a provider\u2019s key. The server said: Incorrect API key provided.");
    EXPECT_FALSE(server.requests().back().header("Authorization"));

    // A key holding a control character is refused where it is typed, and leaves the keyring alone.
    const auto itemsBefore = fixture.keychain->items;
    const auto refused = model->aiAPIKeyStore().saveLocalServerKey(
        AIProviderEndpoints::baseURL(AIProvider::openAI), serverKey + "\r\nX-Injected: 1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, AIAPIKeyStoreError::Kind::controlCharacter);
    EXPECT_EQ(fixture.keychain->items, itemsBefore);

    ASSERT_TRUE(
        model->aiAPIKeyStore().saveLocalServerKey(AIProviderEndpoints::baseURL(AIProvider::openAI), "wrong-key"));
    EXPECT_EQ(ask(),
        "error: Provider error 401: The server on this computer refused the key typed for it " + place
            + "; Zentrova never sends it a provider\u2019s key. The server said: Incorrect API key provided.");

    ASSERT_TRUE(model->aiAPIKeyStore().saveLocalServerKey(
        AIProviderEndpoints::baseURL(AIProvider::openAI), " " + serverKey + "\n"));
    EXPECT_EQ(fixture.keychain->items.count({"com.quillfen.Halvane.local-server-key", server.baseUrl()}), 1U)
        << "kept under the address the requests go to";
    EXPECT_EQ(ask(), "reply: OK");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + serverKey);

    // A 307 to another path of the same server is followed, with the same method, body and key.
    redirectTo = "/proxy/v1/chat/completions";
    std::size_t before = server.requests().size();
    EXPECT_EQ(ask(), "reply: OK");
    ASSERT_EQ(server.requests().size(), before + 2);
    EXPECT_EQ(server.requests().back().target, "/proxy/v1/chat/completions");
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(server.requests().back().body, server.requests()[before].body);

    // One to another server (another port of this computer) is not followed.
    redirectTo = elsewhere.baseUrl() + "/v1/chat/completions";
    const std::string redirected = ask();
    EXPECT_TRUE(redirected.starts_with("error: Provider error 307: The service redirected the request to "))
        << redirected;
    EXPECT_NE(redirected.find("only to another path of the same server"), std::string::npos) << redirected;
    EXPECT_TRUE(elsewhere.requests().empty());

    // The key belongs to its address: another server on this computer is not sent it.
    redirectTo.clear();
    ASSERT_TRUE(model->setAIProviderAddress(AIProvider::openAI, elsewhere.baseUrl()));
    EXPECT_EQ(ask(), "reply: OK");
    ASSERT_EQ(elsewhere.requests().size(), 1U);
    EXPECT_FALSE(elsewhere.requests().back().header("Authorization"));

    // A stored key that holds a control character is never sent.
    fixture.keychain->store(
        "com.quillfen.Halvane.local-server-key", AIProviderEndpoints::baseURL(AIProvider::openAI), "abc\x01");
    EXPECT_TRUE(ask().starts_with("refused: ")) << "no request";
    EXPECT_EQ(elsewhere.requests().size(), 1U);

    for (const auto* peer : {&server, &elsewhere}) {
        for (const auto& request : peer->requests()) {
            for (const auto& [name, value] : request.headers) {
                EXPECT_EQ(value.find(providerKey), std::string::npos) << name;
            }
            EXPECT_EQ(request.body.find(providerKey), std::string::npos);
        }
    }
}

} // namespace quillfen::assistantmodel
