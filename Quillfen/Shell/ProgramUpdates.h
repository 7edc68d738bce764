#pragma once

#include "Quillfen/Shell/AppUpdateController.h"

#include <filesystem>
#include <memory>

class QObject;

namespace quillfen {

class SettingsStore;

// What decides this program's updates: the feed from HALVANE_UPDATE_FEED_URL or the setting
// "updateFeedURL", the signing key from the setting "updatePublicKey" or the built-in one, the
// installation prefix above the program's `bin` folder, and the marker file
// `share/quillfen/updates-enabled` of that prefix (or HALVANE_ENABLE_UPDATER=1).
UpdaterEnablement programUpdaterEnablement(const SettingsStore* defaults, const std::filesystem::path& programFolder);

// Whether an installation under `prefix` belongs to the system's package manager.
bool isPackageManagedPrefix(const std::filesystem::path& prefix);

// The program's update controller over the feed updater (this build's version is the current one); a successful
// installation starts the installed program again and quits this one.
std::unique_ptr<AppUpdateController> makeProgramUpdateController(
    std::shared_ptr<SettingsStore> defaults, QObject* parent = nullptr);

} // namespace quillfen
