/*
 * Builds a module's floating panel once and keeps its visibility, frame and stacking in step with
 * the model and the user. After installation, changes to the observed model flags lead to
 * updateVisibility, which asks panelIsWanted and then orders the panel front or out. Moves and
 * resizes go to savePanelFrame, while Escape and the window manager's close go to collapse, which
 * changes the model rather than the panel. The model is held weakly, so the methods that fetch it
 * through model() check for null.
 */
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ApplicationQuit.h"
#include "platform/Screens/GeometryStrings.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace quillfen {

// The screen provider is kept by reference and must outlive the controller.
DesktopModulePanelController::DesktopModulePanelController(
    const ScreenProvider& screens, DesktopModulePanelDescription description, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
    , m_description(std::move(description))
{
}

// Defined here because deleting the panel needs its complete type, which the header only declares.
DesktopModulePanelController::~DesktopModulePanelController() = default;

AppModel* DesktopModulePanelController::model() const
{
    // The downcast needs AppModel's full definition; the result is null once the model is
    // destroyed.
    return static_cast<AppModel*>(m_model.data());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopModulePanelController::makePanel(const ScreenProvider& screens)
{
    auto panel = std::make_unique<TopEdgeMovableDesktopPanel>(screens);
    // An override of makePanel that does not call this one has to set the object name itself.
    panel->setObjectName(m_description.objectName);
    return panel;
}

void DesktopModulePanelController::install(AppModel& model)
{
    // A refusal by canShow leaves no panel, so install can be tried again; once a panel exists,
    // even a call with another model changes nothing.
    if (m_panel || !canShow(model))
        return;
    m_model = &model;
    m_panel = makePanel(m_screens);
    m_panel->setWindowTitle(m_description.windowTitle);
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_description.usageRegion) {
        // The usage marker lies behind the content.
        m_usageRegion = makeUsageRegion(m_description.module, m_panel.get());
        // The marker is not added to the layout; eventFilter gives it the panel's rectangle on
        // each resize.
        if (m_usageRegion != nullptr)
            m_usageRegion->lower();
    }
    buildContent(model, *m_panel, *layout);
    m_panel->setMinimumSize(m_description.minimumSize);
    // QSize counts as empty when either side is 0 or less, so a default size sets no upper bound.
    if (!m_description.maximumSize.isEmpty())
        m_panel->setMaximumSize(m_description.maximumSize);
    m_panel->resize(m_description.initialSize);
    const QPointer<DesktopModulePanelController> weakSelf(this);
    m_panel->escapeKeyAction = [weakSelf] {
        if (weakSelf)
            weakSelf->collapse();
    };
    if (m_description.followsDesktopBackdrop)
        followOpaqueDesktopBackdrop(*m_panel, model);
    // The panel's content is clear: a glass under it keeps its text legible on what lies behind.
    followLegibilityPalette(*m_panel, model);
    m_panel->installEventFilter(this);
    m_restoring = true;
    restoreFrame(model);
    m_restoring = false;
    // The window is made once its place is known, so that it never stands in the screen's corner.
    m_panel->applyDesktopPanelConfiguration();
    // Presses reach the window before any of its widgets, so one anywhere in the panel is seen here.
    m_panel->windowHandle()->installEventFilter(this);
    // Connected after the frame is restored, so placing the panel during installation does not
    // write the settings through these signals.
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this] { savePanelFrame(); });
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::resized, this, [this] { savePanelFrame(); });

    const auto follow = [this] { updateVisibility(); };
    followOpening(model, follow);
    if (m_description.hidesUnderFullDesktop)
        model.fullDesktopModule.observe(this, follow);
    updateVisibility();
}

bool DesktopModulePanelController::isOpen(const AppModel& model) const
{
    // The flag pointer is dereferenced unchecked here and in followOpening, so a description
    // without one needs both methods overridden. An override of one that reads other state needs
    // the other to observe that state.
    return model.visibilityProperty(m_description.module).peek() && (model.*m_description.openFlag).peek();
}

void DesktopModulePanelController::followOpening(AppModel& model, const std::function<void()>& follow)
{
    (model.*m_description.openFlag).observe(this, follow);
    model.visibilityProperty(m_description.module).observe(this, follow);
}

bool DesktopModulePanelController::panelIsWanted() const
{
    const AppModel* model = this->model();
    // For example, an open module on a visible dashboard is still unwanted while another fills the
    // desktop, unless hidesUnderFullDesktop is false.
    return model != nullptr && m_dashboardIsVisible && isOpen(*model)
        && !(m_description.hidesUnderFullDesktop && model->fullDesktopModule.peek());
}

void DesktopModulePanelController::updateVisibility()
{
    if (model() == nullptr || !m_panel)
        return;
    const bool shown = panelIsWanted();
    // The decision is already taken, so the hook can prepare for it but not alter it in this pass.
    aboutToUpdate(shown);
    if (!shown) {
        m_panel->orderOut();
        return;
    }
    // Read before orderFront, which would make the panel visible and hide the difference between a
    // first showing and a mere update.
    const bool wasVisible = m_panel->isVisible();
    m_panel->orderFront();
    // A visible panel does not take the keyboard on every update.
    if (!wasVisible)
        m_panel->activateWindow();
}

void DesktopModulePanelController::tearDown()
{
    // The module lets go first, while its panel is still in place.
    tearingDown();
    if (m_panel)
        m_panel->orderOut();
}

void DesktopModulePanelController::collapse()
{
    if (AppModel* model = this->model())
        model->collapseModule(m_description.module);
}

void DesktopModulePanelController::restoreFrame(AppModel& model)
{
    if (m_description.frameKey == nullptr) {
        centerOnMainScreen();
        return;
    }
    // The panel's current size is passed along, so its size must be set before this runs, as
    // install does.
    const auto frame = restoredExpandedPanelFrame(model.defaults(), m_screens,
        ScreenSize{double(m_description.minimumSize.width()), double(m_description.minimumSize.height())},
        ScreenSize{double(m_panel->width()), double(m_panel->height())}, m_description.frameKey);
    if (frame)
        m_panel->setDashboardFrame(*frame);
    else
        m_panel->centerOnScreen();
}

void DesktopModulePanelController::saveFrame(AppModel& model, const ScreenRect& frame)
{
    if (m_description.frameKey != nullptr)
        model.defaults().setValue(m_description.frameKey, stringFromRect(frame));
}

void DesktopModulePanelController::savePanelFrame()
{
    // Frames set while the panel is being restored are not the user's doing and are not saved.
    if (m_restoring || !m_panel || model() == nullptr)
        return;
    saveFrame(*model(), m_panel->dashboardFrame());
}

void DesktopModulePanelController::placeOnScreenItMeets()
{
    std::optional<ScreenDescription> screen = m_screens.mainScreen();
    // The first screen that meets the frame wins, in the provider's order, even if a later one
    // holds more of the panel. With no match the main screen chosen above stands.
    for (const ScreenDescription& candidate : m_screens.screens()) {
        if (candidate.visibleFrame.intersects(m_panel->dashboardFrame())) {
            screen = candidate;
            break;
        }
    }
    m_panel->setPanelScreen(screen);
}

void DesktopModulePanelController::centerOnMainScreen()
{
    const ScreenRect frame = m_panel->dashboardFrame();
    if (const auto centred = centeredOnMainScreen(m_screens, ScreenSize{frame.size.width, frame.size.height}))
        m_panel->setDashboardFrame(*centred);
    else
        m_panel->centerOnScreen();
}

void DesktopModulePanelController::keepPanelOnScreen()
{
    if (!m_panel || meetsAScreen(m_screens, m_panel->dashboardFrame()))
        return;
    centerOnMainScreen();
}

bool DesktopModulePanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panel)
        return QObject::eventFilter(watched, event);
    if (watched == m_panel->windowHandle()) {
        // The window manager leaves a click to the window: a press brings the panel above the other
        // desktop panels (the dashboard's columns among them).
        if (event->type() == QEvent::MouseButtonPress)
            m_panel->raise();
        // The press is passed on, so the widget under the pointer still receives it.
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_panel.get())
        return QObject::eventFilter(watched, event);
    // Only the panel widget's own events reach this hook, not those of its window; returning true
    // skips the handling below and Qt's own.
    if (panelEvent(event))
        return true;
    switch (event->type()) {
    case QEvent::Resize:
        if (m_usageRegion != nullptr)
            m_usageRegion->setGeometry(m_panel->rect());
        break;
    case QEvent::Close:
        // The application's quit closes the panel; the user's close only collapses the module (the
        // panel is kept).
        if (!applicationIsQuitting()) {
            // Ignoring the event tells Qt that the close was refused, so the panel survives for
            // the next opening. It is ordered out directly as well, which hides it even when the
            // model is gone and collapse does nothing.
            event->ignore();
            collapse();
            m_panel->orderOut();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
