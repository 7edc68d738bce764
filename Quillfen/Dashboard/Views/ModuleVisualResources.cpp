#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"

#include <QVBoxLayout>

namespace quillfen {

ModuleVisualResources::ModuleVisualResources(ContentFactory content, QWidget* parent)
    : QWidget(parent)
    , m_factory(std::move(content))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ModuleVisualResources::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (!active) {
        reconsider();
        return;
    }
    if (m_content) {
        // Kept while inactive: it goes on as it is.
        return;
    }
    if (m_factory) {
        m_content = m_factory(this);
        if (m_content) {
            layout()->addWidget(m_content);
        }
    }
}

void ModuleVisualResources::setKeepsContentWhile(std::function<bool()> holdsUserWork)
{
    m_holdsUserWork = std::move(holdsUserWork);
}

void ModuleVisualResources::reconsider()
{
    if (m_active || !m_content || (m_holdsUserWork && m_holdsUserWork())) {
        return;
    }
    delete m_content.data();
    m_content = nullptr;
}

void observeModulePanelActivity(
    const AppModel& model, DesktopModule module, QObject* owner, std::function<void()> changed)
{
    for (const ObservableBase* observed : std::initializer_list<const ObservableBase*>{
             &model.showsDesktopTemperaturePanel, &model.fullDesktopModule, &model.expandedDesktopModule,
             &model.audioVisualizerIsDetached, &model.aiChatIsDetached, &model.synthesizerIsExpanded,
             &model.djDeckIsExpanded, &model.audioClipEditorIsExpanded, &model.videoEditorIsExpanded,
             &model.desktopLayoutPresets, &model.activeDesktopPresetIndex, &model.visibilityProperty(module)}) {
        observed->observe(owner, changed);
    }
}

void ModuleVisualResources::followModulePanel(AppModel& model, DesktopModule module, bool overFullDesktop)
{
    const auto evaluate
        = [this, &model, module, overFullDesktop] { setActive(isModulePanelActive(model, module, overFullDesktop)); };
    observeModulePanelActivity(model, module, this, evaluate);
    evaluate();
}

} // namespace quillfen
