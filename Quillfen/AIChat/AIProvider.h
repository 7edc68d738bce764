#pragma once

#include "core/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The model services the assistant can talk to directly.
enum class AIProvider { openAI, anthropic, xAI };

const std::vector<AIProvider>& allAIProviders();

// Of one value for each provider, the one that belongs to `provider` (a reference, so a model's own
// settings can be picked and changed).
template <typename T> T& byProvider(AIProvider provider, T& openAI, T& anthropic, T& xAI)
{
    switch (provider) {
    case AIProvider::anthropic:
        return anthropic;
    case AIProvider::xAI:
        return xAI;
    case AIProvider::openAI:
        break;
    }
    return openAI;
}

// A table of one value for each provider.
template <typename T> struct ByProvider {
    T openAI;
    T anthropic;
    T xAI;

    const T& operator[](AIProvider provider) const { return byProvider(provider, openAI, anthropic, xAI); }
    T& operator[](AIProvider provider) { return byProvider(provider, openAI, anthropic, xAI); }
};
std::string_view rawValue(AIProvider provider);
std::optional<AIProvider> aiProviderFromRawValue(std::string_view raw);
// "OpenAI", "Anthropic" or "xAI", as the Settings window names the provider.
std::string aiProviderDisplayName(AIProvider provider);

// The reasoning effort asked of a model.
enum class AIReasoningLevel { low, medium, high, xhigh, max };

const std::vector<AIReasoningLevel>& allAIReasoningLevels();
std::string_view rawValue(AIReasoningLevel level);
std::optional<AIReasoningLevel> aiReasoningLevelFromRawValue(std::string_view raw);
// The label shown in the settings and the composer ("Extra High" ...).
std::string displayName(AIReasoningLevel level);

// The base addresses of the provider services (scheme and host, optionally a port, no path; a "/v1"
// path, as local model servers give their address, is taken off since every endpoint adds it). The real
// services are the defaults; the application's settings may replace them, for example with a local
// test service. Only https addresses are accepted, and plain http for this machine alone.
class AIProviderEndpoints {
public:
    static std::string defaultBaseURL(AIProvider provider);
    static std::string baseURL(AIProvider provider);
    // Puts the provider's own service at another base address (a stand-in for it, as the tests' peers
    // are), whose requests carry the user's key as the service's would; refuses (and keeps the old one)
    // an address that is not acceptable. An address the user gives goes through `configure`.
    static Result<void, std::string> setBaseURL(AIProvider provider, const std::string& baseURL);
    static void resetToDefaults();
    // The setting that names a provider's base address ("openAIBaseURL", "anthropicBaseURL",
    // "xAIBaseURL") and the environment variable read when the setting is empty
    // (HALVANE_OPENAI_URL, HALVANE_ANTHROPIC_URL, HALVANE_XAI_URL).
    static const char* settingKey(AIProvider provider);
    static const char* environmentVariable(AIProvider provider);
    // Sets every provider's base address from `setting` (the stored value of its key, may be empty),
    // else from its environment variable, else the default. An address that is not acceptable is
    // reported in the returned texts (one per refused address, without the address, which may hold
    // credentials) and the default is kept, but `refusal` then refuses the provider's requests.
    static std::vector<std::string> configure(
        const std::function<std::optional<std::string>(const char* key)>& setting);
    // Why the provider's chat is refused while the address `configure` was given for it is not
    // acceptable: the text names the address as far as it can be shown (no user name, password, query or
    // control character) and where it came from. None when the address in use is the one given.
    static std::optional<std::string> refusal(AIProvider provider);
    // Whether some base address is a plain-http address of this machine: then responses from this
    // machine over plain http count as secure, so that a local test service can stand in.
    static bool allowsPlainLoopbackResponses();
    // Whether the address the user gave for the provider (through `configure`) is on this computer, in
    // whatever form it is written (localhost, 127.1, [::1], [::ffff:127.0.0.1]…): such a server (a local
    // model server) takes requests without a key and is sent none, since any process of this computer
    // may listen on its port.
    static bool isOnThisComputer(AIProvider provider);
};

// The chat endpoint: "/v1/chat/completions" (OpenAI, xAI) or "/v1/messages" (Anthropic).
std::string chatEndpointURL(AIProvider provider);
// The image endpoint, "/v1/images/generations", for the providers that have one.
std::string imageGenerationEndpointURL(AIProvider provider);

// Whether a response or link address counts as secure: https, or plain http from this machine while
// a local service stands in for a provider.
bool isSecureProviderURL(const std::string& url);

} // namespace quillfen
