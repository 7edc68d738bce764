/*
 * Builds the detached visualizer's panel and keeps its frame and size limits. The controller
 * creates the panel, fills it with a root widget and connects the root's pinch callback to its own
 * scaling. The root hands a factory to its resource holder, so the canvas may be absent, and
 * whoever asks for it must expect null. Saved frames go through the model's defaults. The largest
 * size is worked out from the panel's screen, so it is set again after a restore or a screen
 * change, and the pinch code reads it back from the widget.
 */
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Visualizer/DesktopAudioVisualizerPanelPlacement.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

int points(double value)
{
    // Panel sizes are doubles while Qt widgets take whole numbers; halves round away from zero, so
    // 240.5 becomes 241.
    return static_cast<int>(std::lround(value));
}

} // namespace

MovableDesktopAudioVisualizerPanel::MovableDesktopAudioVisualizerPanel(const ScreenProvider& screens, QWidget* parent)
    : TopEdgeMovableDesktopPanel(screens, parent)
{
    setObjectName(QStringLiteral("detachedAudioVisualizerPanel"));
    setFocusPolicy(Qt::StrongFocus);
}

ExpandedAudioVisualizerRoot::ExpandedAudioVisualizerRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QCoreApplication::translate("AudioVisualizer", "Expanded system audio visualizer"));
    setMinimumSize(
        points(desktopAudioVisualizerPanelMinimumSize.width), points(desktopAudioVisualizerPanelMinimumSize.height));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The factory captures this root, which is also the holder's parent, so the holder goes when
    // the root goes. The content is built through this callback and not here in the constructor.
    m_resources = new ModuleVisualResources([this](QWidget* host) { return makeContent(host); }, this);
    layout->addWidget(m_resources);
    // Behind everything, the module's usage marker.
    m_usageRegion = makeUsageRegion(DesktopModule::audioVisualizer, this);
    // There may be no marker. One that exists was created after the resource holder and would lie
    // above it, hence the explicit lowering.
    if (m_usageRegion != nullptr) {
        m_usageRegion->lower();
    }
    m_resources->followModulePanel(model, DesktopModule::audioVisualizer);
}

void ExpandedAudioVisualizerRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The marker is in no layout, so its size has to follow the root's by hand.
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
    }
}

AudioVisualizerCanvas* ExpandedAudioVisualizerRoot::canvas() const
{
    // Looked up afresh at each call, because a stored pointer would dangle once the holder drops
    // its content.
    QWidget* content = m_resources->content();
    return content ? content->findChild<AudioVisualizerCanvas*>() : nullptr;
}

QWidget* ExpandedAudioVisualizerRoot::makeContent(QWidget* parent)
{
    auto* area = new WindowDragArea(parent);
    area->setAccessibleName(QCoreApplication::translate("AudioVisualizer", "Move expanded visualizer"));
    // A click on the panel gives it the keyboard, so that Escape reaches it.
    area->onDragBegan = [](QWidget* panel) { panel->activateWindow(); };
    // The callback is tested when a pinch happens, not when the area is built: the controller sets
    // it after this root has been constructed.
    area->onMagnify = [this](QWidget*, double magnification) {
        if (onPinch) {
            onPinch(magnification);
        }
    };
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(10, 10, 10, 10);
    // The canvas's clock function captures this reference, which stands for the model itself, so
    // it stays valid after the method returns.
    AppModel& model = m_model;
    auto* canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, area);
    canvas->follow(model, model.systemAudioVisualizer(), ink(0.72));
    // The ink depends on two things that change separately, the desktop's appearance and whether
    // the panel draws an opaque backdrop, so the same update hangs on both signals. Both
    // connections have the canvas as their context and end with it when the content is torn down.
    const auto followBackdrop = [this, canvas] { canvas->setGrayscaleColor(ink(0.72)); };
    model.usesDarkDesktopAppearance.observe(canvas, followBackdrop);
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, canvas, followBackdrop);
    layout->addWidget(canvas);
    return area;
}

QColor ExpandedAudioVisualizerRoot::ink(double opacity) const
{
    // The desktop's appearance is the starting answer and stands when the window is no movable
    // panel or draws no opaque backdrop. Otherwise the backdrop's own lightness decides: at 0.2 it
    // counts as dark and gets the ink for a dark desktop, at 0.5 it counts as light.
    bool darkBehind = m_model.usesDarkDesktopAppearance.peek();
    if (const auto* panel = qobject_cast<const TopEdgeMovableDesktopPanel*>(window());
        panel != nullptr && panel->drawsOpaqueBackdrop()) {
        darkBehind = panel->opaqueBackdrop().lightnessF() < 0.5;
    }
    QColor ink = DesktopDashboardPalette::forDarkDesktopAppearance(darkBehind).ink;
    ink.setAlphaF(static_cast<float>(opacity));
    return ink;
}

DesktopAudioVisualizerPanelController::DesktopAudioVisualizerPanelController(
    const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::audioVisualizer,
            .openFlag = &AppModel::audioVisualizerIsDetached,
            .hidesUnderFullDesktop = false,
            .windowTitle = QCoreApplication::translate("AudioVisualizer", "Zentrova system audio visualizer"),
            .initialSize = {points(desktopAudioVisualizerPanelInitialSize.width),
                points(desktopAudioVisualizerPanelInitialSize.height)},
            .minimumSize = {points(desktopAudioVisualizerPanelMinimumSize.width),
                points(desktopAudioVisualizerPanelMinimumSize.height)},
            .followsDesktopBackdrop = false,
            // The root places the marker behind its own content.
            .usageRegion = false},
        parent)
{
}

MovableDesktopAudioVisualizerPanel* DesktopAudioVisualizerPanelController::panel() const
{
    // The cast holds because makePanel below creates exactly this type; a null panel stays null.
    return static_cast<MovableDesktopAudioVisualizerPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopAudioVisualizerPanelController::makePanel(
    const ScreenProvider& screens)
{
    return std::make_unique<MovableDesktopAudioVisualizerPanel>(screens);
}

void DesktopAudioVisualizerPanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // The panel is the root's parent and owns it; m_root is a plain pointer for access.
    m_root = new ExpandedAudioVisualizerRoot(model, &panel);
    m_root->onPinch = [this](double magnification) { magnify(magnification); };
    layout.addWidget(m_root);
}

void DesktopAudioVisualizerPanelController::restoreFrame(AppModel& model)
{
    // The panel's present size goes in with the stored frame's lookup. The order matters: the
    // frame is applied first, then the panel is brought onto a screen, and last the limit is taken
    // from the screen it ended up on.
    TopEdgeMovableDesktopPanel& panel = *DesktopModulePanelController::panel();
    const auto frame = restoredAudioVisualizerPanelFrame(
        model.defaults(), screens(), ScreenSize{double(panel.width()), double(panel.height())});
    if (frame)
        panel.setDashboardFrame(*frame);
    placeOnScreenItMeets();
    updateMaximumSize();
}

void DesktopAudioVisualizerPanelController::saveFrame(AppModel& model, const ScreenRect& frame)
{
    saveAudioVisualizerPanelFrame(model.defaults(), frame);
}

void DesktopAudioVisualizerPanelController::updateMaximumSize()
{
    if (panel() == nullptr)
        return;
    std::optional<ScreenDescription> screen = panel()->panelScreen();
    // A panel without a screen of its own borrows the main screen's limit; with no screen at all
    // the previous maximum stays.
    if (!screen)
        screen = screens().mainScreen();
    if (!screen)
        return;
    const ScreenSize maximum = audioVisualizerPanelMaximumSize(screen->visibleFrame);
    panel()->setMaximumSize(points(maximum.width), points(maximum.height));
}

void DesktopAudioVisualizerPanelController::keepPanelOnScreen()
{
    // The limit comes first, since Qt shrinks a widget that exceeds its new maximum and the base
    // class then places the panel at its final size.
    updateMaximumSize();
    DesktopModulePanelController::keepPanelOnScreen();
}

void DesktopAudioVisualizerPanelController::magnify(double magnification)
{
    if (panel() == nullptr)
        return;
    const ScreenRect frame = panel()->dashboardFrame();
    const std::optional<ScreenDescription>& screen = panel()->panelScreen();
    // Without a screen the current frame serves as the bounds. The upper limit is read from the
    // widget, where updateMaximumSize put it, so a pinch and a resize by hand share one maximum.
    const ScreenRect bounds = screen ? screen->visibleFrame : frame;
    const QSize maximum = panel()->maximumSize();
    panel()->setDashboardFrame(pinchedAudioVisualizerPanelFrame(frame, bounds, magnification,
        desktopAudioVisualizerPanelMinimumSize, ScreenSize{double(maximum.width()), double(maximum.height())}));
}

} // namespace quillfen
