#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Podcasts/PodcastRecords.h"

#include <QCoroTask>
#include <QLocale>

#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class HttpTransport;
class SettingsStore;

using PodcastSearchOutcome = Result<std::vector<PodcastSearchResult>, PodcastClientFailure>;
using PodcastFeedOutcome = Result<ParsedPodcastFeed, PodcastClientFailure>;

// The podcast directory search and the feed fetch, as the podcast model sees them. Cancelling the
// token aborts the transfer, which then fails as cancelled.
class PodcastClientProtocol {
public:
    virtual ~PodcastClientProtocol() = default;
    virtual QCoro::Task<PodcastSearchOutcome> search(std::string term, CancellationToken cancellation = {}) = 0;
    virtual QCoro::Task<PodcastFeedOutcome> feed(std::string feedURL, CancellationToken cancellation = {}) = 0;
};

// Searches the podcast directory (GET <base>/search) and fetches feeds from the addresses their
// publishers give (http or https only; nothing else is contacted). Keeps no state between calls. A feed
// is parsed on the thread pool, never on the main thread; the caller resumes on its own thread. A feed
// whose token is cancelled while it is read fails as cancelled, as its transfer does.
class PodcastClient final : public PodcastClientProtocol {
public:
    // The directory's address: the setting "podcastDirectoryBaseURL", else HALVANE_PODCAST_DIRECTORY_URL,
    // else the directory's own. Only https is used (plain http only for this machine); any other address
    // makes every search fail as an invalid response.
    static std::string configuredDirectoryURL(const SettingsStore* settings);
    static constexpr const char* defaultDirectoryURL = "https://itunes.apple.com";
    static constexpr const char* userAgent = "Zentrova/0.1 Podcast Reader";
    // The largest feed accepted; a longer one is not read.
    static constexpr std::size_t maximumFeedBytes = 32u * 1024u * 1024u;
    static constexpr std::size_t maximumDirectoryBytes = 4u * 1024u * 1024u;

    PodcastClient(
        std::shared_ptr<HttpTransport> transport, std::string directoryBaseURL, QLocale locale = QLocale::system());

    QCoro::Task<PodcastSearchOutcome> search(std::string term, CancellationToken cancellation = {}) override;
    QCoro::Task<PodcastFeedOutcome> feed(std::string feedURL, CancellationToken cancellation = {}) override;

    // The request address of a search, or empty when the directory's address is not usable.
    std::string searchURL(const std::string& term) const;
    // The locale's region ("JP"), "US" when it has none.
    static std::string regionCode(const QLocale& locale);

private:
    std::shared_ptr<HttpTransport> transport();

    std::shared_ptr<HttpTransport> m_transport;
    std::string m_directoryBaseURL; // empty when not acceptable
    QLocale m_locale;
};

} // namespace quillfen
