/*
 * Fetches directory search results and podcast feeds over one HTTP transport and turns the answers
 * into records. A search builds its address from the base checked in the constructor and the
 * locale's region, while a feed is fetched from the address the caller gives. Both limit the
 * answer's size, pass the cancellation token on and return failures as values. Feeds are parsed on
 * a pool thread; directory answers are decoded in the coroutine itself.
 */
#include "Quillfen/Podcasts/PodcastClient.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastFeedParser.h"

#include <QByteArray>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cstdlib>

namespace quillfen {

namespace {

PodcastClientFailure transportFailure(const HttpError& error)
{
    PodcastClientFailure failure;
    failure.kind = PodcastClientFailure::Kind::transport;
    // PodcastCatcherModel::search reads this flag to end quietly instead of showing the message.
    failure.cancelled = error.kind == HttpError::Kind::cancelled;
    failure.message = error.message;
    return failure;
}

bool isSuccess(const HttpResponse& response)
{
    // 204 passes; 304, 404 and an answer that is not HTTP do not.
    return response.isHttp && response.statusCode >= 200 && response.statusCode <= 299;
}

std::string percentEncoded(const std::string& value)
{
    // Encodes the separators too, so "rock & roll" becomes "rock%20%26%20roll" and the "&" cannot
    // begin a new query parameter.
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

} // namespace

// The setting goes before the environment variable, and that before the built-in address. An empty
// value counts as unset and falls through to the next.
std::string PodcastClient::configuredDirectoryURL(const SettingsStore* settings)
{
    if (settings) {
        if (auto stored = settings->stringValue("podcastDirectoryBaseURL"); stored && !stored->empty()) {
            return *stored;
        }
    }
    if (const char* variable = std::getenv("HALVANE_PODCAST_DIRECTORY_URL"); variable && *variable) {
        return variable;
    }
    return defaultDirectoryURL;
}

PodcastClient::PodcastClient(std::shared_ptr<HttpTransport> transport, std::string directoryBaseURL, QLocale locale)
    : m_transport(std::move(transport))
    , m_locale(std::move(locale))
{
    const QUrl base(QString::fromStdString(directoryBaseURL), QUrl::StrictMode);
    // searchURL() appends its path and query as plain text, so a base with a query or fragment of
    // its own would put them in the wrong place. A refused base leaves m_directoryBaseURL empty,
    // and each search then fails before a request is sent.
    if (isAcceptableServiceUrl(directoryBaseURL) && base.isValid() && base.userInfo().isEmpty() && !base.hasQuery()
        && !base.hasFragment()) {
        // searchURL() adds its own slash: a base ending in "/api//" is cut to "/api" and gives
        // "/api/search".
        while (!directoryBaseURL.empty() && directoryBaseURL.back() == '/') {
            directoryBaseURL.pop_back();
        }
        m_directoryBaseURL = std::move(directoryBaseURL);
    }
}

std::shared_ptr<HttpTransport> PodcastClient::transport()
{
    // Made at the first request when none was passed in, then kept for later ones.
    if (!m_transport) {
        m_transport = std::make_shared<NetworkHttpTransport>();
    }
    return m_transport;
}

// Gives a two-letter style code for the directory query: en_GB gives "GB", and a locale without a
// territory, or one whose territory has no code, gives "US".
std::string PodcastClient::regionCode(const QLocale& locale)
{
    if (locale.territory() == QLocale::AnyTerritory) {
        return "US";
    }
    const QString code = QLocale::territoryToCode(locale.territory());
    return code.isEmpty() ? std::string("US") : code.toStdString();
}

std::string PodcastClient::searchURL(const std::string& term) const
{
    if (m_directoryBaseURL.empty()) {
        return {};
    }
    return m_directoryBaseURL + "/search?term=" + percentEncoded(term)
        + "&media=podcast&entity=podcast&country=" + percentEncoded(regionCode(m_locale)) + "&limit=8";
}

QCoro::Task<PodcastSearchOutcome> PodcastClient::search(std::string term, CancellationToken cancellation)
{
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = searchURL(term);
    if (request.url.empty()) {
        co_return Failure(PodcastClientFailure::of(PodcastCatcherError::invalidDirectoryResponse));
    }
    request.maximumResponseBytes = maximumDirectoryBytes;
    request.cancellation = cancellation;
    // The local pointer keeps the transport alive through the wait, even if this client is
    // destroyed.
    const auto sender = transport();
    const HttpResult result = co_await sender->send(std::move(request));
    if (!result) {
        co_return Failure(transportFailure(result.error()));
    }
    if (!isSuccess(result.value())) {
        co_return Failure(PodcastClientFailure::of(PodcastCatcherError::invalidDirectoryResponse));
    }
    auto items = decodePodcastDirectoryAnswer(result.value().body);
    if (!items) {
        PodcastClientFailure failure;
        failure.kind = PodcastClientFailure::Kind::decoding;
        failure.message = "The podcast directory's answer could not be read: " + items.error();
        co_return Failure(std::move(failure));
    }
    std::vector<PodcastSearchResult> results;
    // Items that make no usable result are skipped, so 8 items with 2 unusable give 6 results. If
    // none is usable, the search succeeds with an empty list.
    for (const auto& item : items.value()) {
        if (auto found = podcastSearchResult(item)) {
            results.push_back(std::move(*found));
        }
    }
    co_return results;
}

QCoro::Task<PodcastFeedOutcome> PodcastClient::feed(std::string feedURL, CancellationToken cancellation)
{
    const std::string scheme = podcastURLScheme(feedURL);
    // Other schemes, and text without one, are refused before a request is made.
    if (scheme != "http" && scheme != "https") {
        co_return Failure(PodcastClientFailure::of(PodcastCatcherError::invalidFeedURL));
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = feedURL;
    request.timeout = std::chrono::seconds(20);
    request.setHeader("User-Agent", userAgent);
    request.maximumResponseBytes = maximumFeedBytes;
    request.cancellation = cancellation;
    const auto sender = transport();
    HttpResult result = co_await sender->send(std::move(request));
    if (!result) {
        // A feed over maximumFeedBytes is reported as an invalid feed; other transport errors keep
        // their own message and cancelled flag.
        if (result.error().kind == HttpError::Kind::responseTooLarge) {
            co_return Failure(PodcastClientFailure::of(PodcastCatcherError::invalidFeed));
        }
        co_return Failure(transportFailure(result.error()));
    }
    if (!isSuccess(result.value())) {
        co_return Failure(PodcastClientFailure::of(PodcastCatcherError::invalidFeed));
    }
    // A large feed is parsed on the pool; the caller resumes on its own thread. Cancelling the token stops
    // the reading too.
    using Parsed = std::optional<Result<ParsedPodcastFeed, PodcastCatcherError>>;
    // The future is made outside the co_await: GCC 12 destroys a lambda made inside it twice.
    QFuture<Parsed> parsing = QtConcurrent::run(
        [body = std::move(result.value().body),
            address = result.value().finalUrl.empty() ? feedURL : result.value().finalUrl,
            cancellation] { return Parsed(PodcastFeedParser::parse(body, address, cancellation)); });
    // The parsing task owns its body, address and token, so it does not depend on this client
    // while it runs. The address is the final one when the transport reports it, else the one
    // asked for.
    Parsed parsed = co_await parsing;
    // Looked at before the parse result: cancelling may have cut the reading short, so whatever
    // came back is dropped and reported like a cancelled download.
    if (cancellation.isCancelled()) {
        co_return Failure(transportFailure(HttpError{HttpError::Kind::cancelled, "The request was cancelled."}));
    }
    if (!*parsed) {
        co_return Failure(PodcastClientFailure::of(parsed->error()));
    }
    co_return std::move(*parsed).value();
}

} // namespace quillfen
