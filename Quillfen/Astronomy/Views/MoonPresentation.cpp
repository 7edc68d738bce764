/*
 * Holds one process-wide switch and emits its signal only when the value really flips.
 */
#include "Quillfen/Astronomy/Views/MoonPresentation.h"

#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

MoonPresentation& MoonPresentation::shared()
{
    static MoonPresentation* presentation = new MoonPresentation;
    return *presentation;
}

void MoonPresentation::setShowsOrbitalAtlas(bool shows)
{
    if (m_showsOrbitalAtlas == shows) {
        return;
    }
    m_showsOrbitalAtlas = shows;
    emit changed();
}

void showOrbitalAtlas(AppModel& model)
{
    // Set before expanding, so the atlas is already chosen when the module opens.
    MoonPresentation::shared().setShowsOrbitalAtlas(true);
    if (!model.isModuleExpanded(DesktopModule::moon)) {
        model.expandModule(DesktopModule::moon);
    }
}

} // namespace quillfen
