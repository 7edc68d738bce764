/*
 * Owns the desktop panel controllers and passes each shell request on to those it concerns. One
 * install call builds the whole set around a shared screen provider, and m_columns, which is
 * created first, then serves as the sign that the set exists. Visibility requests carry one flag
 * for the columns and another for the remaining panels, and four of those are also held back while
 * a full desktop module is set. Tearing down hides or closes panels but keeps the controllers,
 * which are destroyed only with this object.
 */
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"

#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorPanelController.h"
#include "Quillfen/DJDeck/Views/DesktopDJDeckPanelController.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardPanels.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

namespace quillfen {

DashboardDesktopPanels::DashboardDesktopPanels(std::shared_ptr<FullDesktopSynthesizer> synthesizer)
    : m_synthesizer(std::move(synthesizer))
{
}

DashboardDesktopPanels::~DashboardDesktopPanels()
{
    // The panels go before the screens they were placed on.
    m_visualizer.reset();
    // Resetting an empty pointer does nothing, so this also works when install never ran. The
    // shared synthesizer is a member released after this body, so this object's share of it
    // outlasts the full desktop controller that was given it.
    m_djDeckPanel.reset();
    m_chat.reset();
    m_synthesizerPanel.reset();
    m_videoEditorPanel.reset();
    m_clipEditorPanel.reset();
    m_fullDesktop.reset();
    m_expanded.reset();
    m_columns.reset();
}

void DashboardDesktopPanels::install(AppModel& model)
{
    // A second call must not replace live controllers. This also holds after teardown, which
    // leaves m_columns set, so the first model stays the connected one.
    if (m_columns) {
        return;
    }
    m_columns = std::make_unique<DesktopDashboardPanels>(model, m_screens);
    m_expanded = std::make_unique<DesktopExpandedModulePanelController>(m_screens);
    m_expanded->install(model);
    m_chat = std::make_unique<DesktopAIChatPanelController>(m_screens);
    m_chat->install(model);
    m_visualizer = std::make_unique<DesktopAudioVisualizerPanelController>(m_screens);
    m_visualizer->install(model);
    m_fullDesktop = std::make_unique<DesktopFullDesktopPanelController>(m_screens, m_synthesizer);
    m_fullDesktop->installFullDesktopPanel(model);
    // Kept for applyVisibility, which reads the full desktop module from it; the model must
    // therefore outlive the use of these panels.
    m_model = &model;
    m_synthesizerPanel = std::make_unique<DesktopSynthesizerPanelController>(m_screens);
    m_synthesizerPanel->install(model);
    m_clipEditorPanel = std::make_unique<DesktopAudioClipEditorPanelController>(m_screens);
    m_clipEditorPanel->install(model);
    m_djDeckPanel = std::make_unique<DesktopDJDeckPanelController>(m_screens);
    m_djDeckPanel->install(model);
    // The media editor's panel comes after the others; until the first visibility update it stays hidden.
    m_videoEditorPanel = std::make_unique<DesktopVideoEditorPanelController>(m_screens);
    m_videoEditorPanel->install(model);
}

void DashboardDesktopPanels::applyVisibility(bool columnsShown, bool dashboardFlag, bool relayoutColumns)
{
    if (!m_columns) {
        return;
    }
    m_columns->setVisible(columnsShown);
    // The first call lays the columns out even when no relayout is asked for. With relayoutColumns
    // false twice in a row, the first call runs updatePanels and the second only
    // applyPanelVisibility.
    if (relayoutColumns || !m_laidOut) {
        m_columns->updatePanels();
        m_laidOut = true;
    } else {
        m_columns->applyPanelVisibility();
    }
    // From here on each controller gets its flag before its update, so that the update works with
    // the new value.
    m_expanded->setDashboardIsVisible(dashboardFlag);
    m_expanded->updateVisibility();
    m_chat->setDashboardIsVisible(dashboardFlag);
    m_chat->updateVisibility();
    m_visualizer->setDashboardIsVisible(dashboardFlag);
    m_visualizer->updateVisibility();
    m_fullDesktop->dashboardIsVisible = dashboardFlag;
    m_fullDesktop->updateFullDesktopPanel();
    // These four panels give way to a full desktop module: with dashboardFlag true and a module
    // set they get false, while the full desktop controller above still gets true. The module is
    // read at the time of the call, so a later change alters this flag only when applyVisibility
    // runs again.
    m_synthesizerPanel->setDashboardIsVisible(dashboardFlag && !m_model->fullDesktopModule.peek());
    m_synthesizerPanel->updateVisibility();
    m_clipEditorPanel->setDashboardIsVisible(dashboardFlag && !m_model->fullDesktopModule.peek());
    m_clipEditorPanel->updateVisibility();
    m_djDeckPanel->setDashboardIsVisible(dashboardFlag && !m_model->fullDesktopModule.peek());
    m_djDeckPanel->updateVisibility();
    m_videoEditorPanel->setDashboardIsVisible(dashboardFlag && !m_model->fullDesktopModule.peek());
    m_videoEditorPanel->updateVisibility();
}

void DashboardDesktopPanels::resetColumnPositions(DesktopCorner corner)
{
    if (m_columns) {
        m_columns->resetColumnPositions(corner);
    }
}

void DashboardDesktopPanels::saveColumnOrigins(bool snappingToGrid)
{
    if (m_columns) {
        m_columns->saveColumnOrigins(snappingToGrid);
    }
}

bool DashboardDesktopPanels::layoutFits(const DesktopLayoutPreset& layout, DesktopDisplayContext context)
{
    // Before install there are no columns to measure, so every layout counts as fitting.
    return m_columns ? m_columns->layoutFits(layout, context) : true;
}

void DashboardDesktopPanels::beginColumnDrag(DesktopSide side, const std::string& screenID)
{
    if (m_columns) {
        m_columns->beginColumnDrag(side, screenID);
    }
}

void DashboardDesktopPanels::endColumnDrag(DesktopSide side, const std::string& screenID)
{
    if (m_columns) {
        m_columns->endColumnDrag(side, screenID);
    }
}

void DashboardDesktopPanels::screensChanged()
{
    if (m_columns) {
        // This leaves m_laidOut alone, so if screens change before the first applyVisibility, that
        // call still does its full layout.
        m_columns->updatePanels();
        m_expanded->updateVisibility();
        m_chat->updateVisibility();
        // The visualizer is brought back onto a screen before its visibility is updated. The last
        // four panels are only repositioned here; their visibility flags stay as applyVisibility
        // last set them.
        m_visualizer->keepPanelOnScreen();
        m_visualizer->updateVisibility();
        m_fullDesktop->updateFullDesktopPanel();
        m_synthesizerPanel->keepPanelOnScreen();
        m_clipEditorPanel->keepPanelOnScreen();
        m_djDeckPanel->keepPanelOnScreen();
        m_videoEditorPanel->keepPanelOnScreen();
    }
}

void DashboardDesktopPanels::replayLaunchReveal()
{
    if (m_columns) {
        m_columns->replayLaunchReveal();
    }
}

void DashboardDesktopPanels::teardown()
{
    if (m_columns) {
        // The columns are only hidden, and no pointer is cleared, so the accessors still return
        // the same controllers afterwards.
        m_columns->hidePanels();
        m_chat->tearDown();
        m_visualizer->tearDown();
        m_fullDesktop->teardown();
        m_synthesizerPanel->tearDown();
        m_clipEditorPanel->tearDown();
        m_djDeckPanel->tearDown();
        m_videoEditorPanel->tearDown();
    }
}

} // namespace quillfen
