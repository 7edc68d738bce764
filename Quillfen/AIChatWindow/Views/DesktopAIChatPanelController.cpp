#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/ApplicationQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

int points(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

MovableDesktopAIChatPanel::MovableDesktopAIChatPanel(const ScreenProvider& screens, QWidget* parent)
    : TopEdgeMovableDesktopPanel(screens, parent)
{
    setObjectName(QStringLiteral("detachedAIChatPanel"));
    setFocusPolicy(Qt::StrongFocus);
}

DetachedAIChatModuleRoot::DetachedAIChatModuleRoot(AppModel& model, AIChatSessionModel& session, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_session(session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(points(desktopAIChatPanelMinimumSize.width), points(desktopAIChatPanelMinimumSize.height));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    const auto onChange = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
    rebuild();
}

void DetachedAIChatModuleRoot::rebuild()
{
    const DesktopDashboardPalette& palette
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    DesktopAIChatModuleView::Options options;
    options.isDetached = true;
    options.palette = palette;
    options.fontScale = scale(m_model.appFontSize.peek());
    if (m_view) {
        m_view->deleteLater();
    }
    m_view = new DesktopAIChatModuleView(m_model, m_session, options, this);
    layout()->addWidget(m_view);
}

DesktopAIChatPanelController::DesktopAIChatPanelController(const ScreenProvider& screens, QObject* parent)
    : QObject(parent)
    , m_screens(screens)
{
}

DesktopAIChatPanelController::~DesktopAIChatPanelController() = default;

void DesktopAIChatPanelController::showChatPanel(AppModel& model)
{
    if (m_panel) {
        return;
    }
    auto* session = dynamic_cast<AIChatSessionModel*>(&model.aiChatSession());
    if (session == nullptr) {
        // A model built with a stand-in session has no chat to show.
        return;
    }
    m_model = &model;

    m_panel = std::make_unique<MovableDesktopAIChatPanel>(m_screens);
    m_root = new DetachedAIChatModuleRoot(model, *session, m_panel.get());
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_root, 1);
    auto* grip = new QSizeGrip(m_panel.get());
    layout->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    m_panel->setWindowTitle(QCoreApplication::translate("DesktopAIChatPanel", "Zentrova AI Chat desktop module"));
    m_panel->setMinimumSize(points(desktopAIChatPanelMinimumSize.width), points(desktopAIChatPanelMinimumSize.height));
    if (const auto maximum = desktopAIChatPanelMaximumSize(m_screens)) {
        m_panel->setMaximumSize(points(maximum->width), points(maximum->height));
    }
    m_panel->resize(points(desktopAIChatPanelInitialSize.width), points(desktopAIChatPanelInitialSize.height));
    m_panel->installEventFilter(this);
    const QPointer<AppModel> weakModel(&model);
    m_panel->escapeKeyAction = [weakModel] {
        if (weakModel) {
            weakModel->collapseModule(DesktopModule::aiChat);
        }
    };
    followOpaqueDesktopBackdrop(*m_panel, model);
    m_panel->applyDesktopPanelConfiguration();

    m_restoring = true;
    const auto placement = restoreChatPanelFrame(model.defaults(), m_screens, desktopAIChatPanelMinimumSize,
        ScreenSize{double(m_panel->width()), double(m_panel->height())});
    if (placement.kind != DesktopAIChatPanelPlacement::Kind::systemCentered) {
        m_panel->setDashboardFrame(placement.frame);
    }
    std::optional<ScreenDescription> screen = m_screens.mainScreen();
    for (const ScreenDescription& candidate : m_screens.screens()) {
        if (candidate.visibleFrame.intersects(m_panel->dashboardFrame())) {
            screen = candidate;
            break;
        }
    }
    m_panel->setPanelScreen(screen);
    m_restoring = false;
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::moved, this, [this] { saveChatPanelFrame(); });
    connect(m_panel.get(), &TopEdgeMovableDesktopPanel::resized, this, [this] { saveChatPanelFrame(); });

    const auto follow = [this] { updatePanelVisibility(); };
    model.aiChatIsDetached.observe(this, follow);
    model.showsAIChatModule.observe(this, follow);
    updatePanelVisibility();
}

AppModel* DesktopAIChatPanelController::model() const
{
    return static_cast<AppModel*>(m_model.data());
}

void DesktopAIChatPanelController::updatePanelVisibility()
{
    AppModel* model = this->model();
    if (model == nullptr || !m_panel) {
        return;
    }
    const bool wanted = m_dashboardIsVisible && model->showsAIChatModule.peek() && model->aiChatIsDetached.peek();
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

void DesktopAIChatPanelController::saveChatPanelFrame()
{
    if (m_restoring || !m_panel || model() == nullptr) {
        return;
    }
    quillfen::saveChatPanelFrame(model()->defaults(), m_panel->dashboardFrame());
}

bool DesktopAIChatPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::Close && !applicationIsQuitting()) {
        // The panel is kept; closing it docks the chat as Escape does.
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
