/*
 * Registers a factory with the dashboard that builds a podcast card from the model's catcher and
 * clock, the palette and font scale of its context, and one artwork transport shared by the cards.
 */
#include "Quillfen/Podcasts/Views/PodcastsRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"

namespace quillfen {

void registerPodcastCards()
{
    // One transport for the cover art of every podcast card, made with the first card.
    auto artwork = std::make_shared<std::shared_ptr<HttpTransport>>();
    registerDesktopModuleContent(
        DesktopModule::podcasts,
        [artwork](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // The slot sits behind a pointer, so copies of this const lambda fill and reuse the
            // same transport.
            if (!*artwork) {
                *artwork = std::make_shared<NetworkHttpTransport>();
            }
            return new DesktopPodcastModule(context.model.podcastCatcher(), context.model.clock(), context.palette,
                context.fontScale, *artwork, parent);
        },
        DesktopModuleCardHeading{
            QStringLiteral("PODCAST CATCHER"), false, QStringLiteral("dot.radiowaves.left.and.right")});
}

} // namespace quillfen
