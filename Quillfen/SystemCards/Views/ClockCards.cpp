/*
 * Registers a factory that builds a WorldClockCard for the clock module from the context's model
 * and font scale, under the parent it is given.
 */
#include "Quillfen/SystemCards/Views/ClockCards.h"

#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/SystemCards/Views/WorldClockCard.h"

namespace quillfen {

void registerClockCards()
{
    registerDesktopModuleContent(DesktopModule::clock, [](const DesktopModuleContentContext& context, QWidget* parent) {
        return static_cast<QWidget*>(new WorldClockCard(context.model, context.fontScale, parent));
    });
}

} // namespace quillfen
