/*
 * Turns the updater's events into a status line and observable values, and puts saving the
 * workspace before any restart. After start has made the updater, its callbacks record the version
 * found, the download progress and a pending reply or install handler. installUpdate uses
 * whichever of these is held, and where the update is not yet ready it leaves isInstalling set, so
 * that the later ready callback continues without a second request. Both ways to a restart meet in
 * beginRestartForUpdate, which runs the install action only after a successful save.
 */
#include "Quillfen/Shell/AppUpdateController.h"

#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace quillfen {

namespace {

// Holds the one shared pointer. It is returned by reference so that setShared and the destructor
// can change it, and it does not own the controller.
AppUpdateController*& sharedController()
{
    static AppUpdateController* controller = nullptr;
    return controller;
}

QString text(const char* english)
{
    return QCoreApplication::translate("Zentrova", english);
}

QString text(const char* english, const std::string& first)
{
    return text(english).replace(QLatin1String("%@"), QString::fromStdString(first));
}

// Fills two placeholders in order. The second search starts behind the inserted text, so a "%@"
// inside the first value is not taken for the second placeholder. In "Zentrova %@ could not be
// downloaded: %@" with "2.1", the first is found at 9 and the search goes on from 12.
QString text(const char* english, const std::string& first, const std::string& second)
{
    QString format = text(english);
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at >= 0) {
        format.replace(at, 2, QString::fromStdString(first));
        const qsizetype next = format.indexOf(QLatin1String("%@"), at + qsizetype(first.size()));
        if (next >= 0) {
            format.replace(next, 2, QString::fromStdString(second));
        }
    }
    return format;
}

// Clears an optional version (kept out of line: GCC 12 misreads the inlined empty optional as
// uninitialised).
[[gnu::noinline]] void clearVersion(Observable<std::optional<std::string>>& version)
{
    version.set(std::optional<std::string>());
}

} // namespace

AppUpdateController::AppUpdateController(UpdaterEnablement enablement, UpdaterFactory factory, QObject* parent)
    : QObject(parent)
    , m_enablement(std::move(enablement))
    , m_factory(std::move(factory))
{
    statusText.initialize(text("Updates are checked automatically."));
}

AppUpdateController::~AppUpdateController()
{
    m_installationTask.cancel();
    // Only the registered controller clears the pointer; destroying another one leaves the shared
    // one in place.
    if (sharedController() == this) {
        sharedController() = nullptr;
    }
}

AppUpdateController* AppUpdateController::shared()
{
    return sharedController();
}

void AppUpdateController::setShared(AppUpdateController* controller)
{
    sharedController() = controller;
}

// Tests only whether updates are meant for this installation. Package management and a read-only
// prefix are left to start, which has a separate message for each.
bool AppUpdateController::isUpdaterEnabled(const UpdaterEnablement& enablement)
{
    if (!enablement.marked || !enablement.installed) {
        return false;
    }
    // https, plain http only for this machine.
    return isAcceptableServiceUrl(enablement.feedURL) && !enablement.publicKey.empty();
}

// Does nothing once an updater exists. Every failure leaves m_updater empty, so start can be
// called again, and the other public methods return early until it succeeds.
void AppUpdateController::start()
{
    if (m_updater) {
        return;
    }
    if (!isUpdaterEnabled(m_enablement)) {
        statusText = text("Automatic updates are unavailable in this build.");
        return;
    }
    if (m_enablement.packageManaged) {
        statusText = text("Zentrova was installed by the system’s package manager, which updates it.");
        return;
    }
    if (!m_enablement.prefixWritable) {
        statusText = text("Zentrova cannot update itself: its installation folder cannot be written.");
        return;
    }
    m_updater = m_factory ? m_factory(*this) : nullptr;
    if (!m_updater) {
        statusText = text("Automatic updates are unavailable in this build.");
        return;
    }
    auto started = m_updater->start();
    if (!started) {
        // An updater that failed to start is dropped, so hasUpdater reports false and no check can
        // be sent to it.
        m_updater.reset();
        statusText = QString::fromStdString(started.error().message);
        return;
    }
    isConfigured = true;
    QPointer<AppUpdateController> weakSelf(this);
    // The updater may report a change in the middle of its own work. The copy is queued to the
    // controller's event loop, and the weak pointer is tested again there because the controller
    // may be gone by then.
    m_updater->stateDidChange = [weakSelf] {
        QMetaObject::invokeMethod(
            weakSelf.data(),
            [weakSelf] {
                if (weakSelf) {
                    weakSelf->copyUpdaterState();
                }
            },
            Qt::QueuedConnection);
    };
    // The callback was set only after the updater started, so its present state is fetched once by
    // hand.
    copyUpdaterState();
    if (m_updater->automaticallyChecksForUpdates()) {
        m_updater->checkForUpdatesInBackground();
    }
}

void AppUpdateController::copyUpdaterState()
{
    if (m_updater) {
        canCheckForUpdates = m_updater->canCheckForUpdates();
        automaticallyChecksForUpdates = m_updater->automaticallyChecksForUpdates();
    }
}

void AppUpdateController::checkForUpdates()
{
    if (!m_updater || !canCheckForUpdates.peek()) {
        return;
    }
    statusText = text("Checking for updates…");
    m_updater->checkForUpdates();
}

void AppUpdateController::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (!m_updater) {
        return;
    }
    m_updater->setAutomaticallyChecksForUpdates(enabled);
    // Reads the setting back from the updater, so the observable shows what the updater holds and
    // not merely what was asked for.
    copyUpdaterState();
    statusText = enabled ? text("Updates are checked automatically.") : text("Automatic update checks are off.");
}

// Chooses by what is held: a web link is opened, an immediate install handler or a ready update
// goes through the save first, and any other pending reply is answered at once. With none of these
// it returns before isInstalling is set.
void AppUpdateController::installUpdate()
{
    if (isInstalling.peek()) {
        return;
    }
    if (m_informationURL) {
        if (openURL) {
            openURL(*m_informationURL);
        }
        return;
    }
    if (!m_updateReply && !m_immediateInstallationHandler) {
        return;
    }
    isInstalling = true;
    downloadPercentage = readyVersion.peek() ? 100 : 0;
    QPointer<AppUpdateController> weakSelf(this);
    if (m_immediateInstallationHandler) {
        beginRestartForUpdate(m_immediateInstallationHandler);
    } else if (readyVersion.peek()) {
        beginRestartForUpdate([weakSelf] {
            if (weakSelf) {
                weakSelf->answerInstall();
            }
        });
    } else {
        // Nothing is ready yet, so the workspace is not saved now. isInstalling stays set, and the
        // ready callbacks save and restart when they arrive.
        answerInstall();
    }
}

// Takes the reply out before calling it, so it is answered at most once even if the call leads
// back into the controller.
void AppUpdateController::answerInstall()
{
    UpdateReply reply = std::exchange(m_updateReply, nullptr);
    if (reply) {
        reply(UpdateChoice::install);
    }
}

// Saves the workspace, then runs installAction. The running flag turns away a second request,
// which can come when the user's click and an updater callback both ask for the restart.
void AppUpdateController::beginRestartForUpdate(std::function<void()> installAction)
{
    if (m_installationRunning) {
        return;
    }
    m_installationRunning = true;
    statusText = text("Saving your workspace before restarting…");
    QPointer<AppUpdateController> weakSelf(this);
    m_installationTask = TaskHandle::start([weakSelf, installAction](CancellationToken) -> QCoro::Task<> {
        // The result starts as a failure, so without a prepareForRestart hook the installation
        // stops here with this message.
        Result<void, std::string> saved = Failure(std::string("The workspace could not be saved."));
        if (weakSelf && weakSelf->prepareForRestart) {
            // Copied into the coroutine, so the callable outlives the wait even if the controller
            // is destroyed or the hook replaced meanwhile.
            auto prepare = weakSelf->prepareForRestart;
            saved = co_await prepare();
        }
        if (!weakSelf) {
            co_return;
        }
        weakSelf->m_installationRunning = false;
        if (!saved) {
            // A failed save keeps the pending reply and handler, so installUpdate can be tried
            // again.
            weakSelf->isInstalling = false;
            weakSelf->statusText = text("Could not save your workspace: %@", saved.error());
            co_return;
        }
        weakSelf->statusText = text("Restarting to install the update…");
        installAction();
    });
}

// Whole percent of the expected bytes: 50 of 200 gives 25, while 200 of 200 gives 99, because 100
// is kept for the extraction step. An unknown or zero length stays at 0, which also avoids
// dividing by zero.
void AppUpdateController::updatePercentage()
{
    int percentage = 0;
    if (m_expectedBytes != 0) {
        const double share = static_cast<double>(m_receivedBytes) / static_cast<double>(m_expectedBytes) * 100.0;
        percentage = static_cast<int>(std::min(share, 99.0));
    }
    if (percentage != downloadPercentage.peek()) {
        downloadPercentage = percentage;
    }
}

void AppUpdateController::didFindValidUpdate(const UpdateItem& item)
{
    availableVersion = item.displayVersion;
    statusText = text("Zentrova %@ is available.", item.displayVersion);
}

void AppUpdateController::willDownloadUpdate(const UpdateItem& item)
{
    availableVersion = item.displayVersion;
    statusText = text("Downloading Zentrova %@…", item.displayVersion);
}

void AppUpdateController::didDownloadUpdate(const UpdateItem& item)
{
    statusText = text("Preparing Zentrova %@…", item.displayVersion);
}

void AppUpdateController::failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error)
{
    statusText = text("Zentrova %@ could not be downloaded: %@", item.displayVersion, error.message);
}

bool AppUpdateController::willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow)
{
    m_immediateInstallationHandler = installNow;
    availableVersion = item.displayVersion;
    readyVersion = item.displayVersion;
    statusText = text("Zentrova %@ is ready to install.", item.displayVersion);
    // If the user has already asked to install, the restart begins now; otherwise the stored
    // handler waits for installUpdate.
    if (isInstalling.peek()) {
        beginRestartForUpdate(installNow);
    }
    return true;
}

void AppUpdateController::didFinishUpdateCycle(const std::optional<UpdaterError>& error)
{
    copyUpdaterState();
    // A ready update keeps its "ready to install" text, which the end of the cycle would otherwise
    // replace.
    if (readyVersion.peek()) {
        return;
    }
    // Finding no update arrives as an error code too, but it is neither counted nor shown as a
    // failure.
    if (error && error->code != UpdaterError::noUpdateFound) {
        if (recordUpdateError) {
            recordUpdateError();
        }
        statusText = text("Update check failed: %@", error->message);
    } else if (!availableVersion.peek()) {
        statusText = text("Zentrova is up to date.");
    }
}

void AppUpdateController::showUserInitiatedUpdateCheck()
{
    statusText = text("Checking for updates…");
}

void AppUpdateController::showUpdateFound(const UpdateItem& item, int stage, UpdateReply reply)
{
    // With neither a package to install nor a link to open, the offer is withdrawn and the updater
    // gets its answer at once.
    if (item.isInformationOnly && !item.informationURL) {
        clearVersion(availableVersion);
        statusText = text("This update requires a manual download, but its link is unavailable.");
        if (reply) {
            reply(UpdateChoice::dismiss);
        }
        return;
    }
    availableVersion = item.displayVersion;
    // Set anew for each offer, so an installable update does not inherit the link of an earlier
    // one and open a web page instead.
    m_informationURL = item.isInformationOnly ? item.informationURL : std::nullopt;
    if (stage == 2) {
        readyVersion = item.displayVersion;
    } else {
        clearVersion(readyVersion);
    }
    m_updateReply = std::move(reply);
    statusText = text("Zentrova %@ is available.", item.displayVersion);
    // Such an update cannot be installed from here, so the reply is dismissed at once and the link
    // kept for installUpdate. The link is stored before the reply, so a dismissal it sets off
    // leaves the version on display.
    if (m_informationURL) {
        UpdateReply pending = std::exchange(m_updateReply, nullptr);
        if (pending) {
            pending(UpdateChoice::dismiss);
        }
    }
}

void AppUpdateController::showUpdateNotFound(const UpdaterError& error, std::function<void()> acknowledgement)
{
    clearVersion(availableVersion);
    clearVersion(readyVersion);
    statusText = QString::fromStdString(error.message);
    if (acknowledgement) {
        acknowledgement();
    }
}

void AppUpdateController::showUpdaterError(const UpdaterError& error, std::function<void()> acknowledgement)
{
    // Drops all state of the failed attempt, so a later click cannot use an outdated reply or
    // handler.
    isInstalling = false;
    clearVersion(readyVersion);
    clearVersion(availableVersion);
    m_updateReply = nullptr;
    m_immediateInstallationHandler = nullptr;
    statusText = QString::fromStdString(error.message);
    // The status line is this desktop's alert: the error is acknowledged at once.
    if (acknowledgement) {
        acknowledgement();
    }
}

void AppUpdateController::showDownloadInitiated()
{
    m_expectedBytes = 0;
    m_receivedBytes = 0;
    downloadPercentage = 0;
}

void AppUpdateController::showDownloadDidReceiveExpectedContentLength(std::uint64_t length)
{
    m_expectedBytes = length;
    updatePercentage();
}

void AppUpdateController::showDownloadDidReceiveData(std::uint64_t length)
{
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    // Adds without wrapping round: the test subtracts, so it cannot overflow itself. With 10 left
    // below the largest value, a length of 25 gives the largest value, not 14.
    m_receivedBytes = length > largest - m_receivedBytes ? largest : m_receivedBytes + length;
    updatePercentage();
}

void AppUpdateController::showDownloadDidStartExtractingUpdate()
{
    downloadPercentage = 100;
    statusText = text("Verifying and preparing the update…");
}

// The call names no version, so the one announced earlier is taken over. The reply is answered
// only after a save, now if installing was already requested, otherwise on the next installUpdate.
void AppUpdateController::showReadyToInstallAndRelaunch(UpdateReply reply)
{
    readyVersion = availableVersion.peek();
    m_updateReply = std::move(reply);
    if (isInstalling.peek()) {
        QPointer<AppUpdateController> weakSelf(this);
        beginRestartForUpdate([weakSelf] {
            if (weakSelf) {
                weakSelf->answerInstall();
            }
        });
    }
}

void AppUpdateController::showInstallingUpdate()
{
    statusText = text("Restarting to install the update…");
}

void AppUpdateController::showUpdateInstalledAndRelaunched(std::function<void()> acknowledgement)
{
    if (acknowledgement) {
        acknowledgement();
    }
}

void AppUpdateController::dismissUpdateInstallation()
{
    m_updateReply = nullptr;
    m_immediateInstallationHandler = nullptr;
    clearVersion(readyVersion);
    isInstalling = false;
    // An update that is only a link stays announced after the dismissal, because its reply was
    // dismissed when it was found and the user may still open the page.
    if (!m_informationURL) {
        clearVersion(availableVersion);
    }
}

} // namespace quillfen
