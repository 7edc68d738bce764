/*
 * Registers or unregisters the login item, puts a failure in `errorMessage`, and refreshes the
 * status after success and failure alike.
 */
#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

void AppModel::setLaunchAtLogin(bool enabled)
{
    auto changed = enabled ? m_loginItemService->registerItem() : m_loginItemService->unregisterItem();
    if (!changed) {
        errorMessage.set("Could not update Launch at Login: " + changed.error().message);
    }
    refreshLaunchAtLoginStatus();
}

} // namespace quillfen
