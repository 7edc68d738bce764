#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ApplicationQuit.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "platform/Screens/GeometryStrings.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace quillfen {

DesktopVideoEditorPanelController::DesktopVideoEditorPanelController(const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopVideoEditorPanelController::~DesktopVideoEditorPanelController() = default;

void DesktopVideoEditorPanelController::installVideoEditorPanel(AppModel& model)
{
    if (m_panel)
        return;
    m_model = &model;
    QPointer<AppModel> weakModel(&model);
    m_panel = std::make_unique<TopEdgeMovableDesktopPanel>(m_screens);
    m_panel->setObjectName(QStringLiteral("videoEditorPanel"));
    m_panel->setWindowTitle(videoEditorText("Zentrova media editor"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_usageRegion = makeUsageRegion(DesktopModule::videoEditor, m_panel.get());
    if (m_usageRegion != nullptr)
        m_usageRegion->lower();
    layout->addWidget(new ExpandedVideoEditorRoot(model, m_panel.get()));
    // Files dragged from the file manager onto any part of the panel that takes no drop itself.
    m_panel->setAcceptDrops(true);
    m_panel->setMinimumSize(minimumWidth, minimumHeight);
    m_panel->setMaximumSize(maximumWidth, maximumHeight);
    m_panel->resize(initialWidth, initialHeight);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel)
            weakModel->collapseModule(DesktopModule::videoEditor);
    };
    followOpaqueDesktopBackdrop(*m_panel, model);
    m_panel->installEventFilter(this);
    m_panel->applyDesktopPanelConfiguration();

    m_restoring = true;
    restorePanelFrame();
    m_restoring = false;
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this] { savePanelFrame(); });
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::resized, this, [this] { savePanelFrame(); });

    const auto follow = [this] { updateVisibility(); };
    model.videoEditorIsExpanded.observe(this, follow);
    model.showsVideoEditorModule.observe(this, follow);
    model.fullDesktopModule.observe(this, follow);
    updateVisibility();
}

void DesktopVideoEditorPanelController::updateVisibility()
{
    if (!m_model || !m_panel)
        return;
    const bool onFullDesktop = m_model->fullDesktopModule.peek() == DesktopModule::videoEditor;
    const bool expandedOnDashboard
        = dashboardIsVisible && m_model->showsVideoEditorModule.peek() && m_model->videoEditorIsExpanded.peek();
    VideoEditorModel& editor = m_model->videoEditor();
    editor.setPreviewPresented(onFullDesktop || expandedOnDashboard);
    if (expandedOnDashboard && !m_model->fullDesktopModule.peek()) {
        const bool wasVisible = m_panel->isVisible();
        m_panel->orderFront();
        if (!wasVisible)
            m_panel->activateWindow();
        return;
    }
    // On Dera Dovodov the same editor goes on playing in the page.
    if (!onFullDesktop)
        editor.pause();
    m_panel->orderOut();
}

void DesktopVideoEditorPanelController::tearDown()
{
    if (m_model) {
        m_model->videoEditor().pause();
        if (m_model->fullDesktopModule.peek() != DesktopModule::videoEditor)
            m_model->videoEditor().setPreviewPresented(false);
    }
    if (m_panel)
        m_panel->orderOut();
}

void DesktopVideoEditorPanelController::restorePanelFrame()
{
    const auto frame = restoredExpandedPanelFrame(m_model->defaults(), m_screens,
        ScreenSize{double(minimumWidth), double(minimumHeight)},
        ScreenSize{double(m_panel->width()), double(m_panel->height())}, videoEditorPanelFrameKey);
    if (frame)
        m_panel->setDashboardFrame(*frame);
    else
        m_panel->centerOnScreen();
}

void DesktopVideoEditorPanelController::keepPanelOnScreen()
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

void DesktopVideoEditorPanelController::savePanelFrame()
{
    if (m_restoring || !m_panel || !m_model)
        return;
    m_model->defaults().setValue(videoEditorPanelFrameKey, stringFromRect(m_panel->dashboardFrame()));
}

bool DesktopVideoEditorPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_panel.get())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        if (m_usageRegion != nullptr)
            m_usageRegion->setGeometry(m_panel->rect());
        break;
    case QEvent::Close:
        // The application's quit closes the panel; the user's close only collapses the editor.
        if (!applicationIsQuitting()) {
            event->ignore();
            if (m_model)
                m_model->collapseModule(DesktopModule::videoEditor);
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!droppedFilePaths(drag->mimeData()).empty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = droppedFilePaths(drop->mimeData());
        if (paths.empty() || !m_model) {
            drop->ignore();
            return true;
        }
        m_model->videoEditor().importMedia(paths, std::nullopt);
        drop->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
