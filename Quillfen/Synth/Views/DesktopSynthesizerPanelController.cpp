#include "Quillfen/Synth/Views/DesktopSynthesizerPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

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
    releaseHeldComputerKeyboardNotes();
}

SynthDesktopPanel* DesktopSynthesizerPanelController::panel() const
{
    return static_cast<SynthDesktopPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopSynthesizerPanelController::makePanel(const ScreenProvider& screens)
{
    auto panel = std::make_unique<SynthDesktopPanel>(screens);
    panel->setObjectName(description().objectName);
    QPointer<DesktopSynthesizerPanelController> weakSelf(this);
    panel->handleSynthKeyEvent = [weakSelf](QKeyEvent* event, bool isKeyDown) {
        return weakSelf && weakSelf->handleComputerKeyboardEvent(event, isKeyDown);
    };
    return panel;
}

void DesktopSynthesizerPanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    QPointer<AppModel> weakModel(&model);
    m_synthesizer = std::make_unique<SynthFullDesktopKeyboard>(
        [weakModel]() -> SynthesizerService* { return weakModel ? &weakModel->synthesizer() : nullptr; });
    m_root = new ExpandedSynthesizerRoot(model, &panel);
    layout.addWidget(m_root);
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
