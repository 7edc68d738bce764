/*
 * Builds the panel that holds the expanded deck and turns key presses inside it into crossfader,
 * tempo and collapse actions. The base controller gets the panel from makePanel, and buildContent
 * fills it and hooks the application's event stream. Each key press then goes through eventFilter,
 * which tries Escape first, then handleKey, and passes on what neither consumes. Hiding and
 * teardown both post the trackpad release.
 */
#include "Quillfen/DJDeck/Views/DesktopDJDeckPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"
#include "Quillfen/DJDeck/Views/ExpandedDJDeckRoot.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillfen {

DesktopDJDeckPanel::DesktopDJDeckPanel(const ScreenProvider& screens, QWidget* parent)
    : TopEdgeMovableDesktopPanel(screens, parent)
{
    setObjectName(QStringLiteral("djDeckPanel"));
    setFocusPolicy(Qt::StrongFocus);
}

// Initial, minimum and maximum size are all 540 by 590, so the panel cannot be resized.
DesktopDJDeckPanelController::DesktopDJDeckPanelController(const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::djDeck,
            .openFlag = &AppModel::djDeckIsExpanded,
            .objectName = QStringLiteral("djDeckPanel"),
            .windowTitle = QCoreApplication::translate("DJDeck", "Zentrova virtual record"),
            .initialSize = {panelWidth, panelHeight},
            .minimumSize = {panelWidth, panelHeight},
            .maximumSize = {panelWidth, panelHeight},
            .followsDesktopBackdrop = false,
            .usageRegion = false},
        parent)
{
}

DesktopDJDeckPanelController::~DesktopDJDeckPanelController()
{
    // The application object may already be gone at shutdown, so it is checked before the filter
    // is taken off.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

DesktopDJDeckPanel* DesktopDJDeckPanelController::panel() const
{
    // The unchecked cast holds because makePanel creates no other panel type; a null panel stays
    // null.
    return static_cast<DesktopDJDeckPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopDJDeckPanelController::makePanel(const ScreenProvider& screens)
{
    return std::make_unique<DesktopDJDeckPanel>(screens);
}

void DesktopDJDeckPanelController::buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // The panel is the root's Qt parent and deletes it, so m_root does not own it.
    m_root = new ExpandedDJDeckRoot(model, &panel);
    layout.addWidget(m_root);
    // The key-down monitor of the application, never removed while the controller lives.
    QCoreApplication::instance()->installEventFilter(this);
}

void DesktopDJDeckPanelController::aboutToUpdate(bool shown)
{
    if (shown)
        centerOnMainScreen();
    else
        DJTrackpadRelease::post();
}

void DesktopDJDeckPanelController::tearingDown()
{
    // A captured pointer is let go before the record's panel closes.
    DJTrackpadRelease::post();
}

bool DesktopDJDeckPanelController::gateOpen() const
{
    return panel() != nullptr && panel()->isVisible() && panel()->isActiveWindow() && panelIsWanted();
}

bool DesktopDJDeckPanelController::handleKey(QKeyEvent* event)
{
    if (!gateOpen())
        return false;
    // Shift is not in the mask, so Shift+Z still acts as Z, while Ctrl+Z is left to other
    // handlers.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    DJDeckCoordinator& decks = model()->djCoordinator();
    switch (event->key()) {
    case Qt::Key_Z:
        decks.setDJCrossfader(0);
        return true;
    case Qt::Key_X:
        decks.setDJCrossfader(0.5);
        return true;
    case Qt::Key_C:
        decks.setDJCrossfader(1);
        return true;
    case Qt::Key_Up:
        // The result of the nudge decides consumption: on false the arrow key travels on to the
        // focused widget.
        return decks.nudgeDJTempo(1);
    case Qt::Key_Down:
        return decks.nudgeDJTempo(-1);
    default:
        return false;
    }
}

bool DesktopDJDeckPanelController::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter sees events for every object, so this keeps only presses sent to
    // widgets whose top-level window is this panel.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && panel() != nullptr
        && static_cast<QWidget*>(watched)->window() == panel()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The panel's Escape comes before the record's own: it collapses the deck, and hiding the panel
        // ends a capture.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            collapse();
            return true;
        }
        if (handleKey(key))
            return true;
    }
    return DesktopModulePanelController::eventFilter(watched, event);
}

} // namespace quillfen
