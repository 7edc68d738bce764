// The assistant's model choice on the hosted relay and with the user's own provider key, and the
// connections the chat, the documents module and the voice controls use.

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelProviderSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include <algorithm>
#include <set>

namespace quillfen {

namespace {

// The two models the documents module uses on the hosted relay.
constexpr const char* documentModel = "gpt-5.6-sorrel";
constexpr const char* documentAlternateModel = "gpt-5.6-bramble";
// The lighter model of each provider's own service, which a first reading of a document asks directly.
const ByProvider<std::string> documentDirectAlternateModels{"gpt-5.6-bramble", "claude-sonnet-5", "grok-4.5"};

} // namespace

std::string AppModel::modelIdentifier(AIProvider provider)
{
    static const ByProvider<std::string> identifiers{"gpt-5.6-sorrel", "claude-opus-5", "grok-4.5"};
    return identifiers[provider];
}

const std::vector<AIReasoningLevel>& AppModel::hostedReasoningLevels(AIProvider provider)
{
    using L = AIReasoningLevel;
    static const ByProvider<std::vector<L>> levels{{L::low, L::medium, L::high, L::xhigh},
        {L::low, L::medium, L::high, L::xhigh, L::max}, {L::low, L::medium, L::high}};
    return levels[provider];
}

std::string AppModel::activeAIModel() const
{
    return modelIdentifier(aiProvider.peek());
}

AIReasoningLevel AppModel::activeAIReasoningLevel() const
{
    return hostedReasoningSetting(*this, aiProvider.peek()).peek();
}

void AppModel::setActiveAIReasoningLevel(AIReasoningLevel level)
{
    const AIProvider provider = aiProvider.peek();
    const auto& offered = hostedReasoningLevels(provider);
    if (std::find(offered.begin(), offered.end(), level) == offered.end()) {
        return;
    }
    hostedReasoningSetting(*this, provider).set(level);
}

bool AppModel::isHostedServiceAvailable() const
{
    return m_billingClient->configuration().environment != HostedServiceEnvironment::disabled;
}

std::string AppModel::providerChatModel(AIProvider provider) const
{
    return providerChatModelSetting(*this, provider).peek();
}

AIReasoningLevel AppModel::providerReasoningLevel(AIProvider provider) const
{
    return providerReasoningLevelSetting(*this, provider).peek();
}

bool AppModel::isAIChatAvailable() const
{
    return isAIProviderUsable(aiProvider.peek()) || isHostedServiceAvailable();
}

bool AppModel::isAIProviderUsable(AIProvider provider) const
{
    return configuredAIProviders.peek().count(provider) > 0 || localAIProviders.peek().count(provider) > 0;
}

Result<std::optional<AIChatConnection>, std::string> AppModel::aiChatConnection() const
{
    const AIProvider provider = aiProvider.peek();
    // An address given for the provider that could not be taken sends nothing anywhere else.
    if (auto refused = AIProviderEndpoints::refusal(provider)) {
        return Failure(std::move(*refused));
    }
    // A server on this computer is reached directly and is never sent the provider's key (any process of
    // this computer may listen on a local port): only the key typed for its address, when there is one.
    // The key is read for the address in use now; it is sent to no other (the turn checks before it sends).
    const std::string keyAddress = AIProviderEndpoints::baseURL(provider);
    if (localAIProviders.peek().count(provider) > 0) {
        auto key = localServerKey(provider);
        if (!key) {
            return Failure(std::move(key).error());
        }
        return std::optional<AIChatConnection>(AIChatConnection{provider, providerChatModel(provider),
            providerReasoningLevel(provider), std::move(key).value().value_or(std::string()), keyAddress});
    }
    if (configuredAIProviders.peek().count(provider) > 0) {
        auto key = m_aiAPIKeyStore.readKey(provider);
        if (!key) {
            return Failure(key.error().description());
        }
        if (key.value()) {
            return std::optional<AIChatConnection>(AIChatConnection{provider, providerChatModel(provider),
                providerReasoningLevel(provider), std::move(key).value(), keyAddress});
        }
    }
    if (isHostedServiceAvailable()) {
        return std::optional<AIChatConnection>(AIChatConnection::hosted());
    }
    return std::optional<AIChatConnection>();
}

Result<std::optional<std::string>, std::string> AppModel::providerAPIKey(AIProvider provider) const
{
    if (auto refused = AIProviderEndpoints::refusal(provider)) {
        return Failure(std::move(*refused));
    }
    // The provider's requests go to a server on this computer, which is sent only its own key.
    if (localAIProviders.peek().count(provider) > 0) {
        return localServerKey(provider);
    }
    if (configuredAIProviders.peek().count(provider) == 0) {
        return std::optional<std::string>();
    }
    auto key = m_aiAPIKeyStore.readKey(provider);
    if (!key) {
        return Failure(key.error().description());
    }
    return std::move(key).value();
}

Result<std::optional<std::string>, std::string> AppModel::localServerKey(AIProvider provider) const
{
    if (!AIProviderEndpoints::isOnThisComputer(provider)) {
        return std::optional<std::string>();
    }
    // The keyring is searched first, as at the start: reading loads its library, which a keyring
    // without a key for this server (or no keyring at all) spares the program.
    const std::string address = AIProviderEndpoints::baseURL(provider);
    const std::int32_t found
        = m_keychain ? m_keychain->findItem(m_aiAPIKeyStore.localServerService, address) : keychainStatus::notAvailable;
    if (found == keychainStatus::notAvailable || found == keychainStatus::itemNotFound) {
        return std::optional<std::string>();
    }
    auto key = m_aiAPIKeyStore.readLocalServerKey(address);
    if (!key) {
        // Without a keyring no key can have been typed for the server: it is asked without one.
        if (key.error().kind == AIAPIKeyStoreError::Kind::keychain
            && key.error().status == keychainStatus::notAvailable) {
            return std::optional<std::string>();
        }
        return Failure(key.error().description());
    }
    return std::move(key).value();
}

std::string AppModel::aiProviderAddressSetting(AIProvider provider) const
{
    return m_defaults->stringValue(AIProviderEndpoints::settingKey(provider)).value_or("");
}

Result<void, std::string> AppModel::setAIProviderAddress(AIProvider provider, const std::string& address)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(address);
    const char* key = AIProviderEndpoints::settingKey(provider);
    const std::string kept = AIProviderEndpoints::baseURL(provider);
    if (!trimmed.empty()) {
        // Checked before it is stored: a refused address leaves the one in use.
        if (auto accepted = AIProviderEndpoints::setBaseURL(provider, trimmed); !accepted) {
            return Failure(std::string("The address must be an https address without a path (plain http only for "
                                       "this computer)."));
        }
        (void)AIProviderEndpoints::setBaseURL(provider, kept);
        m_defaults->setValue(key, trimmed);
    } else {
        m_defaults->removeValue(key);
    }
    readProviderAddresses();
    return Result<void, std::string>::success();
}

void AppModel::setAIAPIKeyPresent(AIProvider provider, bool present)
{
    std::set<AIProvider> providers = configuredAIProviders.peek();
    if (present ? providers.insert(provider).second : providers.erase(provider) > 0) {
        configuredAIProviders.set(std::move(providers));
    }
}

Result<DocumentAIConnection, std::string> AppModel::documentAIConnection(bool usesAlternateModel) const
{
    // The chat's own way to a model: a refused address or a keyring that cannot be read stops a document
    // request as it stops a turn, with the same message, and never sends it through the relay instead.
    auto chat = aiChatConnection();
    if (!chat) {
        return Failure(std::move(chat).error());
    }
    if (chat.value() && chat.value()->isDirect()) {
        const AIProvider provider = chat.value()->provider;
        DocumentAIConnection connection;
        connection.provider = provider;
        // The first reading of a document asks the provider's lighter model, as the relay does; a server
        // on this computer or at an address of the user's own serves the model chosen for it, which may
        // be the only one it has.
        const bool ownService = chat.value()->keyAddress == AIProviderEndpoints::defaultBaseURL(provider);
        connection.model
            = usesAlternateModel && ownService ? documentDirectAlternateModels[provider] : chat.value()->model;
        // Documents are read at the low level, whatever the chat's.
        connection.reasoning = AIReasoningLevel::low;
        connection.apiKey = chat.value()->apiKey;
        connection.keyAddress = chat.value()->keyAddress;
        // The relay's client is kept for its transport only: a keyed request goes to the provider.
        connection.managedClient = *m_billingClient;
        return connection;
    }
    if (!isHostedServiceAvailable()) {
        return Failure(AIChatError(AIChatError::Case::missingAPIKey).errorDescription());
    }
    DocumentAIConnection connection;
    connection.provider = AIProvider::openAI;
    connection.model = usesAlternateModel ? documentAlternateModel : documentModel;
    connection.reasoning = AIReasoningLevel::low;
    connection.managedClient = *m_billingClient;
    return connection;
}

QCoro::Task<HostedServiceResult<HalvaneManagedVoiceSession>> AppModel::requestManagedVoiceSession(
    CancellationToken cancellation)
{
    co_await m_aiChatSession->waitForHistoryLoad();
    const HostedServiceClient client = *m_billingClient;
    co_return co_await client.createManagedVoiceSession(aiRealtimeVoiceSelection.peek(), std::move(cancellation));
}

} // namespace quillfen
