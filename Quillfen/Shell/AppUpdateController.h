#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Shell/SoftwareUpdater.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// What decides whether this installation updates itself.
struct UpdaterEnablement {
    // The installation was made to update itself (its marker file exists), or HALVANE_ENABLE_UPDATER
    // is exactly "1".
    bool marked = false;
    // The program runs from an installation (a `bin` folder of a prefix), not from a build tree.
    bool installed = false;
    std::string feedURL;
    std::string publicKey;
    // The installation belongs to the system's package manager (under /usr): updates come from there.
    bool packageManaged = false;
    // The prefix can be written by this user.
    bool prefixWritable = false;
};

// The one object through which the program sees software updates: every event of the updater becomes a
// status line and a handful of observable values, and installing saves the workspace first.
class AppUpdateController final : public QObject, public SoftwareUpdaterDriver {
    Q_OBJECT

public:
    // Makes the updater once `start()` finds updates enabled; the controller is its driver.
    using UpdaterFactory = std::function<std::unique_ptr<SoftwareUpdater>(SoftwareUpdaterDriver& driver)>;

    AppUpdateController(UpdaterEnablement enablement, UpdaterFactory factory, QObject* parent = nullptr);
    ~AppUpdateController() override;

    // The process's controller, once the program made it; none before.
    static AppUpdateController* shared();
    static void setShared(AppUpdateController* controller);

    Observable<bool> isConfigured{false};
    Observable<bool> canCheckForUpdates{false};
    Observable<bool> automaticallyChecksForUpdates{true};
    Observable<std::optional<std::string>> availableVersion;
    Observable<std::optional<std::string>> readyVersion;
    Observable<QString> statusText;
    Observable<bool> isInstalling{false};
    Observable<int> downloadPercentage{0};

    // Saves the workspace before the restart; an error message when that failed.
    std::function<QCoro::Task<Result<void, std::string>>()> prepareForRestart;
    // Counts an update-check failure in the usage counts.
    std::function<void()> recordUpdateError;
    // Opens a web page with the desktop's handler.
    std::function<void(const std::string& url)> openURL;

    void start();
    void checkForUpdates();
    void setAutomaticallyChecksForUpdates(bool enabled);
    void installUpdate();

    static bool isUpdaterEnabled(const UpdaterEnablement& enablement);
    bool hasUpdater() const { return m_updater != nullptr; }

    // SoftwareUpdaterDriver
    void didFindValidUpdate(const UpdateItem& item) override;
    void willDownloadUpdate(const UpdateItem& item) override;
    void didDownloadUpdate(const UpdateItem& item) override;
    void failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error) override;
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
    void didFinishUpdateCycle(const std::optional<UpdaterError>& error) override;
    void showUserInitiatedUpdateCheck() override;
    void showUpdateFound(const UpdateItem& item, int stage, UpdateReply reply) override;
    void showUpdateNotFound(const UpdaterError& error, std::function<void()> acknowledgement) override;
    void showUpdaterError(const UpdaterError& error, std::function<void()> acknowledgement) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showReadyToInstallAndRelaunch(UpdateReply reply) override;
    void showInstallingUpdate() override;
    void showUpdateInstalledAndRelaunched(std::function<void()> acknowledgement) override;
    void dismissUpdateInstallation() override;

    std::uint64_t receivedBytes() const { return m_receivedBytes; }

private:
    void answerInstall();
    void beginRestartForUpdate(std::function<void()> installAction);
    void updatePercentage();
    void copyUpdaterState();

    UpdaterEnablement m_enablement;
    UpdaterFactory m_factory;
    std::unique_ptr<SoftwareUpdater> m_updater;
    UpdateReply m_updateReply;
    std::optional<std::string> m_informationURL;
    std::uint64_t m_expectedBytes = 0;
    std::uint64_t m_receivedBytes = 0;
    bool m_installationRunning = false;
    TaskHandle m_installationTask;
    std::function<void()> m_immediateInstallationHandler;
};

} // namespace quillfen
