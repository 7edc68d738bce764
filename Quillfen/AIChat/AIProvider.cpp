/*
 * Translates providers and reasoning levels to and from their strings, and decides which server
 * address each provider's requests go to. configure takes an address from the settings or the
 * environment, passes it to setBaseURL, and records either that the user gave it or why it was
 * refused. The URL builders then read the result through baseURL. Overrides, given marks and
 * refusals are process-wide maps behind one mutex. baseURL returns the default for a refused
 * provider, so a caller must ask refusal before sending.
 */
#include "Quillfen/AIChat/AIProvider.h"

#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoreApplication>
#include <QUrl>

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace quillfen {

namespace {

// Guards all three maps below. It is not recursive: code that holds it must not call baseURL,
// setBaseURL or another function that locks it.
std::mutex& endpointMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A provider without an entry uses its default address. Stored addresses have no trailing slash,
// so endpoint paths can be appended directly.
std::map<AIProvider, std::string>& endpointOverrides()
{
    static std::map<AIProvider, std::string> overrides;
    return overrides;
}

// The providers whose address in use is one the user gave (`configure`'s), not a stand-in for the
// provider's own service set through `setBaseURL`.
std::set<AIProvider>& endpointsGiven()
{
    static std::set<AIProvider> given;
    return given;
}

// The refusal texts of the addresses `configure` could not take.
std::map<AIProvider, std::string>& endpointRefusals()
{
    static std::map<AIProvider, std::string> refusals;
    return refusals;
}

// An address as far as the chat may show it: scheme, host, port and path, without what could be a
// credential (user name, password, query, fragment), control characters or more than 120 characters.
std::string shownAddress(const std::string& address)
{
    QString text = QString::fromStdString(address);
    // Format characters include bidirectional marks, which could make the displayed address read
    // in a different order.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    const QUrl parsed(text.trimmed());
    // Without a recognisable host the parts cannot be told apart, so none of the text is shown.
    // For example, "localhost:8080" parses as scheme "localhost" with no host.
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return "(not an address)";
    }
    QString shown = parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    if (shown.size() > 120) {
        shown = shown.left(120) + QStringLiteral("…");
    }
    return shown.toStdString();
}

bool isPlainLoopback(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url));
    return parsed.scheme().toLower() == QStringLiteral("http") && isLoopbackHost(parsed.host().toStdString());
}

} // namespace

const std::vector<AIProvider>& allAIProviders()
{
    static const std::vector<AIProvider> all{AIProvider::openAI, AIProvider::anthropic, AIProvider::xAI};
    return all;
}

std::string_view rawValue(AIProvider provider)
{
    static const ByProvider<std::string_view> raw{"openAI", "anthropic", "xAI"};
    return raw[provider];
}

// Reverses rawValue by searching the provider list. The match is case-sensitive, so "openai" gives
// nullopt.
std::optional<AIProvider> aiProviderFromRawValue(std::string_view raw)
{
    for (const auto provider : allAIProviders()) {
        if (rawValue(provider) == raw) {
            return provider;
        }
    }
    return std::nullopt;
}

// aiReasoningLevelFromRawValue finds only levels listed here, so a new level belongs in this list
// as well as in both switches below.
const std::vector<AIReasoningLevel>& allAIReasoningLevels()
{
    static const std::vector<AIReasoningLevel> all{AIReasoningLevel::low, AIReasoningLevel::medium,
        AIReasoningLevel::high, AIReasoningLevel::xhigh, AIReasoningLevel::max};
    return all;
}

std::string_view rawValue(AIReasoningLevel level)
{
    switch (level) {
    case AIReasoningLevel::low:
        return "low";
    case AIReasoningLevel::medium:
        return "medium";
    case AIReasoningLevel::high:
        return "high";
    case AIReasoningLevel::xhigh:
        return "xhigh";
    case AIReasoningLevel::max:
        return "max";
    }
    // Reached only for a value outside the enumerators; the result is an empty view.
    return {};
}

std::optional<AIReasoningLevel> aiReasoningLevelFromRawValue(std::string_view raw)
{
    for (const auto level : allAIReasoningLevels()) {
        if (rawValue(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}

// Brand names are returned untranslated, unlike the level names below.
std::string aiProviderDisplayName(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return "OpenAI";
    case AIProvider::anthropic:
        return "Anthropic";
    case AIProvider::xAI:
        return "xAI";
    }
    return "OpenAI";
}

std::string displayName(AIReasoningLevel level)
{
    const char* english = "Low";
    switch (level) {
    case AIReasoningLevel::low:
        english = "Low";
        break;
    case AIReasoningLevel::medium:
        english = "Medium";
        break;
    case AIReasoningLevel::high:
        english = "High";
        break;
    case AIReasoningLevel::xhigh:
        english = "Extra High";
        break;
    case AIReasoningLevel::max:
        english = "Maximum";
        break;
    }
    // The English word is also the lookup key in the "Localizable" context, so changing it
    // detaches existing translations. When no translation is found, translate returns the English
    // text.
    return QCoreApplication::translate("Localizable", english).toStdString();
}

std::string AIProviderEndpoints::defaultBaseURL(AIProvider provider)
{
    static const ByProvider<const char*> addresses{
        "https://api.openai.com", "https://api.anthropic.com", "https://api.x.ai"};
    return addresses[provider];
}

// Returns a copy, because a reference into the map could be changed by another thread once the
// lock is released.
std::string AIProviderEndpoints::baseURL(AIProvider provider)
{
    const std::lock_guard lock(endpointMutex());
    const auto& overrides = endpointOverrides();
    if (const auto it = overrides.find(provider); it != overrides.end()) {
        return it->second;
    }
    return defaultBaseURL(provider);
}

Result<void, std::string> AIProviderEndpoints::setBaseURL(AIProvider provider, const std::string& baseURL)
{
    QUrl parsed(QString::fromStdString(baseURL), QUrl::StrictMode);
    // Local model servers document their address with the API's version path ("http://localhost:11434/v1");
    // the endpoints add that path themselves, so it is taken off here.
    const QString path = parsed.path();
    const bool versionPath = path == QStringLiteral("/v1") || path == QStringLiteral("/v1/");
    if (!isAcceptableServiceUrl(baseURL) || !parsed.userInfo().isEmpty() || parsed.hasQuery() || parsed.hasFragment()
        || (!path.isEmpty() && path != QStringLiteral("/") && !versionPath)) {
        return Failure(std::string("The service address must be an https address without a path."));
    }
    if (versionPath) {
        parsed.setPath(QString());
    }
    std::string normalised = parsed.adjusted(QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded).toStdString();
    if (!normalised.empty() && normalised.back() == '/') {
        normalised.pop_back();
    }
    const std::lock_guard lock(endpointMutex());
    endpointOverrides()[provider] = std::move(normalised);
    // An address set directly does not count as the user's; configure adds the mark again after
    // this call.
    endpointsGiven().erase(provider);
    return Result<void, std::string>::success();
}

// Clears the maps under one lock so that no reader sees a partly reset state. Settings and
// environment are not read again until configure runs.
void AIProviderEndpoints::resetToDefaults()
{
    const std::lock_guard lock(endpointMutex());
    endpointOverrides().clear();
    endpointRefusals().clear();
    endpointsGiven().clear();
}

// nullopt means that no refusal is on record, which is also the case when no address was given.
std::optional<std::string> AIProviderEndpoints::refusal(AIProvider provider)
{
    const std::lock_guard lock(endpointMutex());
    const auto& refusals = endpointRefusals();
    if (const auto it = refusals.find(provider); it != refusals.end()) {
        return it->second;
    }
    return std::nullopt;
}

const char* AIProviderEndpoints::settingKey(AIProvider provider)
{
    static const ByProvider<const char*> keys{"openAIBaseURL", "anthropicBaseURL", "xAIBaseURL"};
    return keys[provider];
}

const char* AIProviderEndpoints::environmentVariable(AIProvider provider)
{
    static const ByProvider<const char*> variables{"HALVANE_OPENAI_URL", "HALVANE_ANTHROPIC_URL", "HALVANE_XAI_URL"};
    return variables[provider];
}

// Replaces each provider's state and returns one message per refused address. A non-empty setting
// wins over the environment variable even if it is then refused; the variable is not tried as a
// second choice.
std::vector<std::string> AIProviderEndpoints::configure(
    const std::function<std::optional<std::string>(const char* key)>& setting)
{
    std::vector<std::string> refused;
    for (const AIProvider provider : allAIProviders()) {
        std::string address;
        std::string source;
        // An empty `setting` function is skipped, since calling it would throw. An empty stored
        // value counts as unset and lets the environment variable apply.
        if (auto stored = setting ? setting(settingKey(provider)) : std::nullopt; stored && !stored->empty()) {
            address = *stored;
            source = "Settings";
        } else if (const char* variable = std::getenv(environmentVariable(provider)); variable && *variable) {
            address = variable;
            source = environmentVariable(provider);
        }
        {
            // Clearing first returns a provider to its default when its address has been removed.
            // The lock has its own block because setBaseURL takes the same mutex and would
            // deadlock if it were still held.
            const std::lock_guard lock(endpointMutex());
            endpointOverrides().erase(provider);
            endpointRefusals().erase(provider);
            endpointsGiven().erase(provider);
        }
        if (address.empty()) {
            continue;
        }
        if (setBaseURL(provider, address)) {
            // The mark must come after setBaseURL, which erases it.
            const std::lock_guard lock(endpointMutex());
            endpointsGiven().insert(provider);
        } else {
            // The returned message names only the provider; the refusal stored below also carries
            // the shortened address and its source.
            refused.push_back("The " + std::string(rawValue(provider))
                + " service address is not an https address without a path (plain http only for this computer); "
                  "its chat is refused until it is corrected.");
            // Nothing goes to the provider's own service in its place: a mistyped address of a server on
            // this computer would send the user's turn, and key, there.
            const std::lock_guard lock(endpointMutex());
            endpointRefusals()[provider] = "Server address “" + shownAddress(address) + "” (" + source
                + ") refused: use https, or plain http on this computer, with no path. Nothing was sent.";
        }
    }
    return refused;
}

// One plain http loopback override, for whichever provider, is enough for true. Overrides made
// through setBaseURL count too.
bool AIProviderEndpoints::allowsPlainLoopbackResponses()
{
    const std::lock_guard lock(endpointMutex());
    for (const auto& [provider, url] : endpointOverrides()) {
        if (isPlainLoopback(url)) {
            return true;
        }
    }
    return false;
}

bool AIProviderEndpoints::isOnThisComputer(AIProvider provider)
{
    // baseURL locks the mutex itself, so it has to be called before the lock below.
    const QUrl parsed(QString::fromStdString(baseURL(provider)));
    const std::lock_guard lock(endpointMutex());
    // A loopback address set only through setBaseURL gives false, because it lacks the given mark.
    // The scheme is not checked, so https on loopback counts as well.
    return endpointsGiven().contains(provider) && isLoopbackHost(parsed.host().toStdString());
}

std::string chatEndpointURL(AIProvider provider)
{
    const std::string base = AIProviderEndpoints::baseURL(provider);
    return base + (provider == AIProvider::anthropic ? "/v1/messages" : "/v1/chat/completions");
}

// Does not check whether the provider has image generation; that is left to the caller.
std::string imageGenerationEndpointURL(AIProvider provider)
{
    return AIProviderEndpoints::baseURL(provider) + "/v1/images/generations";
}

// Accepts https for every host. Plain http needs a loopback host and at least one plain loopback
// override, so with default addresses alone it is refused. The last check locks the endpoint
// mutex, so the caller must not hold it.
bool isSecureProviderURL(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url));
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QStringLiteral("https")) {
        return true;
    }
    return scheme == QStringLiteral("http") && isLoopbackHost(parsed.host().toStdString())
        && AIProviderEndpoints::allowsPlainLoopbackResponses();
}

} // namespace quillfen
