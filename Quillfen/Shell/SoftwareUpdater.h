#pragma once

#include "core/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillfen {

// One update on offer.
struct UpdateItem {
    std::string displayVersion;
    // An update that must be fetched by hand from `informationURL`.
    bool isInformationOnly = false;
    std::optional<std::string> informationURL;
};

struct UpdaterError {
    // The updater's code for "no update found".
    static constexpr int noUpdateFound = 1001;
    int code = 0;
    std::string message;
};

// The answers to an offered or ready update.
enum class UpdateChoice { skip = 0, install = 1, dismiss = 2 };
using UpdateReply = std::function<void(UpdateChoice)>;

// What the updater tells its user-interface driver, on the main thread, as its work goes on.
class SoftwareUpdaterDriver {
public:
    virtual ~SoftwareUpdaterDriver() = default;

    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void willDownloadUpdate(const UpdateItem& item) = 0;
    virtual void didDownloadUpdate(const UpdateItem& item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error) = 0;
    // Answers whether the driver runs `installNow` itself (true) rather than the updater at quit.
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    virtual void didFinishUpdateCycle(const std::optional<UpdaterError>& error) = 0;

    virtual void showUserInitiatedUpdateCheck() = 0;
    // `stage` 2: downloaded already and being installed in the background.
    virtual void showUpdateFound(const UpdateItem& item, int stage, UpdateReply reply) = 0;
    virtual void showUpdateNotFound(const UpdaterError& error, std::function<void()> acknowledgement) = 0;
    virtual void showUpdaterError(const UpdaterError& error, std::function<void()> acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showReadyToInstallAndRelaunch(UpdateReply reply) = 0;
    virtual void showInstallingUpdate() = 0;
    virtual void showUpdateInstalledAndRelaunched(std::function<void()> acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// The updater: finds, downloads, checks and installs new versions, telling its driver.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    virtual Result<void, UpdaterError> start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;

    // Called when the can-check value or the automatic-check setting changed.
    std::function<void()> stateDidChange;
};

} // namespace quillfen
