#include "Quillfen/Shell/FeedSoftwareUpdater.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Shell/UpdateArchive.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <sstream>

namespace quillfen {

const char* const builtInUpdatePublicKey = "gfmTFYmTYZMxxsP/1pt3Ne0SJaIjgij5dCWmfi/d8qQ=";

namespace {

constexpr const char* automaticChecksKey = "automaticallyChecksForUpdates";

enum ErrorCode { feedUnreadable = 2, downloadFailed = 3, archiveRefused = 4, installFailed = 5 };

std::vector<long> versionParts(const std::string& version)
{
    std::vector<long> parts;
    std::stringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.')) {
        try {
            parts.push_back(std::stol(part));
        } catch (...) {
            parts.push_back(0);
        }
    }
    return parts;
}

} // namespace

bool isNewerVersion(const std::string& candidate, const std::string& current)
{
    auto a = versionParts(candidate);
    auto b = versionParts(current);
    const std::size_t length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    return a > b;
}

struct FeedSoftwareUpdater::FeedItem {
    UpdateItem item;
    std::string version;
    std::string archiveURL;
    std::uint64_t length = 0;
    std::string signature;
};

FeedSoftwareUpdater::FeedSoftwareUpdater(
    FeedUpdaterConfiguration configuration, SoftwareUpdaterDriver& driver, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_driver(driver)
{
}

FeedSoftwareUpdater::~FeedSoftwareUpdater()
{
    *m_alive = false;
}

Result<void, UpdaterError> FeedSoftwareUpdater::start()
{
    if (!m_configuration.transport) {
        return Failure(UpdaterError{feedUnreadable, "The update feed cannot be reached from this build."});
    }
    if (!isAcceptableServiceUrl(m_configuration.feedURL)) {
        return Failure(UpdaterError{feedUnreadable, "The update feed’s address must use https."});
    }
    m_started = true;
    return {};
}

bool FeedSoftwareUpdater::automaticallyChecksForUpdates() const
{
    const SettingsStore* defaults = m_configuration.defaults;
    return defaults == nullptr || defaults->readBool(automaticChecksKey).valueOr(true);
}

void FeedSoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (m_configuration.defaults != nullptr) {
        m_configuration.defaults->setValue(automaticChecksKey, on);
    }
    if (stateDidChange) {
        stateDidChange();
    }
}

void FeedSoftwareUpdater::checkForUpdates()
{
    if (!canCheckForUpdates()) {
        return;
    }
    m_driver.showUserInitiatedUpdateCheck();
    runCycle(true);
}

void FeedSoftwareUpdater::checkForUpdatesInBackground()
{
    if (canCheckForUpdates()) {
        runCycle(false);
    }
}

void FeedSoftwareUpdater::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        if (stateDidChange) {
            stateDidChange();
        }
    }
}

void FeedSoftwareUpdater::runCycle(bool userInitiated)
{
    setBusy(true);
    std::weak_ptr<bool> alive = m_alive;
    TaskHandle::start([this, alive, userInitiated](CancellationToken) -> QCoro::Task<> {
        const auto transport = m_configuration.transport;
        HttpRequest request;
        request.url = m_configuration.feedURL;
        request.maximumResponseBytes = 1024 * 1024;
        request.timeout = std::chrono::seconds(30);
        HttpResult reply = co_await transport->send(request);
        if (alive.expired()) {
            co_return;
        }
        const auto fail = [this](UpdaterError error) {
            setBusy(false);
            m_driver.didFinishUpdateCycle(error);
        };
        if (!reply) {
            fail(UpdaterError{feedUnreadable, "The update feed could not be read: " + reply.error().message});
            co_return;
        }
        if (reply.value().statusCode != 200) {
            fail(UpdaterError{feedUnreadable,
                "The update feed could not be read: the server answered " + std::to_string(reply.value().statusCode)
                    + "."});
            co_return;
        }
        FeedItem feed;
        try {
            const auto json = nlohmann::json::parse(reply.value().body);
            feed.version = json.at("version").get<std::string>();
            feed.item.displayVersion = json.value("displayVersion", feed.version);
            if (json.contains("informationURL") && json.at("informationURL").is_string()) {
                feed.item.isInformationOnly = !json.contains("archive");
                feed.item.informationURL = json.at("informationURL").get<std::string>();
            }
            if (json.contains("archive")) {
                const QUrl resolved
                    = QUrl(QString::fromStdString(m_configuration.feedURL))
                          .resolved(QUrl(QString::fromStdString(json.at("archive").get<std::string>())));
                feed.archiveURL = resolved.toString().toStdString();
                feed.length = json.at("length").get<std::uint64_t>();
                feed.signature = json.value("signature", std::string());
            } else if (!feed.item.informationURL) {
                feed.item.isInformationOnly = true;
            }
        } catch (const nlohmann::json::exception&) {
            fail(UpdaterError{feedUnreadable, "The update feed could not be read: it is not a valid feed."});
            co_return;
        }
        if (!isNewerVersion(feed.version, m_configuration.currentVersion)) {
            const UpdaterError upToDate{UpdaterError::noUpdateFound, "You’re up to date."};
            if (userInitiated) {
                m_driver.showUpdateNotFound(upToDate, [] {});
            }
            fail(upToDate);
            co_return;
        }
        if (!feed.item.isInformationOnly
            && (!isAcceptableServiceUrl(feed.archiveURL) || feed.length == 0 || feed.length > maximumArchiveBytes)) {
            fail(UpdaterError{feedUnreadable, "The update feed names an archive that cannot be fetched safely."});
            co_return;
        }
        m_driver.didFindValidUpdate(feed.item);
        m_driver.showUpdateFound(feed.item, 0, [this, alive, feed](UpdateChoice choice) {
            if (alive.expired()) {
                return;
            }
            if (choice != UpdateChoice::install || feed.item.isInformationOnly) {
                setBusy(false);
                m_driver.didFinishUpdateCycle(std::nullopt);
                return;
            }
            TaskHandle::start([this, alive, feed](CancellationToken) -> QCoro::Task<> {
                m_driver.willDownloadUpdate(feed.item);
                m_driver.showDownloadInitiated();
                m_driver.showDownloadDidReceiveExpectedContentLength(feed.length);
                const auto downloader = m_configuration.transport;
                HttpRequest download;
                download.url = feed.archiveURL;
                download.maximumResponseBytes = static_cast<std::size_t>(feed.length);
                download.timeout = std::chrono::seconds(60);
                HttpResult archive = co_await downloader->send(download);
                if (alive.expired()) {
                    co_return;
                }
                const auto refuse = [this, &feed](int code, const std::string& message, bool downloading) {
                    const UpdaterError error{code, message};
                    if (downloading) {
                        m_driver.failedToDownloadUpdate(feed.item, error);
                    }
                    m_driver.showUpdaterError(error, [] {});
                    setBusy(false);
                };
                if (!archive || archive.value().statusCode != 200) {
                    refuse(downloadFailed,
                        archive ? "the server answered " + std::to_string(archive.value().statusCode) + "."
                                : archive.error().message,
                        true);
                    co_return;
                }
                const std::string& bytes = archive.value().body;
                m_driver.showDownloadDidReceiveData(bytes.size());
                m_driver.didDownloadUpdate(feed.item);
                m_driver.showDownloadDidStartExtractingUpdate();
                if (bytes.size() != feed.length) {
                    refuse(archiveRefused, "The downloaded update is incomplete; it was not installed.", false);
                    co_return;
                }
                const auto verified = verifyUpdateSignature(bytes, feed.signature, m_configuration.publicKey);
                if (!verified) {
                    refuse(archiveRefused, verified.error().message, false);
                    co_return;
                }
                auto entries = readUpdateArchive(bytes);
                if (!entries) {
                    refuse(archiveRefused, entries.error().message + " It was not installed.", false);
                    co_return;
                }
                auto prepared = std::make_shared<std::vector<UpdateArchiveEntry>>(std::move(entries).value());
                m_driver.showReadyToInstallAndRelaunch([this, alive, prepared](UpdateChoice answer) {
                    if (alive.expired()) {
                        return;
                    }
                    if (answer != UpdateChoice::install) {
                        setBusy(false);
                        m_driver.dismissUpdateInstallation();
                        return;
                    }
                    m_driver.showInstallingUpdate();
                    const auto installed = installUpdateEntries(*prepared, m_configuration.installPrefix);
                    if (!installed) {
                        const UpdaterError error{installFailed, installed.error().message};
                        m_driver.showUpdaterError(error, [] {});
                        setBusy(false);
                        return;
                    }
                    setBusy(false);
                    if (m_configuration.relaunch) {
                        m_configuration.relaunch(m_configuration.installPrefix);
                    }
                });
            });
        });
    });
}

} // namespace quillfen
