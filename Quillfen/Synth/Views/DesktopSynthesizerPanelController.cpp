#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ApplicationQuit.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"
#include "platform/Screens/GeometryStrings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillfen {

DesktopSynthesizerPanelController::DesktopSynthesizerPanelController(const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopSynthesizerPanelController::~DesktopSynthesizerPanelController()
{
    releaseHeldComputerKeyboardNotes();
}

void DesktopSynthesizerPanelController::installSynthesizerPanel(AppModel& model)
{
    if (m_panel) {
        return;
    }
    m_model = &model;
    QPointer<AppModel> weakModel(&model);
    m_synthesizer = std::make_unique<SynthFullDesktopKeyboard>(
        [weakModel]() -> SynthesizerService* { return weakModel ? &weakModel->synthesizer() : nullptr; });

    m_panel = std::make_unique<SynthDesktopPanel>(m_screens);
    m_panel->setObjectName(QStringLiteral("synthesizerPanel"));
    m_panel->setWindowTitle(QCoreApplication::translate("SynthViews", "Zentrova synthesizer"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The usage marker lies behind the content.
    m_usageRegion = makeUsageRegion(DesktopModule::synthesizer, m_panel.get());
    if (m_usageRegion != nullptr) {
        m_usageRegion->lower();
    }
    m_root = new ExpandedSynthesizerRoot(model, m_panel.get());
    layout->addWidget(m_root);
    m_panel->setMinimumSize(minimumWidth, minimumHeight);
    m_panel->setMaximumSize(maximumWidth, maximumHeight);
    m_panel->resize(initialWidth, initialHeight);

    QPointer<DesktopSynthesizerPanelController> weakSelf(this);
    m_panel->handleSynthKeyEvent = [weakSelf](QKeyEvent* event, bool isKeyDown) {
        return weakSelf && weakSelf->handleComputerKeyboardEvent(event, isKeyDown);
    };
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel) {
            weakModel->collapseModule(DesktopModule::synthesizer);
        }
    };
    const auto backdrop = [this] {
        if (m_model) {
            m_panel->setOpaqueBackdrop(opaqueDesktopBackdrop(*m_model));
        }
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

    // The panel follows the model's flags on its own too.
    const auto follow = [this] { updatePanelVisibility(); };
    model.synthesizerIsExpanded.observe(this, follow);
    model.showsSynthesizerModule.observe(this, follow);
    model.fullDesktopModule.observe(this, follow);
    updatePanelVisibility();
}

void DesktopSynthesizerPanelController::updatePanelVisibility()
{
    if (!m_model || !m_panel) {
        return;
    }
    const bool shown = dashboardIsVisible && m_model->showsSynthesizerModule.peek()
        && m_model->synthesizerIsExpanded.peek() && !m_model->fullDesktopModule.peek();
    if (shown) {
        const bool wasVisible = m_panel->isVisible();
        m_panel->orderFront();
        if (!wasVisible) {
            m_panel->activateWindow();
        }
    } else {
        releaseHeldComputerKeyboardNotes();
        m_panel->orderOut();
    }
}

void DesktopSynthesizerPanelController::restorePanelFrame()
{
    const auto frame = restoredExpandedPanelFrame(m_model->defaults(), m_screens,
        ScreenSize{double(minimumWidth), double(minimumHeight)},
        ScreenSize{double(m_panel->width()), double(m_panel->height())}, synthesizerPanelFrameKey);
    if (frame) {
        m_panel->setDashboardFrame(*frame);
    } else {
        m_panel->centerOnScreen();
    }
}

void DesktopSynthesizerPanelController::centerOnMainScreen()
{
    if (const auto frame = centeredOnMainScreen(
            m_screens, ScreenSize{m_panel->dashboardFrame().size.width, m_panel->dashboardFrame().size.height})) {
        m_panel->setDashboardFrame(*frame);
    } else {
        m_panel->centerOnScreen();
    }
}

void DesktopSynthesizerPanelController::keepPanelOnScreen()
{
    if (!m_panel) {
        return;
    }
    const ScreenRect frame = m_panel->dashboardFrame();
    for (const ScreenDescription& screen : m_screens.screens()) {
        if (screen.visibleFrame.intersects(frame)) {
            return;
        }
    }
    centerOnMainScreen();
}

void DesktopSynthesizerPanelController::savePanelFrame()
{
    if (m_restoring || !m_panel || !m_model) {
        return;
    }
    m_model->defaults().setValue(synthesizerPanelFrameKey, stringFromRect(m_panel->dashboardFrame()));
}

void DesktopSynthesizerPanelController::releaseHeldComputerKeyboardNotes()
{
    m_keyboard.releaseAll(m_model ? m_synthesizer.get() : nullptr);
}

bool DesktopSynthesizerPanelController::gateOpen() const
{
    return m_model && m_panel && m_panel->isVisible() && m_panel->isActiveWindow() && dashboardIsVisible
        && m_model->showsSynthesizerModule.peek() && m_model->synthesizerIsExpanded.peek()
        && !m_model->fullDesktopModule.peek();
}

bool DesktopSynthesizerPanelController::handleComputerKeyboardEvent(QKeyEvent* event, bool isKeyDown)
{
    if (!gateOpen()) {
        return false;
    }
    return m_keyboard.handle(
        fullDesktopKeyEvent(*event), isKeyDown, isEditableText(QApplication::focusWidget()), *m_synthesizer);
}

bool DesktopSynthesizerPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel.get()) {
        if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
            releaseHeldComputerKeyboardNotes();
        } else if (event->type() == QEvent::Resize && m_usageRegion != nullptr) {
            m_usageRegion->setGeometry(m_panel->rect());
        } else if (event->type() == QEvent::Close && !applicationIsQuitting()) {
            // Closing hides the panel (it is kept) by collapsing the synthesizer.
            event->ignore();
            if (m_model) {
                m_model->collapseModule(DesktopModule::synthesizer);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
