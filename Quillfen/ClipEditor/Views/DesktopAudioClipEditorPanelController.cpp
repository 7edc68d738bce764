#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ApplicationQuit.h"
#include "platform/Screens/GeometryStrings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace quillfen {

DesktopAudioClipEditorPanelController::DesktopAudioClipEditorPanelController(
    const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopAudioClipEditorPanelController::~DesktopAudioClipEditorPanelController() = default;

void DesktopAudioClipEditorPanelController::showPanel(AppModel& model)
{
    if (m_panel)
        return;
    m_model = &model;
    QPointer<AppModel> weakModel(&model);
    m_panel = std::make_unique<TopEdgeMovableDesktopPanel>(m_screens);
    m_panel->setObjectName(QStringLiteral("audioClipEditorPanel"));
    m_panel->setWindowTitle(QCoreApplication::translate("AudioClipEditor", "Zentrova audio clip editor"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_usageRegion = makeUsageRegion(DesktopModule::audioClipEditor, m_panel.get());
    if (m_usageRegion != nullptr)
        m_usageRegion->lower();
    layout->addWidget(new ExpandedAudioClipEditorRoot(model, m_panel.get()));
    m_panel->setMinimumSize(minimumWidth, minimumHeight);
    m_panel->setMaximumSize(maximumWidth, maximumHeight);
    m_panel->resize(initialWidth, initialHeight);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel)
            weakModel->collapseModule(DesktopModule::audioClipEditor);
    };
    const auto backdrop = [this] {
        if (m_model)
            m_panel->setOpaqueBackdrop(opaqueDesktopBackdrop(*m_model));
    };
    model.usesDarkDesktopAppearance.observe(m_panel.get(), backdrop);
    backdrop();
    m_panel->installEventFilter(this);
    m_panel->applyDesktopPanelConfiguration();

    m_restoring = true;
    restorePanelFrame();
    m_restoring = false;
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this] { savePanelFrame(); });
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::resized, this, [this] { savePanelFrame(); });

    const auto follow = [this] { updateVisibility(); };
    model.audioClipEditorIsExpanded.observe(this, follow);
    model.showsAudioClipEditorModule.observe(this, follow);
    model.fullDesktopModule.observe(this, follow);
    updateVisibility();
}

void DesktopAudioClipEditorPanelController::updateVisibility()
{
    if (!m_model || !m_panel)
        return;
    const bool shown = dashboardIsVisible && m_model->showsAudioClipEditorModule.peek()
        && m_model->audioClipEditorIsExpanded.peek() && !m_model->fullDesktopModule.peek();
    if (shown) {
        const bool wasVisible = m_panel->isVisible();
        m_panel->orderFront();
        if (!wasVisible)
            m_panel->activateWindow();
    } else {
        m_panel->orderOut();
    }
}

void DesktopAudioClipEditorPanelController::restorePanelFrame()
{
    const auto frame = restoredExpandedPanelFrame(m_model->defaults(), m_screens,
        ScreenSize{double(minimumWidth), double(minimumHeight)},
        ScreenSize{double(m_panel->width()), double(m_panel->height())}, audioClipEditorPanelFrameKey);
    if (frame)
        m_panel->setDashboardFrame(*frame);
    else
        m_panel->centerOnScreen();
}

void DesktopAudioClipEditorPanelController::keepPanelOnScreen()
{
    if (!m_panel)
        return;
    const ScreenRect frame = m_panel->dashboardFrame();
    if (meetsAScreen(m_screens, frame))
        return;
    if (const auto centred = centeredOnMainScreen(m_screens, ScreenSize{frame.size.width, frame.size.height}))
        m_panel->setDashboardFrame(*centred);
    else
        m_panel->centerOnScreen();
}

void DesktopAudioClipEditorPanelController::savePanelFrame()
{
    if (m_restoring || !m_panel || !m_model)
        return;
    m_model->defaults().setValue(audioClipEditorPanelFrameKey, stringFromRect(m_panel->dashboardFrame()));
}

bool DesktopAudioClipEditorPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel.get()) {
        if (event->type() == QEvent::Resize && m_usageRegion != nullptr) {
            m_usageRegion->setGeometry(m_panel->rect());
        } else if (event->type() == QEvent::Close && !applicationIsQuitting()) {
            event->ignore();
            if (m_model)
                m_model->collapseModule(DesktopModule::audioClipEditor);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
