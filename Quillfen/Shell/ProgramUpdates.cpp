#include "Quillfen/Shell/ProgramUpdates.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Shell/FeedSoftwareUpdater.h"

#include <QCoreApplication>
#include <QProcess>

#include <unistd.h>

#include <cstdlib>

namespace quillfen {

bool isPackageManagedPrefix(const std::filesystem::path& prefix)
{
    const std::string path = prefix.lexically_normal().string();
    const bool underUsr = path == "/usr" || path.rfind("/usr/", 0) == 0;
    const bool local = path == "/usr/local" || path.rfind("/usr/local/", 0) == 0;
    return underUsr && !local;
}

UpdaterEnablement programUpdaterEnablement(const SettingsStore* defaults, const std::filesystem::path& programFolder)
{
    UpdaterEnablement enablement;
    const std::filesystem::path prefix = programFolder.parent_path();
    enablement.installed = programFolder.filename() == "bin";
    const char* variable = std::getenv("HALVANE_ENABLE_UPDATER");
    std::error_code error;
    enablement.marked = (variable != nullptr && std::string(variable) == "1")
        || std::filesystem::exists(prefix / "share/quillfen/updates-enabled", error);
    if (const char* feed = std::getenv("HALVANE_UPDATE_FEED_URL"); feed != nullptr && *feed != '\0') {
        enablement.feedURL = feed;
    } else if (defaults != nullptr) {
        enablement.feedURL = defaults->stringValue("updateFeedURL").value_or("");
    }
    const auto key = defaults != nullptr ? defaults->stringValue("updatePublicKey") : std::nullopt;
    enablement.publicKey = key && !key->empty() ? *key : std::string(builtInUpdatePublicKey);
    enablement.packageManaged = isPackageManagedPrefix(prefix);
    enablement.prefixWritable = ::access(prefix.c_str(), W_OK) == 0;
    return enablement;
}

std::unique_ptr<AppUpdateController> makeProgramUpdateController(
    std::shared_ptr<SettingsStore> defaults, QObject* parent)
{
    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    const UpdaterEnablement enablement = programUpdaterEnablement(defaults.get(), programFolder);
    auto controller = std::make_unique<AppUpdateController>(
        enablement,
        [enablement, defaults, programFolder](SoftwareUpdaterDriver& driver) -> std::unique_ptr<SoftwareUpdater> {
            FeedUpdaterConfiguration configuration;
            configuration.feedURL = enablement.feedURL;
            configuration.publicKey = enablement.publicKey;
            configuration.installPrefix = programFolder.parent_path();
            configuration.currentVersion = QUILLFEN_VERSION;
            configuration.transport = std::make_shared<NetworkHttpTransport>();
            configuration.defaults = defaults.get();
            configuration.relaunch = [](const std::filesystem::path& prefix) {
                const QString program = QString::fromStdString((prefix / "bin/quillfen").string());
                if (QProcess::startDetached(program, {})) {
                    QCoreApplication::quit();
                }
            };
            return std::make_unique<FeedSoftwareUpdater>(configuration, driver);
        },
        parent);
    return controller;
}

} // namespace quillfen
