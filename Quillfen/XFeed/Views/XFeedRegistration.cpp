/*
 * Hooks the X posts card and its Settings section into their registries; the null transport and
 * opener make each card use the network and the system's link handling.
 */
#include "Quillfen/XFeed/Views/XFeedRegistration.h"

#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/XFeed/Views/DesktopXPostModule.h"
#include "Quillfen/XFeed/Views/XFeedSettingsSection.h"

namespace quillfen {

void registerXFeedCards()
{
    registerDesktopModuleContent(
        DesktopModule::xFeed, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopXPostModule(context.model, context.palette, context.fontScale, nullptr, nullptr, parent);
        });
    registerXFeedSettingsSection();
}

} // namespace quillfen
