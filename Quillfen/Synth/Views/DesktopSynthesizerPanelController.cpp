/*
 * Puts the expanded synthesizer in a desktop panel and turns key events of that panel into notes.
 * The base controller gets the sizes, the open flag and the frame key; the overrides here make the
 * panel, fill it and fit it to the text size. Keys travel from the panel's callback through
 * gateOpen to m_keyboard, which plays on the adapter in m_synthesizer. Hiding, deactivation,
 * teardown and destruction end held notes through one shared method.
 */
#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

DesktopSynthesizerPanelController::DesktopSynthesizerPanelController(const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::synthesizer,
            .openFlag = &AppModel::synthesizerIsExpanded,
            .objectName = QStringLiteral("synthesizerPanel"),
            .windowTitle = QCoreApplication::translate("SynthViews", "Zentrova synthesizer"),
            .initialSize = {initialWidth, initialHeight},
            .minimumSize = {minimumWidth, minimumHeight},
            .maximumSize = {maximumWidth, maximumHeight},
            .frameKey = synthesizerPanelFrameKey},
        parent)
{
}

DesktopSynthesizerPanelController::~DesktopSynthesizerPanelController()
{
    // Members are destroyed after this body, so m_keyboard and m_synthesizer still exist here.
    releaseHeldComputerKeyboardNotes();
}

SynthDesktopPanel* DesktopSynthesizerPanelController::panel() const
{
    // The cast holds because makePanel creates a SynthDesktopPanel; a null panel stays null.
    return static_cast<SynthDesktopPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopSynthesizerPanelController::makePanel(const ScreenProvider& screens)
{
    auto panel = std::make_unique<SynthDesktopPanel>(screens);
    panel->setObjectName(description().objectName);
    // The callback lives in the panel, so it holds the controller weakly and answers false once
    // the controller is gone.
    QPointer<DesktopSynthesizerPanelController> weakSelf(this);
    panel->handleSynthKeyEvent = [weakSelf](QKeyEvent* event, bool isKeyDown) {
        return weakSelf && weakSelf->handleComputerKeyboardEvent(event, isKeyDown);
    };
    return panel;
}

void DesktopSynthesizerPanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // The adapter asks for the service through this weak pointer at each use and gets null after
    // the model is destroyed.
    QPointer<AppModel> weakModel(&model);
    m_synthesizer = std::make_unique<SynthFullDesktopKeyboard>(
        [weakModel]() -> SynthesizerService* { return weakModel ? &weakModel->synthesizer() : nullptr; });
    m_root = new ExpandedSynthesizerRoot(model, &panel);
    layout.addWidget(m_root);
    model.appFontSize.observe(this, [this] {
        if (AppModel* current = this->model())
            fitToTextSize(*current);
    });
}

void DesktopSynthesizerPanelController::restoreFrame(AppModel& model)
{
    // Fitted first, so that the base restores the frame on a panel that already has its scaled
    // minimum height.
    fitToTextSize(model);
    DesktopModulePanelController::restoreFrame(model);
}

void DesktopSynthesizerPanelController::fitToTextSize(AppModel& model)
{
    auto* shown = panel();
    if (shown == nullptr)
        return;
    // Headers, controls and the keyboard's hint grow with the text; the workspace keeps what is left.
    const double scale = std::max(1.0, textScale(model.appFontSize.peek()));
    // At scale 1.5 the least height 420 becomes 630 and the first height 500 becomes 750; at 1.7
    // the latter would be 850 and is capped at 800.
    const auto scaled
        = [scale](int height) { return std::min(maximumHeight, static_cast<int>(std::lround(height * scale))); };
    // The panel is only ever grown here: smaller text lowers the minimum but leaves the present
    // height alone.
    shown->setMinimumHeight(scaled(minimumHeight));
    if (shown->height() < scaled(initialHeight))
        shown->resize(shown->width(), scaled(initialHeight));
}

void DesktopSynthesizerPanelController::aboutToUpdate(bool shown)
{
    if (!shown)
        releaseHeldComputerKeyboardNotes();
}

void DesktopSynthesizerPanelController::tearingDown()
{
    releaseHeldComputerKeyboardNotes();
}

void DesktopSynthesizerPanelController::releaseHeldComputerKeyboardNotes()
{
    // Without a model the player is handed null in place of the adapter.
    m_keyboard.releaseAll(model() != nullptr ? m_synthesizer.get() : nullptr);
}

bool DesktopSynthesizerPanelController::gateOpen() const
{
    return panel() != nullptr && panel()->isVisible() && panel()->isActiveWindow() && panelIsWanted();
}

bool DesktopSynthesizerPanelController::handleComputerKeyboardEvent(QKeyEvent* event, bool isKeyDown)
{
    if (!gateOpen())
        return false;
    // Dereferences m_synthesizer, which buildContent sets, so content must be built before keys
    // arrive. The player is also told whether the focused widget takes text.
    return m_keyboard.handle(
        fullDesktopKeyEvent(*event), isKeyDown, isEditableText(QApplication::focusWidget()), *m_synthesizer);
}

bool DesktopSynthesizerPanelController::panelEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)
        releaseHeldComputerKeyboardNotes();
    return false;
}

} // namespace quillfen
