#pragma once

#include "Quillfen/Foundation/SettingsStore.h"
#include "core/Uuid.h"

#include <map>
#include <string>

namespace quillfen {

// The media files and folders the user allowed the assistant to use. Grants are made by the media
// commands, which are not built yet; the broker starts with none.
struct AIFileAccessGrant {
    std::string path;
};

struct AIFileAccessBroker {
    SettingsStore* defaults = nullptr;
    std::map<Uuid, AIFileAccessGrant> grants;
    std::map<std::string, std::string> activeFolderURLs;
};

} // namespace quillfen
