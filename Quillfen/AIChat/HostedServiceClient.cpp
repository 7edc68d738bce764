/*
 * Works out whether and where the hosted service may be used, and sends JSON requests to it.
 * HostedServiceConfiguration::resolve settles the environment and base address, and the client's
 * constructor fills in the credential store, transport and reply limit that were not given. In a
 * hosted operation openOperation comes first: it stops the operation when the service is off and
 * otherwise yields the device identity. post then sends a body and reports cancellation, transport
 * errors, refused statuses and unparsable answers as one HostedServiceFailure, which
 * errorDescription turns into text. Clients built without a transport share one for the whole
 * process.
 */
#include "Quillfen/AIChat/HostedServiceClient.h"

#include "Quillfen/AIChat/AIChatError.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIChat/HostedServiceKeychainStore.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/RawValueTable.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#ifndef QUILLFEN_HOSTED_ENVIRONMENT
#define QUILLFEN_HOSTED_ENVIRONMENT "disabled"
#endif
#ifndef QUILLFEN_HOSTED_SERVICE_URL
#define QUILLFEN_HOSTED_SERVICE_URL "https://api.quillfen.com"
#endif

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcHostedService, "HostedService")

namespace {

std::optional<std::string> processVariable(const char* name)
{
    // The text is copied because a later change of the process environment may overwrite the
    // memory getenv points to. An unset variable gives no value, while one set to nothing gives an
    // empty string.
    if (const char* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

// An address requests may go to: https (plain http for this machine alone), with a host and no
// credentials, query or fragment.
bool isAcceptableBaseURL(const std::string& url)
{
    if (!isAcceptableServiceUrl(url)) {
        return false;
    }
    // url() appends the path as plain text, so a query or fragment in the base would swallow it: a
    // base ending in "/v1?x=1" would give "/v1?x=1/api", where the path has become part of the
    // query.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.userInfo().isEmpty() && !parsed.hasQuery() && !parsed.hasFragment();
}

// The process-wide transport of clients built without one. It lives as long as the process and belongs
// to the thread that first asks for it (the main thread in the program).
std::shared_ptr<HttpTransport> sharedTransport()
{
    // The shared pointer itself is allocated and never deleted, so its count cannot reach zero and
    // the transport is not destroyed during process exit, when other static objects may already be
    // gone.
    static auto* transport = new std::shared_ptr<HttpTransport>(std::make_shared<NetworkHttpTransport>());
    return *transport;
}

} // namespace

const char* const hostedServiceTemporarilyUnavailableText
    = "The Zentrova service is temporarily unavailable. Please try again later.";

namespace {
// These names are also stored data: HostedServiceKeychainStore::account builds the keyring account
// from them, so a changed spelling would leave identities already saved under the old name
// unfound.
constexpr auto environmentNames
    = RawValueTable<HostedServiceEnvironment, 3>::inDeclarationOrder({"disabled", "sandbox", "live"});
} // namespace

std::string_view rawValue(HostedServiceEnvironment environment)
{
    return environmentNames.name(environment);
}

std::optional<HostedServiceEnvironment> hostedServiceEnvironmentFromRawValue(std::string_view raw)
{
    return environmentNames.value(raw);
}

HostedServiceEnvironment HostedServiceConfiguration::buildEnvironment()
{
    // A build text that is none of the known names counts as disabled, so a misspelt build setting
    // cannot switch the service on.
    return hostedServiceEnvironmentFromRawValue(QUILLFEN_HOSTED_ENVIRONMENT)
        .value_or(HostedServiceEnvironment::disabled);
}

std::string HostedServiceConfiguration::buildBaseURL()
{
    return QUILLFEN_HOSTED_SERVICE_URL;
}

HostedServiceConfiguration HostedServiceConfiguration::resolve(
    const std::optional<std::string>& environmentSetting, const std::optional<std::string>& baseURLSetting)
{
    HostedServiceConfiguration configuration;
    configuration.environment = buildEnvironment();
    // A setting can select sandbox or live but cannot switch the service off: in a sandbox build
    // "live" gives live, while "disabled" or an unknown name leaves sandbox.
    if (environmentSetting) {
        const auto selected = hostedServiceEnvironmentFromRawValue(*environmentSetting);
        if (selected && *selected != HostedServiceEnvironment::disabled) {
            configuration.environment = *selected;
        }
    }
    // An empty address setting counts as not set. The build's own address goes through the same
    // check below as a given one.
    configuration.baseURL = baseURLSetting && !baseURLSetting->empty() ? *baseURLSetting : buildBaseURL();
    if (!isAcceptableBaseURL(configuration.baseURL)) {
        // When the service is already off, a bad address changes nothing, so no warning is logged.
        if (configuration.environment != HostedServiceEnvironment::disabled) {
            qCWarning(lcHostedService,
                "The hosted service address is not an https address (plain http only for this machine); "
                "the hosted service stays off.");
        }
        // The refused address stays in baseURL; it is the disabled environment, tested in
        // openOperation, that keeps operations from using it.
        configuration.environment = HostedServiceEnvironment::disabled;
    }
    return configuration;
}

HostedServiceConfiguration HostedServiceConfiguration::current()
{
    return resolve(processVariable(environmentVariable), processVariable(baseURLVariable));
}

// Each of the three factories fills only the field that belongs to its case and leaves the other
// at its default, so the defaulted comparison sees two errors of the same case and value as equal.
HostedServiceError HostedServiceError::server(std::string text)
{
    HostedServiceError error(Case::server);
    error.text = std::move(text);
    return error;
}

HostedServiceError HostedServiceError::keychain(std::int32_t status)
{
    HostedServiceError error(Case::keychain);
    error.status = status;
    return error;
}

HostedServiceError HostedServiceError::randomGeneration(std::int32_t status)
{
    HostedServiceError error(Case::randomGeneration);
    error.status = status;
    return error;
}

std::string HostedServiceError::errorDescription() const
{
    switch (kind) {
    case Case::server:
        return text;
    case Case::keychain:
        return "Zentrova could not access its device credential in keyring (" + std::to_string(status) + ").";
    case Case::randomGeneration:
        return "Zentrova could not create a secure device credential (" + std::to_string(status) + ").";
    case Case::disabled:
        return "The Zentrova service is not available.";
    case Case::invalidResponse:
        return "The Zentrova service returned an invalid response.";
    case Case::invalidStoredCredential:
        return "Zentrova's saved device credential is invalid. Contact support before replacing it.";
    }
    // Reached only if kind holds a value outside the enumeration. The switch has no default label,
    // which lets compilers warn when a new case gets no text.
    return {};
}

std::string errorDescription(const HostedServiceFailure& failure)
{
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, HostedServiceError>) {
                return e.errorDescription();
            } else if constexpr (std::is_same_v<T, JSONDecodingError>) {
                return e.description();
            } else {
                // HttpError is the one alternative left for this branch. Another type added to the
                // variant would land here too, and would compile only with a suitable message
                // member.
                return e.message;
            }
        },
        failure);
}

std::string lowercaseUuidText(const Uuid& uuid)
{
    std::string text = uuid.toString();
    // Only A to Z are converted, by hand, so the process locale has no influence; digits and
    // hyphens pass unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Members are initialised in their declared order, with the configuration first. The default store
// must therefore read the environment from m_configuration, since the parameter of that name has
// already been moved from.
HostedServiceClient::HostedServiceClient(HostedServiceConfiguration configuration,
    std::shared_ptr<const HostedServiceCredentialStoring> credentialStore, std::shared_ptr<HttpTransport> session,
    std::optional<std::chrono::milliseconds> replyTimeLimit)
    : m_configuration(std::move(configuration))
    , m_credentialStore(credentialStore ? std::move(credentialStore)
                                        : std::make_shared<HostedServiceKeychainStore>(m_configuration.environment,
                                            std::make_shared<HalvaneSystemDeviceKeychainAccess>()))
    , m_session(session ? std::move(session) : sharedTransport())
    , m_replyTimeLimit(replyTimeLimit.value_or(providerReplyTimeLimit))
{
}

// Slashes are trimmed on both sides of the joint, so path constants work with or without a leading
// one: "host/" and "/api/x" give "host/api/x". An empty path gives the base without its trailing
// slashes.
std::string HostedServiceClient::url(std::string_view path) const
{
    std::string base = m_configuration.baseURL;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return path.empty() ? base : base + "/" + std::string(path);
}

Result<HostedServiceDeviceIdentity, HostedServiceError> HostedServiceClient::openOperation() const
{
    // Tested before the store is asked, because loadOrCreateIdentity may create and save an
    // identity, and a switched-off service must leave the keyring alone.
    if (m_configuration.environment == HostedServiceEnvironment::disabled) {
        return Failure(HostedServiceError(HostedServiceError::Case::disabled));
    }
    return m_credentialStore->loadOrCreateIdentity();
}

QCoro::Task<HostedServiceResult<nlohmann::json>> HostedServiceClient::post(
    std::string path, nlohmann::ordered_json body, std::chrono::seconds timeout, CancellationToken cancellation) const
{
    // Everything taken from the client is copied before the first suspension.
    const std::shared_ptr<HttpTransport> session = m_session;
    const std::chrono::milliseconds replyTimeLimit = m_replyTimeLimit;
    // Kept aside so that redactingSecret can remove it from a server message that echoes it. It
    // stays empty when the body has no textual deviceSecret, and bodyCarriesCredential is then
    // false.
    std::string secret;
    if (const auto member = body.find("deviceSecret"); member != body.end() && member->is_string()) {
        secret = member->get<std::string>();
    }

    HttpRequest request;
    request.method = "POST";
    request.url = url(path);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    // The header knows two names: sandbox is sent as "test", not under its own rawValue.
    request.setHeader(
        environmentHeader, m_configuration.environment == HostedServiceEnvironment::live ? "live" : "test");
    // Like the platform's request time limit: the transfer fails when no data moves for this long.
    request.timeout = timeout;
    // However steadily the answer trickles in, the whole of it comes within the reply limit.
    request.resourceTimeout = replyTimeLimit;
    request.maximumResponseBytes = maximumResponseBytes;
    request.cancellation = cancellation;
    // The device secret travels in the body: a redirect to another address is not followed.
    request.bodyCarriesCredential = !secret.empty();
    // Text that is not UTF-8 is sent with replacement characters rather than refused.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    // Taken right before sending, because reachedReplyTimeLimit uses it to tell the whole-reply
    // limit from the idle limit.
    const auto start = std::chrono::steady_clock::now();
    const HttpResult sent = co_await session->send(std::move(request));
    // Cancellation is tested before the result, so a cancelled request ends as cancelled even if
    // an answer or another error came in first.
    if (cancellation.isCancelled()) {
        co_return Failure(HostedServiceFailure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."}));
    }
    // Both limits arrive as timedOut. Only the whole-reply limit gets its own text; an idle
    // timeout falls through and keeps the transport's error.
    if (!sent && sent.error().kind == HttpError::Kind::timedOut && reachedReplyTimeLimit(start, replyTimeLimit)) {
        co_return Failure(
            HostedServiceFailure(HttpError{HttpError::Kind::timedOut, replyTimeLimitText(replyTimeLimit)}));
    }
    if (!sent) {
        co_return Failure(HostedServiceFailure(sent.error()));
    }
    const HttpResponse& response = sent.value();
    if (!response.isHttp) {
        co_return Failure(HostedServiceFailure(HostedServiceError(HostedServiceError::Case::invalidResponse)));
    }
    // Anything outside 200 to 299 fails, redirects that were not followed included. A 503 with
    // {"error":"Busy"} gives "Busy"; a body that is not a JSON object, or whose "error" is not
    // text, gives the fixed text.
    if (response.statusCode < 200 || response.statusCode > 299) {
        const auto parsed = parseJSONText(response.body);
        if (parsed && parsed.value().is_object()) {
            const auto message = parsed.value().find("error");
            if (message != parsed.value().end() && message->is_string()) {
                co_return Failure(HostedServiceFailure(
                    HostedServiceError::server(redactingSecret(message->get<std::string>(), secret))));
            }
        }
        co_return Failure(HostedServiceFailure(HostedServiceError::server(hostedServiceTemporarilyUnavailableText)));
    }
    // Left non-const so that the document can be moved out below. Its shape is not checked here;
    // matching it to a record is the work of the decode functions.
    auto parsed = parseJSONText(response.body);
    if (!parsed) {
        co_return Failure(HostedServiceFailure(parsed.error()));
    }
    co_return std::move(parsed).value();
}

} // namespace quillfen
