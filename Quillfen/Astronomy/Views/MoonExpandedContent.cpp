#include "Quillfen/Astronomy/Views/MoonExpandedContent.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/Astronomy/Views/MoonExpandedWorkspaceView.h"
#include "Quillfen/Astronomy/Views/MoonPresentation.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quillfen {

MoonExpandedContent::MoonExpandedContent(AppModel& model, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The switch may come from a button of the view being replaced: swap after its click returns.
    connect(&MoonPresentation::shared(), &MoonPresentation::changed, this,
        [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    // Collapsing the moon module ends the atlas's stay in the panel: the next expansion shows the
    // expanded workspace again.
    m_model.expandedDesktopModule.observe(this, [this] {
        if (m_model.expandedDesktopModule.peek() != DesktopModule::moon) {
            MoonPresentation::shared().setShowsOrbitalAtlas(false);
        }
    });
    rebuild();
}

void MoonExpandedContent::rebuild()
{
    delete m_shown;
    if (MoonPresentation::shared().showsOrbitalAtlas()) {
        auto* atlas = new FullDesktopMoonView(m_model, m_model.astronomyWorkspace(), this);
        atlas->onExit = [] { MoonPresentation::shared().setShowsOrbitalAtlas(false); };
        m_shown = atlas;
    } else {
        m_shown = new MoonExpandedWorkspaceView(m_model, m_fontScale, this);
    }
    layout()->addWidget(m_shown);
}

} // namespace quillfen
