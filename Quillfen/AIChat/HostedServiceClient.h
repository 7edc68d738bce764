#pragma once

#include "Quillfen/AIChat/ModelVoiceAndKeyInterfaces.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Vocabulary/VocabularyCatalogRecords.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen {

struct AIChatMessage;

// Which environment of the maker's hosted service the application uses. `disabled` switches the
// service off: every hosted operation fails at once, without touching the keyring or the network.
enum class HostedServiceEnvironment { disabled, sandbox, live };

std::string_view rawValue(HostedServiceEnvironment environment);
std::optional<HostedServiceEnvironment> hostedServiceEnvironmentFromRawValue(std::string_view raw);

// Where the hosted service is and which of its environments is used.
struct HostedServiceConfiguration {
    // The service's root address (https; plain http only for this machine).
    std::string baseURL;
    HostedServiceEnvironment environment = HostedServiceEnvironment::disabled;

    bool operator==(const HostedServiceConfiguration&) const = default;

    // The process variables that select the environment and replace the base address.
    static constexpr const char* environmentVariable = "HALVANE_HOSTED_ENVIRONMENT";
    static constexpr const char* baseURLVariable = "HALVANE_HOSTED_SERVICE_URL";

    // The configuration of the build, with the process's variables applied; worked out anew on every
    // call and never fails.
    static HostedServiceConfiguration current();
    // The same from given setting values (absent: not set): an environment setting that names
    // "sandbox" or "live" selects it, any other value leaves the build's choice. A base address that
    // is not acceptable (not https, or plain http to another machine, or with credentials, a query or
    // a fragment) switches the service off rather than send anything elsewhere.
    static HostedServiceConfiguration resolve(
        const std::optional<std::string>& environmentSetting, const std::optional<std::string>& baseURLSetting);
    // The build's own values (the service off and the maker's address unless the build chose others).
    static HostedServiceEnvironment buildEnvironment();
    static std::string buildBaseURL();
};

// The error of every hosted operation, with a fixed English description.
struct HostedServiceError {
    enum class Case { server, keychain, randomGeneration, disabled, invalidResponse, invalidStoredCredential };

    Case kind = Case::invalidResponse;
    std::string text; // server only
    std::int32_t status = 0; // keychain and randomGeneration only

    HostedServiceError() = default;
    HostedServiceError(Case c) // NOLINT: a plain case reads naturally where an error is expected
        : kind(c)
    {
    }
    static HostedServiceError server(std::string text);
    static HostedServiceError keychain(std::int32_t status);
    static HostedServiceError randomGeneration(std::int32_t status);

    std::string errorDescription() const;
    bool operator==(const HostedServiceError&) const = default;
};

// The fixed text of a failed answer whose body carries no message of the service.
extern const char* const hostedServiceTemporarilyUnavailableText;

// Everything a hosted operation can end with: the client's own errors, the transport's errors (a
// cancelled request included) and the decoding error of an answer that does not match its record.
using HostedServiceFailure = std::variant<HostedServiceError, HttpError, JSONDecodingError>;

std::string errorDescription(const HostedServiceFailure& failure);

template <typename T> using HostedServiceResult = Result<T, HostedServiceFailure>;

// The installation's identity towards the hosted service.
struct HostedServiceDeviceIdentity {
    Uuid installationID;
    std::string deviceSecret;

    bool operator==(const HostedServiceDeviceIdentity&) const = default;
};

// The source of the installation's identity; called at the start of every hosted operation and may
// block the calling thread briefly.
class HostedServiceCredentialStoring {
public:
    virtual ~HostedServiceCredentialStoring() = default;
    virtual Result<HostedServiceDeviceIdentity, HostedServiceError> loadOrCreateIdentity() const = 0;
};

// The answer of a relayed chat request.
struct HalvaneSorrelChatReply {
    struct Usage {
        std::int64_t inputTokens = 0;
        std::int64_t outputTokens = 0;
        std::int64_t totalTokens = 0;
        bool operator==(const Usage&) const = default;
    };

    Uuid requestID;
    std::string model;
    std::string text;
    Usage usage;

    bool operator==(const HalvaneSorrelChatReply&) const = default;
};

// A short-lived realtime-voice session handed out by the hosted service.
struct HalvaneManagedVoiceSession {
    std::string clientSecret;
    std::string webSocketURL;
    Date expiresAt;
    std::int64_t maximumDurationSeconds = 0;

    bool operator==(const HalvaneManagedVoiceSession&) const = default;
};

// One message of a relayed chat request.
struct SorrelChatMessage {
    std::string role; // "user" or "assistant"
    std::string content;

    bool operator==(const SorrelChatMessage&) const = default;
};

// The budgets of a relayed chat request.
namespace sorrelLimits {
inline constexpr std::size_t instructionBytes = 30'000;
inline constexpr std::size_t messageCount = 24;
inline constexpr std::size_t userMessageCharacters = 8'000;
inline constexpr std::size_t assistantMessageCharacters = 12'000;
inline constexpr std::size_t messageBudget = 32'000;
inline constexpr std::size_t messageOverhead = 16;
} // namespace sorrelLimits

// The instructions cut to their first 30,000 bytes of UTF-8; a character cut in two becomes one
// U+FFFD.
std::string sorrelSystemContext(std::string_view instructions);
// The newest messages that fit the budgets, in conversation order; `invalidResponse` when none does.
Result<std::vector<SorrelChatMessage>, HostedServiceError> sorrelMessages(const std::vector<AIChatMessage>& messages);

// The text the managed voice session request names a voice selection by.
std::string_view managedVoiceProviderName(AIRealtimeVoiceSelection selection);

// The client of the maker's hosted service: relayed chat, managed voice sessions and vocabulary
// content. A small value; copies share the credential store and the transport, and every client
// built with the default arguments ends up with the same configuration and device identity.
//
// Requests run on the calling task; the transport is used from the thread that owns it (the main
// thread for the shared one). The identity lookup blocks the calling thread while the keyring
// answers.
class HostedServiceClient {
public:
    // A missing store is the keyring store of the configuration's environment over the system
    // keyring; a missing session is the process's shared transport. `replyTimeLimit` bounds each
    // whole answer, however slowly it comes (the assistant's reply limit when not given).
    explicit HostedServiceClient(HostedServiceConfiguration configuration = HostedServiceConfiguration::current(),
        std::shared_ptr<const HostedServiceCredentialStoring> credentialStore = nullptr,
        std::shared_ptr<HttpTransport> session = nullptr,
        std::optional<std::chrono::milliseconds> replyTimeLimit = std::nullopt);

    const HostedServiceConfiguration& configuration() const { return m_configuration; }
    const HostedServiceCredentialStoring& credentialStore() const { return *m_credentialStore; }
    HttpTransport& session() const { return *m_session; }

    // The paths and time limits of the three kinds of request.
    static constexpr const char* chatPath = "/api/halvane/ai/chat";
    static constexpr const char* voiceSessionPath = "/api/halvane/ai/voice/session";
    static constexpr const char* vocabularyPath = "api/halvane/vocabulary";
    static constexpr std::chrono::seconds chatTimeout{120};
    static constexpr std::chrono::seconds contentTimeout{30};
    // The header that names the service's environment: "live" or "test".
    static constexpr const char* environmentHeader = "X-Halvane-Billing-Environment";
    // The largest answer read; a longer one fails as a transport error.
    static constexpr std::size_t maximumResponseBytes = 4u * 1024u * 1024u;

    // The request address: the base address with `path` appended as path components.
    std::string url(std::string_view path) const;

    // Sends one hosted request and returns the answer's JSON when its status is 2xx. A `deviceSecret`
    // member of the body never appears in an error text. An answer still coming at the client's reply
    // limit is stopped and fails saying so.
    QCoro::Task<HostedServiceResult<nlohmann::json>> post(std::string path, nlohmann::ordered_json body,
        std::chrono::seconds timeout, CancellationToken cancellation = {}) const;

    // Relayed chat: the conversation (oldest first) with the caller's instructions and purpose.
    QCoro::Task<HostedServiceResult<HalvaneSorrelChatReply>> sorrelChat(std::string instructions,
        std::vector<AIChatMessage> messages, std::string purpose, CancellationToken cancellation = {}) const;
    QCoro::Task<HostedServiceResult<HalvaneManagedVoiceSession>> createManagedVoiceSession(
        AIRealtimeVoiceSelection selection, CancellationToken cancellation = {}) const;
    QCoro::Task<HostedServiceResult<VocabularyCatalogPage>> vocabularyCatalogPage(
        VocabularyDifficulty difficulty, std::int64_t offset, CancellationToken cancellation = {}) const;
    QCoro::Task<HostedServiceResult<VocabularyAudioResolution>> vocabularyAudio(
        VocabularyCatalogSource source, VocabularySpeechTarget target, CancellationToken cancellation = {}) const;

    // The common opening of every hosted operation: `disabled` at once when the service is off,
    // otherwise the identity from the credential store.
    Result<HostedServiceDeviceIdentity, HostedServiceError> openOperation() const;

private:
    HostedServiceConfiguration m_configuration;
    std::shared_ptr<const HostedServiceCredentialStoring> m_credentialStore;
    std::shared_ptr<HttpTransport> m_session;
    std::chrono::milliseconds m_replyTimeLimit;
};

// The canonical lower-case text of an installation or request UUID, as it is sent.
std::string lowercaseUuidText(const Uuid& uuid);

// Decoding of the answers (an answer that does not match fails with the decoder's error).
Result<HalvaneSorrelChatReply, JSONDecodingError> decodeSorrelChatReply(const nlohmann::json& json);
Result<HalvaneManagedVoiceSession, JSONDecodingError> decodeManagedVoiceSession(const nlohmann::json& json);
Result<VocabularyCatalogPage, JSONDecodingError> decodeVocabularyCatalogPage(const nlohmann::json& json);
Result<VocabularyAudioResolution, JSONDecodingError> decodeVocabularyAudioResolution(const nlohmann::json& json);

} // namespace quillfen
