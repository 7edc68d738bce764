#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ApplicationQuit.h"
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
    return static_cast<int>(std::lround(value));
}

QColor visualizerInk(const AppModel& model, double opacity)
{
    QColor ink = DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek()).ink;
    ink.setAlphaF(static_cast<float>(opacity));
    return ink;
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
    m_resources = new ModuleVisualResources([this](QWidget* host) { return makeContent(host); }, this);
    layout->addWidget(m_resources);
    // Behind everything, the module's usage marker.
    m_usageRegion = makeUsageRegion(DesktopModule::audioVisualizer, this);
    if (m_usageRegion != nullptr) {
        m_usageRegion->lower();
    }
    m_resources->followModulePanel(model, DesktopModule::audioVisualizer);
}

void ExpandedAudioVisualizerRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
    }
}

AudioVisualizerCanvas* ExpandedAudioVisualizerRoot::canvas() const
{
    QWidget* content = m_resources->content();
    return content ? content->findChild<AudioVisualizerCanvas*>() : nullptr;
}

QWidget* ExpandedAudioVisualizerRoot::makeContent(QWidget* parent)
{
    auto* area = new WindowDragArea(parent);
    area->setAccessibleName(QCoreApplication::translate("AudioVisualizer", "Move expanded visualizer"));
    // A click on the panel gives it the keyboard, so that Escape reaches it.
    area->onDragBegan = [](QWidget* panel) { panel->activateWindow(); };
    area->onMagnify = [this](QWidget*, double magnification) {
        if (onPinch) {
            onPinch(magnification);
        }
    };
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(10, 10, 10, 10);
    AppModel& model = m_model;
    auto* canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, area);
    canvas->follow(model, model.systemAudioVisualizer(), visualizerInk(model, 0.72));
    model.usesDarkDesktopAppearance.observe(
        canvas, [canvas, &model] { canvas->setGrayscaleColor(visualizerInk(model, 0.72)); });
    layout->addWidget(canvas);
    return area;
}

DesktopAudioVisualizerPanelController::DesktopAudioVisualizerPanelController(
    const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopAudioVisualizerPanelController::~DesktopAudioVisualizerPanelController() = default;

AppModel* DesktopAudioVisualizerPanelController::model() const
{
    return static_cast<AppModel*>(m_model.data());
}

void DesktopAudioVisualizerPanelController::showPanel(AppModel& model)
{
    if (m_panel) {
        return;
    }
    m_model = &model;
    m_panel = std::make_unique<MovableDesktopAudioVisualizerPanel>(m_screens);
    m_root = new ExpandedAudioVisualizerRoot(model, m_panel.get());
    m_root->onPinch = [this](double magnification) { magnify(magnification); };
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);
    m_panel->setWindowTitle(QCoreApplication::translate("AudioVisualizer", "Zentrova system audio visualizer"));
    m_panel->setMinimumSize(
        points(desktopAudioVisualizerPanelMinimumSize.width), points(desktopAudioVisualizerPanelMinimumSize.height));
    m_panel->resize(
        points(desktopAudioVisualizerPanelInitialSize.width), points(desktopAudioVisualizerPanelInitialSize.height));
    m_panel->installEventFilter(this);
    const QPointer<AppModel> weakModel(&model);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel) {
            weakModel->collapseModule(DesktopModule::audioVisualizer);
        }
    };
    m_panel->applyDesktopPanelConfiguration();

    m_restoring = true;
    const auto frame = restoredAudioVisualizerPanelFrame(
        model.defaults(), m_screens, ScreenSize{double(m_panel->width()), double(m_panel->height())});
    if (frame) {
        m_panel->setDashboardFrame(*frame);
    }
    std::optional<ScreenDescription> screen = m_screens.mainScreen();
    for (const ScreenDescription& candidate : m_screens.screens()) {
        if (candidate.visibleFrame.intersects(m_panel->dashboardFrame())) {
            screen = candidate;
            break;
        }
    }
    m_panel->setPanelScreen(screen);
    updateMaximumSize();
    m_restoring = false;
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this] { savePanelFrame(); });
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::resized, this, [this] { savePanelFrame(); });

    const auto follow = [this] { updateVisibility(); };
    model.audioVisualizerIsDetached.observe(this, follow);
    model.showsAudioVisualizerModule.observe(this, follow);
    updateVisibility();
}

void DesktopAudioVisualizerPanelController::updateMaximumSize()
{
    if (!m_panel) {
        return;
    }
    std::optional<ScreenDescription> screen = m_panel->panelScreen();
    if (!screen) {
        screen = m_screens.mainScreen();
    }
    if (!screen) {
        return;
    }
    const ScreenSize maximum = audioVisualizerPanelMaximumSize(screen->visibleFrame);
    m_panel->setMaximumSize(points(maximum.width), points(maximum.height));
}

void DesktopAudioVisualizerPanelController::updateVisibility()
{
    AppModel* model = this->model();
    if (model == nullptr || !m_panel) {
        return;
    }
    const bool wanted
        = m_dashboardIsVisible && model->showsAudioVisualizerModule.peek() && model->audioVisualizerIsDetached.peek();
    if (!wanted) {
        m_panel->orderOut();
        return;
    }
    const bool wasVisible = m_panel->isVisible();
    m_panel->orderFront();
    if (!wasVisible) {
        m_panel->activateWindow();
    }
}

void DesktopAudioVisualizerPanelController::keepPanelOnScreen()
{
    if (!m_panel) {
        return;
    }
    updateMaximumSize();
    const ScreenRect frame = m_panel->dashboardFrame();
    for (const ScreenDescription& screen : m_screens.screens()) {
        if (screen.visibleFrame.intersects(frame)) {
            return;
        }
    }
    m_panel->centerOnScreen();
}

void DesktopAudioVisualizerPanelController::savePanelFrame()
{
    if (m_restoring || !m_panel || model() == nullptr) {
        return;
    }
    saveAudioVisualizerPanelFrame(model()->defaults(), m_panel->dashboardFrame());
}

void DesktopAudioVisualizerPanelController::magnify(double magnification)
{
    if (!m_panel) {
        return;
    }
    const ScreenRect frame = m_panel->dashboardFrame();
    const std::optional<ScreenDescription>& screen = m_panel->panelScreen();
    const ScreenRect bounds = screen ? screen->visibleFrame : frame;
    const QSize maximum = m_panel->maximumSize();
    m_panel->setDashboardFrame(pinchedAudioVisualizerPanelFrame(frame, bounds, magnification,
        desktopAudioVisualizerPanelMinimumSize, ScreenSize{double(maximum.width()), double(maximum.height())}));
}

bool DesktopAudioVisualizerPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::Close && !applicationIsQuitting()) {
        // The panel is kept; closing it docks the visualizer as Escape does.
        event->ignore();
        if (m_panel->escapeKeyAction) {
            m_panel->escapeKeyAction();
        }
        m_panel->orderOut();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
