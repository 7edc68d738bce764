#include "Quillfen/DJDeck/Views/DesktopDJDeckPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"
#include "Quillfen/DJDeck/Views/ExpandedDJDeckRoot.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Foundation/ApplicationQuit.h"

#include <QApplication>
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

DesktopDJDeckPanelController::DesktopDJDeckPanelController(const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopDJDeckPanelController::~DesktopDJDeckPanelController()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

void DesktopDJDeckPanelController::showPanel(AppModel& model)
{
    if (m_panel)
        return;
    m_model = &model;
    m_panel = std::make_unique<DesktopDJDeckPanel>(m_screens);
    m_panel->setWindowTitle(QCoreApplication::translate("DJDeck", "Zentrova virtual record"));
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new ExpandedDJDeckRoot(model, m_panel.get());
    layout->addWidget(m_root);
    m_panel->setFixedSize(panelWidth, panelHeight);
    const QPointer<AppModel> weakModel(&model);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel)
            weakModel->collapseModule(DesktopModule::djDeck);
    };
    m_panel->installEventFilter(this);
    m_panel->applyDesktopPanelConfiguration();
    centerOnMainScreen();
    // The key-down monitor of the application, never removed while the controller lives.
    QCoreApplication::instance()->installEventFilter(this);

    const auto follow = [this] { updateVisibility(); };
    model.djDeckIsExpanded.observe(this, follow);
    model.showsDJDeckModule.observe(this, follow);
    model.fullDesktopModule.observe(this, follow);
    updateVisibility();
}

void DesktopDJDeckPanelController::updateVisibility()
{
    if (!m_model || !m_panel)
        return;
    if (dashboardIsVisible && m_model->showsDJDeckModule.peek() && m_model->djDeckIsExpanded.peek()) {
        const bool wasVisible = m_panel->isVisible();
        centerOnMainScreen();
        m_panel->orderFront();
        if (!wasVisible)
            m_panel->activateWindow();
    } else {
        DJTrackpadRelease::post();
        m_panel->orderOut();
    }
}

void DesktopDJDeckPanelController::centerOnMainScreen()
{
    if (const auto frame = centeredOnMainScreen(m_screens, ScreenSize{double(panelWidth), double(panelHeight)}))
        m_panel->setDashboardFrame(*frame);
    else
        m_panel->centerOnScreen();
}

void DesktopDJDeckPanelController::keepPanelOnScreen()
{
    if (!m_panel)
        return;
    if (meetsAScreen(m_screens, m_panel->dashboardFrame()))
        return;
    centerOnMainScreen();
}

bool DesktopDJDeckPanelController::gateOpen() const
{
    return m_model && m_panel && m_panel->isVisible() && m_panel->isActiveWindow() && dashboardIsVisible
        && m_model->showsDJDeckModule.peek() && m_model->djDeckIsExpanded.peek();
}

bool DesktopDJDeckPanelController::handleKey(QKeyEvent* event)
{
    if (!gateOpen())
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    DJDeckCoordinator& decks = m_model->djCoordinator();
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
        return decks.nudgeDJTempo(1);
    case Qt::Key_Down:
        return decks.nudgeDJTempo(-1);
    default:
        return false;
    }
}

bool DesktopDJDeckPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && m_panel
        && static_cast<QWidget*>(watched)->window() == m_panel.get()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The panel's Escape comes before the record's own: it collapses the deck, and hiding the panel
        // ends a capture.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && m_panel->escapeKeyAction) {
            m_panel->escapeKeyAction();
            return true;
        }
        if (handleKey(key))
            return true;
    }
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::Close && !applicationIsQuitting()) {
        // The panel is kept; closing it collapses the deck as Escape does.
        event->ignore();
        if (m_panel->escapeKeyAction)
            m_panel->escapeKeyAction();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
