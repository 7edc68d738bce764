#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Shell/SoftwareUpdater.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quillfen {

class SettingsStore;

// The update signing key built into the program (base64 of an Ed25519 public key); the setting
// "updatePublicKey" takes its place where it is set.
extern const char* const builtInUpdatePublicKey;

// Where this program's updates come from and go to.
struct FeedUpdaterConfiguration {
    // The feed: a JSON object with "version" (dotted numbers), "displayVersion", and either "archive"
    // (the address of a gzip-compressed tar archive, relative to the feed's), "length" (its size in
    // bytes) and "signature" (base64 of the archive's detached Ed25519 signature), or "informationURL"
    // for an update fetched by hand.
    std::string feedURL;
    std::string publicKey;
    std::filesystem::path installPrefix;
    std::string currentVersion;
    std::shared_ptr<HttpTransport> transport;
    SettingsStore* defaults = nullptr; // keeps the automatic-check setting; none: on
    // Starts the installed program again and ends this one.
    std::function<void(const std::filesystem::path& prefix)> relaunch;
};

// Whether `candidate` is a later version than `current` (dotted numbers; a missing part counts as 0).
bool isNewerVersion(const std::string& candidate, const std::string& current);

// The updater of this program: reads the feed, downloads the archive on the user's word, refuses it
// unless its signature matches the built-in key and its contents stay inside the installation, installs
// it into the installation prefix and asks for the restart.
class FeedSoftwareUpdater final : public QObject, public SoftwareUpdater {
    Q_OBJECT

public:
    static constexpr std::size_t maximumArchiveBytes = 256u * 1024u * 1024u;

    FeedSoftwareUpdater(
        FeedUpdaterConfiguration configuration, SoftwareUpdaterDriver& driver, QObject* parent = nullptr);
    ~FeedSoftwareUpdater() override;

    Result<void, UpdaterError> start() override;
    bool canCheckForUpdates() const override { return m_started && !m_busy; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

private:
    struct FeedItem;
    void runCycle(bool userInitiated);
    void setBusy(bool busy);

    FeedUpdaterConfiguration m_configuration;
    SoftwareUpdaterDriver& m_driver;
    bool m_started = false;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
